// Cells that the time course brings to rest within ten rows: the bundled
// examples and a cell with every pathway on. The unit tests run them through
// the engine, the end-to-end tests through the program.
#pragma once

#include "support/typical_cell.hpp"

namespace cellsim::testing {

struct SettlingCase {
    const char* name;
    const char* numbers;  // the 17 numbers of its parameter file
    const char* example;  // the bundled parameter file that holds them, relative to the source tree; or null
};

inline constexpr SettlingCase settling_cases[] = {
    {"example", typical_cell_numbers, "examples/data.txt"},
    // Na-K-2Cl cotransport on.
    {"nkcc", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0.00000002 250", "examples/nkcc/data.txt"},
    // No K outside.
    {"k_free", "140 0 120 25 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250", "examples/k_free/data.txt"},
    // Every pathway on at once, and a shrunken start (kv = 0.8).
    {"all_pathways", "140 5 120 20 0.8 10 140 40 0.5 1.5 0.01 0.2 0.1 0.00001 0.00001 0.00000001 200", nullptr},
};

}  // namespace cellsim::testing
