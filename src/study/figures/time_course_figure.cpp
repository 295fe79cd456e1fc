// A time course: the chosen runs along time, a panel per family of columns.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "study/figures/kinds.hpp"
#include "study/figures/request.hpp"
#include "study/figures/script.hpp"
#include "study/figures/table_reader.hpp"
#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

FigurePlan time_course_figure(const PlotRequest& r, FigurePlan plan, const std::vector<std::uint64_t>& summary_runs)
{
    TableReader table = timecourse_table(r.out);
    std::vector<std::string> ys = r.y ? comma_list(*r.y) : std::vector<std::string>{"U", "na", "k", "cl", "VA"};
    if (ys.empty())
        fail("--y: no column named");
    std::vector<std::size_t> y_at;
    for (const std::string& y : ys) {
        const bool plottable = std::find(timecourse_quantities().begin(), timecourse_quantities().end(), y) !=
                               timecourse_quantities().end();
        const auto at = table.column(y);
        if (!plottable || !at)
            unknown_column("--y", y, table, timecourse_quantities());
        y_at.push_back(*at);
    }
    const auto run_at = table.column("run");
    const auto t_at = table.column("t");
    if (!run_at || !t_at)
        fail(table.shown() + ": no run or t column; is this the folder of a study?");
    const auto stage_at = table.column("stage");

    std::vector<std::uint64_t> runs;
    if (r.runs) {
        runs = parse_runs(*r.runs);
    } else if (summary_runs.size() <= 10) {
        runs = summary_runs;
    } else {
        fail("--runs: the study has " + std::to_string(summary_runs.size()) +
             " runs; choose the ones to draw (as --runs 0,3,5-8)");
    }
    const std::set<std::uint64_t> have(summary_runs.begin(), summary_runs.end());
    for (const std::uint64_t run : runs)
        if (!have.count(run))
            fail("--runs: no run " + std::to_string(run) + " in " + (r.out / "summary.csv").string() +
                 (summary_runs.empty() ? std::string(" (it has none yet)")
                                       : " (it has runs 0 to " + std::to_string(summary_runs.back()) + ")"));

    // Each run's rows, in the order the runs are named.
    std::map<std::uint64_t, std::string> blocks;
    std::map<std::uint64_t, std::vector<std::string>> boundaries;  // t where the stage changes
    std::set<std::pair<std::uint64_t, std::size_t>> drawable;       // (run, column) with a value
    std::string head = "run,t";
    for (const std::string& y : ys)
        head += "," + y;
    const std::set<std::uint64_t> wanted(runs.begin(), runs.end());
    const std::uint64_t last_wanted = *wanted.rbegin();
    std::string line;
    std::string previous_stage;
    std::uint64_t previous_run = UINT64_MAX;
    while (table.next(line)) {
        const auto f = split_fields(line);
        if (f.size() != table.header().size())
            continue;
        const auto run = run_number(f[*run_at]);
        if (!run)
            continue;
        if (*run > last_wanted)
            break;  // rows come in run order
        if (!wanted.count(*run))
            continue;
        std::string& b = blocks[*run];
        for (std::size_t c = 0; c < y_at.size(); ++c)
            if (!f[y_at[c]].empty())
                drawable.insert({*run, c});
        b += f[*run_at];
        b += ',';
        b += f[*t_at];
        for (const std::size_t at : y_at) {
            b += ',';
            b += f[at].empty() ? std::string_view("NaN") : f[at];
        }
        b += '\n';
        if (stage_at) {
            // The time enters the script as a number read and written again,
            // never as the table's text.
            double t = 0.0;
            const auto tf = f[*t_at];
            const auto parsed = std::from_chars(tf.data(), tf.data() + tf.size(), t);
            if (*run == previous_run && f[*stage_at] != previous_stage && parsed.ec == std::errc() &&
                parsed.ptr == tf.data() + tf.size() && std::isfinite(t))
                boundaries[*run].push_back(number_text(t));
            previous_stage = std::string(f[*stage_at]);
        }
        previous_run = *run;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0)
            plan.data_text += "\n\n";
        plan.data_text += head + '\n' + blocks[runs[i]];
    }

    Script s;
    std::string description = "from " + table.shown() + ": columns run, t";
    for (const std::string& y : ys)
        description += ", " + y;
    description += "; one block per run (" + runs_text(runs) + ")";
    script_head(s, r, plan, "Time course of the study's runs", description);
    std::set<std::string> lines_at;
    for (const auto& [run, ts] : boundaries)
        lines_at.insert(ts.begin(), ts.end());
    if (!lines_at.empty()) {
        s.line("# Stage boundaries: where a run's stage changes.");
        for (const std::string& t : lines_at)
            s.line("set arrow from " + t + ", graph 0 to " + t + ", graph 1 nohead dashtype 2 linecolor rgb 'gray40'");
    }
    // A panel per family of columns; a curve per run and column that has a
    // value (a run that stopped before solving the potential has no U).
    std::vector<Panel> drawn;
    std::size_t column = 0;
    for (const auto& group : panels(ys)) {
        std::vector<std::string> curves;
        for (std::size_t i = 0; i < runs.size(); ++i)
            for (std::size_t g = 0; g < group.size(); ++g) {
                if (!drawable.count({runs[i], column + g}))
                    continue;
                std::string title = "run " + std::to_string(runs[i]);
                std::string style = "with lines linewidth 1.5";
                if (group.size() > 1) {  // the ions by colour, the runs by dashes
                    title += " " + group[g];
                    style += " linecolor " + std::to_string(g + 1) + " dashtype " + std::to_string(i % 5 + 1);
                }
                curves.push_back("data index " + std::to_string(i) + " " + using_columns("t", group[g]) + " " +
                                 style + " title " + gnuplot_quoted(title));
            }
        column += group.size();
        if (curves.empty()) {
            s.comment(group.front() + " ...: no run drawn has a value");
            continue;
        }
        drawn.push_back({group, std::move(curves)});
    }
    if (drawn.empty())
        fail("--y: none of the runs chosen has a value of these columns");
    stacked_panels(s, drawn, "runs " + runs_text(runs), "t");
    plan.script_text = std::move(s.text);
    return plan;
}

}  // namespace cellsim::study
