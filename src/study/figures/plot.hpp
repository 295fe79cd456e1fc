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

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study {

enum class FigureKind { time_course, summary, fluxes };

// The sizes --size names: a slide (16:9) and a journal column (3.5 in wide),
// each with a font to match; otherwise width x height as given.
enum class SizePreset { none, slide, column };

// --where COLUMN=VALUE: a run is drawn when its summary row has VALUE in
// COLUMN (as numbers when both are numbers, else as texts).
struct Where {
    std::string column;
    std::string value;
};

struct PlotRequest {
    std::optional<FigureKind> kind;        // as asked (--kind); else implied_kind
    std::filesystem::path out;             // the study's folder
    std::optional<std::string> runs;       // "0,3,5-8"
    std::optional<std::string> x;          // an axis parameter: summary columns against it
    std::optional<std::string> y;          // columns, comma-separated
    std::optional<std::string> by;         // an axis parameter: one curve per value
    std::vector<Where> where;              // every one must hold
    std::optional<std::string> stage;      // a stage of the protocol alone (its summary row, its time)
    std::optional<std::string> from_stage; // time from the start of this stage
    std::optional<std::filesystem::path> ranges;  // the RANGES.toml a design was sampled from: its log scales
    std::filesystem::path figure;          // FIG.svg, FIG.png or FIG.pdf
    unsigned width = 800;                  // pixels (a PDF: hundredths of an inch)
    unsigned height = 600;
    SizePreset preset = SizePreset::none;  // sets width and height too
};

// "slide", "column" or WxH (W×H); nullopt for any other text.
struct FigureSize {
    unsigned width = 800;
    unsigned height = 600;
    SizePreset preset = SizePreset::none;
};
std::optional<FigureSize> figure_size_named(std::string_view text);

// "timecourse", "summary", "fluxes"; nullopt for any other name.
std::optional<FigureKind> figure_kind_named(std::string_view name);

// The kind of a request that does not name one: the flux breakdown when --y
// names flux tables (net, in, out, fluxes); results against a parameter with
// --x or --by, or when --y names a column only the summary has; else a time
// course.
FigureKind implied_kind(const PlotRequest& r);

// What a figure is made of, before gnuplot draws it. The script names the
// data and the figure by the tool's own names (drawn_data, drawn_figure),
// never by the user's: gnuplot draws in a private folder, and the files
// are then renamed into place.
struct FigurePlan {
    std::filesystem::path figure;  // FIG.svg, as the user named it
    std::filesystem::path script;  // FIG.gp
    std::filesystem::path data;    // FIG.dat
    std::string script_text;
    std::string data_text;
    std::vector<std::string> notes;  // for the user, one line each, when the figure is drawn
};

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

// A text as a gnuplot string expression: single-quoted pieces, in which
// gnuplot expands neither backslashes, backquotes nor macros, joined by the
// string operator to "'" for each quote; control characters (which would
// end the command) shown as '?'.
std::string gnuplot_quoted(std::string_view text);

}  // namespace cellsim::study
