// The summary against a varied parameter: a curve per value of --by.
#include <algorithm>
#include <map>
#include <set>

#include "study/figures/kinds.hpp"
#include "study/figures/request.hpp"
#include "study/figures/script.hpp"
#include "study/figures/table_reader.hpp"
#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

constexpr std::string_view not_numbers[] = {"run", "ending", "place"};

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

    std::vector<std::string> ys = r.y ? comma_list(*r.y) : std::vector<std::string>{"U", "VA"};
    if (ys.empty())
        fail("--y: no column named");
    std::vector<std::string_view> numeric;
    for (const std::string& h : table.header())
        if (std::find(std::begin(not_numbers), std::end(not_numbers), h) == std::end(not_numbers))
            numeric.push_back(h);
    std::vector<std::size_t> y_at;
    for (const std::string& y : ys) {
        if (std::find(std::begin(not_numbers), std::end(not_numbers), y) != std::end(not_numbers))
            fail("--y: " + y + " is not a number; choose columns of numbers");
        if (std::find(numeric.begin(), numeric.end(), y) == numeric.end())
            unknown_column("--y", y, table, numeric);
        y_at.push_back(*table.column(y));
    }
    const auto run_at = table.column("run");
    const auto ending_at = table.column("ending");
    const auto x_at = table.column(x);
    const auto by_column = bv ? table.column(bv->name) : std::nullopt;
    if (!run_at || !ending_at || !x_at || (bv && !by_column))
        fail(table.shown() + ": not the summary of this study (a column is missing)");
    const std::size_t by_at = by_column.value_or(0);

    std::optional<std::set<std::uint64_t>> chosen;
    if (r.runs) {
        const auto list = parse_runs(*r.runs);
        chosen.emplace(list.begin(), list.end());
    }

    // One block per value of --by, in the order the values first come.
    std::vector<std::string> by_values;
    std::map<std::string, std::string> blocks;
    std::map<std::pair<std::string, std::string>, std::uint64_t> seen;  // (by, x) -> run
    std::set<std::uint64_t> found;
    std::set<std::pair<std::string, std::size_t>> drawable;  // (by value, column) with a value
    std::string head = "run," + x + (bv ? "," + bv->name : "");
    for (const std::string& y : ys)
        head += "," + y;
    std::string line;
    while (table.next_final(line)) {
        const auto f = split_fields(line);
        if (f.size() != table.header().size())
            continue;
        const auto run = run_number(f[*run_at]);
        if (!run || (chosen && !chosen->count(*run)))
            continue;
        found.insert(*run);
        const std::string by_value = bv ? std::string(f[by_at]) : std::string();
        if (!shape.design) {
            const auto [at, fresh] = seen.emplace(std::pair(by_value, std::string(f[*x_at])), *run);
            if (!fresh)
                fail("runs " + std::to_string(at->second) + " and " + std::to_string(*run) + " have the same " + x +
                     (bv ? " and " + bv->name : "") +
                     ": another axis varies too; choose the runs with --runs, or that axis with --by");
        }
        if (!blocks.count(by_value))
            by_values.push_back(by_value);
        std::string& b = blocks[by_value];
        const bool complete = f[*ending_at] == "complete";
        b += f[*run_at];
        b += ',';
        b += f[*x_at];
        if (bv) {
            b += ',';
            b += f[by_at];
        }
        for (std::size_t c = 0; c < y_at.size(); ++c) {
            b += ',';
            // A run that did not complete is a gap in its curve, not a zero.
            const bool value = complete && !f[y_at[c]].empty();
            b += value ? f[y_at[c]] : std::string_view("NaN");
            if (value)
                drawable.insert({by_value, c});
        }
        b += '\n';
    }
    if (chosen)
        for (const std::uint64_t run : *chosen)
            if (!found.count(run))
                fail("--runs: no run " + std::to_string(run) + " in " + table.shown());
    if (found.empty())
        fail(table.shown() + ": no run yet");
    for (std::size_t i = 0; i < by_values.size(); ++i) {
        if (i > 0)
            plan.data_text += "\n\n";
        plan.data_text += head + '\n' + blocks[by_values[i]];
    }

    Script s;
    std::string description = "from " + table.shown() + ": columns run, " + x + (bv ? ", " + bv->name : "");
    for (const std::string& y : ys)
        description += ", " + y;
    if (bv)
        description += "; one block per value of " + bv->name;
    description += "; NaN where a run did not complete";
    if (table.column("stage"))
        description += "; each run at the end of its last stage";
    script_head(s, r, plan, "The study's results against " + x, description);
    if (xv->log)
        s.line("set logscale x");
    const std::string style = shape.design ? "with points pointtype 7 pointsize 0.6" : "with linespoints pointtype 7";
    std::vector<Panel> drawn;
    std::size_t column = 0;
    for (const auto& group : panels(ys)) {
        std::vector<std::string> curves;
        for (std::size_t i = 0; i < by_values.size(); ++i)
            for (std::size_t g = 0; g < group.size(); ++g) {
                std::string title;
                if (bv)
                    title = bv->name + " = " + by_values[i];
                if (group.size() > 1)
                    title += (title.empty() ? "" : " ") + group[g];
                if (!drawable.count({by_values[i], column + g})) {
                    s.comment((title.empty() ? group[g] : title) + ": no run completed with a value");
                    continue;
                }
                curves.push_back("data index " + std::to_string(i) + " " + using_columns(x, group[g]) + " " + style +
                                 (title.empty() ? " notitle" : " title " + gnuplot_quoted(title)));
            }
        column += group.size();
        if (curves.empty())
            continue;
        drawn.push_back({group, std::move(curves)});
    }
    if (drawn.empty())
        fail("--y: no run chosen completed with a value of these columns");
    stacked_panels(s, drawn, "", x);
    plan.script_text = std::move(s.text);
    return plan;
}
}  // namespace cellsim::study
