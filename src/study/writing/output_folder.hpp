// The folder of a study's results: summary.csv, timecourse.csv, runs/ and
// manifest.json. It is created fresh, or taken up again where an
// interrupted study left it (--resume).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "study/running/run_record.hpp"
#include "study/reading/study_file.hpp"
#include "study/writing/folder_files.hpp"
#include "study/writing/folder_lock.hpp"

namespace cellsim::study {

// What makes two studies the same for --resume: the base parameters, the
// axes or the design, the output options and the run count, canonically.
nlohmann::json study_identity(const Study& study);

class OutputFolder {
public:
    // Opens `out` (made when missing) and takes its lock: an InputError
    // "... is in use by another run" when another run holds it. A folder
    // that holds anything but what a run ended in its first moment leaves
    // is refused unless `resume`: then its manifest must name the same
    // study and its tables pass check_tables, their torn tails cut. No file
    // of the study is ever opened through a link, nor one of `inputs`.
    OutputFolder(const std::filesystem::path& out, const Study& study, bool resume,
                 std::vector<NamedInput> inputs = {});
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Runs [0, done()) are in the folder.
    [[nodiscard]] std::uint64_t done() const { return done_; }

    // The tables a new folder lacks, made with their headers: called once
    // the first manifest is written, so that the folder is a study's from
    // its first byte on.
    void open_tables();

    // Appends the next run: runs/NNNNNN/ first, then its time course, its
    // summary rows last, each file written through at once. Throws
    // std::runtime_error when a write fails.
    void write(const RunRecord& record);

    // manifest.json, written whole in place of the last one; on a full
    // disk, over the last one's own blocks when it fits in them.
    void write_manifest(const nlohmann::json& manifest) const;

    [[nodiscard]] const std::filesystem::path& path() const { return out_; }

private:
    int open_file(const char* name, int flags) const;

    std::filesystem::path out_;
    std::vector<NamedInput> inputs_;
    int folder_fd_ = -1;
    std::optional<FolderLock> lock_;
    int summary_fd_ = -1;
    int timecourse_fd_ = -1;
    std::uint64_t done_ = 0;
    bool keep_res_ = false;
    bool staged_ = false;
    bool timecourse_ = true;
};

}  // namespace cellsim::study
