// A time course: the chosen runs along time, a row of panels per family of
// columns, a colour per run named by the parameters that set it apart, the
// ions by dashes; stage boundaries marked and named, a broken time axis
// (a column per stage) where one stage outlasts another tenfold.
#include <algorithm>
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

constexpr double infinity = std::numeric_limits<double>::infinity();

// A row of timecourse.csv: its time (read as a number, and as the table's
// text), its stage, the fields of the columns drawn.
struct Row {
    double t = 0.0;
    std::string t_text;
    std::string stage;
    std::vector<std::string> values;
};

struct StageSpan {
    double start = infinity;
    double end = -infinity;
};

// A run drawn: its summary row, its rows along time, its stages in the
// order they came and the time each spans.
struct Course {
    std::uint64_t run = 0;
    const SummaryRow* summary = nullptr;
    std::vector<Row> rows;
    std::vector<std::string> stage_order;
    std::map<std::string, StageSpan> spans;
    double offset = 0.0;   // subtracted from t: the start of the stage the time is drawn from
    bool shifted = false;  // whether it is
};

// The columns to draw and their places in the table.
struct Columns {
    std::vector<std::string> names;
    std::vector<std::size_t> at;
};

Columns y_columns(const PlotRequest& r, const TableReader& table, bool staged)
{
    Columns c;
    if (r.y) {
        c.names = comma_list(*r.y);
    } else {  // the potential, the ions, the volume
        c.names = {"U", "na", "k", "cl", default_volume(table, staged)};
    }
    if (c.names.empty())
        fail("--y: no column named");
    const auto& drawable = timecourse_quantities();
    for (const std::string& y : c.names) {
        const auto at = table.column(y);
        if (std::find(drawable.begin(), drawable.end(), y) == drawable.end() || !at)
            unknown_column("--y", y, table.shown(), drawable);
        c.at.push_back(*at);
    }
    return c;
}

// The runs: as named (those that pass --where), or all that pass --where
// when they are few enough to tell apart.
std::vector<Course> chosen_courses(const PlotRequest& r, const SummaryRows& summary, std::vector<std::uint64_t> named)
{
    for (const std::uint64_t run : named)
        if (!summary.all_runs.count(run))
            fail("--runs: no run " + std::to_string(run) + " in " + summary.shown +
                 (summary.all_runs.empty() ? std::string(" (it has none yet)")
                                           : " (it has runs 0 to " + std::to_string(*summary.all_runs.rbegin()) + ")"));
    std::map<std::uint64_t, const SummaryRow*> row_of;
    for (const SummaryRow& row : summary.rows)
        row_of[row.run] = &row;
    std::vector<Course> courses;
    if (r.runs) {
        for (const std::uint64_t run : named)
            if (row_of.count(run))
                courses.push_back({run, row_of[run], {}, {}, {}, 0.0, false});
    } else {
        for (const SummaryRow& row : summary.rows)
            courses.push_back({row.run, &row, {}, {}, {}, 0.0, false});
        if (courses.size() > 10)
            fail("--runs: " + std::to_string(courses.size()) + " runs" + (r.where.empty() ? "" : " pass --where") +
                 "; choose the ones to draw (as --runs 0,3,5-8)");
    }
    if (courses.empty())
        fail("--where: no run of " + summary.shown + " passes");
    return courses;
}

// Reads the courses' rows from the table (rows come in run order); the
// last step any of them reached.
double read_rows(TableReader& table, const Columns& ys, std::vector<Course>& courses)
{
    const auto run_at = table.column("run");
    const auto t_at = table.column("t");
    const auto step_at = table.column("step");
    const auto stage_at = table.column("stage");
    if (!run_at || !t_at)
        fail(table.shown() + ": no run or t column; is this the folder of a study?");
    std::map<std::uint64_t, Course*> course_of;
    for (Course& c : courses)
        course_of[c.run] = &c;
    const std::uint64_t last_wanted = course_of.rbegin()->first;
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
            break;
        const auto c = course_of.find(*run);
        // The time enters the script as a number read and written again,
        // never as the table's text.
        const auto t = finite_number(f[*t_at]);
        if (c == course_of.end() || !t)
            continue;
        Course& course = *c->second;
        Row row{*t, std::string(f[*t_at]), stage_at ? std::string(f[*stage_at]) : std::string(), {}};
        for (const std::size_t at : ys.at)
            row.values.emplace_back(f[at]);
        if (step_at)
            if (const auto step = finite_number(f[*step_at]))
                last_step = std::max(last_step, *step);
        if (stage_at) {
            if (course.stage_order.empty() || course.stage_order.back() != row.stage)
                course.stage_order.push_back(row.stage);
            StageSpan& span = course.spans[row.stage];
            span.start = std::min(span.start, *t);
            span.end = std::max(span.end, *t);
        }
        course.rows.push_back(std::move(row));
    }
    return last_step;
}

// Time from the start of stage `origin` in each run; a run that never
// reached it is left out, and a note says so.
void start_at_stage(const std::string& option, const std::string& origin, std::vector<Course>& courses,
                    std::vector<std::string>& notes)
{
    std::erase_if(courses, [&](Course& c) {
        const auto s = c.spans.find(origin);
        if (s == c.spans.end()) {
            notes.push_back("run " + std::to_string(c.run) + " did not reach stage " + origin + "; it is left out");
            return true;
        }
        c.offset = s->second.start;
        c.shifted = true;
        return false;
    });
    if (courses.empty())
        fail(option + ": no run chosen reached stage " + origin);
}

// The stages drawn, in order, with the time each spans in the time drawn;
// broken when one outlasts another tenfold.
struct StageLayout {
    std::vector<std::string> stages;
    std::map<std::string, StageSpan> extent;
    bool broken = false;
};

StageLayout stage_layout(const PlotRequest& r, const std::vector<Course>& courses)
{
    StageLayout l;
    for (const Course& c : courses)
        for (const std::string& s : c.stage_order) {
            if (r.stage && s != *r.stage)
                continue;
            if (std::find(l.stages.begin(), l.stages.end(), s) == l.stages.end())
                l.stages.push_back(s);
            StageSpan& e = l.extent[s];
            e.start = std::min(e.start, c.spans.at(s).start - c.offset);
            e.end = std::max(e.end, c.spans.at(s).end - c.offset);
        }
    double longest = 0.0, shortest = infinity;
    for (const auto& [name, e] : l.extent)
        if (e.end > e.start) {
            longest = std::max(longest, e.end - e.start);
            shortest = std::min(shortest, e.end - e.start);
        }
    l.broken = l.stages.size() > 1 && longest > 10.0 * shortest;
    return l;
}

// What the data hold: the runs and columns with a value, each column's range.
struct Extent {
    std::set<std::pair<std::size_t, std::size_t>> drawable;  // (course, column)
    std::vector<double> lo, hi;
};

// A block per run, in the order the runs are named; in a study of stages
// each row's stage and its time from the start of that stage in its run
// (t_stage) too.
Extent write_data(const PlotRequest& r, bool staged, const Columns& ys, const std::vector<Course>& courses,
                  std::string& data)
{
    Extent e{{}, std::vector<double>(ys.names.size(), infinity), std::vector<double>(ys.names.size(), -infinity)};
    std::string head = staged ? "run,stage,t,t_stage" : "run,t";
    for (const std::string& y : ys.names)
        head += "," + y;
    for (std::size_t i = 0; i < courses.size(); ++i) {
        const Course& c = courses[i];
        if (i > 0)
            data += "\n\n";
        data += head + '\n';
        for (const Row& row : c.rows) {
            if (r.stage && row.stage != *r.stage)
                continue;
            data += std::to_string(c.run);
            if (staged)
                data += ',' + row.stage;
            data += ',';
            data += c.shifted ? number_text(row.t - c.offset) : row.t_text;
            if (staged)
                data += ',' + number_text(row.t - c.spans.at(row.stage).start);
            for (std::size_t k = 0; k < ys.names.size(); ++k) {
                data += ',';
                const auto v = finite_number(row.values[k]);
                data += v ? row.values[k] : std::string("NaN");
                if (v) {
                    e.drawable.insert({i, k});
                    e.lo[k] = std::min(e.lo[k], *v);
                    e.hi[k] = std::max(e.hi[k], *v);
                }
            }
            data += '\n';
        }
    }
    return e;
}

// The title: what the runs share (or the one run's parameters), and the
// protocol's stages.
std::string title_of(const PlotRequest& r, const SummaryRows& summary, const VariedSplit& split,
                     const std::vector<Course>& courses, const StageLayout& layout)
{
    const SummaryRow& first = *courses.front().summary;
    std::string title;
    const auto add = [&](const std::string& part) { title += (title.empty() ? "" : "; ") + part; };
    if (courses.size() == 1 && !split.differ.empty())
        add(values_text(summary, first, split.differ));
    if (!split.same.empty())
        add(values_text(summary, first, split.same));
    if (layout.stages.size() > 1) {
        std::string path;
        for (const std::string& st : layout.stages)
            path += (path.empty() ? "" : " → ") + st;
        add(path);
    } else if (r.stage) {
        add("stage " + *r.stage);
    }
    if (title.empty() && courses.size() == 1)
        title = "run " + std::to_string(courses.front().run);
    return title;
}

// The time axis: a column per stage when it is broken, else one over the
// time drawn.
void time_axis(Grid& g, const StageLayout& layout, const std::vector<Course>& courses)
{
    if (layout.broken) {
        for (const std::string& st : layout.stages) {
            double longest = 0.0;
            for (const Course& c : courses)
                if (const auto sp = c.spans.find(st); sp != c.spans.end())
                    longest = std::max(longest, sp->second.end - sp->second.start);
            g.columns.push_back({st, std::pair(0.0, longest > 0 ? longest : 1.0), "t_stage", st});
        }
        return;
    }
    double t_lo = infinity, t_hi = -infinity;
    if (layout.extent.empty()) {
        for (const Course& c : courses)
            for (const Row& row : c.rows) {
                t_lo = std::min(t_lo, row.t - c.offset);
                t_hi = std::max(t_hi, row.t - c.offset);
            }
    } else {
        for (const auto& [name, e] : layout.extent) {
            t_lo = std::min(t_lo, e.start);
            t_hi = std::max(t_hi, e.end);
        }
    }
    if (t_hi > t_lo)
        g.columns.push_back({"", std::pair(t_lo, t_hi), "", ""});
}

// On one time axis: a dashed line where a stage begins, and its name at
// the top.
void mark_stages(Script& s, Grid& g, const PlotRequest& r, const StageLayout& layout, const std::vector<Course>& courses)
{
    if (layout.broken || layout.stages.empty() || r.stage)
        return;
    std::map<std::string, std::string> boundaries;  // time -> stage name
    for (const Course& c : courses)
        for (std::size_t k = 1; k < c.stage_order.size(); ++k)
            boundaries.emplace(number_text(c.spans.at(c.stage_order[k]).start - c.offset), c.stage_order[k]);
    if (boundaries.empty())
        return;
    s.line("# Stage boundaries: where a run's stage changes.");
    for (const auto& [t, name] : boundaries)
        s.line("set arrow from " + t + ", graph 0 to " + t + ", graph 1 nohead dashtype 2 linecolor rgb 'gray40'");
    int n = 1;
    const auto label = [&](const std::string& at, const std::string& name, const char* where) {
        g.top_labels.push_back("set label " + std::to_string(n++) + " " + gnuplot_quoted(name) + " at " + where + at +
                               ", graph 1 left offset 0.3,0.6 textcolor rgb '#303030'");
    };
    label("0", layout.stages.front(), "graph ");
    std::set<std::string> named;
    for (const auto& [t, name] : boundaries)
        if (named.insert(name).second)
            label(t, name, "first ");
}

std::string colour(std::size_t course) { return std::to_string(course % std::size(palette) + 1); }

}  // namespace

FigurePlan time_course_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape)
{
    if (!shape.timecourse)
        fail(r.out.string() + ": the study wrote no time course ([output] timecourse = false); its summary draws "
                              "against a varied parameter (--x) or as fluxes (--y fluxes)");
    TableReader table = timecourse_table(r.out);
    const Columns ys = y_columns(r, table, !shape.stages.empty());
    const bool staged = table.column("stage").has_value();
    if (r.stage)
        check_stage(shape, "--stage", *r.stage);
    if (r.from_stage)
        check_stage(shape, "--from-stage", *r.from_stage);

    std::vector<std::string> summary_columns;
    for (const Varied& v : shape.varied)
        summary_columns.push_back(v.name);
    summary_columns.push_back("at_rest");
    const std::vector<std::uint64_t> named = r.runs ? parse_runs(*r.runs) : std::vector<std::uint64_t>();
    const std::set<std::uint64_t> named_set(named.begin(), named.end());
    const SummaryRows summary =
        read_summary_rows(r.out, summary_columns, std::nullopt, r.where, r.runs ? &named_set : nullptr);
    std::vector<Course> courses = chosen_courses(r, summary, named);
    const double last_step = read_rows(table, ys, courses);
    if (std::all_of(courses.begin(), courses.end(), [](const Course& c) { return c.rows.empty(); }))
        fail(table.shown() + ": no rows of the runs chosen" +
             (shape.method == "steady" ? std::string("; a steady-state study (method = \"steady\") solves for the "
                                                     "state at rest without a path to it: draw its summary against a "
                                                     "varied parameter (--x)")
                                       : std::string()));
    const std::optional<std::string>& origin = r.from_stage ? r.from_stage : r.stage;
    if (origin)
        start_at_stage(r.from_stage ? "--from-stage" : "--stage", *origin, courses, plan.notes);
    const StageLayout layout = stage_layout(r, courses);
    const Extent extent = write_data(r, staged, ys, courses, plan.data_text);

    Script s;
    std::vector<std::uint64_t> runs;
    for (const Course& c : courses)
        runs.push_back(c.run);
    std::string description = "from " + table.shown() + (staged ? ": columns run, stage, t, t_stage" : ": columns run, t");
    for (const std::string& y : ys.names)
        description += ", " + y;
    description += "; one block per run (" + runs_text(runs) + ")";
    if (origin)
        description += "; t from the start of each run's stage " + *origin;
    script_head(s, r, plan, "Time course of the study's runs", description);

    // The runs are told apart by the parameters that differ among them.
    SummaryRows drawn_rows = summary;
    std::erase_if(drawn_rows.rows, [&](const SummaryRow& row) { return !std::count(runs.begin(), runs.end(), row.run); });
    const VariedSplit split = split_varied(shape, drawn_rows);
    const auto legend = [&](const Course& c) {
        std::string t = split.differ.empty() || shape.design
                            ? "run " + std::to_string(c.run) + (split.differ.empty() ? "" : ": ")
                            : std::string();
        t += values_text(summary, *c.summary, split.differ);
        if (not_at_rest(summary, *c.summary))
            t += " (not at rest: dashed)";
        return t;
    };

    Grid g;
    g.em = em_fractions(r);
    g.title = title_of(r, summary, split, courses, layout);
    g.xlabel = layout.broken ? std::string("time from the start of each stage (model time)")
               : origin      ? "time from the start of stage " + *origin + " (model time)"
                             : axis_label("t", {});
    if (shape.every == 0 && shape.method == "euler") {  // the table's rows, hp steps apart
        const long long smooth = std::max(1LL, static_cast<long long>(last_step / 200.0));
        g.note = "Points are the table's rows (every = 0), joined by straight lines; every = " +
                 std::to_string(smooth) + " gives a smooth curve.";
        plan.notes.push_back(table.shown() + " holds only the table's rows (the study's every = 0): the curves "
                             "join points hp steps apart by straight lines; run the study with every = " +
                             std::to_string(smooth) + " for smooth curves");
    }
    time_axis(g, layout, courses);
    mark_stages(s, g, r, layout, courses);

    // A row of panels per family of columns; a curve per run and column
    // that has a value (a run that stopped before solving the potential
    // has no U). Colours tell the runs apart; in a panel of several columns
    // dashes tell the columns apart, and its key says which is which.
    std::size_t column = 0;
    for (const auto& group : panels(ys.names)) {
        Panel p = panel_of(group, extent.lo, extent.hi, column);
        for (std::size_t i = 0; i < courses.size(); ++i) {
            const bool resting = !not_at_rest(summary, *courses[i].summary);
            for (std::size_t k = 0; k < group.size(); ++k)
                if (extent.drawable.count({i, column + k}))
                    p.curves.push_back("data index " + std::to_string(i) + " " + using_columns("t", group[k]) +
                                       " with lines linetype " + colour(i) + " dashtype " +
                                       std::to_string(group.size() > 1 ? k + 1 : resting ? 1 : 2) + " notitle");
        }
        column += group.size();
        if (p.curves.empty()) {
            s.comment(group.front() + " ...: no run drawn has a value");
            continue;
        }
        if (g.rows.empty() && (courses.size() > 1 || !split.differ.empty()))
            for (std::size_t i = 0; i < courses.size(); ++i)
                p.curves.push_back("NaN with lines linetype " + colour(i) + " dashtype " +
                                   (not_at_rest(summary, *courses[i].summary) ? "2" : "1") + " title " +
                                   gnuplot_quoted(legend(courses[i])));
        if (group.size() > 1)
            for (std::size_t k = 0; k < group.size(); ++k)
                p.curves.push_back("NaN with lines linecolor rgb '#404040' dashtype " + std::to_string(k + 1) +
                                   " title " + gnuplot_quoted(column_title(group[k])));
        g.rows.push_back(std::move(p));
    }
    if (g.rows.empty())
        fail("--y: none of the runs chosen has a value of these columns");
    draw_grid(s, g);
    plan.script_text = std::move(s.text);
    return plan;
}

}  // namespace cellsim::study
