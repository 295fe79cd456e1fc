#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "model/fluxes.hpp"
#include "model/potential.hpp"
#include "numerics/zeroin.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/busy_cell.hpp"

namespace cellsim {
namespace {

using testing::fault_raised_by;

// The channel-only cell: the reference medium 140/5/120/20 and cell
// 10/140/40 with Na and K channels only. Its residual is
// F(u) = 140.1 exp(u) - 6.4.
CellParams channel_only_params()
{
    CellParams p = testing::reference_cell();
    p.beta = 0.0;
    p.gamma = 1.5;
    p.pna = 0.01;
    p.pk = 1.0;
    p.pcl = 0.0;
    p.hp = 1;
    return p;
}

CellState channel_only_state() { return testing::busy_state(0.0); }

// A K channel alone with k = 1: F(u) = exp(u) - k0, root ln k0.
CellParams k_channel_params(double k0)
{
    CellParams p = channel_only_params();
    p.pna = 0.0;
    p.k0 = k0;
    return p;
}

CellState k_channel_state()
{
    CellState s = channel_only_state();
    s.k = 1.0;
    return s;
}

// The scan's grid: -5.5, then each point the previous one plus 0.013, up to
// the first point at or above 0.2.
std::vector<double> scan_grid()
{
    std::vector<double> grid{window_low};
    double x = window_low;
    while (x < window_high) {
        x = x + grid_step;
        grid.push_back(x);
    }
    return grid;
}

struct Bracket {
    bool found;
    double unach, ukon;
};

Bracket scan(const CellParams& p, const CellState& s, double unach = window_low, double ukon = window_high)
{
    Real lo = unach, hi = ukon;
    const bool found = find_potential_bracket(p, s, lo, hi);
    return {found, lo.value(), hi.value()};
}

TEST(PotentialGrid, Has438IntervalsBelowTheLimit)
{
    const std::vector<double> grid = scan_grid();
    ASSERT_EQ(grid.size(), 440u);  // -5.5 and 439 additions
    EXPECT_LT(grid[438], window_high);
    EXPECT_GE(grid[439], window_high);
    EXPECT_NEAR(grid[438], 0.194, 1e-9);
    EXPECT_NEAR(grid[439], 0.207, 1e-9);
    for (double x : grid)
        EXPECT_NE(x, 0.0);  // the residual divides by u
}

TEST(PotentialResidual, ChannelOnlyCellIsTheExponentialLine)
{
    const CellParams p = channel_only_params();
    const CellState s = channel_only_state();
    for (double u : {-5.5, -3.0, -1.0, -1e-3, 1e-3, 0.2, 1.0}) {
        SCOPED_TRACE(::testing::Message() << "u=" << u);
        const double expected = 140.1 * std::exp(u) - 6.4;
        EXPECT_NEAR(potential_residual(p, s, u).value(), expected, 1e-13 * (140.1 * std::exp(u) + 6.4));
    }
}

TEST(PotentialResidual, PumpAddsItsChargeFluxAndGammaOneRemovesIt)
{
    const CellState s = channel_only_state();
    CellParams channels = channel_only_params();
    channels.pcl = 0.3;
    CellParams pumped = channels;
    pumped.beta = 0.5;
    CellParams neutral = pumped;
    neutral.gamma = 1.0;
    for (double u : {-4.0, -1.5, -0.2, 0.15}) {
        SCOPED_TRACE(::testing::Message() << "u=" << u);
        const double f0 = potential_residual(channels, s, u).value();
        // An electroneutral pump (one K in per Na out) adds exactly nothing.
        EXPECT_EQ(potential_residual(neutral, s, u).value(), f0);
        // Otherwise P = beta na (1 - 1/gamma) / u enters both brackets: P (e^u - 1).
        const double P = 0.5 * 10.0 * (1.0 - 1.0 / 1.5) / u;
        EXPECT_NEAR(potential_residual(pumped, s, u).value() - f0, P * std::expm1(u), 1e-12 * (std::fabs(f0) + std::fabs(P)));
    }
}

TEST(PotentialResidual, DivisionByGammaOrUZeroIsAFault)
{
    const CellState s = channel_only_state();
    CellParams p = channel_only_params();
    const Fault expected{fault_division_by_zero, place_residual};
    EXPECT_EQ(fault_raised_by([&] { (void)potential_residual(p, s, 0.0); }), expected);
    p.gamma = 0.0;
    EXPECT_EQ(fault_raised_by([&] { (void)potential_residual(p, s, -1.0); }), expected);
}

TEST(PotentialBracket, AFaultNamesTheResidualOrTheScan)
{
    const CellState s = channel_only_state();
    // The residual names its own place when the scan calls it.
    CellParams no_ratio = channel_only_params();
    no_ratio.gamma = 0.0;
    EXPECT_EQ(fault_raised_by([&] { (void)scan(no_ratio, s); }), (Fault{fault_division_by_zero, place_residual}));
    // pk = 1e200: the residuals are about -4e200 and fit, their product does
    // not; the scan forms it.
    CellParams huge_pk = channel_only_params();
    huge_pk.pk = 1e200;
    EXPECT_EQ(fault_raised_by([&] { (void)potential_residual(huge_pk, s, window_low); }), Fault{});
    EXPECT_EQ(fault_raised_by([&] { (void)scan(huge_pk, s); }), (Fault{fault_overflow, place_bracket_scan}));
}

TEST(PotentialBracket, ChannelOnlyCellIsBracketedByOneGridInterval)
{
    const CellParams p = channel_only_params();
    const CellState s = channel_only_state();
    const double root = std::log(6.4 / 140.1);
    const Bracket b = scan(p, s);
    ASSERT_TRUE(b.found);
    EXPECT_LT(b.unach, root);
    EXPECT_GT(b.ukon, root);
    EXPECT_NEAR(b.ukon - b.unach, grid_step, 1e-12);
    EXPECT_LT(potential_residual(p, s, b.unach).value(), 0.0);
    EXPECT_GT(potential_residual(p, s, b.ukon).value(), 0.0);

    const std::vector<double> grid = scan_grid();
    bool on_grid = false;
    for (double x : grid)
        on_grid = on_grid || x == b.ukon;
    EXPECT_TRUE(on_grid) << b.ukon;
    EXPECT_EQ(b.unach, b.ukon - grid_step);
}

TEST(PotentialBracket, FindsARootInEveryIntervalBelowTheLimit)
{
    // A root in the middle of interval n must come back as exactly that
    // interval: ukon the accumulated grid point, unach = ukon - 0.013.
    const std::vector<double> grid = scan_grid();
    const CellState s = k_channel_state();
    for (std::size_t n = 1; n < grid.size(); ++n) {
        const double mid = 0.5 * (grid[n - 1] + grid[n]);
        SCOPED_TRACE(::testing::Message() << "interval " << n << ", root " << mid);
        const Bracket b = scan(k_channel_params(std::exp(mid)), s);
        if (n < 439) {
            ASSERT_TRUE(b.found);
        } else {
            // The interval that reaches the limit is tested against the
            // limit before its sign change is looked at.
            ASSERT_FALSE(b.found);
        }
        EXPECT_EQ(b.ukon, grid[n]);
        EXPECT_EQ(b.unach, grid[n] - grid_step);
    }
}

TEST(PotentialBracket, ScanWithoutASignChangeGivesUpAtTheLastInterval)
{
    struct Row {
        std::string name;
        double k0;
    };
    const Row rows[] = {
        {"positive over the window", 1e-3},  // exp(-5.5) > 1e-3
        {"negative over the window", 2.0},   // exp(0.2) < 2
        {"root at the limit", std::exp(0.2)},
    };
    const std::vector<double> grid = scan_grid();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bracket b = scan(k_channel_params(r.k0), k_channel_state());
        EXPECT_FALSE(b.found);
        EXPECT_EQ(b.ukon, grid[439]);
        EXPECT_EQ(b.unach, grid[439] - grid_step);
        EXPECT_GE(b.ukon, 0.2);
        EXPECT_NEAR(b.unach, 0.194, 1e-9);
        EXPECT_NEAR(b.ukon, 0.207, 1e-9);
    }
}

TEST(PotentialBracket, ARootExactlyOnAGridPointIsNotAccepted)
{
    // F(u) = exp(u) - k0 with k0 = exp(g) vanishes exactly at the grid
    // point g: the intervals on both sides have a zero product and are
    // passed over, and no other sign change follows.
    const std::vector<double> grid = scan_grid();
    const std::size_t n = 300;
    const double g = grid[n];
    const CellState s = k_channel_state();
    const CellParams on_point = k_channel_params(std::exp(g));
    ASSERT_EQ(potential_residual(on_point, s, g).value(), 0.0);
    ASSERT_LT(potential_residual(on_point, s, grid[n - 1]).value(), 0.0);
    ASSERT_GT(potential_residual(on_point, s, grid[n + 1]).value(), 0.0);
    const Bracket missed = scan(on_point, s);
    EXPECT_FALSE(missed.found);
    EXPECT_EQ(missed.ukon, grid[439]);

    // Moved off the point by one ulp, the root is found just above it.
    const Bracket found = scan(k_channel_params(std::nextafter(std::exp(g), 1.0)), s);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.ukon, grid[n + 1]);
}

TEST(PotentialBracket, StartsAtTheGivenLowerEndAndIgnoresTheUpperOne)
{
    const CellParams p = channel_only_params();
    const CellState s = channel_only_state();
    const Bracket usual = scan(p, s);
    for (double ukon : {-1000.0, -5.5, 0.0, 1000.0}) {
        const Bracket b = scan(p, s, window_low, ukon);
        EXPECT_TRUE(b.found);
        EXPECT_EQ(b.ukon, usual.ukon);
        EXPECT_EQ(b.unach, usual.unach);
    }
    // Started above the root (about -3.086) the residual stays positive.
    EXPECT_FALSE(scan(p, s, -3.0).found);
    // Started from another point, the scan's grid is that point's grid.
    const Bracket shifted = scan(p, s, -3.1);
    ASSERT_TRUE(shifted.found);
    EXPECT_EQ(shifted.ukon, (-3.1 + grid_step) + grid_step);  // F < 0 up to -3.087
}

TEST(PotentialBracket, GammaZeroIsADivisionFaultAtTheFirstResidual)
{
    CellParams p = channel_only_params();
    p.gamma = 0.0;
    const CellState s = channel_only_state();
    Real unach = window_low, ukon = window_high;
    try {
        (void)find_potential_bracket(p, s, unach, ukon);
        FAIL() << "no fault";
    } catch (const Fault& fault) {
        EXPECT_EQ(fault.number, fault_division_by_zero);
        EXPECT_EQ(fault.place, place_residual);
    }
    EXPECT_EQ(unach.value(), window_low);  // the bracket is left as it was
    EXPECT_EQ(ukon.value(), window_high);
}

TEST(SolvePotential, ChannelOnlyCellReturnsTheRootToWithin1e11)
{
    const CellParams p = channel_only_params();
    const CellState s = channel_only_state();
    const Bracket b = scan(p, s);
    ASSERT_TRUE(b.found);
    const double u = solve_potential(p, s, b.unach, b.ukon).value();
    EXPECT_NEAR(u, std::log(6.4 / 140.1), 1e-11);
    EXPECT_GE(u, b.unach);
    EXPECT_LE(u, b.ukon);
}

TEST(SolvePotential, IsTheTenthOfTenFreshCalls)
{
    // Each call starts from the bracket, not from the previous result, so
    // the answer is exactly that of a lone call at the tenth tolerance.
    // In this cell the results at 1e-10, 1e-11 and 1e-12 all differ, so
    // only the tenth tolerance gives the answer.
    CellParams p = channel_only_params();
    p.beta = 0.04;
    p.pk = 0.1;
    p.pcl = 0.2;
    CellState s = channel_only_state();
    s.na = 33.0;
    s.k = 2.0;
    const Bracket b = scan(p, s);
    ASSERT_TRUE(b.found);
    const auto F = [&](Real u) { return potential_residual(p, s, u); };
    Real tol = 0.1;
    std::vector<double> lone;  // a lone call at each of 1e-2 ... 1e-12
    for (int i = 0; i < 11; ++i) {
        tol = tol * 0.1;
        lone.push_back(zeroin(b.unach, b.ukon, tol, F).value());
    }
    ASSERT_NE(lone[8], lone[9]);
    ASSERT_NE(lone[9], lone[10]);
    EXPECT_EQ(solve_potential(p, s, b.unach, b.ukon).value(), lone[9]);
}

TEST(SolvePotential, TheSolvedPotentialCarriesNoNetCurrent)
{
    // Every pathway open: the channel and pump currents must cancel at the
    // solved u (the cotransporters are electroneutral), so the charge flux
    // of the net flux table sums to zero.
    CellParams p = channel_only_params();
    p.beta = 0.04;
    p.gamma = 1.5;
    p.pna = 0.01;
    p.pk = 0.1;
    p.pcl = 0.2;
    p.inc = 1e-5;
    p.ikc = 2e-5;
    p.inkcc = 1e-9;
    CellState s = channel_only_state();
    s.na = 20.0;
    s.k = 130.0;
    s.cl = 50.0;
    const Bracket b = scan(p, s);
    ASSERT_TRUE(b.found);
    s.u = solve_potential(p, s, b.unach, b.ukon);

    const FluxBreakdown f = compute_fluxes(p, s);
    double current = 0.0, scale = 0.0;
    using enum FluxTableKind;
    for (const Pathway j : pathways) {
        current += f(Net_flux, Ion::na, j).value() + f(Net_flux, Ion::k, j).value() - f(Net_flux, Ion::cl, j).value();
        scale += std::fabs(f(Net_flux, Ion::na, j).value()) + std::fabs(f(Net_flux, Ion::k, j).value())
                 + std::fabs(f(Net_flux, Ion::cl, j).value());
    }
    ASSERT_GT(scale, 0.1);
    EXPECT_LE(std::fabs(current), 1e-9 * scale);
}

}  // namespace
}  // namespace cellsim
