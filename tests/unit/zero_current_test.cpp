/*
 * Checks the solver for the potential u at which the net membrane current is zero, from its
 * building blocks up to whole solves. The channel factors are first held against a plain formula,
 * then the residual built from them against the program's own residual, and last the roots against
 * the program's potential, closed forms and the residual itself. A solve takes a cell's
 * concentrations and a start value, and gives a found flag, u and an iteration count; u is read
 * only after found has been checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/potential.hpp"
#include "model/zero_current.hpp"
#include "support/busy_cell.hpp"
#include "support/cells.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

// The reference form x / (1 - exp(-x)). expm1 keeps the digits that 1 - exp(-x) would lose at x
// near 1e-12, and x = 0 needs its limit 1 because the quotient is 0/0 there.
double h(double x) { return x == 0.0 ? 1.0 : x / (-std::expm1(-x)); }

// h, h(-u) and both derivatives against the definition and its central
// differences, across the series' edge and far out.
TEST(ChannelFactors, AgreeWithTheDefinitionAndItsDerivative)
{
    for (const double u : {-700.0, -40.0, -3.0, -0.5, -0.0500001, -0.0499999, -1e-3, -1e-12, 0.0, 1e-12, 1e-3,
                           0.0499999, 0.0500001, 0.3, 0.5, 2.0, 40.0, 700.0}) {
        const ChannelFactors f = channel_factors(u);
        EXPECT_NEAR(f.h_plus, h(u), 4e-16 * std::fmax(1.0, std::fabs(u))) << u;
        EXPECT_NEAR(f.h_minus, h(-u), 4e-16 * std::fmax(1.0, std::fabs(u))) << u;
        // With a step of 1e-6, rounding of about 1e-16 in h near 1 becomes about 1e-10 in the
        // quotient, hence a far looser tolerance than for the values.
        const double e = 1e-6;
        EXPECT_NEAR(f.dh_plus, (h(u + e) - h(u - e)) / (2 * e), 1e-8) << u;
        // dh_minus is the slope of h taken at the argument -u. The derivative of h(-u) with
        // respect to u is therefore -dh_minus.
        EXPECT_NEAR(f.dh_minus, (h(-u + e) - h(-u - e)) / (2 * e), 1e-8) << u;
        EXPECT_NEAR(f.h_plus - f.h_minus, u, 1e-15 * std::fmax(1.0, std::fabs(u))) << u;  // h(x) - h(-x) = x
    }
}

// I(u) = -F(u) u / (exp(u) - 1): the program's residual times a positive
// factor, so the two have opposite signs and the same roots.
TEST(ZeroCurrent, IsTheProgramsResidualTimesAPositiveFactor)
{
    testing::Random random(16);
    for (int i = 0; i < 2000; ++i) {
        CellParams p = testing::busy_params();
        p.pna = random.log_uniform(-4, 0), p.pk = random.log_uniform(-4, 0), p.pcl = random.log_uniform(-4, 0);
        p.beta = random.log_uniform(-3, 0), p.gamma = random.uniform(0.5, 3.0);
        CellState s = testing::busy_state();
        s.na = random.uniform(1, 100), s.k = random.uniform(1, 200), s.cl = random.uniform(1, 150);
        const double u = random.uniform(-5.5, 0.2);
        const double F = potential_residual(p, s, u).value();
        const double I = zero_current_residual(zero_current_terms(p, s.na.value(), s.k.value(), s.cl.value()), channel_factors(u));
        const double scale = (p.pcl * p.cl0 + p.pk * s.k + p.pna * s.na + p.pcl * s.cl + p.pk * p.k0
                              + p.pna * p.na0 + p.beta * s.na * (1.0 + 1.0 / p.gamma)).value();
        // u / expm1(u) is h(-u), positive on both sides of 0: at u = -1 it is -1 / -0.632 = 1.58.
        // At u = 0 it would be 0/0.
        EXPECT_NEAR(I, -F * u / std::expm1(u), 1e-12 * scale) << i;
    }
}

// Inside the window the root is the program's potential.
TEST(ZeroCurrent, FindsThePotentialTheProgramSolves)
{
    const CellParams p = testing::typical_cell();
    CellState s = make_initial_state(p);
    Real unach = window_low, ukon = window_high;
    ASSERT_TRUE(find_potential_bracket(p, s, unach, ukon));
    const double program = solve_potential(p, s, unach, ukon).value();
    for (const double start : {0.0, -600.0, 600.0, program}) {
        const ZeroCurrent z = solve_zero_current(p, s.na.value(), s.k.value(), s.cl.value(), start);
        ASSERT_TRUE(z.found);
        // The program's own solve can be off by up to 1e-11, so the two potentials cannot be asked
        // to agree much more closely than this.
        EXPECT_NEAR(z.u, program, 1e-10) << start;
        EXPECT_LE(z.iterations, 60) << start;
    }
}

struct RootCase {
    const char* name;
    double pna, pk, pcl, beta, gamma, na, k, cl;
    bool found;
    // NAN marks a root that exists but has no closed form here; the value is not read when found
    // is false.
    double u;  // the root when found
};

// The reference medium (na0 140, k0 5, cl0 120).
const RootCase root_cases[] = {
    {"every permeability 0", 0, 0, 0, 0.5, 1.5, 10, 140, 40, false, 0},
    {"every permeability 0, no pump", 0, 0, 0, 0, 1.5, 10, 140, 40, false, 0},
    {"K channel: ln(k0/k)", 0, 1, 0, 0, 1.5, 10, 140, 40, true, std::log(5.0 / 140.0)},
    {"K channel far below the window", 0, 1, 0, 0, 1.5, 10, 5.0 * std::exp(300.0), 40, true, -300.0},
    {"Na channel: ln(na0/na), far above", 1, 0, 0, 0, 1.5, 140.0 * std::exp(-250.0), 140, 40, true, 250.0},
    {"Cl channel: ln(cl/cl0)", 0, 0, 1, 0, 1.5, 10, 140, 40, true, std::log(40.0 / 120.0)},
    {"gamma 1: no pump current", 0.01, 1, 0, 3, 1.0, 10, 140, 40, true, std::log(6.4 / 140.1)},
    // The pump's current needs h(-u) = Pm / Bq, about 3e6: beyond the range.
    {"pump current beyond every channel current in the range", 0, 0, 1e-3, 1, 1.5, 10, 140, 0.001, false, 0},
    {"pump current against a Cl channel, below the window", 0, 0, 1, 1, 1.5, 10, 140, 0.1, true, NAN},
    {"outward current at every u: Aq 0, pump inward", 0, 0, 1, 1, 0.5, 10, 140, 40, false, 0},
};

TEST(ZeroCurrent, RootsFarFromTheWindowAndNoRoot)
{
    for (const RootCase& c : root_cases) {
        CellParams p = testing::reference_cell();
        p.pna = c.pna, p.pk = c.pk, p.pcl = c.pcl, p.beta = c.beta, p.gamma = c.gamma;
        // The row is picked by the first word of its name, so renaming it would leave cl0 at 120
        // and Aq above 0.
        if (std::string(c.name).starts_with("outward"))
            p.cl0 = 0.0;  // Aq = 0
        const ZeroCurrent z = solve_zero_current(p, c.na, c.k, c.cl, 0.0);
        EXPECT_EQ(z.found, c.found) << c.name;
        if (!c.found)
            continue;
        const ZeroCurrentTerms q = zero_current_terms(p, c.na, c.k, c.cl);
        const ChannelFactors f = channel_factors(z.u);
        // exp(u) carries a relative error of about |u| eps.
        const double scale = (f.h_minus * std::fabs(q.Bq) + f.h_plus * std::fabs(q.Aq) + std::fabs(q.Pm))
                             * std::fmax(1.0, std::fabs(z.u));
        EXPECT_LE(std::fabs(zero_current_residual(q, f)), 1e-14 * scale) << c.name;
        // A comparison with NAN would fail, so that row rests on the residual check above. Its
        // root lies near -33: Pm / Bq is about 3.3 / 0.1, and h(-u) is nearly -u that far out. For
        // the others the tolerance grows with u, to 3e-10 at -300.
        if (!std::isnan(c.u)) {
            EXPECT_NEAR(z.u, c.u, 1e-12 * std::fmax(1.0, std::fabs(c.u))) << c.name;
        }
    }
}

// The root of random cells, from random starts: the residual at machine
// precision, whatever the start.
TEST(ZeroCurrent, ConvergesFromAnyStart)
{
    testing::Random random(1616);
    for (int i = 0; i < 5000; ++i) {
        CellParams p = testing::reference_cell();
        p.pna = random.log_uniform(-6, 1), p.pk = random.log_uniform(-6, 1), p.pcl = random.log_uniform(-6, 1);
        // The separate chance of 0 brings in cells without a pump, and gamma on both sides of 1
        // gives pump currents of either sign.
        p.beta = random.chance(0.2) ? 0.0 : random.log_uniform(-4, 1), p.gamma = random.uniform(0.3, 4.0);
        const double na = random.log_uniform(-2, 3), k = random.log_uniform(-2, 3), cl = random.log_uniform(-2, 3);
        const double start = random.uniform(-50, 50);
        const ZeroCurrent z = solve_zero_current(p, na, k, cl, start);
        const ZeroCurrentTerms q = zero_current_terms(p, na, k, cl);
        if (!z.found) {
            // Only when the signs never change over the whole range.
            const double at_low = zero_current_residual(q, channel_factors(-zero_current_limit));
            const double at_high = zero_current_residual(q, channel_factors(zero_current_limit));
            EXPECT_FALSE(at_low > 0.0 && at_high < 0.0) << i;
            continue;
        }
        const ChannelFactors f = channel_factors(z.u);
        // Bq and Aq are sums of products that are not negative; Pm changes sign with gamma - 1 and
        // needs fabs.
        const double scale = f.h_minus * q.Bq + f.h_plus * q.Aq + std::fabs(q.Pm);
        EXPECT_LE(std::fabs(zero_current_residual(q, f)), 1e-14 * scale) << i;
        EXPECT_LE(z.iterations, 80) << i;
    }
}

}  // namespace
}  // namespace cellsim
