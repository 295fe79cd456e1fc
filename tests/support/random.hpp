// A seeded source of numbers for tests, made from the raw 64-bit output of
// std::mt19937_64, whose sequence the standard fixes. The standard's
// distributions (uniform_real_distribution and the like) are left to each
// library to implement, so a test that drew from them would see other
// numbers, and perhaps other failures, with another standard library.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace cellsim::testing {

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    std::uint64_t bits() { return engine_(); }  // the raw output
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }  // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // 10^x with x uniform in [lo_exp, hi_exp).
    double log_uniform(double lo_exp, double hi_exp) { return std::pow(10.0, uniform(lo_exp, hi_exp)); }
    // 0 to n - 1 (n > 0).
    int pick(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
    bool chance(double p) { return uniform() < p; }

private:
    std::mt19937_64 engine_;
};

}  // namespace cellsim::testing
