// The fast potential solve must give the very doubles and faults of the
// plain one: same bracket, same root, same fault number at the same place.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "numerics/zeroin.hpp"
#include "support/arithmetic_fault.hpp"

namespace cellsim {
namespace {

struct Outcome {
    int fault = 0;
    FaultPlace place = 0;
    bool found = false;
    std::uint64_t unach = 0, ukon = 0, u = 0;  // bits

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "fault " << o.fault << " place " << std::hex << o.place << std::dec << " found " << o.found
              << " unach " << std::bit_cast<double>(o.unach) << " ukon " << std::bit_cast<double>(o.ukon)
              << " u " << std::bit_cast<double>(o.u);
}

template <class Bracket, class Solve>
Outcome outcome_of(Bracket bracket, Solve solve)
{
    Outcome o;
    try {
        Real unach = window_low, ukon = window_high;
        o.found = bracket(unach, ukon);
        o.unach = std::bit_cast<std::uint64_t>(unach.value());
        o.ukon = std::bit_cast<std::uint64_t>(ukon.value());
        if (o.found)
            o.u = std::bit_cast<std::uint64_t>(solve(unach, ukon).value());
    } catch (const Fault& fault) {
        o.fault = fault.number;
        o.place = fault.place;
    }
    return o;
}

Outcome plain(const CellParams& p, const CellState& s)
{
    return outcome_of([&](Real& lo, Real& hi) { return find_potential_bracket(p, s, lo, hi); },
                      [&](Real lo, Real hi) { return solve_potential(p, s, lo, hi); });
}

Outcome fast(FastPotential& solver, const CellParams& p, const CellState& s)
{
    return outcome_of([&](Real& lo, Real& hi) { return solver.find_bracket(p, s, lo, hi); },
                      [&](Real lo, Real hi) { return solver.solve(lo, hi); });
}

// Parameters and states over many orders of magnitude, with exact zeros,
// special pump ratios and now and then a value near the overflow range.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    double magnitude(double lo_exp, double hi_exp)
    {
        std::uniform_real_distribution<double> e(lo_exp, hi_exp);
        return std::pow(10.0, e(rng_));
    }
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
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937_64 rng_;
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
    // A pump term that overflows at the grid points nearest 0 only, past a
    // sign change (found) and before one (fault), and a zero gamma.
    struct Case {
        double beta, gamma;
        const char* what;
    };
    const Case cases[] = {
        {1e306, 3.0, "overflow of the pump term"},
        {1.0, 0.0, "division by a zero gamma"},
        {1e305, -1.0, "overflow with a negative ratio"},
    };
    FastPotential solver;
    for (const Case& c : cases) {
        CellParams p;
        p.na0 = 140, p.k0 = 5, p.cl0 = 120, p.pna = 0.01, p.pk = 1, p.beta = c.beta, p.gamma = c.gamma;
        CellState s;
        s.na = 10, s.k = 140, s.cl = 40;
        const Outcome expected = plain(p, s);
        EXPECT_EQ(fast(solver, p, s), expected) << c.what;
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
        const int fault = testing::fault_of([&] {
            Real tol = 0.1;
            for (int call = 0; call < 10; ++call) {
                tol = tol * 0.1;
                (void)zeroin(lo, hi, tol, F);
            }
        });
        if (detail::refinement_is_safe(c, A, B, lo, hi)) {
            ++skipped;
            ASSERT_EQ(fault, 0) << "c " << c << " A " << A << " B " << B << " [" << lo << ", " << hi << "]";
        }
        faulting += fault != 0;
    }
    EXPECT_GT(skipped, 1000);
    EXPECT_GT(faulting, 500);
}

}  // namespace
}  // namespace cellsim
