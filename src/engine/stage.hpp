// A stage of a protocol: a stretch of the time course under one set of
// parameters, how long it runs, and what happens to the cell where the
// parameters change from one stage to the next.
#pragma once

#include <cellsim/cell_params.hpp>
#include <cellsim/cell_state.hpp>
#include <cellsim/stage.hpp>

#include "numerics/real.hpp"

namespace cellsim {

// The external osmolarity S = na0 + k0 + cl0 + B0, summed as the rates sum it.
Real external_osmolarity(const CellParams& p);

// The cell at the boundary from parameters `before` to `after`: when the
// external osmolarity changes from S to S', water crosses at once to the new
// osmotic balance, so na, k and cl are scaled by S'/S and the balance is
// refreshed; when S is unchanged the state is left as it is, bit for bit.
// Faults of the law itself are raised at place_stage_boundary; those of the
// balance refresh at its own place.
void apply_boundary_law(const CellParams& before, const CellParams& after, CellState& s);

}  // namespace cellsim
