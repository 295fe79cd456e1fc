// The cases of tests/golden/: a parameter file each, and the folder that
// holds what its run must leave.
#pragma once

#include <ostream>

namespace cellsim::e2e {

struct GoldenCase {
    const char* name;   // the folder under tests/golden/
    const char* input;  // the parameter file, relative to the source tree
};

inline constexpr GoldenCase golden_cases[] = {
    // The bundled example: a typical cell that settles at rest by row 5.
    {"example", "examples/data.txt"},
    // Na-K-2Cl cotransport on: the NKCC Cl cells are twice the Na and K cells.
    {"nkcc", "examples/nkcc/data.txt"},
    // k0 = 0: muk and OSOR are the one character "0", and the run ends normally.
    {"k_free", "examples/k_free/data.txt"},
    // hp = 0: no step is taken, row 1 repeats row 0, the report follows.
    {"hp_zero", "tests/golden/hp_zero/data.txt"},
    // hp = 10 and slow pathways: rows 0 to 10 and then the report.
    {"never_settles", "tests/golden/never_settles/data.txt"},
    // Na falls to 0.1 or below in the first step of the tenth block.
    {"low_sodium_later", "tests/golden/low_sodium_later/data.txt"},
};

inline void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

}  // namespace cellsim::e2e
