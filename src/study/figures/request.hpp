// The lists a plot request names: columns, runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study {

// The items of a comma-separated list, trimmed, empty ones left out.
std::vector<std::string> comma_list(std::string_view text);

// "0,3,5-8", in the order given, each run once.
std::vector<std::uint64_t> parse_runs(std::string_view text);

// "0, 3, 5, ... (12 runs)"
std::string runs_text(const std::vector<std::uint64_t>& runs);

}  // namespace cellsim::study
