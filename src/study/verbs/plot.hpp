// The verb `plot`: a figure of a study's results, drawn by gnuplot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace cellsim::study {

struct PlotOptions {
    CLI::App* app = nullptr;
    std::string out;
    std::optional<std::string> kind, runs, x, y, by, stage, from_stage, ranges;
    std::vector<std::string> where;
    std::string figure;
    std::string size = "800x600";
};

void add_plot_verb(CLI::App& tool, PlotOptions& o);

// Throws InputError for the user's mistakes, std::runtime_error when the
// system fails them; returns the exit status otherwise.
int plot_verb(const PlotOptions& o);

}  // namespace cellsim::study
