// The main loop: blocks of hp integration steps, a table row after each,
// until the cell is at rest or the table is full, or for a given number of
// steps.
#pragma once

#include <cstdint>

#include <cellsim/cell_params.hpp>
#include <cellsim/result.hpp>
#include <cellsim/run.hpp>

#include "engine/output.hpp"
#include "engine/stage.hpp"
#include "model/cell_state.hpp"
#include "model/time_step.hpp"

namespace cellsim {

// Writes the two "RANGE NOT FOUND" lines for the last interval probed.
void write_range_not_found(Output& out, Real unach, Real ukon);

// Writes the "LOW SODIUM" line for the step that took na down.
void write_low_sodium(Output& out, const CellState& s);

// Records run.state as a table row: in run.rows while there is a slot, and
// with the observer, if any.
void record_row(RunResult& run, StepObserver* observer);

// Writes the table row of run.state and records it once it is written whole.
void write_recorded_row(const CellParams& p, RunResult& run, Output& out, StepObserver* observer);

enum class CourseEnd { settled, range_not_found, low_sodium };

// The time course from the state of its first row (already written), each
// later row recorded in run: until rest, blocks of hp steps until the cell is
// at rest or the table is full; for a number of steps, a row after every hp
// steps (none between when hp < 1) and after the last. An early stop writes
// its lines and is returned; a fault is thrown.
CourseEnd run_time_course(const CellParams& p, const StageLength& length, RunResult& run, PotentialSolver& solver,
                          Output& out, StepObserver* observer);

// The same course with no text at all: the steps, the rows recorded in run
// and seen by the observer, the ending, exactly as above; no row or line is
// formatted, so nothing of the table's own values (its place_table_row
// faults) is computed.
CourseEnd run_time_course(const CellParams& p, const StageLength& length, RunResult& run, PotentialSolver& solver,
                          StepObserver* observer);

}  // namespace cellsim
