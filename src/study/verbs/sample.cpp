#include "study/verbs/sample.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "study/reading/input_error.hpp"
#include "study/sampling/sample.hpp"
#include "study/verbs/whole_number.hpp"

namespace cellsim::study {

namespace {

// The seed that --seed leaves out.
constexpr std::uint64_t default_seed = 1;

std::string read_text_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path + ": cannot be read: " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    o.app->add_option("-o", o.out, "The design table to write (CSV)")->required();
    o.app->footer(
        "The columns follow the order of RANGES.toml; the other parameters come from the study's base file.\n"
        "The same seed gives the same bytes on every machine.");
}

int sample_verb(const SampleOptions& o)
{
    const SampleMethod method = o.method == "lhs" ? SampleMethod::lhs : SampleMethod::sobol;
    if (method == SampleMethod::sobol && o.seed)
        fail("--seed: a Sobol sequence has no seed; it is the same sequence every time");
    const std::vector<SampleRange> ranges = read_ranges(o.ranges, read_text_file(o.ranges));
    if (method == SampleMethod::sobol && ranges.size() > 40)
        fail(o.ranges + ": GSL's Sobol sequence takes at most 40 parameters");

    const int fd = ::open(o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("-o: " + o.out + ": cannot be created: " + std::strerror(errno));
    try {
        write_design(ranges, method, o.n, o.seed.value_or(default_seed), [&](std::string_view bytes) {
            while (!bytes.empty()) {
                const ssize_t w = ::write(fd, bytes.data(), bytes.size());
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    throw std::runtime_error(o.out + ": cannot be written: " + std::strerror(w < 0 ? errno : ENOSPC));
                bytes.remove_prefix(static_cast<std::size_t>(w));
            }
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw std::runtime_error(o.out + ": cannot be written: " + std::strerror(errno));
    return 0;
}

}  // namespace cellsim::study
