// The verbs `sample` and `plot` of cellsim-study: their options on the
// command line and what they do. The program adds them beside `plan` and
// `run` and calls the one the user chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "study/figures/plot.hpp"

namespace cellsim::study {

struct SampleCommand {
    CLI::App* app = nullptr;
    std::string method;  // lhs or sobol
    std::string ranges;
    std::uint64_t n = 0;
    std::optional<std::uint64_t> seed;
    std::string out;
};

struct PlotCommand {
    CLI::App* app = nullptr;
    std::string out;
    std::optional<std::string> kind, runs, x, y, by;
    std::string figure;
    std::string size = "800x600";
};

// An option's check: a whole number from lo to hi, written in decimal digits
// alone. CLI11 by itself would wrap a negative value into an unsigned option
// and cap one beyond the type's range, so that a mistyped seed or count would
// run as some other number.
CLI::Validator whole_number(std::uint64_t lo, std::uint64_t hi);

void add_sample_command(CLI::App& tool, SampleCommand& c);
void add_plot_command(CLI::App& tool, PlotCommand& c);

// Throw InputError for the user's mistakes, std::runtime_error when the
// system fails them.
void run_sample_command(const SampleCommand& c);
void run_plot_command(const PlotCommand& c);

}  // namespace cellsim::study
