/*
 * Turns named ranges into a CSV design, one row per sampled point, with the coordinates coming
 * from a Latin hypercube or a Sobol sequence. write_design builds one of the two generators, asks
 * it for a unit point per row, maps each coordinate through its range and passes the text on in
 * blocks; design_table collects those blocks into one string. The hypercube uses one random stream
 * for its shuffles and then its offsets, so changing the order or number of draws changes the
 * output for a given seed.
 */
#include "study/sampling/sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>

#include <gsl/gsl_qrng.h>

#include <cellsim/parameter_file.hpp>

#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

namespace {

// Draws from the raw 64-bit output of the generator.
class RawDraws {
public:
    explicit RawDraws(std::uint64_t seed) : engine_(seed) {}

    // Uniform on 0..m-1: outputs beyond the last whole multiple of m are
    // drawn again, so that no residue is favoured.
    std::uint64_t below(std::uint64_t m)
    {
        // The inner remainder plus one is 2^64 mod m, except that it equals m when m divides 2^64;
        // the outer % m turns that into 0. For m = 4 no output is rejected; for m = 3 only the
        // largest one is drawn again. m must not be 0.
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
        // The test reads i before lowering it, so the body sees n-1 down to 1, and n = 1 draws
        // nothing.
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
        // With n = 4, stratum 2 and a fraction of 0.5, c is 2.5 / 4 = 0.625.
        double c = (stratum + s.draw.fraction()) / n;
        // Rounding of the sum and the quotient can carry c to the next
        // stratum's edge (an offset within 2^-53 of 1); it is kept inside.
        while (c * n >= stratum + 1.0)
            c = std::nextafter(c, 0.0);
        // The quotient can also round down, below the stratum's lower edge, most easily with an
        // offset of 0.
        while (c * n < stratum)
            c = std::nextafter(c, 1.0);
        q[d] = c;
    }
    ++s.point;
}

std::uint32_t LatinHypercube::stratum(std::size_t d) const
{
    const State& s = *state_;
    // next() has already moved point on, hence the - 1; at least one point must have been given.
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
    // Checked before the hypercube sets aside n strata for every dimension, and it keeps every
    // stratum number within 32 bits.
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
            append_number(block, ranges[d].range.at(q[d]));
        }
        block += "\r\n";
        if (block.size() >= (std::size_t{1} << 16)) {
            // The receiver must use or copy the bytes before returning, since the same buffer is
            // cleared and refilled.
            out(block);
            block.clear();
        }
    }
    // The remainder below 64 KiB; it is empty when the last row has just triggered a flush.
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
