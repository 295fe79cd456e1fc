#include "study/sampling/sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>

#include <gsl/gsl_qrng.h>
#include <toml++/toml.h>

#include <cellsim/parameter_file.hpp>

#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"
#include "study/reading/toml_keys.hpp"

namespace cellsim::study {

double SampleRange::at(double q) const
{
    double v = scale == SampleScale::linear ? from * (1.0 - q) + to * q : from * std::pow(to / from, q);
    v = std::clamp(v, std::min(from, to), std::max(from, to));
    return std::fabs(v) < smallest_parameter ? 0.0 : v;
}

namespace {

constexpr std::string_view range_keys[] = {"from", "to", "scale"};

std::string where(const std::string& shown, const toml::source_region& at)
{
    return shown + ':' + std::to_string(at.begin.line) + ':' + std::to_string(at.begin.column) + ": ";
}

double range_end(const std::string& shown, const std::string& name, const toml::table& t, std::string_view key)
{
    const toml::node* n = t.get(key);
    if (!n)
        fail(where(shown, t.source()) + name + ": the range needs \"" + std::string(key) +
             "\" (from, to, and scale = \"linear\" or \"log\")");
    double v = 0.0;
    if (const auto* i = n->as_integer())
        v = static_cast<double>(i->get());
    else if (const auto* d = n->as_floating_point())
        v = d->get();
    else
        fail(where(shown, n->source()) + name + ": " + std::string(key) + " must be a number");
    if (!std::isfinite(v) || std::fabs(v) > largest_parameter)
        fail(where(shown, n->source()) + name + ": " + std::string(key) + " = " + number_text(v) +
             " is beyond what data.txt can hold (a magnitude of at most " + number_text(largest_parameter) + ")");
    return v;
}

SampleRange read_range(const std::string& shown, const toml::key& key, const toml::node& value)
{
    const std::string name(key.str());
    const auto param = param_index(name);
    if (!param)
        fail(where(shown, key.source()) + unknown_name_message("parameter", name, nearest_name(name, param_names)));
    if (*param == hp_index)
        fail(where(shown, key.source()) +
             "hp is the time course's cadence, an integer; it cannot be sampled (set it in the base file)");
    const auto* t = value.as_table();
    if (!t)
        fail(where(shown, value.source()) + name + ": expected a range { from = ..., to = ..., scale = \"log\" }");
    for (const auto& [k, v] : *t)
        if (std::find(std::begin(range_keys), std::end(range_keys), k.str()) == std::end(range_keys)) {
            if (k.str() == "count")
                fail(where(shown, k.source()) + name + ": the number of points is the option -n, not a key");
            fail(where(shown, k.source()) + name + ": " +
                 unknown_name_message("range key", k.str(), nearest_name(k.str(), range_keys)));
        }
    SampleRange r;
    r.name = name;
    r.from = range_end(shown, name, *t, "from");
    r.to = range_end(shown, name, *t, "to");
    if (const toml::node* s = t->get("scale")) {
        const auto* text = s->as_string();
        if (!text || (text->get() != "linear" && text->get() != "log"))
            fail(where(shown, s->source()) + name + ": scale must be \"linear\" or \"log\"");
        r.scale = text->get() == "log" ? SampleScale::log : SampleScale::linear;
    }
    if (r.scale == SampleScale::log && !(r.from > 0.0 && r.to > 0.0))
        fail(where(shown, t->source()) + name + ": a log range needs positive ends, not from = " +
             number_text(r.from) + ", to = " + number_text(r.to));
    return r;
}

// Draws from the raw 64-bit output of the generator.
class RawDraws {
public:
    explicit RawDraws(std::uint64_t seed) : engine_(seed) {}

    // Uniform on 0..m-1: outputs beyond the last whole multiple of m are
    // drawn again, so that no residue is favoured.
    std::uint64_t below(std::uint64_t m)
    {
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                    (std::numeric_limits<std::uint64_t>::max() % m + 1) % m;
        for (;;) {
            const std::uint64_t x = engine_();
            if (x <= limit)
                return x % m;
        }
    }

    // Uniform on [0, 1) in steps of 2^-53: the top 53 bits, exact in a double.
    double fraction() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

private:
    std::mt19937_64 engine_;
};

}  // namespace

std::vector<SampleRange> read_ranges(const std::string& shown, std::string_view bytes)
{
    toml::table doc;
    try {
        doc = toml::parse(bytes, shown);
    } catch (const toml::parse_error& e) {
        fail_at(shown, e.source().begin.line, e.source().begin.column, "TOML syntax: " + std::string(e.description()));
    }
    // The table keeps its keys sorted; the design's columns follow the file.
    const auto keys = keys_in_file_order(doc);
    if (keys.empty())
        fail_at(shown, 1, 1, "no range: give one line per parameter, pk = { from = 0.05, to = 0.8, scale = \"log\" }");
    std::vector<SampleRange> ranges;
    for (const auto& [key, value] : keys)
        ranges.push_back(read_range(shown, *key, *value));
    return ranges;
}

struct LatinHypercube::State {
    State(std::uint64_t n_, std::size_t dims_, std::uint64_t seed) : n(n_), dims(dims_), draw(seed) {}
    std::uint64_t n;
    std::size_t dims;
    RawDraws draw;
    std::vector<std::uint32_t> strata;  // dimension after dimension
    std::uint64_t point = 0;            // the next to give
};

LatinHypercube::LatinHypercube(std::uint64_t n, std::size_t dims, std::uint64_t seed)
    : state_(std::make_unique<State>(n, dims, seed))
{
    State& s = *state_;
    s.strata.resize(static_cast<std::size_t>(n) * dims);
    for (std::size_t d = 0; d < dims; ++d) {
        std::uint32_t* strata = s.strata.data() + d * n;
        std::iota(strata, strata + n, std::uint32_t{0});
        for (std::uint64_t i = n; i-- > 1;)
            std::swap(strata[i], strata[s.draw.below(i + 1)]);
    }
}

LatinHypercube::~LatinHypercube() = default;

void LatinHypercube::next(double* q)
{
    State& s = *state_;
    const auto n = static_cast<double>(s.n);
    for (std::size_t d = 0; d < s.dims; ++d) {
        const auto stratum = static_cast<double>(s.strata[d * s.n + s.point]);
        double c = (stratum + s.draw.fraction()) / n;
        // Rounding of the sum and the quotient can carry c to the next
        // stratum's edge (an offset within 2^-53 of 1); it is kept inside.
        while (c * n >= stratum + 1.0)
            c = std::nextafter(c, 0.0);
        while (c * n < stratum)
            c = std::nextafter(c, 1.0);
        q[d] = c;
    }
    ++s.point;
}

std::uint32_t LatinHypercube::stratum(std::size_t d) const
{
    const State& s = *state_;
    return s.strata[d * s.n + s.point - 1];
}

struct SobolSequence::State {
    std::unique_ptr<gsl_qrng, decltype(&gsl_qrng_free)> gen{nullptr, &gsl_qrng_free};
};

SobolSequence::SobolSequence(std::size_t dims) : state_(std::make_unique<State>())
{
    if (dims >= 1 && dims <= 40)
        state_->gen.reset(gsl_qrng_alloc(gsl_qrng_sobol, static_cast<unsigned>(dims)));
    if (!state_->gen)
        fail("sobol: GSL's Sobol sequence takes 1 to 40 parameters, not " + std::to_string(dims));
}

SobolSequence::~SobolSequence() = default;

void SobolSequence::next(double* q) { gsl_qrng_get(state_->gen.get(), q); }

void write_design(const std::vector<SampleRange>& ranges, SampleMethod method, std::uint64_t n,
                  std::uint64_t seed, const std::function<void(std::string_view)>& out)
{
    if (n < 1 || n > max_sample_points)
        fail("-n: the number of points is 1 to " + std::to_string(max_sample_points) + ", not " + std::to_string(n));
    const std::size_t dims = ranges.size();
    std::optional<LatinHypercube> lhs;
    std::optional<SobolSequence> sobol;
    if (method == SampleMethod::lhs)
        lhs.emplace(n, dims, seed);
    else
        sobol.emplace(dims);

    std::string block;
    for (std::size_t d = 0; d < dims; ++d) {
        if (d > 0)
            block += ',';
        block += ranges[d].name;
    }
    block += "\r\n";
    std::vector<double> q(dims);
    for (std::uint64_t i = 0; i < n; ++i) {
        if (lhs)
            lhs->next(q.data());
        else
            sobol->next(q.data());
        for (std::size_t d = 0; d < dims; ++d) {
            if (d > 0)
                block += ',';
            append_number(block, ranges[d].at(q[d]));
        }
        block += "\r\n";
        if (block.size() >= (std::size_t{1} << 16)) {
            out(block);
            block.clear();
        }
    }
    out(block);
}

std::string design_table(const std::vector<SampleRange>& ranges, SampleMethod method, std::uint64_t n,
                         std::uint64_t seed)
{
    std::string table;
    write_design(ranges, method, n, seed, [&](std::string_view b) { table += b; });
    return table;
}

}  // namespace cellsim::study
