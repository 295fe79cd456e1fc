// The parameter set of a run: the medium, the initial cell and the transport
// coefficients, in the order in which the parameter file gives them.
#pragma once

#include <cstdint>

#include <cellsim/real.hpp>

namespace cellsim {

struct CellParams {
    Real na0;      // external Na
    Real k0;       // external K
    Real cl0;      // external Cl
    Real B0;       // external impermeant solute
    Real kv;       // factor applied to the three initial internal concentrations
    Real na_init;  // initial internal Na, before kv
    Real k_init;   // initial internal K, before kv
    Real cl_init;  // initial internal Cl, before kv
    Real beta;     // pump: beta na of Na out
    Real gamma;    // pump Na:K ratio: beta na / gamma of K in
    Real pna;      // Na channel permeability
    Real pk;       // K channel permeability
    Real pcl;      // Cl channel permeability
    Real inc;      // Na-Cl cotransport
    Real ikc;      // K-Cl cotransport
    Real inkcc;    // Na-K-2Cl cotransport
    std::int16_t hp = 0;  // integration steps between two table rows
};

}  // namespace cellsim
