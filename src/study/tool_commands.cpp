/*
 * Declares the command-line options of two subcommands and carries them out. Each add function
 * binds options to the fields of a command struct, which must therefore stay alive until the
 * command line is parsed; the matching run function then reads that struct. Sampling reads the
 * ranges file, opens the output and streams the design into it through a raw file descriptor.
 * Plotting converts the option texts into a request, which is planned and then drawn.
 */
#include "study/tool_commands.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "study/input_error.hpp"
#include "study/sample.hpp"

namespace cellsim::study {

namespace {

// The seed that --seed leaves out.
constexpr std::uint64_t default_seed = 1;

// Binary mode keeps the line ends as they are in the file, and an empty file gives an empty
// string.
std::string read_text_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path + ": cannot be read: " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CLI::Validator whole_number(std::uint64_t lo, std::uint64_t hi)
{
    const std::string from = std::to_string(lo), to = std::to_string(hi);
    // The bounds and their text are captured by value because the validator outlives this call. An
    // empty string returned from the check means that the value is accepted.
    return CLI::Validator(
        [lo, hi, range = from + " to " + to](const std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            // Three kinds of bad text are caught here: from_chars reports an error for \"-1\", for
            // an empty text and for a number beyond 64 bits; \"12x\" parses as 12 but stops before
            // the end; and a well-formed number may still lie outside lo to hi.
            if (error != std::errc() || stop != end || value < lo || value > hi)
                return text + " is not a whole number from " + range;
            return {};
        },
        "INT in [" + from + " - " + to + "]");
}

void add_sample_command(CLI::App& tool, SampleCommand& c)
{
    c.app = tool.add_subcommand("sample", "Writes a design table of sampled points for a study's design =");
    c.app->add_option("method", c.method, "lhs (Latin hypercube, seeded) or sobol (GSL's Sobol sequence)")
        ->required()
        ->check(CLI::IsMember({"lhs", "sobol"}));
    c.app->add_option("--ranges", c.ranges,
                      "TOML file, one line per parameter: pk = { from = 0.05, to = 0.8, scale = \"log\" }")
        ->required();
    // The upper bound is the one write_design tests again, so a count that is too large is refused
    // before the output file is opened.
    c.app->add_option("-n", c.n, "Number of points (runs)")->required()->check(whole_number(1, max_sample_points));
    c.app->add_option("--seed", c.seed, "Seed of the Latin hypercube's generator (default 1)")
        ->check(whole_number(0, std::numeric_limits<std::uint64_t>::max()));
    c.app->add_option("-o", c.out, "The design table to write (CSV)")->required();
    c.app->footer(
        "The columns follow the order of RANGES.toml; the other parameters come from the study's base file.\n"
        "The same seed gives the same bytes on every machine.");
}

void run_sample_command(const SampleCommand& c)
{
    const SampleMethod method = c.method == "lhs" ? SampleMethod::lhs : SampleMethod::sobol;
    // The seed is optional so that one typed by the user, even 0 or the default, can be told from
    // none.
    if (method == SampleMethod::sobol && c.seed)
        fail("--seed: a Sobol sequence has no seed; it is the same sequence every time");
    const std::vector<SampleRange> ranges = read_ranges(c.ranges, read_text_file(c.ranges));
    if (method == SampleMethod::sobol && ranges.size() > 40)
        fail(c.ranges + ": GSL's Sobol sequence takes at most 40 parameters");

    // Opening empties an existing file, so the ranges are read and the method's limits checked
    // first; a mistake found there leaves the old table untouched.
    const int fd = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("-o: " + c.out + ": cannot be created: " + std::strerror(errno));
    try {
        write_design(ranges, method, c.n, c.seed.value_or(default_seed), [&](std::string_view bytes) {
            // write may take only part of a block: if 4096 of 65536 bytes are accepted, the loop
            // goes on with the remaining 61440. A call interrupted by a signal before writing
            // anything is simply repeated.
            while (!bytes.empty()) {
                const ssize_t w = ::write(fd, bytes.data(), bytes.size());
                if (w < 0 && errno == EINTR)
                    continue;
                // A return of 0 sets no errno, so it is reported as a full disk; it must end the
                // loop, which would otherwise spin without progress.
                if (w <= 0)
                    throw std::runtime_error(c.out + ": cannot be written: " + std::strerror(w < 0 ? errno : ENOSPC));
                bytes.remove_prefix(static_cast<std::size_t>(w));
            }
        });
    } catch (...) {
        ::close(fd);
        // The descriptor is closed on the way out, but the partly written table stays on disk.
        throw;
    }
    // Some file systems report a failed write only at close, so its result decides whether the
    // table counts as written.
    if (::close(fd) != 0)
        throw std::runtime_error(c.out + ": cannot be written: " + std::strerror(errno));
}

void add_plot_command(CLI::App& tool, PlotCommand& c)
{
    c.app = tool.add_subcommand("plot", "Draws a figure of a study's results with gnuplot");
    c.app->add_option("OUT", c.out, "The study's folder (the -o of run)")->required();
    c.app->add_option("--kind", c.kind,
                      "timecourse, summary or fluxes; without it, fluxes when --y names flux tables, summary "
                      "with --x, --by or a column only the summary has, else timecourse");
    c.app->add_option("--runs", c.runs, "Runs to draw, as 0,3,5-8 (time course; one run for fluxes)");
    c.app->add_option("--x", c.x, "An axis parameter: draws summary columns against it");
    c.app->add_option("--y", c.y,
                      "Columns, comma-separated: of timecourse.csv (default U,na,k,cl,VA), of summary.csv "
                      "(default U,VA), or net,in,out / fluxes for the flux breakdown of one run");
    c.app->add_option("--by", c.by, "A second axis parameter: one curve per value");
    c.app->add_option("-o", c.figure, "The figure: FIG.svg, FIG.png or FIG.pdf (FIG.gp and FIG.dat beside it)")
        ->required();
    // The default shown in the help is read from c.size at this point, so the field must already
    // hold it.
    c.app->add_option("--size", c.size, "Width x height in pixels (a PDF: in hundredths of an inch)")->capture_default_str();
    c.app->footer(
        "Figures: a time course of runs (no --x); summary columns against --x, one curve per value of --by,\n"
        "runs that did not complete left as gaps; the flux breakdown of a run (--y fluxes). The script FIG.gp\n"
        "names its data and columns; restyle it and run gnuplot FIG.gp in its folder.");
}

void run_plot_command(const PlotCommand& c)
{
    PlotRequest r;
    if (c.kind) {
        // Without --kind the request's kind is left as it was constructed; an unknown name comes
        // back empty and is refused.
        r.kind = figure_kind_named(*c.kind);
        if (!r.kind)
            fail("--kind: \"" + *c.kind + "\" is not a kind of figure; the kinds are timecourse, summary, fluxes");
    }
    r.out = c.out;
    r.runs = c.runs;
    r.x = c.x;
    r.y = c.y;
    r.by = c.by;
    r.figure = c.figure;
    const auto cross = c.size.find('x');
    // Accepts a text only if all of it is one unsigned number, so neither side of the x may be
    // empty or carry anything extra.
    const auto number = [&](std::string_view t, unsigned& v) {
        const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size();
    };
    // The missing x is tested first, because npos + 1 would wrap to 0. The split is at the first
    // x: 800x600 gives 800 and 600, while 800x600x2 fails on \"600x2\".
    if (cross == std::string::npos || !number(std::string_view(c.size).substr(0, cross), r.width) ||
        !number(std::string_view(c.size).substr(cross + 1), r.height))
        fail("--size: expected width x height, as 800x600, not \"" + c.size + "\"");
    draw_figure(plan_figure(r));
}

}  // namespace cellsim::study
