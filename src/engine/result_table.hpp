// The time-course table at the head of res.txt: a column header, an empty
// line, and one row per recorded moment.
#pragma once

#include <cellsim/cell_params.hpp>

#include "engine/output.hpp"
#include "model/cell_state.hpp"
#include "model/electrochemical.hpp"

namespace cellsim {

void write_table_header(Output& out);

// t, U (mV), na, k, cl, V/A x 1000, the electrochemical potential difference
// of each ion (mV) and the three rates. Each field is written as soon as it
// is computed.
void write_table_row(Output& out, const CellParams& p, const CellState& s);

}  // namespace cellsim
