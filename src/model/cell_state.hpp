// The state of the cell, and the osmotic and charge balance that tie its
// impermeant solute to the internal Na, K and Cl.
//
//   osmotic balance:  na + k + cl + A/V = S = na0 + k0 + cl0 + B0
//   charge balance:   na + k - cl + z A/V = 0
#pragma once

#include <cellsim/cell_params.hpp>
#include <cellsim/cell_state.hpp>

#include "numerics/real.hpp"

namespace cellsim {

inline constexpr double unit_volume = 1.0;  // V, to which A/V and V/A refer

// The state at the start of a run; u is left for the potential solve.
CellState make_initial_state(const CellParams& p);

// A/V, z and V/A again from the current na, k and cl.
void refresh_balance(const CellParams& p, CellState& s);

// An admissible initial state: positive concentrations and volume, negative z.
bool state_is_valid(const CellState& s);

}  // namespace cellsim
