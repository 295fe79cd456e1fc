// The values a study gives a parameter, checked as the parameter reader
// would take them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "study/plan.hpp"

namespace cellsim::study {

// Checks a value for a parameter and gives it as the reader would take it;
// the InputError says why not, prefixed with `where`.
double checked_value(std::size_t param, double value, const std::string& where, std::string_view typed = {});

// A log range needs two positive ends; `where` prefixes the message.
void check_log_ends(std::size_t param, const Range& r, const std::string& where);

// Checks a range of a parameter (count, positive log ends, every point
// within the reader's limits, hp integral); `where` prefixes the message.
void check_range(std::size_t param, const Range& r, const std::string& where);

}  // namespace cellsim::study
