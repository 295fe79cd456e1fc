// Cells the tests run, as their parameter files give them.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include <cellsim/cell_params.hpp>
#include <cellsim/parameter_file.hpp>

#include "support/typical_cell.hpp"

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
inline CellParams typical_cell() { return params_of(typical_cell_numbers); }

}  // namespace cellsim::testing
