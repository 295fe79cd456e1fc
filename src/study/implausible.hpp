// Runs whose parameters cannot describe a cell: a negative concentration,
// permeability or rate, or hp of 0 or less (no steps between rows). They
// run as the program runs them; the tool counts them and names the first
// few, so that a mistyped sign or range is seen before its results are used.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "study/reading/study_file.hpp"

namespace cellsim::study {

struct ImplausibleRuns {
    std::uint64_t count = 0;
    std::vector<std::pair<std::uint64_t, std::string>> first;  // run, why: the first few in run order

    // "2 of 6 runs cannot describe a cell: run 3 (pk = -0.1, a negative
    // permeability), run 5 (hp = 0, no steps)"; empty when there are none.
    [[nodiscard]] std::string sentence(std::uint64_t total) const;
};

// Why the parameters cannot describe a cell, stage by stage; empty when they can.
std::string implausible_reason(const CellParams& p, const std::vector<Stage>& stages);

// Counts them over the study without running it (an axis or design at a
// time, so that a grid of 10^9 runs costs its axes' lengths).
ImplausibleRuns implausible_runs(const Study& study);

}  // namespace cellsim::study
