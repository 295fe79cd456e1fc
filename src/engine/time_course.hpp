// The main loop: explicit steps of dt with the potential re-solved before
// each, a table row after every block of hp steps.
#pragma once

#include "model/cell_params.hpp"
#include "model/cell_state.hpp"

namespace cellsim {

inline constexpr FaultPlace place_time_step = 0x0013'0001;

inline constexpr double dt = 0.1;
inline constexpr double rest_threshold = 1e-8;  // on |prna| + |prk| + |prcl|
inline constexpr double low_sodium = 0.1;       // na at or below it stops the run
inline constexpr int max_rows = 11;             // row 0 and rows 1 to 10

// How the potential is solved: the plain solve evaluates every residual
// afresh; the fast one gives the same doubles and faults (the default).
enum class PotentialPath { plain, fast };
void select_potential_path(PotentialPath path);

// Solves the potential of the current state into s.u; when no bracket is
// found, writes the two "RANGE NOT FOUND" lines and stops the run.
void update_potential(const CellParams& p, CellState& s);

// Blocks of hp steps until the cell is at rest or the table is full; does
// not return when sodium falls too low or a fault ends the run.
void run_time_course(const CellParams& p, CellState& s);

}  // namespace cellsim
