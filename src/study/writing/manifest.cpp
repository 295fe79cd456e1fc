/*
 * Builds the JSON record of a study at its start and updates that same object at its end. Nothing
 * is written to disk here. The "study" entry comes from study_identity(), which a resumed study is
 * compared against, so a change there affects which folders can be resumed.
 */
#include "study/writing/manifest.hpp"

#include <ctime>
#include <string>

#include <cellsim/version.hpp>

#include "study/reading/bounded_read.hpp"
#include "study/writing/output_folder.hpp"
#include "study_commit.hpp"  // CELLSIM_STUDY_COMMIT, written by the build

namespace cellsim::study {

namespace {

using nlohmann::json;

std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    char text[32];
    // The text takes 20 characters and its terminating null, within the 32.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// An input in the manifest: the bytes the tool used, their count and fingerprint.
json file_entry(const std::string& shown, const std::string& bytes)
{
    // The fingerprint is taken over the same bytes that are stored as "text".
    Fnv1a hash;
    hash.add(bytes);
    return {{"path", shown}, {"text", bytes}, {"bytes", bytes.size()}, {"fnv1a64", hash.hex()}};
}

}  // namespace

json starting_manifest(const Study& study, const std::vector<std::string>& command_line, unsigned threads, int ranks,
                       std::uint64_t first)
{
    json manifest;
    manifest["tool"] = "cellsim-study";
    manifest["version"] = std::string(cellsim::version);
    manifest["commit"] = CELLSIM_STUDY_COMMIT;
    manifest["command_line"] = command_line;
    // The key is there even without a study file, with null as its value, while "design_file" is
    // left out when there is none.
    manifest["study_file"] =
        study.study_file.shown.empty() ? json(nullptr) : file_entry(study.study_file.shown, study.study_file.bytes);
    manifest["base_file"] = file_entry(study.base.shown, study.base.bytes);
    if (!study.design_file.shown.empty())
        manifest["design_file"] = {{"path", study.design_file.shown},  // a design may be long: not its text
                                   {"bytes", study.design_file.size},
                                   {"fnv1a64", study.design_file.fnv1a64}};
    manifest["study"] = study_identity(study);
    manifest["runs"] = study.plan.run_count();
    manifest["threads"] = threads;
    if (ranks > 1)
        manifest["ranks"] = ranks;  // threads: those of rank 0; each rank counts its own
    manifest["resumed_at_run"] = first;
    manifest["started"] = utc_now();
    // Runs count from 0, so starting at run 5 means that 5 runs, 0 to 4, are done already.
    manifest["runs_done"] = first;
    manifest["state"] = "running";
    manifest["wall_seconds"] = 0.0;
    return manifest;
}

void end_manifest(json& manifest, std::uint64_t runs_done, const char* state, std::optional<double> wall_seconds)
{
    manifest["runs_done"] = runs_done;
    manifest["state"] = state;
    // Without a time, the value already in the manifest stays.
    if (wall_seconds)
        manifest["wall_seconds"] = *wall_seconds;
}

}  // namespace cellsim::study
