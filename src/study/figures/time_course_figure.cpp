// A time course: the chosen runs along time, a row of panels per family of
// columns, a colour per run named by the parameters that set it apart, the
// ions by dashes; stage boundaries marked and named, a broken time axis
// (a column per stage) where one stage outlasts another tenfold.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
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

struct Row {
    double t = 0.0;
    std::string t_text;
    std::string stage;
    std::vector<std::string> values;
};

struct StageSpan {
    double start = std::numeric_limits<double>::infinity();
    double end = -std::numeric_limits<double>::infinity();
};

constexpr double infinity = std::numeric_limits<double>::infinity();

// The columns drawn when --y names none: the potential, the ions and the
// volume relative to the start where the table has it.
std::vector<std::string> default_columns(const TableReader& table)
{
    std::vector<std::string> ys = {"U", "na", "k", "cl"};
    ys.push_back(table.column("v_rel") ? "v_rel" : "VA");
    return ys;
}

}  // namespace

FigurePlan time_course_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape)
{
    TableReader table = timecourse_table(r.out);
    std::vector<std::string> ys = r.y ? comma_list(*r.y) : default_columns(table);
    if (ys.empty())
        fail("--y: no column named");
    std::vector<std::size_t> y_at;
    for (const std::string& y : ys) {
        const bool plottable = std::find(timecourse_quantities().begin(), timecourse_quantities().end(), y) !=
                               timecourse_quantities().end();
        const auto at = table.column(y);
        if (!plottable || !at)
            unknown_column("--y", y, table.shown(), timecourse_quantities());
        y_at.push_back(*at);
    }
    const auto run_at = table.column("run");
    const auto t_at = table.column("t");
    const auto step_at = table.column("step");
    if (!run_at || !t_at)
        fail(table.shown() + ": no run or t column; is this the folder of a study?");
    const auto stage_at = table.column("stage");
    if (r.stage)
        check_stage(shape, "--stage", *r.stage);
    if (r.from_stage)
        check_stage(shape, "--from-stage", *r.from_stage);

    // The runs: as named, or all that pass --where when they are few.
    std::vector<std::string> wanted_columns;
    for (const Varied& v : shape.varied)
        wanted_columns.push_back(v.name);
    wanted_columns.push_back("at_rest");
    std::optional<std::set<std::uint64_t>> named;
    std::vector<std::uint64_t> runs;
    if (r.runs) {
        runs = parse_runs(*r.runs);
        named.emplace(runs.begin(), runs.end());
    }
    const SummaryRows summary =
        read_summary_rows(r.out, wanted_columns, std::nullopt, r.where, named ? &*named : nullptr);
    for (const std::uint64_t run : runs)
        if (!summary.all_runs.count(run))
            fail("--runs: no run " + std::to_string(run) + " in " + summary.shown +
                 (summary.all_runs.empty() ? std::string(" (it has none yet)")
                                           : " (it has runs 0 to " + std::to_string(*summary.all_runs.rbegin()) + ")"));
    std::map<std::uint64_t, const SummaryRow*> row_of;
    for (const SummaryRow& row : summary.rows)
        row_of[row.run] = &row;
    if (r.runs) {
        std::erase_if(runs, [&](std::uint64_t run) { return !row_of.count(run); });
    } else {
        for (const SummaryRow& row : summary.rows)
            runs.push_back(row.run);
        if (runs.size() > 10)
            fail("--runs: " + std::to_string(runs.size()) + " runs" + (r.where.empty() ? "" : " pass --where") +
                 "; choose the ones to draw (as --runs 0,3,5-8)");
    }
    if (runs.empty())
        fail("--where: no run of " + summary.shown + " passes");

    // Each run's rows.
    const std::set<std::uint64_t> wanted(runs.begin(), runs.end());
    const std::uint64_t last_wanted = *wanted.rbegin();
    std::map<std::uint64_t, std::vector<Row>> rows;
    std::map<std::uint64_t, std::map<std::string, StageSpan>> spans;  // per run, per stage
    std::map<std::uint64_t, std::vector<std::string>> stage_order;    // per run, as its stages come
    double last_step = 0.0;
    std::string line;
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
        // The time enters the script as a number read and written again,
        // never as the table's text.
        const auto t = finite_number(f[*t_at]);
        if (!t)
            continue;
        Row row{*t, std::string(f[*t_at]), stage_at ? std::string(f[*stage_at]) : std::string(), {}};
        for (const std::size_t at : y_at)
            row.values.emplace_back(f[at]);
        if (step_at)
            if (const auto step = finite_number(f[*step_at]))
                last_step = std::max(last_step, *step);
        if (stage_at) {
            auto& order = stage_order[*run];
            if (order.empty() || order.back() != row.stage)
                order.push_back(row.stage);
            StageSpan& span = spans[*run][row.stage];
            span.start = std::min(span.start, *t);
            span.end = std::max(span.end, *t);
        }
        rows[*run].push_back(std::move(row));
    }

    // Time from the start of a stage: each run's own start.
    std::map<std::uint64_t, double> offset;
    const std::optional<std::string>& origin = r.from_stage ? r.from_stage : r.stage;
    if (origin) {
        std::vector<std::uint64_t> kept;
        for (const std::uint64_t run : runs) {
            const auto s = spans[run].find(*origin);
            if (s == spans[run].end()) {
                plan.notes.push_back("run " + std::to_string(run) + " did not reach stage " + *origin +
                                     "; it is left out");
                continue;
            }
            offset[run] = s->second.start;
            kept.push_back(run);
        }
        runs = std::move(kept);
        if (runs.empty())
            fail((r.from_stage ? "--from-stage: " : "--stage: ") + std::string("no run chosen reached stage ") +
                 *origin);
    }

    // The stages drawn and their extent, in the time drawn.
    std::vector<std::string> stages;
    std::map<std::string, StageSpan> extent;
    for (const std::uint64_t run : runs)
        for (const std::string& s : stage_order[run]) {
            if (r.stage && s != *r.stage)
                continue;
            if (std::find(stages.begin(), stages.end(), s) == stages.end())
                stages.push_back(s);
            StageSpan& e = extent[s];
            e.start = std::min(e.start, spans[run][s].start - offset[run]);
            e.end = std::max(e.end, spans[run][s].end - offset[run]);
        }
    double longest = 0.0, shortest = infinity;
    for (const auto& [name, e] : extent)
        if (e.end > e.start) {
            longest = std::max(longest, e.end - e.start);
            shortest = std::min(shortest, e.end - e.start);
        }
    const bool broken = stages.size() > 1 && longest > 10.0 * shortest;

    // The data: a block per run, in the order the runs are named.
    // In a study of stages the data say each row's stage and its time from
    // the start of that stage in its run (t_stage).
    const bool staged = stage_at.has_value();
    std::string head = staged ? "run,stage,t,t_stage" : "run,t";
    for (const std::string& y : ys)
        head += "," + y;
    std::set<std::pair<std::uint64_t, std::size_t>> drawable;  // (run, column) with a value
    std::vector<double> lo(ys.size(), infinity), hi(ys.size(), -infinity);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0)
            plan.data_text += "\n\n";
        plan.data_text += head + '\n';
        for (const Row& row : rows[runs[i]]) {
            if (r.stage && row.stage != *r.stage)
                continue;
            plan.data_text += std::to_string(runs[i]);
            if (staged) {
                plan.data_text += ',';
                plan.data_text += row.stage;
            }
            plan.data_text += ',';
            plan.data_text += offset.count(runs[i]) ? number_text(row.t - offset[runs[i]]) : row.t_text;
            if (staged) {
                plan.data_text += ',';
                plan.data_text += number_text(row.t - spans[runs[i]][row.stage].start);
            }
            for (std::size_t c = 0; c < ys.size(); ++c) {
                plan.data_text += ',';
                const auto v = finite_number(row.values[c]);
                plan.data_text += v ? row.values[c] : std::string("NaN");
                if (v) {
                    drawable.insert({runs[i], c});
                    lo[c] = std::min(lo[c], *v);
                    hi[c] = std::max(hi[c], *v);
                }
            }
            plan.data_text += '\n';
        }
    }

    Script s;
    std::string description = "from " + table.shown() + (staged ? ": columns run, stage, t, t_stage" : ": columns run, t");
    for (const std::string& y : ys)
        description += ", " + y;
    description += "; one block per run (" + runs_text(runs) + ")";
    if (origin)
        description += "; t from the start of each run's stage " + *origin;
    script_head(s, r, plan, "Time course of the study's runs", description);

    // The legend of the runs: the parameters that tell them apart.
    SummaryRows drawn_rows = summary;
    std::erase_if(drawn_rows.rows, [&](const SummaryRow& row) { return !std::count(runs.begin(), runs.end(), row.run); });
    const VariedSplit split = split_varied(shape, drawn_rows);
    const auto legend = [&](std::uint64_t run) {
        const SummaryRow& row = *row_of.at(run);
        std::string t = split.differ.empty() || shape.design
                            ? "run " + std::to_string(run) + (split.differ.empty() ? "" : ": ")
                            : std::string();
        t += values_text(summary, row, split.differ);
        if (not_at_rest(summary, row))
            t += " (not at rest: dashed)";
        return t;
    };

    Grid g;
    g.em = em_fractions(r);
    std::string title;
    if (runs.size() == 1 && !split.differ.empty())
        title = values_text(summary, *row_of.at(runs.front()), split.differ);
    if (!split.same.empty())
        title += (title.empty() ? "" : "; ") + values_text(summary, *row_of.at(runs.front()), split.same);
    if (stages.size() > 1) {
        std::string path;
        for (const std::string& st : stages)
            path += (path.empty() ? "" : " → ") + st;
        title += (title.empty() ? "" : "; ") + path;
    } else if (r.stage) {
        title += (title.empty() ? "" : "; ") + std::string("stage ") + *r.stage;
    }
    if (title.empty() && runs.size() == 1)
        title = "run " + std::to_string(runs.front());
    g.title = title;
    g.xlabel = broken   ? std::string("time from the start of each stage (model time)")
               : origin ? "time from the start of stage " + *origin + " (model time)"
                        : axis_label("t", {});
    if (shape.every == 0) {
        const long long smooth = std::max(1LL, static_cast<long long>(last_step / 200.0));
        g.note = "Points are the table's rows (every = 0), joined by straight lines; every = " +
                 std::to_string(smooth) + " gives a smooth curve.";
        plan.notes.push_back(table.shown() + " holds only the table's rows (the study's every = 0): the curves "
                             "join points hp steps apart by straight lines; run the study with every = " +
                             std::to_string(smooth) + " for smooth curves");
    }
    if (broken) {
        for (const std::string& st : stages) {
            double longest_here = 0.0;
            for (const std::uint64_t run : runs)
                if (const auto sp = spans[run].find(st); sp != spans[run].end())
                    longest_here = std::max(longest_here, sp->second.end - sp->second.start);
            g.columns.push_back({st, std::pair(0.0, longest_here > 0 ? longest_here : 1.0), "t_stage", st});
        }
    } else {
        if (extent.empty()) {
            double t_lo = infinity, t_hi = -infinity;
            for (const std::uint64_t run : runs)
                for (const Row& row : rows[run]) {
                    t_lo = std::min(t_lo, row.t - offset[run]);
                    t_hi = std::max(t_hi, row.t - offset[run]);
                }
            if (t_hi > t_lo)
                g.columns.push_back({"", std::pair(t_lo, t_hi)});
        } else {
            double t_lo = infinity, t_hi = -infinity;
            for (const auto& [name, e] : extent) {
                t_lo = std::min(t_lo, e.start);
                t_hi = std::max(t_hi, e.end);
            }
            if (t_hi > t_lo)
                g.columns.push_back({"", std::pair(t_lo, t_hi)});
        }
    }
    if (!broken && !stages.empty() && stage_at) {
        // A dashed line where a stage begins, and its name at the top.
        std::map<std::string, std::string> boundaries;  // time -> stage name
        for (const std::uint64_t run : runs) {
            const auto& order = stage_order[run];
            for (std::size_t k = 0; k < order.size(); ++k) {
                if (r.stage && order[k] != *r.stage)
                    continue;
                const double at = spans[run][order[k]].start - offset[run];
                if (k > 0 && !r.stage)
                    boundaries.emplace(number_text(at), order[k]);
            }
        }
        if (!boundaries.empty()) {
            s.line("# Stage boundaries: where a run's stage changes.");
            for (const auto& [t, name] : boundaries)
                s.line("set arrow from " + t + ", graph 0 to " + t + ", graph 1 nohead dashtype 2 linecolor rgb 'gray40'");
            int n = 1;
            const auto label = [&](const std::string& at, const std::string& name, const char* where) {
                g.top_labels.push_back("set label " + std::to_string(n++) + " " + gnuplot_quoted(name) + " at " +
                                       where + at + ", graph 1 left offset 0.3,0.6 textcolor rgb '#303030'");
            };
            label("0", stages.front(), "graph ");
            std::set<std::string> named_stages;
            for (const auto& [t, name] : boundaries)
                if (named_stages.insert(name).second)
                    label(t, name, "first ");
        }
    }

    // A row of panels per family of columns; a curve per run and column
    // that has a value (a run that stopped before solving the potential
    // has no U). Colours tell the runs apart; in a panel of several columns
    // dashes tell the columns apart, and its key says which is which.
    std::size_t column = 0;
    bool first_row = true;
    for (const auto& group : panels(ys)) {
        Panel p = panel_of(group, lo, hi, column);
        bool any = false;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const bool resting = !not_at_rest(summary, *row_of.at(runs[i]));
            for (std::size_t g_i = 0; g_i < group.size(); ++g_i) {
                if (!drawable.count({runs[i], column + g_i}))
                    continue;
                any = true;
                const std::size_t dash = group.size() > 1 ? g_i + 1 : resting ? 1 : 2;
                p.curves.push_back("data index " + std::to_string(i) + " " + using_columns("t", group[g_i]) +
                                   " with lines linetype " + std::to_string(i % std::size(palette) + 1) +
                                   " dashtype " + std::to_string(dash) + " notitle");
            }
        }
        column += group.size();
        if (!any) {
            s.comment(group.front() + " ...: no run drawn has a value");
            continue;
        }
        if (first_row && (runs.size() > 1 || !split.differ.empty()))
            for (std::size_t i = 0; i < runs.size(); ++i)
                p.curves.push_back("NaN with lines linetype " + std::to_string(i % std::size(palette) + 1) +
                                   " dashtype " + (not_at_rest(summary, *row_of.at(runs[i])) ? "2" : "1") +
                                   " title " + gnuplot_quoted(legend(runs[i])));
        if (group.size() > 1)
            for (std::size_t g_i = 0; g_i < group.size(); ++g_i)
                p.curves.push_back("NaN with lines linecolor rgb '#404040' dashtype " + std::to_string(g_i + 1) +
                                   " title " + gnuplot_quoted(column_title(group[g_i])));
        first_row = false;
        g.rows.push_back(std::move(p));
    }
    if (g.rows.empty())
        fail("--y: none of the runs chosen has a value of these columns");
    draw_grid(s, g);
    plan.script_text = std::move(s.text);
    return plan;
}

}  // namespace cellsim::study
