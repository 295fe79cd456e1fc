/*
 * Builds a CLI11 check that accepts an option's text when all of it parses as a decimal integer
 * within inclusive bounds.
 */
#include "study/verbs/whole_number.hpp"

#include <charconv>
#include <string>

namespace cellsim::study {

CLI::Validator whole_number(std::uint64_t lo, std::uint64_t hi)
{
    const std::string from = std::to_string(lo), to = std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range = from + " to " + to](const std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            // from_chars takes no sign or leading space for an unsigned type: -1 fails at once,
            // while 12x leaves stop short of end.
            if (error != std::errc() || stop != end || value < lo || value > hi)
                return text + " is not a whole number from " + range;
            return {};
        },
        "INT in [" + from + " - " + to + "]");
}

}  // namespace cellsim::study
