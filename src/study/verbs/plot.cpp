#include "study/verbs/plot.hpp"

#include <charconv>
#include <string_view>

#include "study/figures/plot.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

void add_plot_verb(CLI::App& tool, PlotOptions& o)
{
    o.app = tool.add_subcommand("plot", "Draws a figure of a study's results with gnuplot");
    o.app->add_option("OUT", o.out, "The study's folder (the -o of run)")->required();
    o.app->add_option("--kind", o.kind,
                      "timecourse, summary or fluxes; without it, fluxes when --y names flux tables, summary "
                      "with --x, --by or a column only the summary has, else timecourse");
    o.app->add_option("--runs", o.runs, "Runs to draw, as 0,3,5-8 (time course; one run for fluxes)");
    o.app->add_option("--x", o.x, "An axis parameter: draws summary columns against it");
    o.app->add_option("--y", o.y,
                      "Columns, comma-separated: of timecourse.csv (default U,na,k,cl,VA), of summary.csv "
                      "(default U,VA), or net,in,out / fluxes for the flux breakdown of one run");
    o.app->add_option("--by", o.by, "A second axis parameter: one curve per value");
    o.app->add_option("-o", o.figure, "The figure: FIG.svg, FIG.png or FIG.pdf (FIG.gp and FIG.dat beside it)")
        ->required();
    o.app->add_option("--size", o.size, "Width x height in pixels (a PDF: in hundredths of an inch)")->capture_default_str();
    o.app->footer(
        "Figures: a time course of runs (no --x); summary columns against --x, one curve per value of --by,\n"
        "runs that did not complete left as gaps; the flux breakdown of a run (--y fluxes). The script FIG.gp\n"
        "names its data and columns; restyle it and run gnuplot FIG.gp in its folder.");
}

int plot_verb(const PlotOptions& o)
{
    PlotRequest r;
    if (o.kind) {
        r.kind = figure_kind_named(*o.kind);
        if (!r.kind)
            fail("--kind: \"" + *o.kind + "\" is not a kind of figure; the kinds are timecourse, summary, fluxes");
    }
    r.out = o.out;
    r.runs = o.runs;
    r.x = o.x;
    r.y = o.y;
    r.by = o.by;
    r.figure = o.figure;
    const auto cross = o.size.find('x');
    const auto number = [&](std::string_view t, unsigned& v) {
        const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size();
    };
    if (cross == std::string::npos || !number(std::string_view(o.size).substr(0, cross), r.width) ||
        !number(std::string_view(o.size).substr(cross + 1), r.height))
        fail("--size: expected width x height, as 800x600, not \"" + o.size + "\"");
    draw_figure(plan_figure(r));
    return 0;
}

}  // namespace cellsim::study
