/*
 * Declares the options of the plotting subcommand and turns their values into a figure request.
 * Parsing fills the options struct, which must outlive it; plot_verb then copies the fields,
 * checking the kind, the filters and the size itself. The request is planned first and drawn from
 * that plan, and the plan's notes go to standard error once drawing has succeeded. Input that
 * cannot be understood is refused before any planning starts.
 */
#include "study/verbs/plot.hpp"

#include <iostream>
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
    o.app->add_option("--x", o.x, "A parameter the study varies: draws summary columns against it");
    o.app->add_option("--y", o.y,
                      "Columns, comma-separated: of timecourse.csv (default U,na,k,cl,v_rel), of summary.csv "
                      "(default U,v_rel), or net,in,out / fluxes for the flux breakdown of one run; in a "
                      "study of stages the default volume is v_rel_stage0");
    o.app->add_option("--by", o.by, "Another parameter the study varies: one curve per value (at most 8 values)");
    o.app->add_option("--where", o.where,
                      "COLUMN=VALUE: only runs whose summary row has this value (repeatable; all must hold), "
                      "as --where ending=complete");
    o.app->add_option("--stage", o.stage,
                      "A stage of the protocol alone: its time course, or the summary at its end");
    o.app->add_option("--ranges", o.ranges,
                      "The RANGES.toml a design was sampled from: a column sampled on a log scale is drawn on a "
                      "log axis");
    o.app->add_option("--from-stage", o.from_stage,
                      "Time from the start of this stage, so that runs line up where it begins");
    o.app->add_option("-o,--output", o.figure, "The figure: FIG.svg, FIG.png or FIG.pdf (FIG.gp and FIG.dat beside it)")
        ->required();
    // The help shows the default that o.size holds when this line runs, so the field must be set
    // beforehand.
    o.app->add_option("--size", o.size,
                      "slide (16:9), column (a journal column, 3.5 in wide) or width x height in pixels (a PDF: in "
                      "hundredths of an inch)")
        ->capture_default_str();
    o.app->footer(
        "Figures: a time course of runs (no --x); summary columns against --x, one curve per value of --by,\n"
        "runs that did not complete left as gaps, runs not at rest hollow; the flux breakdown of a run\n"
        "(--y fluxes). The script FIG.gp names its data and columns; restyle it and run gnuplot FIG.gp in its\n"
        "folder. See docs/figures.md.");
}

int plot_verb(const PlotOptions& o)
{
    PlotRequest r;
    // An absent --kind leaves r.kind as constructed, while a name that figure_kind_named does not
    // know is an error rather than a fallback.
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
    r.stage = o.stage;
    r.from_stage = o.from_stage;
    // Assigned only when the option was given; otherwise the request keeps its initial value.
    if (o.ranges)
        r.ranges = *o.ranges;
    for (const std::string& w : o.where) {
        // The split is at the first equals sign, so the value may contain more of them: a=b=c
        // gives column a and value b=c. An empty column name is refused, but an empty value is let
        // through, as in \"ending=\".
        const auto eq = w.find('=');
        if (eq == std::string::npos || eq == 0)
            fail("--where: expected COLUMN=VALUE, as ending=complete, not \"" + w + "\"");
        r.where.push_back({w.substr(0, eq), w.substr(eq + 1)});
    }
    // Named sizes and width x height texts are both resolved by this one call, and the preset is
    // passed on along with the two dimensions.
    const auto size = figure_size_named(o.size);
    if (!size)
        fail("--size: expected width x height, as 800x600, not \"" + o.size + "\"");
    r.width = size->width;
    r.height = size->height;
    r.preset = size->preset;
    // The plan is kept in a variable because its notes are needed again after the drawing.
    const FigurePlan plan = plan_figure(r);
    draw_figure(plan);
    // Notes go to standard error, apart from anything on standard output, and do not change the
    // status of 0.
    for (const std::string& note : plan.notes)
        std::cerr << "cellsim-study: note: " << note << '\n';
    return 0;
}

}  // namespace cellsim::study
