// A design table: a CSV whose header names parameters and whose rows are runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "study/plan.hpp"

namespace cellsim::study {

// The most numbers a design may hold (rows times columns): 1 GiB of them.
inline constexpr std::uint64_t max_design_values = std::uint64_t{1} << 27;

// The header names parameters (a column "run", as plan writes it, is
// ignored); each row gives one run. Fields may be quoted; lines end with LF
// or CR LF; empty lines are skipped. An InputError names the line and column.
Design read_design(const std::string& shown, std::string_view bytes);

// The same, read from the file line by line: a design of any length costs
// the memory of its numbers alone. Its size and fingerprint are set too.
struct DesignFile {
    Design design;
    std::uint64_t size = 0;
    std::string fnv1a64;
};
DesignFile read_design_file(const std::filesystem::path& path, const std::string& shown);

}  // namespace cellsim::study
