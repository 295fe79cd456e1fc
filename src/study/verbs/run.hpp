// The verb `run`: runs a study (a study file, or the quick form of a base
// file and --vary axes) into the folder OUT, on every core and over the
// ranks of an MPI job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "study/running/mpi_session.hpp"
#include "study/verbs/study_options.hpp"

namespace cellsim::study {

struct RunOptions : StudyOptions {
    CLI::App* app = nullptr;
    std::string out;
    unsigned threads = 0;
    bool resume = false;
    bool quiet = false;
};

void add_run_verb(CLI::App& tool, RunOptions& o);

// Every rank of the job calls it: rank 0 writes the folder, the others
// compute. Throws InputError for the user's mistakes, std::runtime_error
// when the system fails them; returns the exit status otherwise (128 + the
// signal's number when interrupted).
int run_verb(const RunOptions& o, const std::vector<std::string>& command_line, const MpiSession& mpi);

}  // namespace cellsim::study
