// manifest.json of a study's folder: what was run, from which files, by
// which build, and how far it got. The folder writes it (OutputFolder::
// write_manifest) at the start, and again when the study ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "study/reading/study_file.hpp"

namespace cellsim::study {

// The manifest of a study starting at run `first` (0, or where --resume
// takes it up): state "running", no run done since.
nlohmann::json starting_manifest(const Study& study, const std::vector<std::string>& command_line, unsigned threads,
                                 int ranks, std::uint64_t first);

// The manifest at the end: `runs_done` and `state` ("complete",
// "interrupted" or "failed"); the wall time when one is given.
void end_manifest(nlohmann::json& manifest, std::uint64_t runs_done, const char* state, std::optional<double> wall_seconds = std::nullopt);

}  // namespace cellsim::study
