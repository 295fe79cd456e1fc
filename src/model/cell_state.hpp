// The state of the cell, and the osmotic and charge balance that tie its
// impermeant solute to the internal Na, K and Cl.
//
//   osmotic balance:  na + k + cl + A/V = S = na0 + k0 + cl0 + B0
//   charge balance:   na + k - cl + z A/V = 0
#pragma once

#include "model/cell_params.hpp"
#include "numerics/real.hpp"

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

inline constexpr double unit_volume = 1.0;  // V, to which A/V and V/A refer

inline constexpr FaultPlace place_initial_state = 0x0001'0001;
inline constexpr FaultPlace place_refresh_balance = 0x0001'0002;

// The state at the start of a run; u is left for the potential solve.
CellState make_initial_state(const CellParams& p);

// A/V, z and V/A again from the current na, k and cl.
void refresh_balance(const CellParams& p, CellState& s);

// An admissible initial state: positive concentrations and volume, negative z.
bool state_is_valid(const CellState& s);

}  // namespace cellsim
