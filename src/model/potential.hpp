// The membrane potential: the root of the zero-current condition, bracketed
// by a scan of a fixed window and refined by zeroin.
#pragma once

#include <cellsim/cell_params.hpp>

#include "model/cell_state.hpp"

namespace cellsim {

// The search window: the scan starts at window_low and gives up at window_high.
inline constexpr double window_low = -5.5;
inline constexpr double window_high = 0.2;
inline constexpr double grid_step = 0.013;

// F(u): the net channel current of constant-field form plus the pump's net
// outward charge flux beta na (1 - 1/gamma), multiplied through by
// (1 - exp(u)) so that no division by it occurs.
Real potential_residual(const CellParams& p, const CellState& s, Real u);

// Scans from unach upwards in steps of grid_step for the first interval whose
// ends have residuals of strictly opposite signs. On success [unach, ukon] is
// that interval; on failure (the scan reached window_high) it is the last
// interval probed and the result is false.
bool find_potential_bracket(const CellParams& p, const CellState& s, Real& unach, Real& ukon);

// The root in [unach, ukon]: ten zeroin calls on that bracket with
// tolerances 1e-2 down to 1e-11; the last one's result.
Real solve_potential(const CellParams& p, const CellState& s, Real unach, Real ukon);

}  // namespace cellsim
