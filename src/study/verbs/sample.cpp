/*
 * Registers the command that turns a TOML file of parameter ranges into a CSV design table, and
 * carries it out. CLI11 fills the options while parsing, so sample_verb relies on the checks
 * attached at registration, such as the method's name and the bounds of the count. What those
 * checks cannot judge, a seed given with Sobol or too many ranges, is refused before the table is
 * written; the points then go out through a sink.
 */
#include "study/verbs/sample.hpp"

#include <limits>

#include "study/reading/bounded_read.hpp"
#include "study/reading/input_error.hpp"
#include "study/sampling/sample.hpp"
#include "study/verbs/whole_number.hpp"
#include "study/writing/folder_files.hpp"

namespace cellsim::study {

namespace {

// The seed that --seed leaves out.
constexpr std::uint64_t default_seed = 1;

}  // namespace

void add_sample_verb(CLI::App& tool, SampleOptions& o)
{
    o.app = tool.add_subcommand("sample", "Writes a design table of sampled points for a study's design =");
    o.app->add_option("method", o.method, "lhs (Latin hypercube, seeded) or sobol (GSL's Sobol sequence)")
        ->required()
        ->check(CLI::IsMember({"lhs", "sobol"}));
    o.app->add_option("--ranges", o.ranges,
                      "TOML file, one line per parameter: pk = { from = 0.05, to = 0.8, scale = \"log\" }")
        ->required();
    o.app->add_option("-n", o.n, "Number of points (runs)")->required()->check(whole_number(1, max_sample_points));
    o.app->add_option("--seed", o.seed, "Seed of the Latin hypercube's generator (default 1)")
        ->check(whole_number(0, std::numeric_limits<std::uint64_t>::max()));
    o.app->add_option("-o,--output", o.out, "The design table to write (CSV)")->required();
    o.app->footer(
        "The columns follow the order of RANGES.toml; the other parameters come from the study's base file.\n"
        "The same seed gives the same bytes on every machine.");
}

int sample_verb(const SampleOptions& o)
{
    const SampleMethod method = o.method == "lhs" ? SampleMethod::lhs : SampleMethod::sobol;
    // An explicit --seed 1 is refused too, since the optional tells a given seed from the default.
    if (method == SampleMethod::sobol && o.seed)
        fail("--seed: a Sobol sequence has no seed; it is the same sequence every time");
    const std::vector<SampleRange> ranges = read_ranges(o.ranges, read_small_input(o.ranges, o.ranges, "a ranges file"));
    // The count is known only once the file is read: 40 ranges pass, 41 fail.
    if (method == SampleMethod::sobol && ranges.size() > 40)
        fail(o.ranges + ": GSL's Sobol sequence takes at most 40 parameters");

    // Comes before the write, since -o naming the ranges file would replace the input.
    refuse_input_as_output("-o", o.out, {{o.ranges, file_id(o.ranges)}});
    write_file_replacing(o.out, "-o", [&](const ByteSink& sink) {
        write_design(ranges, method, o.n, o.seed.value_or(default_seed), sink);
    });
    return 0;
}

}  // namespace cellsim::study
