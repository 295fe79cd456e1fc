// The verb `plan`: expands and checks a study and prints its run count,
// running nothing; with -o, writes the run table.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "study/verbs/study_options.hpp"

namespace cellsim::study {

struct PlanOptions : StudyOptions {
    CLI::App* app = nullptr;
    std::string out;
};

void add_plan_verb(CLI::App& tool, PlanOptions& o);

// Throws InputError for the user's mistakes, std::runtime_error when the
// system fails them; returns the exit status otherwise.
int plan_verb(const PlanOptions& o);

}  // namespace cellsim::study
