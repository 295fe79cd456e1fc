// The flux breakdown of one run: bars per ion and pathway, a panel per table.
#include "study/figures/kinds.hpp"
#include "study/figures/request.hpp"
#include "study/figures/script.hpp"
#include "study/figures/table_reader.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace {

std::string_view name_of(FluxTableKind t) { return flux_table_names[static_cast<std::size_t>(t)]; }

}  // namespace

FigurePlan flux_figure(const PlotRequest& r, FigurePlan plan, const std::vector<FluxTableKind>& tables,
                       const std::vector<std::uint64_t>& summary_runs)
{
    std::uint64_t run = 0;
    if (r.runs) {
        const auto runs = parse_runs(*r.runs);
        if (runs.size() != 1)
            fail("--runs: the flux breakdown is of one run, not " + std::to_string(runs.size()));
        run = runs.front();
    } else if (summary_runs.size() != 1) {
        fail("--runs: the flux breakdown is of one run; choose it (as --runs 3)");
    }
    TableReader table = summary_table(r.out);
    const auto run_at = table.column("run");
    const auto ending_at = table.column("ending");
    if (!run_at || !ending_at)
        fail(table.shown() + ": not the summary of a study (a column is missing)");
    std::string line;
    std::vector<std::string> row;
    while (table.next_final(line)) {
        const auto f = split_fields(line);
        if (f.size() == table.header().size() && run_number(f[*run_at]) == run) {
            row.assign(f.begin(), f.end());
            break;
        }
    }
    if (row.empty())
        fail("--runs: no run " + std::to_string(run) + " in " + table.shown());
    if (row[*ending_at] != "complete")
        fail("--runs: run " + std::to_string(run) + " ended " + row[*ending_at] +
             ", before the final report: it has no fluxes");

    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i > 0)
            plan.data_text += "\n\n";
        plan.data_text += "ion";
        for (const auto p : pathway_names) {
            plan.data_text += ',';
            plan.data_text += p;
        }
        plan.data_text += '\n';
        for (const auto ion : ion_names) {
            plan.data_text += ion;
            for (const auto p : pathway_names) {
                const std::string column =
                    std::string(name_of(tables[i])) + "_" + std::string(ion) + "_" + std::string(p);
                const auto at = table.column(column);
                if (!at)
                    fail(table.shown() + ": no column " + column + "; not the summary of a study");
                plan.data_text += ',';
                plan.data_text += row[*at].empty() ? std::string_view("NaN") : std::string_view(row[*at]);
            }
            plan.data_text += '\n';
        }
    }

    Script s;
    std::string description = "from " + table.shown() + ", run " + std::to_string(run) + ": columns ";
    for (std::size_t i = 0; i < tables.size(); ++i)
        description += (i ? ", " : "") + std::string(name_of(tables[i])) + "_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}";
    description += "; one block per table, a row per ion";
    script_head(s, r, plan, "Flux breakdown of run " + std::to_string(run), description);
    s.line("set style data histograms");
    s.line("set style histogram clustered gap 1");
    s.line("set style fill solid 0.85 border -1");
    s.line("set xzeroaxis");
    s.line("set key outside bottom center horizontal");
    s.line("set multiplot layout 1," + std::to_string(tables.size()) + " title " +
           gnuplot_quoted("fluxes of run " + std::to_string(run) + " (into the cell positive)"));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        s.line("set title " + gnuplot_quoted(flux_table_titles[static_cast<std::size_t>(tables[i])]));
        std::vector<std::string> curves;
        for (std::size_t p = 0; p < std::size(pathway_names); ++p)
            curves.push_back("data index " + std::to_string(i) + " using " + gnuplot_quoted(pathway_names[p]) +
                             (p == 0 ? ":xtic(1)" : "") + " title " + gnuplot_quoted(pathway_titles[p]));
        plot_command(s, curves);
    }
    s.line("unset multiplot");
    plan.script_text = std::move(s.text);
    return plan;
}

}  // namespace cellsim::study
