// What --resume finds in a study's tables, checked before a run is added:
// summary.csv must hold runs 0, 1, ... in order, each once (in a study in
// stages, a run's stages in order, up to the last or to the first that did
// not complete), and timecourse.csv exactly the rows of those runs, in run
// order, each run's from step 0 to the step its summary rows end at. The
// tail an interrupted or failed write leaves (a torn last line, the rows of
// the run being written) is cut, and that run computed again; anything else
// is refused with one line naming the file, the line and what is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cellsim::study {

struct TableShape {
    std::string summary_header;     // with its CR LF
    std::string timecourse_header;  // empty: the study writes no time course
    std::vector<std::string> stages;  // names in order; none: a study without stages
    std::uint64_t runs = 0;         // of the study
    std::int64_t every = 0;         // the time course's cadence (0: the table's rows)
    // Whether the time course follows the steps of the Euler engine, so
    // that where each run's rows begin and end can be checked.
    bool euler_steps = true;
};

struct TablesTakenUp {
    std::uint64_t done = 0;          // runs [0, done) are whole in both tables
    off_t summary_keep = 0;          // the bytes of each to keep; after them comes run `done`
    off_t timecourse_keep = 0;
    bool summary_header_whole = false;  // false: the table is cut to nothing and its header written anew
    bool timecourse_header_whole = false;
};

// Reads both tables through (timecourse_fd -1 when there is none) and says
// how much of each to keep; throws InputError for what no interruption
// leaves. The files are not changed.
TablesTakenUp check_tables(const TableShape& shape, int summary_fd, const std::filesystem::path& summary_shown,
                           int timecourse_fd, const std::filesystem::path& timecourse_shown);

}  // namespace cellsim::study
