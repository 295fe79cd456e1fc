// What a figure is asked to show and what it is made of: the request plot
// takes and the plan it draws, shared by the figure kinds.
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

// A size as --size names it.
struct FigureSize {
    unsigned width = 800;
    unsigned height = 600;
    SizePreset preset = SizePreset::none;
};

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

}  // namespace cellsim::study
