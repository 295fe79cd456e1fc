// A design table: a CSV whose header names parameters and whose rows are runs.
#pragma once

#include <string>
#include <string_view>

#include "study/plan.hpp"

namespace cellsim::study {

// The header names parameters (a column "run", as plan writes it, is
// ignored); each row gives one run. Fields may be quoted; lines end with LF
// or CR LF; empty lines are skipped. An InputError names the line and column.
Design read_design(const std::string& shown, std::string_view bytes);

}  // namespace cellsim::study
