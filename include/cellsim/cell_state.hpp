// The state of the cell at one moment of a run. The osmotic and charge
// balance tie its impermeant solute to the internal Na, K and Cl:
//   na + k + cl + A/V = na0 + k0 + cl0 + B0,   na + k - cl + z A/V = 0.
#pragma once

#include <cellsim/real.hpp>

namespace cellsim {

struct CellState {
    Real t;     // model time
    Real u;     // membrane potential / 26.7 mV
    Real na;    // internal Na
    Real k;     // internal K
    Real cl;    // internal Cl
    Real av;    // A/V: concentration of impermeant internal solute
    Real va;    // V/A: relative cell volume
    Real z;     // mean charge of the impermeant solute
    Real prna;  // rates of change of na, k, cl from the latest step
    Real prk;
    Real prcl;
};

}  // namespace cellsim
