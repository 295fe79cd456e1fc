// Figures of a study's results, drawn by gnuplot.
//
// A figure is three files side by side: the data it shows (FIG.dat, copied
// as text from the study's tables, one block per curve), the gnuplot script
// that draws it (FIG.gp, which names that data and the columns it uses, so
// that a user can restyle it and run `gnuplot FIG.gp` in that folder), and
// the figure gnuplot writes. gnuplot runs without a shell, in a private
// folder beside the figure, on a script that names only files the tool
// names (fig.dat, fig.svg); every text that comes from outside (folder
// names, values of the tables) enters the script as a quoted gnuplot string.
#pragma once

#include <optional>
#include <string_view>

#include "study/figures/figure.hpp"

namespace cellsim::study {

// "slide", "column" or WxH (W×H); nullopt for any other text.
std::optional<FigureSize> figure_size_named(std::string_view text);

// "timecourse", "summary", "fluxes"; nullopt for any other name.
std::optional<FigureKind> figure_kind_named(std::string_view name);

// The kind of a request that does not name one: the flux breakdown when --y
// names flux tables (net, in, out, fluxes); results against a parameter with
// --x or --by, or when --y names a column only the summary has; else a time
// course.
FigureKind implied_kind(const PlotRequest& r);

// Reads the study's folder and prepares the figure; an InputError (one line,
// status 2) for a request the study cannot answer: an unknown column (with
// the nearest name), a run it does not have, an --x or --by that is not one
// of its axes.
FigurePlan plan_figure(const PlotRequest& request);

// Writes the data and the script in a private folder beside the figure,
// runs gnuplot there, and renames the three files to the user's names. A
// std::runtime_error when gnuplot is missing, fails, or writes no figure;
// the script and data are then still put in place.
void draw_figure(const FigurePlan& plan);

}  // namespace cellsim::study
