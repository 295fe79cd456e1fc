// The verb `sample`: a design table of points sampled over the ranges of a
// few parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace cellsim::study {

struct SampleOptions {
    CLI::App* app = nullptr;
    std::string method;  // lhs or sobol
    std::string ranges;
    std::uint64_t n = 0;
    std::optional<std::uint64_t> seed;
    std::string out;
};

void add_sample_verb(CLI::App& tool, SampleOptions& o);

// Throws InputError for the user's mistakes, std::runtime_error when the
// system fails them; returns the exit status otherwise.
int sample_verb(const SampleOptions& o);

}  // namespace cellsim::study
