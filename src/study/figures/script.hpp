// The gnuplot script of a figure, line by line, and the parts every kind of
// figure shares: its head (terminal, output, data), its plot commands, the
// labels of its axes. Every text from outside enters it quoted.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "study/figures/figure.hpp"

namespace cellsim::study {

// The names gnuplot reads and writes: the tool's own, in a folder of its
// own, so that no name from outside is ever a file name to gnuplot (which
// reads "|cmd" and "<cmd" as pipes however they are quoted).
inline constexpr std::string_view drawn_script = "fig.gp";
inline constexpr std::string_view drawn_data = "fig.dat";
std::string drawn_figure(const FigurePlan& plan);  // fig.svg, fig.png or fig.pdf

// The script as it is kept beside the figure, for the user to restyle and
// run again: it names FIG.dat and FIG.svg where gnuplot would read those
// names back as the same files, and otherwise keeps fig.dat and fig.svg
// and says so.
std::string kept_script(const FigurePlan& plan);

// A text as a gnuplot string expression: single-quoted pieces, in which
// gnuplot expands neither backslashes, backquotes nor macros, joined by the
// string operator to "'" for each quote; control characters (which would
// end the command) shown as '?'.
std::string gnuplot_quoted(std::string_view text);

struct Script {
    std::string text;

    void line(std::string_view s);

    // A comment of text from outside: no control character may end it and
    // no backslash continue it onto the next line.
    void comment(std::string_view s);
};

// The script's first lines: what it draws, where its data is, the terminal
// and the output.
void script_head(Script& s, const PlotRequest& r, const FigurePlan& plan, std::string_view what,
                 std::string_view data_description);

// "plot a, \ b, \ c": one curve a line.
void plot_command(Script& s, const std::vector<std::string>& curves);

// "using 'x':'y'"
std::string using_columns(std::string_view x, std::string_view y);

// The colours of the curves, in order (Okabe and Ito's palette, which
// readers with any common colour blindness tell apart).
inline constexpr std::string_view palette[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                               "#E69F00", "#56B4E9", "#000000", "#F0E442"};

// A row of panels of a figure: its y label, its range (shared by the
// panels of the row) and its curves, each a gnuplot plot item; an item
// that starts with "NaN" only makes an entry of the key.
struct Panel {
    std::vector<std::string> columns;
    std::string label;
    std::vector<std::string> curves;
    std::optional<std::pair<double, double>> range;
    bool key = true;  // false: the key of a row above says it all

    // The curves with no title and no key-only items: for the panels of a
    // row before its last, which carries the key.
    [[nodiscard]] std::vector<std::string> untitled() const;
};

// The panel of a group of columns (those from `first` on, of lo and hi):
// its label, its range over their values.
Panel panel_of(const std::vector<std::string>& group, const std::vector<double>& lo, const std::vector<double>& hi,
               std::size_t first);

// A column of panels: one for the whole time, or one per stage on a
// broken time axis, with the stage's name over it.
struct GridColumn {
    std::string title;
    std::optional<std::pair<double, double>> range;
    std::string x;     // a column of the data to draw against in place of the curves' own x
    std::string only;  // the curves' points of this stage alone (the data's stage column)
};

// Panels in rows (one per family of columns) and columns (one per part of
// the x axis), at fixed margins, the key on the right of each row, the x
// label under the last row, a note under it all.
struct Grid {
    std::pair<double, double> em;  // a line of text over the width and height: em_fractions
    std::string title;
    std::string xlabel;
    std::string note;
    bool log_x = false;
    bool key_space = true;
    std::vector<GridColumn> columns;          // none: one column, autoscaled
    std::vector<Panel> rows;
    std::vector<std::string> top_labels;  // gnuplot lines (set label, set arrow) for the top row
};

void draw_grid(Script& s, const Grid& g);

// A line of the figure's font as a fraction of its width and height.
std::pair<double, double> em_fractions(const PlotRequest& r);

// A step between tics that gives about `count` of them over lo..hi: 1, 2 or
// 5 times a power of ten.
double tic_step(double lo, double hi, int count);

// The tics of a log axis over lo..hi (lo > 0): the powers of ten where they
// make at least three, else 1, 2 and 5 times them, else every digit times
// them; none where even that makes fewer than two.
std::vector<double> log_tics(double lo, double hi);

// lo..hi widened by 5% on each side (by a factor on a log axis) so that
// points at the ends sit inside the frame; none for no finite value.
std::optional<std::pair<double, double>> padded_range(double lo, double hi, bool log);

}  // namespace cellsim::study
