// How `plan` and `run` name a study: a study file, or the quick form of a
// base file and --vary axes (with --keep, --every, --no-timecourse, --method,
// --until, --t_max, --rtol, --atol and --interval). Both verbs take the
// same options and read the same study from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "study/reading/study_file.hpp"

namespace cellsim::study {

struct StudyOptions {
    std::string study;  // the study file
    std::string base;   // the quick form
    std::vector<std::string> varies;
    std::string keep;
    std::int64_t every = -1;
    bool no_timecourse = false;
    std::string method;  // [run] method, until and t_max of the quick form
    std::string until;
    double t_max = 0.0;  // 0: not given
    double rtol = 0.0;   // 0: not given
    double atol = 0.0;
    double interval = 0.0;
};

// STUDY, --base, --vary, --keep, --every, --no-timecourse, --method, --until,
// --t_max, --rtol, --atol and --interval on the verb's command.
void add_study_options(CLI::App& verb, StudyOptions& o);

// The study the options name; an InputError, said as `verb`'s, when they
// mix the two forms or name neither.
Study load_named_study(const StudyOptions& o, std::string_view verb);

}  // namespace cellsim::study
