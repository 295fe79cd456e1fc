// Cells the tests run, as their parameter files give them.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include <cellsim/cell_params.hpp>
#include <cellsim/parameter_file.hpp>

namespace cellsim::testing {

// The parameters read from a data.txt whose second line holds these numbers.
inline CellParams params_of(const std::string& numbers)
{
    const std::string file = "title\r\n" + numbers + "\r\n\r\n";
    ParamSource in(file);
    const ReadResult read = read_params(in);
    EXPECT_EQ(read.status, ReadStatus::ok) << numbers;
    return read.params;
}

// The typical cell at rest of examples/data.txt.
inline const char* const typical_cell_numbers = "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250";
inline CellParams typical_cell() { return params_of(typical_cell_numbers); }

}  // namespace cellsim::testing
