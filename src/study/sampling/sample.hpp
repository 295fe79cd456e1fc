// Sampled designs: points spread over the ranges of a few parameters, written
// as a design table that a study's `design =` reads.
//
// Latin hypercube sampling (McKay, Beckman and Conover 1979): each range is
// cut into n strata of equal probability and every stratum of every parameter
// holds exactly one point. The draws are the raw 64-bit outputs of
// std::mt19937_64, turned into integers and fractions by this file's own
// arithmetic, so that a seed gives the same bytes on every machine (the
// standard distributions are free to differ between libraries).
//
// Sobol sequences (Sobol' 1967) come from GSL's quasi-random generator,
// gsl_qrng_sobol, point after point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "study/reading/ranges.hpp"

namespace cellsim::study {

// The largest design either method writes: the hypercube keeps 32-bit
// strata of every dimension, 640 MB at most.
inline constexpr std::uint64_t max_sample_points = 10'000'000;

// Latin hypercube of n points in `dims` dimensions, given point after point
// as unit coordinates. The draws, in this order: for each dimension, a
// Fisher-Yates shuffle of the strata 0..n-1 (from the last place i down to
// 1, the place below i+1 to swap with drawn by rejection from the raw
// output); then, point after point and dimension after dimension, the offset
// within the stratum, the top 53 bits of one raw output. Point i's
// coordinate in dimension d is (stratum + offset) / n, and floor(coordinate
// n) as a double is always its stratum.
class LatinHypercube {
public:
    LatinHypercube(std::uint64_t n, std::size_t dims, std::uint64_t seed);
    ~LatinHypercube();
    LatinHypercube(const LatinHypercube&) = delete;
    LatinHypercube& operator=(const LatinHypercube&) = delete;

    // The next point's coordinates, each in [0, 1), into q[0..dims).
    void next(double* q);
    // The stratum of the point last given, in dimension d.
    [[nodiscard]] std::uint32_t stratum(std::size_t d) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// GSL's Sobol sequence in `dims` dimensions (1 to 40, GSL's limit; an
// InputError beyond), point after point.
class SobolSequence {
public:
    explicit SobolSequence(std::size_t dims);
    ~SobolSequence();
    SobolSequence(const SobolSequence&) = delete;
    SobolSequence& operator=(const SobolSequence&) = delete;

    void next(double* q);

private:
    struct State;
    std::unique_ptr<State> state_;
};

enum class SampleMethod { lhs, sobol };

// The design table: a header of the range names, then one row per point, the
// values in shortest round-trip form; lines end with CR LF as the study's
// other tables do. Given to `out` a block at a time.
void write_design(const std::vector<SampleRange>& ranges, SampleMethod method, std::uint64_t n,
                  std::uint64_t seed, const std::function<void(std::string_view)>& out);

// The same, whole, for a small design.
std::string design_table(const std::vector<SampleRange>& ranges, SampleMethod method, std::uint64_t n,
                         std::uint64_t seed);

}  // namespace cellsim::study
