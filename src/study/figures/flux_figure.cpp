// The flux breakdown of one run: bars per ion and pathway, a panel per table.
#include <charconv>
#include <set>

#include "study/figures/kinds.hpp"
#include "study/figures/labels.hpp"
#include "study/figures/request.hpp"
#include "study/figures/script.hpp"
#include "study/figures/summary_rows.hpp"
#include "study/figures/table_reader.hpp"
#include "study/parameters.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace {

// The enum's numeric value is the index into flux_table_names, so the enumerators and that array
// must keep the same order.
std::string_view name_of(FluxTableKind t) { return flux_table_names[static_cast<std::size_t>(t)]; }

}  // namespace

// Takes a plan whose paths are already set and fills in its two texts. One summary row is picked
// and checked first, then the pathways worth drawing, then the data blocks, and last the script
// that refers to those blocks by position and to their columns by header name. The order of tables
// sets both the block order and the panel order, so the two loops over it must stay in step.
FigurePlan flux_figure(const PlotRequest& r, FigurePlan plan, const std::vector<FluxTableKind>& tables,
                       const StudyShape& shape)
{
    if (r.stage)
        check_stage(shape, "--stage", *r.stage);
    // The order matters: ending, then the varied parameters, then the flux columns, because the
    // column check further down finds the first flux column by counting.
    std::vector<std::string> columns = {"ending"};
    for (const Varied& v : shape.varied)
        columns.push_back(v.name);
    for (const auto t : flux_table_names)
        for (const auto ion : ion_names)
            for (const auto p : pathway_names)
                columns.push_back(std::string(t) + "_" + std::string(ion) + "_" + std::string(p));
    std::optional<std::set<std::uint64_t>> chosen;
    if (r.runs) {
        const auto runs = parse_runs(*r.runs);
        // A list such as "0,3" parses well but names two runs, and this figure has room for one.
        if (runs.size() != 1)
            fail("--runs: the flux breakdown is of one run, not " + std::to_string(runs.size()));
        chosen.emplace(runs.begin(), runs.end());
    }
    const SummaryRows summary = read_summary_rows(r.out, columns, r.stage, r.where, chosen ? &*chosen : nullptr);
    // Without --runs, a single row left by --stage and --where is enough. With it, all_runs tells
    // a run that does not exist from one that the stage or the conditions filtered out, so each
    // gets its own message.
    if (summary.rows.size() != 1) {
        if (chosen && !summary.all_runs.count(*chosen->begin()))
            fail("--runs: no run " + std::to_string(*chosen->begin()) + " in " + summary.shown);
        if (chosen)
            fail("--runs: run " + std::to_string(*chosen->begin()) +
                 (r.stage ? " did not reach stage " + *r.stage : std::string(" does not pass --where")));
        fail("--runs: the flux breakdown is of one run; choose it (as --runs 3)");
    }
    const SummaryRow& row = summary.rows.front();
    const std::uint64_t run = row.run;
    if (summary.field(row, "ending") != "complete")
        fail("--runs: run " + std::to_string(run) + " ended " + std::string(summary.field(row, "ending")) +
             ", before the final report: it has no fluxes");
    // Skips ending and the varied columns: with two varied parameters the check starts at index 3.
    // It covers the columns of all the flux tables, including those not drawn.
    for (std::size_t c = 1 + shape.varied.size(); c < columns.size(); ++c)
        if (!summary.has(columns[c]))
            fail(summary.shown + ": no column " + columns[c] + "; not the summary of a study");

    // The pathways that carry a flux in a table drawn: a pathway that is off
    // (its coefficient 0) would be a legend entry without a bar.
    const auto cell = [&](FluxTableKind t, std::string_view ion, std::string_view p) {
        return summary.field(row, std::string(name_of(t)) + "_" + std::string(ion) + "_" + std::string(p));
    };
    // Holds indices into pathway_names rather than names, since the same index later picks the
    // title and the line type.
    std::vector<std::size_t> carrying;
    for (std::size_t p = 0; p < std::size(pathway_names); ++p) {
        bool any = false;
        for (const FluxTableKind t : tables)
            for (const auto ion : ion_names) {
                const std::string_view v = cell(t, ion, pathway_names[p]);
                double x = 0.0;
                const auto res = std::from_chars(v.data(), v.data() + v.size(), x);
                // A cell counts only if the whole text parses as a number other than zero, so an
                // empty cell or "0" does not. One nonzero cell, in any ion of any drawn table,
                // keeps the pathway in all panels.
                any = any || (res.ec == std::errc() && res.ptr == v.data() + v.size() && x != 0.0);
            }
        if (any)
            carrying.push_back(p);
    }
    // With no pathway left, the plot commands below would have no curves.
    if (carrying.empty())
        fail("--runs: run " + std::to_string(run) + " has no flux in the tables drawn");

    for (std::size_t i = 0; i < tables.size(); ++i) {
        // The previous row already ended its line, so these two newlines leave two blank lines,
        // which is how gnuplot separates the blocks that "data index" counts.
        if (i > 0)
            plan.data_text += "\n\n";
        // The header row carries the names that the "using" clauses of the script look up.
        plan.data_text += "ion";
        for (const std::size_t p : carrying) {
            plan.data_text += ',';
            plan.data_text += pathway_names[p];
        }
        plan.data_text += '\n';
        for (const auto ion : ion_names) {
            plan.data_text += ion;
            for (const std::size_t p : carrying) {
                const std::string_view v = cell(tables[i], ion, pathway_names[p]);
                plan.data_text += ',';
                // An empty cell is written as NaN, so the row keeps a value in each column and
                // gnuplot sees a missing one.
                plan.data_text += v.empty() ? std::string_view("NaN") : v;
            }
            plan.data_text += '\n';
        }
    }

    Script s;
    std::string description = "from " + summary.shown + ", run " + std::to_string(run) + ": columns ";
    // The ion and pathway lists are spelled out by hand here; a change to ion_names or
    // pathway_names must be repeated in this text.
    for (std::size_t i = 0; i < tables.size(); ++i)
        description += (i ? ", " : "") + std::string(name_of(tables[i])) + "_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}";
    description += "; one block per table, a row per ion, a column per pathway that carries flux";
    if (r.stage)
        description += "; at the end of stage " + *r.stage;
    script_head(s, r, plan, "Flux breakdown of run " + std::to_string(run), description);
    std::vector<std::string> names;
    for (const Varied& v : shape.varied)
        names.push_back(v.name);
    const std::string values = values_text(summary, row, names);
    std::string title = "fluxes of run " + std::to_string(run) + (values.empty() ? "" : " (" + values + ")");
    if (r.stage)
        title += " at the end of stage " + *r.stage;
    s.line("set style data histograms");
    s.line("set style histogram clustered gap 1");
    s.line("set style fill solid 0.85 border -1");
    s.line("set xzeroaxis");
    s.line("set key at screen 0.5, screen 0.02 center bottom horizontal");
    s.line("set ylabel " + gnuplot_quoted(axis_label("flux", {})));
    // Fixed margins: the three panels' frames side by side at equal widths.
    const auto [ex, ey] = em_fractions(r);
    // The margins are left, right, bottom and top as fractions of the figure, scaled by the font's
    // em so that labels fit at each size. With ex = 0.02 and ey = 0.03 they are 0.18, 0.96, 0.21
    // and 0.85, with a spacing of 0.08. The cap of 0.3 on the left takes over once ex passes 1/30,
    // leaving width for the panels.
    s.line("set multiplot layout 1," + std::to_string(tables.size()) + " margins " + number_text(std::min(0.3, 9 * ex)) +
           "," + number_text(1 - 2 * ex) + "," + number_text(7 * ey) + "," + number_text(1 - 5 * ey) + " spacing " +
           number_text(4 * ex) + " title " + gnuplot_quoted(title));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        s.line("set title " + gnuplot_quoted(flux_table_titles[static_cast<std::size_t>(tables[i])]));
        // gnuplot settings persist from one plot to the next, so unsetting them at the second
        // panel covers the third as well.
        if (i == 1) {  // one key, under the first panel, says which bar is which pathway
            s.line("unset ylabel");
            s.line("unset key");
        }
        std::vector<std::string> curves;
        for (std::size_t k = 0; k < carrying.size(); ++k) {
            const std::size_t p = carrying[k];
            // The line type follows the pathway's own index, not its place among the curves: if
            // pathways 0 and 2 carry flux they get line types 1 and 3, and a pathway keeps its
            // colour from run to run. Only the first curve sets the ion names as tics, as the
            // others share the same rows.
            curves.push_back("data index " + std::to_string(i) + " using " + gnuplot_quoted(pathway_names[p]) +
                             (k == 0 ? ":xtic(1)" : "") + " linetype " + std::to_string(p + 1) + " title " +
                             gnuplot_quoted(pathway_titles[p]));
        }
        plot_command(s, curves);
    }
    s.line("unset multiplot");
    plan.script_text = std::move(s.text);
    return plan;
}

}  // namespace cellsim::study
