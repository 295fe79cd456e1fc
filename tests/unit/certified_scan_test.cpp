// The runs of grid points the bracket scan passes over unevaluated: every
// run the proof certifies is checked point by point against the checked
// evaluation of the residual, over many residuals of every kind the proof
// has to survive; and the scan built on it must find what the plain scan
// finds, whatever bracket the solver saw before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/certified_scan.hpp"
#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/potential_outcome.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

const ScanGrid& grid = scan_grid();

TEST(ScanGrid, HoldsTheScansPointsAndBoundsThatEncloseThem)
{
    ASSERT_TRUE(grid.certifiable);
    Real x = window_low;
    for (int i = 0; i < ScanGrid::points; ++i, x = x + grid_step) {
        ASSERT_EQ(grid.x[i], x.value()) << i;
        ASSERT_EQ(grid.exp_x[i], exp(x).value()) << i;
        // In wider arithmetic than the tables were built with.
        const long double h = (static_cast<long double>(grid.exp_x[i]) - 1.0L) / grid.x[i];
        EXPECT_LT(grid.h_lo[i], h) << i;
        EXPECT_GT(grid.h_hi[i], h) << i;
        EXPECT_GT(grid.inv_x_hi[i], 1.0L / std::fabs(static_cast<long double>(grid.x[i]))) << i;
        EXPECT_LE(grid.inv_x_hi[i], grid.inv_x_max);
        if (i > 0) {
            EXPECT_LE(grid.h_lo[i - 1], grid.h_lo[i]) << i;
            EXPECT_LE(grid.h_hi[i - 1], grid.h_hi[i]) << i;
        }
    }
    EXPECT_LT(grid.x[grid.limit - 1], window_high);
    EXPECT_GE(grid.x[grid.limit], window_high);
    EXPECT_EQ(grid.limit, 439);  // 438 intervals below the limit
    EXPECT_LT(grid.x[grid.first_positive - 1], 0.0);
    EXPECT_GT(grid.x[grid.first_positive], 0.0);
}

// The checked residual at grid point i and the fault it raised, if any.
struct Point {
    double f = 0;
    int fault = 0;
};

Point checked_residual(const ResidualCoefficients& r, int i)
{
    Point pt;
    pt.fault = testing::fault_of([&] {
        const Real u = grid.x[i];
        const Real P = Real(r.c) / u;
        pt.f = ((Real(r.A) + P) * exp(u) - (Real(r.B) + P)).value();
    });
    return pt;
}

double residual_bound(const ResidualCoefficients& r)
{
    return (std::fabs(r.A) + std::fabs(r.B)) + 2.0 * std::fabs(r.c) * grid.inv_x_max;
}

// Residuals of the kinds the proof must hold for, and their grid point of
// interest (where the root sits, or a random one).
class Residuals {
public:
    enum Kind {
        any,            // every sign and magnitude
        near_margin,    // a root within a few units of rounding of a grid point
        root_on_point,  // a residual that is exactly 0 at a grid point
        tiny,           // so small that products underflow, down to the subnormals
        near_guard,     // largest residual just below the guard's limit
        past_guard,     // and just above it
    };
    static constexpr Kind kinds[] = {any, near_margin, root_on_point, tiny, near_guard, past_guard};

    explicit Residuals(unsigned seed) : rng_(seed) {}

    int pick(int n) { return rng_.pick(n); }
    double uniform(double lo, double hi) { return rng_.uniform(lo, hi); }
    double signed_magnitude(double lo_exp, double hi_exp)
    {
        return (pick(2) ? -1.0 : 1.0) * std::pow(10.0, uniform(lo_exp, hi_exp));
    }

    // c is zero, negative or positive; A and B of any sign.
    ResidualCoefficients any_residual()
    {
        const int which = pick(4);
        const double c = which == 0 ? 0.0 : signed_magnitude(-6, 3);
        return {c, signed_magnitude(-6, 3), signed_magnitude(-6, 3)};
    }

    // B such that A E + c h - B is within a few units of rounding of 0 at
    // grid point j.
    ResidualCoefficients root_near(int j)
    {
        ResidualCoefficients r = any_residual();
        const double h = (grid.exp_x[j] - 1.0) / grid.x[j];
        r.B = r.A * grid.exp_x[j] + r.c * h;
        for (int k = pick(9) - 4; k != 0; k += k > 0 ? -1 : 1)
            r.B = std::nextafter(r.B, k > 0 ? INFINITY : -INFINITY);
        return r;
    }

    ResidualCoefficients make(Kind kind, int& j)
    {
        j = pick(grid.limit + 1);
        switch (kind) {
        case any: return any_residual();
        case near_margin: return root_near(j);
        case root_on_point:
            // Search the doubles next to B for one that makes the computed
            // residual exactly 0; give up after a few.
            for (int tries = 0; tries < 50; ++tries) {
                ResidualCoefficients r = root_near(j);
                for (int step = 0; step < 64; ++step) {
                    const double f = checked_residual(r, j).f;
                    if (f == 0.0)
                        return r;
                    r.B = std::nextafter(r.B, f > 0 ? INFINITY : -INFINITY);
                }
            }
            return root_near(j);
        case tiny: {
            ResidualCoefficients r = pick(2) ? any_residual() : root_near(j);
            const double scale = std::ldexp(1.0, -500 - pick(560));
            return {r.c * scale, r.A * scale, r.B * scale};
        }
        case near_guard:
        case past_guard: {
            ResidualCoefficients r = pick(2) ? any_residual() : root_near(j);
            const double scale = 1e150 / residual_bound(r) * (kind == near_guard ? 1.0 - 1e-6 : 1.0 + 1e-6);
            return {r.c * scale, r.A * scale, r.B * scale};
        }
        }
        return {};
    }

private:
    testing::Random rng_;
};

// For many residuals of every kind, many runs: random ones, the prefixes
// that end around the point of interest, runs starting there and runs
// across 0. Every run that is certified must hold its sign at each point,
// with no fault of a residual or of a product of neighbours.
TEST(CertifiedScan, EveryCertifiedRunHoldsItsSignAtEachPoint)
{
    Residuals gen(20240613);
    int certified = 0, certified_next_to_root = 0, guarded = 0, refused = 0;
    for (const Residuals::Kind kind : Residuals::kinds) {
        for (int n = 0; n < 500; ++n) {
            int j = 0;
            const ResidualCoefficients r = gen.make(kind, j);
            const bool guard = scan_guard_holds(grid, r);
            if (kind == Residuals::past_guard) {
                EXPECT_FALSE(guard);
                continue;
            }
            ASSERT_TRUE(guard) << "kind " << kind << " case " << n;
            ++guarded;

            // Under the guard, no residual of the grid and no product of
            // neighbours faults.
            Point f[ScanGrid::points];
            for (int i = 0; i <= grid.limit; ++i) {
                f[i] = checked_residual(r, i);
                ASSERT_EQ(f[i].fault, 0) << "kind " << kind << " case " << n << " point " << i;
                if (i > 0) {
                    ASSERT_EQ(testing::fault_of([&] { (void)(Real(f[i - 1].f) * Real(f[i].f)); }), 0);
                }
            }

            std::vector<std::pair<int, int>> runs;
            for (int k = 0; k < 12; ++k) {
                const int a = gen.pick(grid.limit + 1), b = gen.pick(grid.limit + 1);
                runs.emplace_back(std::min(a, b), std::max(a, b));
            }
            for (int d = -2; d <= 2; ++d) {
                const int e = std::clamp(j + d, 0, grid.limit);
                runs.emplace_back(0, e);
                runs.emplace_back(e, std::min(e + 1 + gen.pick(40), grid.limit));
                runs.emplace_back(std::max(e - 1 - gen.pick(40), 0), e);
            }
            runs.emplace_back(grid.first_positive - 1 - gen.pick(20), grid.first_positive + gen.pick(15));

            for (const auto& [first, last] : runs) {
                const int sign = certified_sign(grid, r, first, last);
                if (sign == 0) {
                    ++refused;
                    continue;
                }
                ++certified;
                certified_next_to_root += kind != Residuals::any && first <= j + 2 && j - 2 <= last;
                for (int i = first; i <= last; ++i) {
                    const double fi = f[i].f;
                    ASSERT_TRUE(sign > 0 ? fi > 0.0 : fi < 0.0)
                        << "kind " << kind << " case " << n << " run " << first << ".." << last << " point " << i
                        << " residual " << fi << " (c " << r.c << " A " << r.A << " B " << r.B << ")";
                }
            }
        }
    }
    // The proof is not vacuous: it certifies a good share of the runs, also
    // ones that reach the point where a root sits within a hair of the grid.
    EXPECT_GT(certified, 15000);
    EXPECT_GT(certified_next_to_root, 2000);
    EXPECT_GT(refused, 5000);
    EXPECT_EQ(guarded, 2500);
}

// A cell whose residual is (A + c/u) exp(u) - (B + c/u) with the doubles
// given: A = k, B = k0 and c = (2c 1)(1 - 1/2), all exact.
struct Cell {
    CellParams p;
    CellState s;
};

Cell cell_of(const ResidualCoefficients& r)
{
    Cell cell;
    cell.p.pk = 1, cell.p.gamma = 2, cell.p.beta = 2.0 * r.c, cell.p.k0 = r.B;
    cell.p.na0 = 140, cell.p.cl0 = 120;
    cell.s.na = 1, cell.s.k = r.A, cell.s.cl = 40;
    return cell;
}

// exp(u) - exp(m): one root, inside grid interval k, away from its ends.
Cell root_in_interval(int k)
{
    return cell_of({0.0, 1.0, std::exp((grid.x[k] + grid.x[k + 1]) / 2)});
}

// Whatever bracket the solver took before (none, far below, just below, at,
// just above, far above the root, or the last interval), the scan must end
// as the plain scan ends, on residuals of every kind.
TEST(CertifiedScan, EndsAsThePlainScanWhateverTheBracketBefore)
{
    Residuals gen(4242);
    int found = 0, not_found = 0;
    for (const Residuals::Kind kind : Residuals::kinds) {
        for (int n = 0; n < 600; ++n) {
            int j = 0;
            const Cell target = cell_of(gen.make(kind, j));
            const testing::Outcome expected = testing::plain(target.p, target.s);
            found += expected.found;
            not_found += !expected.found && expected.fault == 0;
            for (const int before : {-1, 0, j - 9, j - 2, j - 1, j, j + 1, j + 3, j + 40, grid.limit - 2}) {
                FastPotential solver;
                if (before >= 0) {
                    const Cell prime = root_in_interval(std::clamp(before, 0, grid.limit - 2));
                    ASSERT_TRUE(testing::fast(solver, prime.p, prime.s).found);
                }
                ASSERT_EQ(testing::fast(solver, target.p, target.s), expected)
                    << "kind " << kind << " case " << n << " bracket before " << before;
            }
        }
    }
    EXPECT_GT(found, 1000);
    EXPECT_GT(not_found, 1000);
}

// How the scan gets there: from the last bracket, the residuals it
// evaluates when the root has moved by a few intervals, down or up.
TEST(CertifiedScan, EvaluatesAFewResidualsWhenTheRootMovesLittle)
{
    struct Case {
        int moved;      // intervals the root moved by
        int residuals;  // grid residuals the scan evaluates
    };
    const Case cases[] = {
        {0, 2},   // the run up to the last bracket is proved; its interval is walked
        {1, 3},   // one more interval walked
        {2, 4},
        {-1, 2},  // the run up to one interval below is proved
        {-2, 2},
        {-3, 3},  // proved up to 4 below, then 2 intervals walked
        {-5, 5},  // proved up to 8 below, 2 intervals walked, then a run proved to the root's
    };
    const int k = 250;
    for (const Case& c : cases) {
        FastPotential solver;
        const Cell before = root_in_interval(k);
        ASSERT_TRUE(testing::fast(solver, before.p, before.s).found);
        const Cell now = root_in_interval(k + c.moved);
        const testing::Outcome o = testing::fast(solver, now.p, now.s);
        EXPECT_EQ(o, testing::plain(now.p, now.s)) << "moved " << c.moved;
        EXPECT_EQ(solver.scan_residuals(), c.residuals) << "moved " << c.moved;
    }
}

}  // namespace
}  // namespace cellsim
