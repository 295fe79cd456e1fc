// The main loop: blocks of hp integration steps, a table row after each,
// until the cell is at rest or the table is full.
#pragma once

#include <cstdint>

#include "engine/output.hpp"
#include "model/cell_params.hpp"
#include "model/cell_state.hpp"
#include "model/time_step.hpp"

namespace cellsim {

inline constexpr FaultPlace place_rest_test = 0x0013'0002;

inline constexpr double rest_threshold = 1e-8;  // on |prna| + |prk| + |prcl|
inline constexpr int max_rows = 11;             // row 0 and rows 1 to 10

class StepObserver;
struct RunResult;

// Writes the two "RANGE NOT FOUND" lines for the last interval probed.
void write_range_not_found(Output& out, Real unach, Real ukon);

// Writes the "LOW SODIUM" line for the step that took na down.
void write_low_sodium(Output& out, const CellState& s);

enum class CourseEnd { settled, range_not_found, low_sodium };

// Blocks of hp steps from the state of row 0 (already written), until the
// cell is at rest or the table is full, each block's row recorded in run.
// An early stop writes its lines and is returned; a fault is thrown.
CourseEnd run_time_course(const CellParams& p, RunResult& run, PotentialSolver& solver, Output& out,
                          StepObserver* observer);

}  // namespace cellsim
