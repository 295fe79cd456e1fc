#include "study/figures/plot.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "study/input_error.hpp"
#include "study/parameters.hpp"

extern char** environ;

namespace cellsim::study {

namespace fs = std::filesystem;
using nlohmann::json;

std::string gnuplot_quoted(std::string_view text)
{
    std::string q = "'";
    for (const char c : text) {
        if (c == '\'')
            q += "''";
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            q += '?';
        else
            q += c;
    }
    q += '\'';
    return q;
}

namespace {

// ---------------------------------------------------------------------------
// The study's files

std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

// A table of the study read line by line; a last line without its line end
// (a study still running, or stopped mid-row) is not read.
class TableReader {
public:
    TableReader(const fs::path& path, std::string shown) : in_(path, std::ios::binary), shown_(std::move(shown))
    {
        if (!in_)
            fail(shown_ + ": cannot be read (" + std::strerror(errno) + "); is this the folder of a study?");
        std::string line;
        if (!next(line))
            fail(shown_ + ": no header; is this the folder of a study?");
        for (const auto f : split_fields(line))
            header_.emplace_back(f);
    }

    bool next(std::string& line)
    {
        if (!std::getline(in_, line) || in_.eof())
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

    // The next row; in a study of stages, the last row of the next run: its
    // state at the end of the protocol.
    bool next_final(std::string& line)
    {
        if (!column("stage"))
            return next(line);
        if (!have_ahead_ && !(have_ahead_ = next(ahead_)))
            return false;
        line = std::move(ahead_);
        have_ahead_ = false;
        const auto run_of = [](const std::string& l) { return std::string_view(l).substr(0, l.find(',')); };
        for (std::string n; next(n);) {
            if (run_of(n) != run_of(line)) {
                ahead_ = std::move(n);
                have_ahead_ = true;
                break;
            }
            line = std::move(n);
        }
        return true;
    }

    [[nodiscard]] const std::vector<std::string>& header() const { return header_; }
    [[nodiscard]] const std::string& shown() const { return shown_; }

    [[nodiscard]] std::optional<std::size_t> column(std::string_view name) const
    {
        const auto it = std::find(header_.begin(), header_.end(), name);
        if (it == header_.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - header_.begin());
    }

private:
    std::ifstream in_;
    std::string shown_;
    std::vector<std::string> header_;
    std::string ahead_;
    bool have_ahead_ = false;
};

std::optional<std::uint64_t> run_number(std::string_view text)
{
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

// A parameter the study varies: along an axis (with the axis's number) or as
// a column of its design table.
struct Varied {
    std::string name;
    std::size_t axis = 0;  // 1, 2, ...; 0 for a design column
    bool log = false;      // a range with scale = "log"
};

struct StudyShape {
    bool design = false;
    std::vector<Varied> varied;

    [[nodiscard]] const Varied* find(std::string_view name) const
    {
        for (const Varied& v : varied)
            if (v.name == name)
                return &v;
        return nullptr;
    }
    [[nodiscard]] std::vector<std::string_view> names() const
    {
        std::vector<std::string_view> n;
        for (const Varied& v : varied)
            n.push_back(v.name);
        return n;
    }
};

StudyShape read_shape(const fs::path& out)
{
    const fs::path path = out / "manifest.json";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path.string() + ": cannot be read; is " + out.string() + " the folder of a study?");
    json manifest;
    try {
        manifest = json::parse(in);
    } catch (const json::exception&) {
        fail(path.string() + ": not a manifest of this tool");
    }
    const json* study = manifest.is_object() && manifest.contains("study") ? &manifest["study"] : nullptr;
    if (!study || !study->is_object())
        fail(path.string() + ": not a manifest of this tool (no \"study\")");
    StudyShape shape;
    if (study->contains("design")) {
        shape.design = true;
        const json& d = (*study)["design"];
        if (d.is_object() && d.contains("columns") && d["columns"].is_array())
            for (const json& c : d["columns"])
                if (c.is_string())
                    shape.varied.push_back({c.get<std::string>(), 0, false});
        return shape;
    }
    if (study->contains("axes") && (*study)["axes"].is_array()) {
        std::size_t number = 0;
        for (const json& axis : (*study)["axes"]) {
            ++number;
            if (!axis.is_object())
                continue;
            for (const auto& [name, values] : axis.items()) {
                const bool log = values.is_object() && values.value("scale", "") == "log";
                shape.varied.push_back({name, number, log});
            }
        }
    }
    return shape;
}

// ---------------------------------------------------------------------------
// The request

constexpr std::string_view flux_tables[] = {"net", "in", "out"};
constexpr std::string_view flux_table_titles[] = {"net flux", "influx", "efflux"};
constexpr std::string_view ions[] = {"Na", "K", "Cl"};
constexpr std::string_view pathways[] = {"pump", "channel", "nc", "kc", "nkcc"};
constexpr std::string_view pathway_titles[] = {"pump", "channel", "Na-Cl", "K-Cl", "Na-K-2Cl"};

std::vector<std::string> comma_list(std::string_view text)
{
    std::vector<std::string> items;
    for (const auto f : split_fields(text)) {
        std::string_view s = f;
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        if (!s.empty())
            items.emplace_back(s);
    }
    return items;
}

// "0,3,5-8", in the order given, each run once.
std::vector<std::uint64_t> parse_runs(std::string_view text)
{
    std::vector<std::uint64_t> runs;
    std::set<std::uint64_t> seen;
    const auto add = [&](std::uint64_t r) {
        if (seen.insert(r).second)
            runs.push_back(r);
    };
    for (const std::string& item : comma_list(text)) {
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            const auto r = run_number(item);
            if (!r)
                fail("--runs: \"" + item + "\" is not a run number (give runs as 0,3,5-8)");
            add(*r);
            continue;
        }
        const auto a = run_number(std::string_view(item).substr(0, dash));
        const auto b = run_number(std::string_view(item).substr(dash + 1));
        if (!a || !b || *b < *a)
            fail("--runs: \"" + item + "\" is not a range of runs (first-last, as 5-8)");
        if (*b - *a >= 1'000'000)
            fail("--runs: \"" + item + "\" names more than a million runs");
        for (std::uint64_t r = *a; r <= *b; ++r)
            add(r);
    }
    if (runs.empty())
        fail("--runs: no run named (give runs as 0,3,5-8)");
    return runs;
}

std::string runs_text(const std::vector<std::uint64_t>& runs)
{
    std::string t;
    for (std::size_t i = 0; i < runs.size() && i < 8; ++i) {
        if (i > 0)
            t += ", ";
        t += std::to_string(runs[i]);
    }
    if (runs.size() > 8)
        t += ", ... (" + std::to_string(runs.size()) + " runs)";
    return t;
}

// Columns that share a panel: the three ions, their rates, their potentials.
std::string_view family(std::string_view column)
{
    if (column == "na" || column == "k" || column == "cl")
        return "concentration";
    if (column == "prna" || column == "prk" || column == "prcl")
        return "rate";
    if (column == "mun" || column == "muk" || column == "mucl")
        return "mu";
    return column;
}

std::string axis_label(std::string_view family_name, const std::vector<std::string>& columns)
{
    if (family_name == "U")
        return "U (mV)";
    if (family_name == "mu")
        return "electrochemical potential difference (mV)";
    if (family_name == "VA")
        return "VA (relative cell volume)";
    if (family_name == "concentration")
        return "internal concentration";
    if (family_name == "rate")
        return "rate of change";
    std::string label;
    for (const std::string& c : columns)
        label += (label.empty() ? "" : ", ") + c;
    return label;
}

// Consecutive columns of one family make one panel.
std::vector<std::vector<std::string>> panels(const std::vector<std::string>& columns)
{
    std::vector<std::vector<std::string>> p;
    for (const std::string& c : columns) {
        if (p.empty() || family(p.back().front()) != family(c))
            p.emplace_back();
        p.back().push_back(c);
    }
    return p;
}

[[noreturn]] void unknown_column(const std::string& option, const std::string& name, const TableReader& table,
                                 std::span<const std::string_view> choices)
{
    fail(option + ": " + table.shown() + " has no column \"" + name + "\" to draw; did you mean \"" +
         std::string(nearest_name(name, choices)) + "\"?");
}

// ---------------------------------------------------------------------------
// The script

struct Script {
    std::string text;

    void line(std::string_view s)
    {
        text += s;
        text += '\n';
    }

    // A comment of text from outside: no control character may end it and
    // no backslash continue it onto the next line.
    void comment(std::string_view s)
    {
        text += "# ";
        for (const char c : s)
            text += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c == '\\' ? '/' : c;
        text += '\n';
    }
};

std::string terminal_line(const fs::path& figure, unsigned width, unsigned height)
{
    const std::string ext = figure.extension().string();
    const std::string size = std::to_string(width) + "," + std::to_string(height);
    if (ext == ".svg")
        return "set terminal svg size " + size + " noenhanced font 'sans,12' background rgb 'white'";
    if (ext == ".png")
        return "set terminal pngcairo size " + size + " noenhanced font 'sans,10' background rgb 'white'";
    const auto inches = [](unsigned v) {
        std::string s = std::to_string(v / 100) + "." + std::to_string(v % 100 / 10) + std::to_string(v % 10);
        return s + "in";
    };
    return "set terminal pdfcairo size " + inches(width) + "," + inches(height) + " noenhanced font 'sans,10'";
}

void script_head(Script& s, const PlotRequest& r, const FigurePlan& plan, std::string_view what,
                 std::string_view data_description)
{
    s.comment(std::string(what) + ", drawn by cellsim-study plot.");
    s.comment("Restyle it here and redraw it in this folder with: gnuplot " + plan.script.filename().string());
    s.line("study = " + gnuplot_quoted(r.out.string()) + "  # the study's folder");
    s.line("data = " + gnuplot_quoted(plan.data.filename().string()));
    s.comment(data_description);
    s.line(terminal_line(r.figure, r.width, r.height));
    s.line("set output " + gnuplot_quoted(r.figure.filename().string()));
    s.line("set datafile separator comma");
    s.line("set datafile columnheaders");
    s.line("set grid");
    s.line("set key outside right top");
}

void plot_command(Script& s, const std::vector<std::string>& curves)
{
    for (std::size_t i = 0; i < curves.size(); ++i)
        s.line((i == 0 ? "plot " : "     ") + curves[i] + (i + 1 < curves.size() ? ", \\" : ""));
}

std::string using_columns(std::string_view x, std::string_view y)
{
    return "using " + gnuplot_quoted(x) + ":" + gnuplot_quoted(y);
}

// ---------------------------------------------------------------------------
// A time course

constexpr std::string_view timecourse_columns[] = {"u", "U", "na", "k", "cl", "VA", "prna", "prk", "prcl"};

FigurePlan time_course(const PlotRequest& r, FigurePlan plan, const std::vector<std::uint64_t>& summary_runs)
{
    TableReader table(r.out / "timecourse.csv", (r.out / "timecourse.csv").string());
    std::vector<std::string> ys = r.y ? comma_list(*r.y) : std::vector<std::string>{"U", "na", "k", "cl", "VA"};
    if (ys.empty())
        fail("--y: no column named");
    std::vector<std::size_t> y_at;
    for (const std::string& y : ys) {
        const bool plottable = std::find(std::begin(timecourse_columns), std::end(timecourse_columns), y) !=
                               std::end(timecourse_columns);
        const auto at = table.column(y);
        if (!plottable || !at)
            unknown_column("--y", y, table, timecourse_columns);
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
    std::vector<std::vector<std::string>> groups;
    std::vector<std::vector<std::string>> group_curves;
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
        groups.push_back(group);
        group_curves.push_back(std::move(curves));
    }
    if (groups.empty())
        fail("--y: none of the runs chosen has a value of these columns");
    s.line("set multiplot layout " + std::to_string(groups.size()) + ",1 title " +
           gnuplot_quoted("runs " + runs_text(runs)));
    for (std::size_t p = 0; p < groups.size(); ++p) {
        s.line(p + 1 < groups.size() ? "unset xlabel" : "set xlabel 't'");
        s.line("set ylabel " + gnuplot_quoted(axis_label(family(groups[p].front()), groups[p])));
        plot_command(s, group_curves[p]);
    }
    s.line("unset multiplot");
    plan.script_text = std::move(s.text);
    return plan;
}

// ---------------------------------------------------------------------------
// The summary against an axis

constexpr std::string_view not_numbers[] = {"run", "ending", "place"};

FigurePlan summary_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape)
{
    TableReader table(r.out / "summary.csv", (r.out / "summary.csv").string());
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
    std::vector<std::vector<std::string>> groups;
    std::vector<std::vector<std::string>> group_curves;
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
        groups.push_back(group);
        group_curves.push_back(std::move(curves));
    }
    if (groups.empty())
        fail("--y: no run chosen completed with a value of these columns");
    s.line("set multiplot layout " + std::to_string(groups.size()) + ",1");
    for (std::size_t p = 0; p < groups.size(); ++p) {
        s.line(p + 1 < groups.size() ? "unset xlabel" : "set xlabel " + gnuplot_quoted(x));
        s.line("set ylabel " + gnuplot_quoted(axis_label(family(groups[p].front()), groups[p])));
        plot_command(s, group_curves[p]);
    }
    s.line("unset multiplot");
    plan.script_text = std::move(s.text);
    return plan;
}

// ---------------------------------------------------------------------------
// The flux breakdown of a run

FigurePlan flux_figure(const PlotRequest& r, FigurePlan plan, const std::vector<std::string>& tables,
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
    TableReader table(r.out / "summary.csv", (r.out / "summary.csv").string());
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
        for (const auto p : pathways) {
            plan.data_text += ',';
            plan.data_text += p;
        }
        plan.data_text += '\n';
        for (const auto ion : ions) {
            plan.data_text += ion;
            for (const auto p : pathways) {
                const std::string column = tables[i] + "_" + std::string(ion) + "_" + std::string(p);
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
        description += (i ? ", " : "") + tables[i] + "_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}";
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
        const auto t = std::find(std::begin(flux_tables), std::end(flux_tables), tables[i]) - std::begin(flux_tables);
        s.line("set title " + gnuplot_quoted(flux_table_titles[t]));
        std::vector<std::string> curves;
        for (std::size_t p = 0; p < std::size(pathways); ++p)
            curves.push_back("data index " + std::to_string(i) + " using " + gnuplot_quoted(pathways[p]) +
                             (p == 0 ? ":xtic(1)" : "") + " title " + gnuplot_quoted(pathway_titles[p]));
        plot_command(s, curves);
    }
    s.line("unset multiplot");
    plan.script_text = std::move(s.text);
    return plan;
}

std::vector<std::uint64_t> summary_run_list(const fs::path& out)
{
    TableReader table(out / "summary.csv", (out / "summary.csv").string());
    const auto run_at = table.column("run");
    if (!run_at || *run_at != 0)
        fail(table.shown() + ": not the summary of a study (no run column)");
    std::vector<std::uint64_t> runs;
    std::string line;
    while (table.next_final(line)) {
        const auto comma = line.find(',');
        if (const auto r = run_number(std::string_view(line).substr(0, comma)))
            runs.push_back(*r);
    }
    return runs;
}

[[noreturn]] void spawn_failure(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

FigurePlan plan_figure(const PlotRequest& r)
{
    FigurePlan plan;
    const std::string ext = r.figure.extension().string();
    if (ext != ".svg" && ext != ".png" && ext != ".pdf")
        fail("-o: the figure is FIG.svg, FIG.png or FIG.pdf, not " + r.figure.string());
    const std::string name = r.figure.filename().string();
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
        fail("-o: the figure's name holds a control character");
    const fs::path folder = r.figure.parent_path().empty() ? fs::path(".") : r.figure.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fail("-o: no folder " + folder.string() + " to put the figure in");
    if (r.width < 100 || r.width > 10000 || r.height < 100 || r.height > 10000)
        fail("--size: width and height are 100 to 10000");
    if (!fs::is_directory(r.out, ec))
        fail(r.out.string() + ": no such folder; name the folder of a study (its -o)");
    plan.script = fs::path(r.figure).replace_extension(".gp");
    plan.data = fs::path(r.figure).replace_extension(".dat");

    const StudyShape shape = read_shape(r.out);
    if (r.y) {
        std::vector<std::string> tables;
        bool any_flux = false;
        for (const std::string& y : comma_list(*r.y)) {
            if (y == "fluxes") {
                tables.assign(std::begin(flux_tables), std::end(flux_tables));
                any_flux = true;
            } else if (std::find(std::begin(flux_tables), std::end(flux_tables), y) != std::end(flux_tables)) {
                tables.push_back(y);
                any_flux = true;
            } else if (any_flux) {
                fail("--y: " + y + " cannot share a figure with the flux tables (net, in, out or fluxes)");
            }
        }
        if (any_flux) {
            if (tables.size() != comma_list(*r.y).size() && tables.size() != 3)
                fail("--y: the flux tables (net, in, out or fluxes) make a figure of their own");
            if (r.x || r.by)
                fail("--x, --by: the flux breakdown is of one run; it has no axis");
            plan.kind = FigureKind::fluxes;
            return flux_figure(r, std::move(plan), tables, summary_run_list(r.out));
        }
    }
    bool summary = r.x || r.by;
    if (!summary && r.y) {
        // Columns only the summary has make a summary figure.
        for (const std::string& y : comma_list(*r.y))
            if (std::find(std::begin(timecourse_columns), std::end(timecourse_columns), y) ==
                std::end(timecourse_columns))
                summary = true;
    }
    if (summary) {
        plan.kind = FigureKind::summary;
        return summary_figure(r, std::move(plan), shape);
    }
    plan.kind = FigureKind::time_course;
    return time_course(r, std::move(plan), summary_run_list(r.out));
}

namespace {

void write_whole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out)
        throw std::runtime_error(path.string() + ": cannot be written");
}

}  // namespace

void draw_figure(const FigurePlan& plan)
{
    write_whole(plan.data, plan.data_text);
    write_whole(plan.script, plan.script_text);

    // gnuplot runs in the figure's folder, on the script named relative to
    // it: "./" keeps a name that starts with '-' from reading as an option.
    const fs::path folder = plan.script.parent_path().empty() ? fs::path(".") : plan.script.parent_path();
    const std::string script = "./" + plan.script.filename().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char program[] = "gnuplot";
    std::vector<char*> argv = {program, const_cast<char*>(script.c_str()), nullptr};
    // gnuplot starts with the default actions of the signals this tool ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT)
        throw std::runtime_error("gnuplot not found: install it (Debian: apt-get install gnuplot-nox), then run "
                                 "gnuplot " + plan.script.filename().string() + " in " + folder.string());
    if (error != 0)
        spawn_failure("gnuplot cannot be started", error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            spawn_failure("gnuplot", errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("gnuplot could not draw the figure (" +
                                 (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                    : "signal " + std::to_string(WTERMSIG(status))) +
                                 "); its script is " + plan.script.string());
}

}  // namespace cellsim::study
