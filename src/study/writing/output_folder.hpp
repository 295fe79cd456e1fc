// The folder of a study's results: summary.csv, timecourse.csv, runs/ and
// manifest.json. It is created fresh, or taken up again where an
// interrupted study left it (--resume).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "study/running/run_record.hpp"
#include "study/reading/study_file.hpp"

namespace cellsim::study {

// What makes two studies the same for --resume: the base parameters, the
// axes or the design, the output options and the run count, canonically.
nlohmann::json study_identity(const Study& study);

class OutputFolder {
public:
    // Prepares `out` for the study: a folder that does not exist or is empty
    // is made ready with the headers of both tables. One that holds anything
    // is refused (InputError) unless `resume`: then its manifest must name
    // the same study, a torn last line of either table is dropped, and so
    // is every row of a run that summary.csv does not have whole.
    OutputFolder(const std::filesystem::path& out, const Study& study, bool resume);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Runs [0, done()) are in the folder.
    [[nodiscard]] std::uint64_t done() const { return done_; }

    // Appends the next run: runs/NNNNNN/ first, then its time course, its
    // summary rows last, each file written through at once. Throws
    // std::runtime_error when a write fails.
    void write(const RunRecord& record);

    // manifest.json, written whole in place of the last one.
    void write_manifest(const nlohmann::json& manifest) const;

    [[nodiscard]] const std::filesystem::path& path() const { return out_; }

private:
    std::filesystem::path out_;
    int summary_fd_ = -1;
    int timecourse_fd_ = -1;
    std::uint64_t done_ = 0;
    bool keep_res_ = false;
};

}  // namespace cellsim::study
