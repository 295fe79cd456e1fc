// The gnuplot script of a figure, line by line, and the parts every kind of
// figure shares: its head (terminal, output, data), its plot commands, the
// labels of its axes. Every text from outside enters it quoted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "study/figures/plot.hpp"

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

// Columns that share a panel: the three ions, their rates, their potentials.
std::string_view family(std::string_view column);

std::string axis_label(std::string_view family_name, const std::vector<std::string>& columns);

// A panel of a stacked figure: the columns it draws and a curve per line.
struct Panel {
    std::vector<std::string> columns;
    std::vector<std::string> curves;
};

// Panels one above the other, sharing the x axis: its label under the last;
// a title over them all unless it is empty.
void stacked_panels(Script& s, const std::vector<Panel>& panels, std::string_view title, std::string_view xlabel);

// Consecutive columns of one family make one panel.
std::vector<std::vector<std::string>> panels(const std::vector<std::string>& columns);

}  // namespace cellsim::study
