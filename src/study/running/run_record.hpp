// One run of a study, from its parameters to the bytes it adds to the study's
// files. Running a run and writing it are separate: whoever schedules runs
// (threads here) computes records anywhere and hands them to one writer in
// run order.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <cellsim/cell_params.hpp>
#include <cellsim/run.hpp>

#include "study/plan.hpp"
#include "study/reading/stages.hpp"
#include "study/reading/study_file.hpp"

namespace cellsim::study {

struct RunRecord {
    std::uint64_t run = 0;
    std::string summary;     // its rows of summary.csv, each ended by CR LF
    std::string timecourse;  // its rows of timecourse.csv
    bool kept = false;       // runs/NNNNNN/ is written
    std::string data_txt;    // when kept
    std::string res_txt;

    // What the end-of-study lines count, for any stage of the run.
    bool stopped_unrested = false;  // until = rest: complete at t_max before the rest test passed
    bool stiff = false;             // stiffness above 1: the step of 0.1 is too large there
    bool range_not_found = false;   // ended range_not_found
};

// The headers of the two tables; a study in stages has a `stage` column
// after `run` in both.
std::string summary_header(bool staged = false);
std::string timecourse_header(bool staged = false);

// The data.txt of a run: a title, the 17 parameters in shortest form (which
// the program's reader takes back as the very same doubles), a comment line.
std::string data_file_text(const CellParams& p, std::uint64_t run);

// The folder of a run under runs/: six digits or more.
std::string run_folder_name(std::uint64_t run);

// Runs the cell, through its stages when there are any, and formats its
// rows: one summary row per stage run (a stage after an early stop or a
// fault is not run), the time course running on across the stages.
RunRecord run_cell(const CellParams& p, std::uint64_t run, const OutputOptions& options,
                   std::span<const Stage> stages = {});

inline RunRecord run_one(const Plan& plan, std::uint64_t run, const OutputOptions& options,
                         std::span<const Stage> stages = {})
{
    return run_cell(plan.params(run), run, options, stages);
}

}  // namespace cellsim::study
