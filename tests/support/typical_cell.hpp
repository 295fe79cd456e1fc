// The typical cell at rest of examples/data.txt: the 17 numbers of its
// parameter file, for the tests of every program and target.
#pragma once

namespace cellsim::testing {

inline constexpr const char* typical_cell_numbers = "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250";

}  // namespace cellsim::testing
