// The summary against a varied parameter: a curve per value of --by.
#include <algorithm>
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

// Columns that --y refuses with a message of their own. y_columns also keeps them out of the names
// it may suggest, together with stage, at_rest and stable, which are refused as unknown columns
// instead.
constexpr std::string_view not_numbers[] = {"run", "ending", "place"};
constexpr double infinity = std::numeric_limits<double>::infinity();

// The varied parameter along x, and the one that makes a curve per value.
struct Axes {
    std::string x;
    // Both pointers come from StudyShape::find and are not owned here. choose_axes does not return
    // with xv null, so later code reads it unchecked; bv stays null without --by, and each use has
    // to allow for that.
    const Varied* xv = nullptr;
    const Varied* bv = nullptr;
};

Axes choose_axes(const PlotRequest& r, const StudyShape& shape)
{
    const std::vector<std::string_view> varied = shape.names();
    if (varied.empty())
        fail("--x: the study varies no parameter; there is no axis to draw against");
    Axes a;
    // Without --x the first parameter of the manifest is drawn. The empty case has already failed
    // above, so front() has an element to return.
    a.x = r.x ? *r.x : std::string(varied.front());
    a.xv = shape.find(a.x);
    const std::string what = shape.design ? "a column of the study's design" : "an axis of the study";
    if (!a.xv) {
        std::string names;
        for (const auto v : varied)
            names += (names.empty() ? "" : ", ") + std::string(v);
        fail("--x: " + a.x + " is not " + what + "; it varies " + names);
    }
    if (r.by) {
        a.bv = shape.find(*r.by);
        if (!a.bv)
            fail("--by: " + *r.by + " is not " + what + "; did you mean \"" +
                 std::string(nearest_name(*r.by, varied)) + "\"?");
        // The test for axis 0 matters because every design column carries 0: without it, any two
        // columns of a design would seem to share an axis. On a real axis, parameters change
        // together, so taking one as x and the other as --by would leave a single point per curve.
        if (a.bv->name == a.x || (a.bv->axis != 0 && a.bv->axis == a.xv->axis))
            fail("--by: " + *r.by + " moves with --x " + a.x + " (the same axis); choose another");
    }
    return a;
}

// The columns --y names (U and the volume by default), each a column of
// numbers of the table.
std::vector<std::string> y_columns(const PlotRequest& r, const TableReader& table, bool staged)
{
    std::vector<std::string> ys =
        r.y ? comma_list(*r.y) : std::vector<std::string>{"U", default_volume(table, staged)};
    if (ys.empty())
        fail("--y: no column named");
    std::vector<std::string_view> numeric;
    // This list serves twice: as the test of what may be drawn and as the candidates for the
    // nearest name. Its views point into the table's header, so the table must outlive them.
    for (const std::string& h : table.header())
        if (std::find(std::begin(not_numbers), std::end(not_numbers), h) == std::end(not_numbers) && h != "stage" &&
            h != "at_rest" && h != "stable")
            numeric.push_back(h);
    for (const std::string& y : ys) {
        // Tested before the lookup in numeric, which lacks these names too; in the other order --y
        // ending would be reported as a missing column.
        if (std::find(std::begin(not_numbers), std::end(not_numbers), y) != std::end(not_numbers))
            fail("--y: " + y + " is not a number; choose columns of numbers");
        if (std::find(numeric.begin(), numeric.end(), y) == numeric.end())
            unknown_column("--y", y, table.shown(), numeric);
    }
    return ys;
}

// The data: a block per value of --by, in the order the values first come,
// then a block per value of its runs not at rest, drawn again hollow; what
// has a value and the ranges of the values.
struct Blocks {
    std::vector<std::string> by_values;
    std::map<std::string, std::size_t> hollow_index;         // by value -> its block of runs not at rest
    std::set<std::pair<std::string, std::size_t>> drawable;  // (by value, column) with a value
    // The ranges start inverted so that the first finite value sets both ends. A column without
    // any value keeps lo above hi.
    double x_lo = infinity, x_hi = -infinity;
    std::vector<double> lo, hi;
};

Blocks write_blocks(const Axes& a, const std::vector<std::string>& ys, const SummaryRows& summary,
                    const StudyShape& shape, std::string& data)
{
    Blocks b{{}, {}, {}, infinity, -infinity, std::vector<double>(ys.size(), infinity),
             std::vector<double>(ys.size(), -infinity)};
    // Without --by each row gives the same empty text, so all runs fall into one block and the
    // loops below need no separate case.
    const auto by_of = [&](const SummaryRow& row) {
        return a.bv ? std::string(summary.field(row, a.bv->name)) : std::string();
    };
    // Values are told apart as text and kept in order of first appearance. A value's position here
    // is also its block's index in the data and picks its curve's colour.
    for (const SummaryRow& row : summary.rows)
        if (std::find(b.by_values.begin(), b.by_values.end(), by_of(row)) == b.by_values.end())
            b.by_values.push_back(by_of(row));
    // A --by of many values (a design's column) would make a legend nobody
    // reads.
    constexpr std::size_t most_curves = 8;
    // a.bv cannot be null inside this branch: without --by there is one value at most, which does
    // not exceed the limit.
    if (b.by_values.size() > most_curves)
        fail("--by: " + a.bv->name + " takes " + std::to_string(b.by_values.size()) +
             " values among the runs drawn, too many for a legend (at most 8); narrow them with --where or --runs, "
             "or leave out --by");
    std::map<std::string, std::string> blocks, resting_not;
    std::map<std::pair<std::string, std::string>, std::uint64_t> seen;  // (by, x) -> run
    for (const SummaryRow& row : summary.rows) {
        const std::string by_value = by_of(row);
        const std::string_view x_value = summary.field(row, a.x);
        // On axes, two runs with the same x and --by value mean that a further axis varies, and
        // one curve would run through both. For example, with axes of 3, 2 and 2 values and only
        // the first two named, each point would come twice. A design may repeat an x, as its
        // points are not joined.
        if (!shape.design) {
            const auto [at, fresh] = seen.emplace(std::pair(by_value, std::string(x_value)), row.run);
            if (!fresh)
                fail("runs " + std::to_string(at->second) + " and " + std::to_string(row.run) + " have the same " +
                     a.x + (a.bv ? " and " + a.bv->name : "") +
                     ": another axis varies too; choose the runs with --runs, or that axis with --by");
        }
        std::string line = std::to_string(row.run) + ',' + std::string(x_value);
        if (a.bv)
            line += ',' + by_value;
        // Done before looking at the ending, so a run that did not complete still widens the x
        // range, although its y fields become NaN.
        if (const auto v = finite_number(x_value)) {
            b.x_lo = std::min(b.x_lo, *v);
            b.x_hi = std::max(b.x_hi, *v);
        }
        const bool complete = summary.field(row, "ending") == "complete";
        for (std::size_t c = 0; c < ys.size(); ++c) {
            // A run that did not complete is a gap in its curve, not a zero.
            const std::string_view y = summary.field(row, ys[c]);
            // A number is only parsed here to test it and to widen the range; the table's own text
            // goes into the data, so no digits are lost. Text, empty fields and infinities become
            // NaN just as incomplete runs do.
            const auto v = complete ? finite_number(y) : std::nullopt;
            line += ',';
            line += v ? y : std::string_view("NaN");
            if (v) {
                // Columns are keyed by their place in ys, not in the table; summary_figure looks
                // them up as column + k and must count the same way.
                b.drawable.insert({by_value, c});
                b.lo[c] = std::min(b.lo[c], *v);
                b.hi[c] = std::max(b.hi[c], *v);
            }
        }
        line += '\n';
        blocks[by_value] += line;
        if (not_at_rest(summary, row))
            resting_not[by_value] += line;
    }
    std::string head = "run," + a.x + (a.bv ? "," + a.bv->name : "");
    for (const std::string& y : ys)
        head += "," + y;
    // Each block ends in a line end, so the two added here make two blank lines, which is how
    // gnuplot separates blocks addressed by data index. The blocks must come out in the order of
    // by_values for those indices to hold.
    for (std::size_t i = 0; i < b.by_values.size(); ++i)
        data += (i > 0 ? "\n\n" : "") + head + '\n' + blocks[b.by_values[i]];
    for (const std::string& v : b.by_values)
        if (resting_not.count(v)) {
            // The right side is evaluated before the map gains the new entry, so size() still
            // counts the earlier hollow blocks. With three --by values of which the first and
            // third have runs not at rest, the solid blocks are 0 to 2 and the hollow ones 3 and
            // 4.
            b.hollow_index[v] = b.by_values.size() + b.hollow_index.size();
            data += "\n\n" + head + '\n' + resting_not[v];
        }
    return b;
}

// The x axis: the parameter and its unit, and those that move with it.
std::string x_label(const Axes& a, const StudyShape& shape)
{
    std::string label = parameter_label(a.x);
    std::string along;
    // Axis 0 is excluded because design columns share it without moving together.
    for (const Varied& v : shape.varied)
        if (v.axis != 0 && v.axis == a.xv->axis && v.name != a.x)
            along += (along.empty() ? "" : ", ") + v.name;
    return along.empty() ? label : label + "; " + along + " with it";
}

// The title: what the runs drawn share, and where in the protocol.
std::string title_of(const PlotRequest& r, const Axes& a, const StudyShape& shape, const SummaryRows& summary,
                     bool staged)
{
    std::vector<std::string> same;
    // x is left out as the axis already names it; it can be among the shared values when the runs
    // drawn have just one x.
    for (const std::string& n : split_varied(shape, summary).same)
        if (n != a.x)
            same.push_back(n);
    // Any row would do, since these parameters have one value among all rows. The caller must have
    // ruled out an empty summary before front() is reached.
    std::string title = same.empty() ? std::string() : values_text(summary, summary.rows.front(), same);
    if (r.stage || staged)
        title += (title.empty() ? "" : "; ") + std::string("at the end of ") +
                 (r.stage ? "stage " + *r.stage : std::string("the protocol"));
    return title;
}

}  // namespace

FigurePlan summary_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape)
{
    // Opened here for its header, against which the options are checked; read_summary_rows opens
    // the table again and reads the rows from the start.
    TableReader table = summary_table(r.out);
    const Axes a = choose_axes(r, shape);
    const std::vector<std::string> ys = y_columns(r, table, !shape.stages.empty());
    // read_summary_rows drops columns the table lacks without an error, and their fields then read
    // as empty. This check turns that into a message for the columns the figure cannot do without.
    if (!table.column("run") || !table.column("ending") || !table.column(a.x) || (a.bv && !table.column(a.bv->name)))
        fail(table.shown() + ": not the summary of this study (a column is missing)");
    if (r.stage)
        check_stage(shape, "--stage", *r.stage);
    if (r.from_stage)
        fail("--from-stage: a summary has no time axis; --stage NAME draws the summary at the end of a stage");
    const bool staged = table.column("stage").has_value();

    // An unset value means no --runs and becomes a null pointer below, which lets each run
    // through; an empty set would let none through.
    std::optional<std::set<std::uint64_t>> chosen;
    if (r.runs) {
        const auto list = parse_runs(*r.runs);
        chosen.emplace(list.begin(), list.end());
    }
    std::vector<std::string> columns = {a.x};
    if (a.bv)
        columns.push_back(a.bv->name);
    columns.push_back("ending");
    columns.push_back("at_rest");
    // This repeats x and --by, which is harmless: field() finds the first of equal names, and both
    // hold the same text. The varied parameters are needed for the title.
    for (const Varied& v : shape.varied)
        columns.push_back(v.name);
    columns.insert(columns.end(), ys.begin(), ys.end());
    const SummaryRows summary = read_summary_rows(r.out, columns, r.stage, r.where, chosen ? &*chosen : nullptr);
    // Checked against all the table's runs, not the rows kept, so a run that --where or --stage
    // dropped is not reported as missing.
    if (chosen)
        for (const std::uint64_t run : *chosen)
            if (!summary.all_runs.count(run))
                fail("--runs: no run " + std::to_string(run) + " in " + summary.shown);
    // Comes before the test of the rows so that an empty table is not blamed on --where or
    // --stage.
    if (summary.all_runs.empty())
        fail(summary.shown + ": no run yet");
    if (summary.rows.empty())
        fail(r.where.empty() ? "--stage: no run reached stage " + r.stage.value_or("")
                             : "--where: no run of " + summary.shown + " passes");
    const Blocks b = write_blocks(a, ys, summary, shape, plan.data_text);

    Script s;
    std::string description = "from " + summary.shown + ": columns run, " + a.x + (a.bv ? ", " + a.bv->name : "");
    for (const std::string& y : ys)
        description += ", " + y;
    if (a.bv)
        description += "; one block per value of " + a.bv->name;
    if (!b.hollow_index.empty())
        description += ", then one per value with its runs not at rest";
    description += "; NaN where a run did not complete";
    if (r.stage)
        description += "; each run at the end of stage " + *r.stage;
    else if (staged)
        description += "; each run at the end of its last stage";
    script_head(s, r, plan, "The study's results against " + a.x, description);

    Grid g;
    g.em = em_fractions(r);
    g.xlabel = x_label(a, shape);
    g.log_x = a.xv->log;
    g.columns.push_back({"", padded_range(b.x_lo, b.x_hi, a.xv->log), "", ""});
    g.title = title_of(r, a, shape, summary, staged);
    g.key_space = a.bv || ys.size() > 1 || !b.hollow_index.empty();
    // Rows of a design need not follow the order of x and may share an x, so lines between them
    // would show no trend; runs along an axis are joined.
    const std::string style = shape.design ? "with points pointtype 7 pointsize 0.6" : "with linespoints pointtype 7";
    // The place in ys of the current group's first column; b.lo, b.hi and b.drawable are indexed
    // from it. This relies on panels() keeping the columns in the order of ys.
    std::size_t column = 0;
    for (const auto& group : panels(ys)) {
        Panel p = panel_of(group, b.lo, b.hi, column);
        for (std::size_t i = 0; i < b.by_values.size(); ++i)
            for (std::size_t k = 0; k < group.size(); ++k) {
                std::string title;
                if (group.size() > 1)
                    title = column_title(group[k]);
                if (a.bv)
                    title += (title.empty() ? "" : ", ") + a.bv->name + " = " + short_number(b.by_values[i]);
                // The script gets a note in place of the curve. The index i still counts the
                // skipped value, so the other curves keep their block and colour.
                if (!b.drawable.count({b.by_values[i], column + k})) {
                    s.comment((title.empty() ? group[k] : title) + ": no run completed with a value");
                    continue;
                }
                // Line types count from 1 and start over after the last palette entry. Colour
                // tells the --by values apart, dashes the columns within a panel.
                const std::string colour = " linetype " + std::to_string(i % std::size(palette) + 1);
                const std::string dash = group.size() > 1 ? " dashtype " + std::to_string(k + 1) : "";
                p.curves.push_back("data index " + std::to_string(i) + " " + using_columns(a.x, group[k]) + " " +
                                   style + (a.bv || group.size() > 1 ? colour + dash : "") +
                                   (title.empty() ? " notitle" : " title " + gnuplot_quoted(title)));
                // These follow the curve because gnuplot draws later plots on top: a white disc
                // hides the solid marker, then an open circle in the curve's colour rings it.
                if (const auto h = b.hollow_index.find(b.by_values[i]); h != b.hollow_index.end()) {
                    const std::string at =
                        "data index " + std::to_string(h->second) + " " + using_columns(a.x, group[k]);
                    p.curves.push_back(at + " with points pointtype 7 linecolor rgb 'white' notitle");
                    p.curves.push_back(at + " with points pointtype 6" + colour + " notitle");
                }
            }
        // Must come before the continue below, or a skipped panel would shift all later ones. With
        // groups of 1 and 3 columns, the second group starts at 1 even if the first drew nothing.
        column += group.size();
        if (p.curves.empty())
            continue;
        // Plotting NaN draws no point and only adds an entry to the key. It is added after the
        // empty test, since it would otherwise make a panel without data look drawn.
        if (!b.hollow_index.empty())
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
