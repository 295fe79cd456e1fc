// The summary against a varied parameter: a curve per value of --by.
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
#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

namespace {

constexpr std::string_view not_numbers[] = {"run", "ending", "place"};
constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

FigurePlan summary_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape)
{
    TableReader table = summary_table(r.out);
    const std::vector<std::string_view> varied = shape.names();
    if (varied.empty())
        fail("--x: the study varies no parameter; there is no axis to draw against");
    const std::string x = r.x ? *r.x : std::string(varied.front());
    const Varied* xv = shape.find(x);
    if (!xv)
        fail("--x: " + x + " is not " + (shape.design ? "a column of the study's design" : "an axis of the study") +
             "; it varies " + [&] {
                 std::string n;
                 for (const auto v : varied)
                     n += (n.empty() ? "" : ", ") + std::string(v);
                 return n;
             }());
    const Varied* bv = nullptr;
    if (r.by) {
        bv = shape.find(*r.by);
        if (!bv)
            fail("--by: " + *r.by + " is not " +
                 (shape.design ? "a column of the study's design" : "an axis of the study") + "; did you mean \"" +
                 std::string(nearest_name(*r.by, varied)) + "\"?");
        if (bv->name == x || (bv->axis != 0 && bv->axis == xv->axis))
            fail("--by: " + *r.by + " moves with --x " + x + " (the same axis); choose another");
    }

    const std::vector<std::string> header = table.header();
    std::vector<std::string> ys = r.y ? comma_list(*r.y)
                                      : std::vector<std::string>{"U", table.column("v_rel") ? "v_rel" : "VA"};
    if (ys.empty())
        fail("--y: no column named");
    std::vector<std::string_view> numeric;
    for (const std::string& h : header)
        if (std::find(std::begin(not_numbers), std::end(not_numbers), h) == std::end(not_numbers) && h != "stage" &&
            h != "at_rest" && h != "stable")
            numeric.push_back(h);
    for (const std::string& y : ys) {
        if (std::find(std::begin(not_numbers), std::end(not_numbers), y) != std::end(not_numbers))
            fail("--y: " + y + " is not a number; choose columns of numbers");
        if (std::find(numeric.begin(), numeric.end(), y) == numeric.end())
            unknown_column("--y", y, table.shown(), numeric);
    }
    if (!table.column("run") || !table.column("ending") || !table.column(x) || (bv && !table.column(bv->name)))
        fail(table.shown() + ": not the summary of this study (a column is missing)");
    if (r.stage)
        check_stage(shape, "--stage", *r.stage);
    if (r.from_stage)
        fail("--from-stage: a summary has no time axis; --stage NAME draws the summary at the end of a stage");

    std::optional<std::set<std::uint64_t>> chosen;
    if (r.runs) {
        const auto list = parse_runs(*r.runs);
        chosen.emplace(list.begin(), list.end());
    }
    std::vector<std::string> columns = {x};
    if (bv)
        columns.push_back(bv->name);
    columns.push_back("ending");
    columns.push_back("at_rest");
    for (const Varied& v : shape.varied)
        columns.push_back(v.name);
    columns.insert(columns.end(), ys.begin(), ys.end());
    const SummaryRows summary = read_summary_rows(r.out, columns, r.stage, r.where, chosen ? &*chosen : nullptr);
    if (chosen)
        for (const std::uint64_t run : *chosen)
            if (!summary.all_runs.count(run))
                fail("--runs: no run " + std::to_string(run) + " in " + summary.shown);
    if (summary.all_runs.empty())
        fail(summary.shown + ": no run yet");
    if (summary.rows.empty())
        fail(r.where.empty() ? "--stage: no run reached stage " + r.stage.value_or("")
                             : "--where: no run of " + summary.shown + " passes");

    // One block per value of --by, in the order the values first come; a
    // --by of many values (a design's column) would make a legend nobody
    // reads.
    std::vector<std::string> by_values;
    for (const SummaryRow& row : summary.rows) {
        const std::string v = bv ? std::string(summary.field(row, bv->name)) : std::string();
        if (std::find(by_values.begin(), by_values.end(), v) == by_values.end())
            by_values.push_back(v);
    }
    constexpr std::size_t most_curves = 8;
    if (by_values.size() > most_curves)
        fail("--by: " + bv->name + " takes " + std::to_string(by_values.size()) +
             " values among the runs drawn, too many for a legend (at most 8); narrow them with --where or --runs, "
             "or leave out --by");
    std::map<std::string, std::string> blocks;
    std::map<std::string, std::string> resting_not;  // the rows not at rest, again, to draw hollow
    std::map<std::pair<std::string, std::string>, std::uint64_t> seen;  // (by, x) -> run
    std::set<std::pair<std::string, std::size_t>> drawable;  // (by value, column) with a value
    std::string head = "run," + x + (bv ? "," + bv->name : "");
    for (const std::string& y : ys)
        head += "," + y;
    double x_lo = infinity, x_hi = -infinity;
    std::vector<double> lo(ys.size(), infinity), hi(ys.size(), -infinity);
    for (const SummaryRow& row : summary.rows) {
        const std::string by_value = bv ? std::string(summary.field(row, bv->name)) : std::string();
        const std::string_view x_value = summary.field(row, x);
        if (!shape.design) {
            const auto [at, fresh] = seen.emplace(std::pair(by_value, std::string(x_value)), row.run);
            if (!fresh)
                fail("runs " + std::to_string(at->second) + " and " + std::to_string(row.run) + " have the same " + x +
                     (bv ? " and " + bv->name : "") +
                     ": another axis varies too; choose the runs with --runs, or that axis with --by");
        }
        const bool complete = summary.field(row, "ending") == "complete";
        std::string b = std::to_string(row.run);
        b += ',';
        b += x_value;
        if (bv) {
            b += ',';
            b += by_value;
        }
        if (const auto v = finite_number(x_value)) {
            x_lo = std::min(x_lo, *v);
            x_hi = std::max(x_hi, *v);
        }
        for (std::size_t c = 0; c < ys.size(); ++c) {
            b += ',';
            // A run that did not complete is a gap in its curve, not a zero.
            const std::string_view y = summary.field(row, ys[c]);
            const auto v = complete ? finite_number(y) : std::nullopt;
            b += v ? y : std::string_view("NaN");
            if (v) {
                drawable.insert({by_value, c});
                lo[c] = std::min(lo[c], *v);
                hi[c] = std::max(hi[c], *v);
            }
        }
        b += '\n';
        blocks[by_value] += b;
        if (not_at_rest(summary, row))
            resting_not[by_value] += b;
    }
    for (std::size_t i = 0; i < by_values.size(); ++i) {
        if (i > 0)
            plan.data_text += "\n\n";
        plan.data_text += head + '\n' + blocks[by_values[i]];
    }
    // Blocks of the runs not at rest come after, in the same order.
    std::map<std::string, std::size_t> hollow_index;
    for (const std::string& v : by_values)
        if (resting_not.count(v)) {
            hollow_index[v] = by_values.size() + hollow_index.size();
            plan.data_text += "\n\n" + head + '\n' + resting_not[v];
        }

    Script s;
    std::string description = "from " + summary.shown + ": columns run, " + x + (bv ? ", " + bv->name : "");
    for (const std::string& y : ys)
        description += ", " + y;
    if (bv)
        description += "; one block per value of " + bv->name;
    if (!hollow_index.empty())
        description += ", then one per value with its runs not at rest";
    description += "; NaN where a run did not complete";
    const bool staged = std::find(header.begin(), header.end(), "stage") != header.end();
    if (r.stage)
        description += "; each run at the end of stage " + *r.stage;
    else if (staged)
        description += "; each run at the end of its last stage";
    script_head(s, r, plan, "The study's results against " + x, description);

    Grid g;
    g.em = em_fractions(r);
    g.xlabel = parameter_label(x);
    // Parameters on the same axis move with it.
    std::string along;
    for (const Varied& v : shape.varied)
        if (v.axis != 0 && v.axis == xv->axis && v.name != x)
            along += (along.empty() ? "" : ", ") + v.name;
    if (!along.empty())
        g.xlabel += "; " + along + " with it";
    g.log_x = xv->log;
    g.columns.push_back({"", padded_range(x_lo, x_hi, xv->log)});
    const VariedSplit split = split_varied(shape, summary);
    std::vector<std::string> same;
    for (const std::string& n : split.same)
        if (n != x)
            same.push_back(n);
    g.title = same.empty() ? std::string() : values_text(summary, summary.rows.front(), same);
    if (r.stage || staged)
        g.title += (g.title.empty() ? "" : "; ") + std::string("at the end of ") +
                   (r.stage ? "stage " + *r.stage : std::string("the protocol"));
    g.key_space = bv || ys.size() > 1 || !hollow_index.empty();
    const std::string style = shape.design ? "with points pointtype 7 pointsize 0.6" : "with linespoints pointtype 7";
    std::size_t column = 0;
    for (const auto& group : panels(ys)) {
        Panel p = panel_of(group, lo, hi, column);
        for (std::size_t i = 0; i < by_values.size(); ++i)
            for (std::size_t k = 0; k < group.size(); ++k) {
                std::string title;
                if (group.size() > 1)
                    title = column_title(group[k]);
                if (bv)
                    title += (title.empty() ? "" : ", ") + bv->name + " = " + short_number(by_values[i]);
                if (!drawable.count({by_values[i], column + k})) {
                    s.comment((title.empty() ? group[k] : title) + ": no run completed with a value");
                    continue;
                }
                const std::string colour = " linetype " + std::to_string(i % std::size(palette) + 1);
                const std::string dash = group.size() > 1 ? " dashtype " + std::to_string(k + 1) : "";
                p.curves.push_back("data index " + std::to_string(i) + " " + using_columns(x, group[k]) + " " + style +
                                   (bv || group.size() > 1 ? colour + dash : "") +
                                   (title.empty() ? " notitle" : " title " + gnuplot_quoted(title)));
                if (const auto h = hollow_index.find(by_values[i]); h != hollow_index.end()) {
                    const std::string at = "data index " + std::to_string(h->second) + " " + using_columns(x, group[k]);
                    p.curves.push_back(at + " with points pointtype 7 linecolor rgb 'white' notitle");
                    p.curves.push_back(at + " with points pointtype 6" + colour + " notitle");
                }
            }
        column += group.size();
        if (p.curves.empty())
            continue;
        if (!hollow_index.empty())
            p.curves.push_back("NaN with points pointtype 6 linecolor rgb '#404040' title 'not at rest'");
        // The first row's key names the curves for the rows below, unless
        // a row tells several columns apart.
        p.key = g.rows.empty() || group.size() > 1;
        g.rows.push_back(std::move(p));
    }
    if (g.rows.empty())
        fail("--y: no run chosen completed with a value of these columns");
    draw_grid(s, g);
    plan.script_text = std::move(s.text);
    return plan;
}

}  // namespace cellsim::study
