// The fast potential solve must give the very doubles and faults of the
// plain one: same bracket, same root, same fault number at the same place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "numerics/zeroin.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/random.hpp"
#include "support/potential_outcome.hpp"

namespace cellsim {
namespace {

using testing::fast;
using testing::Outcome;
using testing::plain;

// Parameters and states over many orders of magnitude, with exact zeros,
// special pump ratios and now and then a value near the overflow range.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    double magnitude(double lo_exp, double hi_exp) { return random_.log_uniform(lo_exp, hi_exp); }
    double coefficient()
    {
        switch (pick(10)) {
        case 0: return 0.0;
        case 1: return magnitude(30, 150);  // far beyond any cell
        default: return magnitude(-8, 2);
        }
    }
    double concentration()
    {
        switch (pick(12)) {
        case 0: return 0.0;
        case 1: return magnitude(-30, -1);
        default: return magnitude(-1, 2.5);
        }
    }
    double gamma()
    {
        switch (pick(8)) {
        case 0: return 1.0;
        case 1: return 0.0;
        case 2: return -magnitude(-1, 1);
        default: return magnitude(-0.5, 0.7);
        }
    }
    int pick(int n) { return random_.pick(n); }

private:
    testing::Random random_;
};

TEST(FastPotential, GivesThePlainSolveBitForBitOnManyStates)
{
    Generator gen(20261222);
    FastPotential solver;
    int found = 0, faults = 0, not_found = 0;
    for (int n = 0; n < 6000; ++n) {
        CellParams p;
        p.na0 = gen.concentration(), p.k0 = gen.concentration(), p.cl0 = gen.concentration();
        p.beta = gen.coefficient(), p.gamma = gen.gamma();
        p.pna = gen.coefficient(), p.pk = gen.coefficient(), p.pcl = gen.coefficient();
        CellState s;
        s.na = gen.concentration(), s.k = gen.concentration(), s.cl = gen.concentration();

        const Outcome expected = plain(p, s);
        ASSERT_EQ(fast(solver, p, s), expected) << "case " << n;
        found += expected.found;
        faults += expected.fault != 0;
        not_found += !expected.found && expected.fault == 0;
    }
    // The generator reaches every ending of a solve.
    EXPECT_GT(found, 1000);
    EXPECT_GT(faults, 100);
    EXPECT_GT(not_found, 100);
}

TEST(FastPotential, RefinementSkipsNothingWhenTheBracketHoldsZero)
{
    // A root near 0: the last bracket below 0.2 that straddles it.
    CellParams p;
    p.na0 = 100, p.k0 = 100, p.cl0 = 0, p.pna = 1, p.pk = 1, p.pcl = 0, p.gamma = 1;
    CellState s;
    s.na = 100.5, s.k = 100.5, s.cl = 1;
    FastPotential solver;
    const Outcome expected = plain(p, s);
    ASSERT_TRUE(expected.found);
    EXPECT_EQ(fast(solver, p, s), expected);
}

TEST(FastPotential, ScanFaultsAtTheSamePointAndPlace)
{
    // A pump term c / u with c = beta na (1 - 1/gamma) of 7e306, or of
    // 2e306 with a negative ratio: the residual, about c (1 - exp(u)) / |u|,
    // is at least 0.18 c at every grid point, so the product of the first
    // two residuals overflows in the scan, long before c / u itself could
    // nearer 0. And a zero gamma, which divides in the residual.
    struct Case {
        double beta, gamma;
        const char* what;
        Fault fault;
    };
    const Case cases[] = {
        {1e306, 3.0, "pump term of 7e306", {fault_overflow, place_bracket_scan}},
        {1.0, 0.0, "division by a zero gamma", {fault_division_by_zero, place_residual}},
        {1e305, -1.0, "pump term of 2e306, negative ratio", {fault_overflow, place_bracket_scan}},
    };
    FastPotential solver;
    for (const Case& c : cases) {
        CellParams p;
        p.na0 = 140, p.k0 = 5, p.cl0 = 120, p.pna = 0.01, p.pk = 1, p.beta = c.beta, p.gamma = c.gamma;
        CellState s;
        s.na = 10, s.k = 140, s.cl = 40;
        const Outcome expected = plain(p, s);
        EXPECT_EQ(fast(solver, p, s), expected) << c.what;
        EXPECT_EQ((Fault{expected.fault, expected.place}), c.fault) << c.what;
    }
}

// When the guard lets the fast solve skip the first nine refinements, not
// one of their operations may fault: run all ten, checked, on many residuals
// and brackets, and see that the guard is not vacuous either.
TEST(FastPotential, SkippedRefinementsCannotFault)
{
    Generator gen(7);
    std::vector<double> grid;
    for (Real x = window_low; x.value() < window_high + grid_step; x = x + grid_step)
        grid.push_back(x.value());
    int skipped = 0, faulting = 0;
    for (int n = 0; n < 20000; ++n) {
        // Any magnitude, and often one at the edge of the double range.
        const auto value = [&] {
            const double sign = gen.pick(2) ? 1.0 : -1.0;
            return sign * (gen.pick(3) == 0 ? gen.magnitude(300, 308) : gen.magnitude(-300, 300));
        };
        const double c = value(), A = value(), B = value();
        // Now and then the intervals next to 0, where the pump term is largest.
        const int near_zero = 423 + gen.pick(3) - 1;
        const int i = gen.pick(4) == 0 ? near_zero : gen.pick(static_cast<int>(grid.size()) - 1);
        const double hi = grid[static_cast<std::size_t>(i) + 1], lo = (Real(hi) - grid_step).value();
        const auto F = [&](Real u) {
            const Real P = Real(c) / u;
            return (Real(A) + P) * exp(u) - (Real(B) + P);
        };
        const Fault fault = testing::fault_raised_by([&] {
            Real tol = 0.1;
            for (int call = 0; call < 10; ++call) {
                tol = tol * 0.1;
                (void)zeroin(lo, hi, tol, F);
            }
        });
        if (detail::refinement_is_safe(c, A, B, lo, hi)) {
            ++skipped;
            ASSERT_EQ(fault, Fault{}) << "c " << c << " A " << A << " B " << B << " [" << lo << ", " << hi << "]";
        }
        if (fault.number != 0) {
            ++faulting;
            // F names no place of its own: every fault is zeroin's.
            ASSERT_EQ(fault.place, place_zeroin);
        }
    }
    EXPECT_GT(skipped, 1000);
    EXPECT_GT(faulting, 500);
}

}  // namespace
}  // namespace cellsim
