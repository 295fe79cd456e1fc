// The check of an option that takes a whole number.
#pragma once

#include <cstdint>

#include <CLI/CLI.hpp>

namespace cellsim::study {

// An option's check: a whole number from lo to hi, written in decimal digits
// alone. CLI11 by itself would wrap a negative value into an unsigned option
// and cap one beyond the type's range, so that a mistyped seed or count would
// run as some other number.
CLI::Validator whole_number(std::uint64_t lo, std::uint64_t hi);

}  // namespace cellsim::study
