// The figure a request asks for: its kind settled once, then drawn by that
// kind's builder.
#include "study/figures/plot.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "study/figures/kinds.hpp"
#include "study/figures/request.hpp"
#include "study/figures/table_reader.hpp"
#include "study/reading/bounded_read.hpp"
#include "study/reading/ranges.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;

namespace {

// The flux tables --y names: net, in, out, or fluxes for all three; none
// when it names other columns only.
std::vector<FluxTableKind> flux_tables_named(const std::optional<std::string>& y)
{
    // An empty result means that no flux table was named, and the callers use it as that test.
    std::vector<FluxTableKind> tables;
    if (!y)
        return tables;
    const std::vector<std::string> columns = comma_list(*y);
    bool other = false;
    for (const std::string& c : columns) {
        // The position found in flux_table_names is used as an index into flux_tables, so the two
        // arrays must run in the same order.
        const auto t = std::find(std::begin(flux_table_names), std::end(flux_table_names), c);
        if (c == "fluxes")
            tables.assign(std::begin(flux_tables), std::end(flux_tables));
        else if (t != std::end(flux_table_names))
            tables.push_back(flux_tables[t - std::begin(flux_table_names)]);
        else if (!tables.empty())
            fail("--y: " + c + " cannot share a figure with the flux tables (net, in, out or fluxes)");
        else
            other = true;
    }
    // Catches what the loop cannot see at once: another column ahead of a table, as in "na,net",
    // and a surplus, as in "fluxes,net", where two names give four tables. A count of three is let
    // through because "fluxes" alone is one name for three tables.
    if (!tables.empty() && (other || (tables.size() != columns.size() && tables.size() != 3)))
        fail("--y: the flux tables (net, in, out or fluxes) make a figure of their own");
    return tables;
}

bool timecourse_column(std::string_view c)
{
    return std::find(timecourse_quantities().begin(), timecourse_quantities().end(), c) != timecourse_quantities().end();
}

}  // namespace

std::optional<FigureKind> figure_kind_named(std::string_view name)
{
    if (name == "timecourse")
        return FigureKind::time_course;
    if (name == "summary")
        return FigureKind::summary;
    if (name == "fluxes")
        return FigureKind::fluxes;
    return std::nullopt;
}

// Accepts a preset's name or two numbers around a cross; anything else gives nullopt. The limits
// on the numbers are not checked here but in plan_figure.
std::optional<FigureSize> figure_size_named(std::string_view text)
{
    if (text == "slide")
        return FigureSize{1280, 720, SizePreset::slide};
    if (text == "column")
        return FigureSize{1050, 788, SizePreset::column};
    constexpr std::string_view times = "\u00d7";  // W×H as well as WxH
    auto cross = text.find('x');
    // The sign × takes more than one byte in UTF-8, so its length is kept to find where the height
    // starts.
    std::size_t cross_size = 1;
    if (cross == std::string_view::npos) {
        cross = text.find(times);
        cross_size = times.size();
    }
    // The whole piece must be digits that fit an unsigned: "800x600x2" fails because "600x2"
    // leaves "x2" unread, and an empty side or a minus sign fails too.
    const auto number = [](std::string_view t, unsigned& v) {
        const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size();
    };
    FigureSize size;
    if (cross == std::string_view::npos || !number(text.substr(0, cross), size.width) ||
        !number(text.substr(cross + cross_size), size.height))
        return std::nullopt;
    return size;
}

// The order decides: flux tables win even when --x or --by is given, and plan_figure then refuses
// that pair with a message of its own. Otherwise an axis parameter means a summary, and so does a
// single --y column that a time course lacks.
FigureKind implied_kind(const PlotRequest& r)
{
    if (!flux_tables_named(r.y).empty())
        return FigureKind::fluxes;
    if (r.x || r.by)
        return FigureKind::summary;
    if (r.y) {
        const auto ys = comma_list(*r.y);
        if (!std::all_of(ys.begin(), ys.end(), timecourse_column))
            return FigureKind::summary;
    }
    return FigureKind::time_course;
}

// Checks the request before reading the study, so a bad name, folder or size is reported first.
// The paths are set here, and the builder chosen at the end receives the plan by move and fills in
// the texts.
FigurePlan plan_figure(const PlotRequest& r)
{
    FigurePlan plan;
    const std::string ext = r.figure.extension().string();
    if (ext != ".svg" && ext != ".png" && ext != ".pdf")
        fail("-o: the figure is FIG.svg, FIG.png or FIG.pdf, not " + r.figure.string());
    // A bare "fig.svg" has an empty parent path, which stands for the current folder.
    const fs::path folder = r.figure.parent_path().empty() ? fs::path(".") : r.figure.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fail("-o: no folder " + folder.string() + " to put the figure in");
    // Applies to presets and typed sizes alike.
    if (r.width < 100 || r.width > 10000 || r.height < 100 || r.height > 10000)
        fail("--size: width and height are 100 to 10000");
    if (!fs::is_directory(r.out, ec))
        fail(r.out.string() + ": no such folder; name the folder of a study (its -o)");
    plan.figure = r.figure;
    // Only the extension changes, so fig.svg and fig.png in one folder share fig.gp and fig.dat,
    // and the later drawing replaces them.
    plan.script = fs::path(r.figure).replace_extension(".gp");
    plan.data = fs::path(r.figure).replace_extension(".dat");

    StudyShape shape = read_shape(r.out);
    if (r.ranges) {
        // A design sampled on a log scale is drawn on a log axis.
        const std::string shown = r.ranges->string();
        // The ranges file overrides the log flag both ways for the parameters it names; the others
        // keep what read_shape gave them.
        for (const SampleRange& range : read_ranges(shown, read_small_input(*r.ranges, shown, "a ranges file")))
            for (Varied& v : shape.varied)
                if (v.name == range.name)
                    v.log = range.range.scale == Scale::log;
    }
    // value_or evaluates its argument even when --kind is given, so a --y that mixes flux tables
    // with other columns is refused here for each kind.
    const FigureKind kind = r.kind.value_or(implied_kind(r));
    switch (kind) {
    case FigureKind::fluxes: {
        std::vector<FluxTableKind> tables = flux_tables_named(r.y);
        if (r.y && tables.empty())
            fail("--y: the flux breakdown draws the tables net, in, out (or fluxes, all three)");
        // Without --y, --kind fluxes draws all the tables.
        if (tables.empty())
            tables.assign(std::begin(flux_tables), std::end(flux_tables));
        if (r.x || r.by)
            fail("--x, --by: the flux breakdown is of one run; it has no axis");
        return flux_figure(r, std::move(plan), tables, shape);
    }
    case FigureKind::summary:
        // Reached with flux tables only when --kind summary was asked for, since implied_kind
        // would have chosen fluxes.
        if (!flux_tables_named(r.y).empty())
            fail("--y: the flux tables (net, in, out or fluxes) make a figure of their own (--kind fluxes)");
        return summary_figure(r, std::move(plan), shape);
    case FigureKind::time_course:
        if (r.x || r.by)
            fail("--x, --by: a time course is drawn against time; they belong to --kind summary");
        if (!flux_tables_named(r.y).empty())
            fail("--y: the flux tables (net, in, out or fluxes) make a figure of their own (--kind fluxes)");
        return time_course_figure(r, std::move(plan), shape);
    }
    // Each enumerator returns or fails above; this line only gives the function a value on the
    // path after the switch.
    return plan;
}

}  // namespace cellsim::study
