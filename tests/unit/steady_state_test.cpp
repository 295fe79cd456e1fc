#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <cellsim/run.hpp>
#include <cellsim/steady_state.hpp>

#include "engine/stage.hpp"
#include "model/rates.hpp"
#include "model/time_step.hpp"
#include "model/z_plane.hpp"
#include "model/zero_current.hpp"
#include "support/cells.hpp"
#include "support/generated_cells.hpp"

namespace cellsim {
namespace {

double sum_of_rates(const CellState& s)
{
    return (std::fabs(s.prna.value()) + std::fabs(s.prk.value())) + std::fabs(s.prcl.value());
}

struct EulerEnd {
    bool rested;  // the rates fell below the threshold
    CellState state;
    std::int64_t steps;
};

// The program's Euler steps until |prna| + |prk| + |prcl| < threshold, at
// most max_steps; not rested after any other ending.
EulerEnd euler_until(const CellParams& p, CellState s, double threshold, std::int64_t max_steps)
{
    PotentialSolver solver(PotentialPath::fast);
    try {
        for (std::int64_t step = 1; step <= max_steps; ++step) {
            if (advance_one_step(p, s, solver) != StepOutcome::advanced)
                return {false, s, step};
            if (sum_of_rates(s) < threshold)
                return {true, s, step};
        }
    } catch (const Fault&) {
    }
    return {false, s, max_steps};
}

// The same steps with the potential at zero current solved to the last
// digit: the program's own solve leaves an error in u of up to 1e-11, which
// holds its rates near 1e-11 at rest.
EulerEnd precise_euler_until(const CellParams& p, CellState s, double threshold, std::int64_t max_steps)
{
    try {
        for (std::int64_t step = 1; step <= max_steps; ++step) {
            const ZeroCurrent z = solve_zero_current(p, s.na.value(), s.k.value(), s.cl.value(), s.u.value());
            if (!z.found)
                return {false, s, step};
            s.u = z.u;
            cell_rates(p, s);
            s.na = dt * s.prna + s.na;
            s.k = s.prk * dt + s.k;
            s.cl = s.prcl * dt + s.cl;
            refresh_balance(p, s);
            if (sum_of_rates(s) < threshold)
                return {true, s, step};
        }
    } catch (const Fault&) {
    }
    return {false, s, max_steps};
}

using testing::generated_cell;

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)); }

// The largest relative difference of na, k, cl and V/A.
double state_difference(const CellState& a, const CellState& b)
{
    return std::max({relative(a.na.value(), b.na.value()), relative(a.k.value(), b.k.value()),
                     relative(a.cl.value(), b.cl.value()), relative(a.va.value(), b.va.value())});
}

TEST(SteadyState, TheTypicalCellIsWhereItsEulerRunSettles)
{
    const CellParams p = testing::typical_cell();
    const SteadyResult r = steady_state(p);
    ASSERT_EQ(r.ending, Ending::complete);
    EXPECT_LE(r.residual, 1e-13);
    EXPECT_TRUE(r.stable);
    EXPECT_EQ(r.continuation_steps, 0);

    // The program's run, which stops at its rest test...
    NullSink sink;
    const RunResult run = simulate(p, sink);
    ASSERT_EQ(run.ending, Ending::complete);
    EXPECT_LE(state_difference(r.state, run.state) * run.state.na.value(), 2.0 * r.tau * sum_of_rates(run.state));
    // ...and the same steps taken on until the rates are below 1e-12.
    const EulerEnd on = precise_euler_until(p, make_initial_state(p), 1e-12, 100000);
    ASSERT_TRUE(on.rested);
    EXPECT_LE(state_difference(r.state, on.state), 1e-9);
    EXPECT_NEAR(r.state.u.value(), on.state.u.value(), 1e-9);
    EXPECT_EQ(r.state.z.value(), make_initial_state(p).z.value());
    ASSERT_TRUE(r.osor.has_value());
    EXPECT_NEAR(*r.osor, *run.osor, 1e-6 * *run.osor);
}

// The cells of the golden cases and the bundled examples: the steady state
// is where their Euler steps (with the potential solved to the last digit)
// settle once the rates are below 1e-12, whether or not the program's ten
// rows get there.
struct GoldenCell {
    const char* name;
    const char* numbers;
};

const GoldenCell golden_cells[] = {
    {"example (and hp_zero's cell)", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250"},
    {"nkcc", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0.00000002 250"},
    {"k_free", "140 0 120 25 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250"},
    {"never_settles", "140 5 120 20 1 10 140 40 0.05 1.5 0.001 0.02 0.01 0.000001 0.00001 0 10"},
    {"study_k0_beta's strongest pump", "140 40 120 20 1 10 140 40 10 1.5 0.01 0.2 0.1 0 0 0 250"},
};

TEST(SteadyState, GoldenAndExampleCellsSettleWhereTheSolveSays)
{
    for (const GoldenCell& c : golden_cells) {
        const CellParams p = testing::params_of(c.numbers);
        const SteadyResult r = steady_state(p);
        ASSERT_EQ(r.ending, Ending::complete) << c.name;
        EXPECT_LE(r.residual, 1e-13) << c.name;
        EXPECT_TRUE(r.stable) << c.name;
        const EulerEnd on = precise_euler_until(p, make_initial_state(p), 1e-12, 2000000);
        ASSERT_TRUE(on.rested) << c.name;
        EXPECT_LE(state_difference(r.state, on.state), 1e-9) << c.name;
        EXPECT_NEAR(r.state.u.value(), on.state.u.value(), 1e-9) << c.name;
    }
}

// Generated cells that reach rest under the Euler steps: the steady state
// is where they settle, within what the rest test leaves (about tau times
// the rates at the stop) and, for a few run on to rates below 1e-12,
// within 1e-9.
TEST(SteadyState, GeneratedCellsSettleWhereTheSolveSays)
{
    testing::Random random(1601);
    int rested = 0, run_on = 0;
    for (int i = 0; i < 1500; ++i) {
        const CellParams p = generated_cell(random);
        const EulerEnd euler = euler_until(p, make_initial_state(p), rest_threshold, 10000);
        if (!euler.rested || euler.state.av.value() < 1e-3)
            continue;  // no rest in the window, or too slow, or swelling past any finite state
        ++rested;
        const SteadyResult r = steady_state(p);
        ASSERT_EQ(r.ending, Ending::complete) << i;
        EXPECT_LE(r.residual, 1e-13) << i;
        const double scale = std::max({r.state.na.value(), r.state.k.value(), r.state.cl.value()});
        EXPECT_LE(state_difference(r.state, euler.state) * std::min({r.state.na.value(), r.state.k.value(), r.state.cl.value()}),
                  4.0 * r.tau * sum_of_rates(euler.state) + 1e-9 * scale)
            << i;
        if (run_on < 60) {
            ++run_on;
            const EulerEnd on = precise_euler_until(p, euler.state, 1e-12, 200000);
            EXPECT_TRUE(on.rested) << i;
            EXPECT_LE(state_difference(r.state, on.state), 1e-9) << i;
        }
    }
    EXPECT_GT(rested, 900);
}

// The residual checked with the program's own flux tables: every ion's net
// flux below 1e-13 of its gross flux.
TEST(SteadyState, EveryNetFluxVanishesInTheProgramsFluxTables)
{
    testing::Random random(1602);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const CellParams p = generated_cell(random);
        const SteadyResult r = steady_state(p);
        if (r.ending != Ending::complete)
            continue;
        ASSERT_NE(r.state.u.value(), 0.0);
        ASSERT_LT(std::fabs(r.state.u.value()), 80.0);
        const FluxBreakdown f = compute_fluxes(p, r.state);
        for (const Ion ion : ions) {
            double net = 0.0, gross = 0.0;
            for (const Pathway path : pathways) {
                net += f(FluxTableKind::Net_flux, ion, path).value();
                gross += std::fabs(f(FluxTableKind::Influx, ion, path).value())
                         + std::fabs(f(FluxTableKind::Efflux, ion, path).value());
                EXPECT_NEAR(r.fluxes(FluxTableKind::Net_flux, ion, path).value(),
                            f(FluxTableKind::Net_flux, ion, path).value(), 1e-12 * gross + 1e-300)
                    << i;
            }
            EXPECT_LE(std::fabs(net), 1e-13 * gross) << i;
        }
        ++checked;
    }
    EXPECT_GT(checked, 2500);
}

// The analytic Jacobian of the rates on the plane against central
// differences of the program's rates, the potential at zero current: at the
// start and at the steady state.
TEST(SteadyState, TheJacobianIsTheCentralDifferenceOfTheRates)
{
    const auto program_rates = [](const CellParams& p, const ZPlane& plane, double na, double cl, double u0) {
        CellState s{};
        s.na = na, s.cl = cl, s.k = plane.k_of(na, cl);
        const ZeroCurrent z = solve_zero_current(p, na, s.k.value(), cl, u0);
        EXPECT_TRUE(z.found);
        s.u = z.u;
        cell_rates(p, s);
        return std::array<double, 2>{s.prna.value(), s.prcl.value()};
    };
    testing::Random random(1603);
    for (int i = 0; i < 300; ++i) {
        const CellParams p = generated_cell(random);
        const SteadyResult r = steady_state(p);
        if (r.ending != Ending::complete)
            continue;
        for (const CellState& s : {make_initial_state(p), r.state}) {
            const ZPlane plane = z_plane_of(p, s.z.value());
            PlanePoint x;
            ASSERT_EQ(evaluate_plane(p, plane, s.na.value(), s.cl.value(), r.state.u.value(), x), PlaneStatus::ok);
            const double step[2] = {1e-6 * x.na, 1e-6 * x.cl};
            double worst = 0.0, largest = 0.0;
            for (int j = 0; j < 2; ++j) {
                const double dna = j == 0 ? step[0] : 0.0, dcl = j == 1 ? step[1] : 0.0;
                const auto up = program_rates(p, plane, x.na + dna, x.cl + dcl, x.u);
                const auto down = program_rates(p, plane, x.na - dna, x.cl - dcl, x.u);
                for (int row = 0; row < 2; ++row) {
                    const double fd = (up[row] - down[row]) / (2.0 * step[j]);
                    worst = std::max(worst, std::fabs(fd - x.drate[row][j]));
                    largest = std::max(largest, std::fabs(x.drate[row][j]));
                }
            }
            EXPECT_LE(worst, 1e-6 * largest) << i;
        }
        // The eigenvalues: trace and determinant of the matrix they come from.
        PlanePoint x;
        ASSERT_EQ(evaluate_plane(p, z_plane_of(p, r.state.z.value()), r.state.na.value(), r.state.cl.value(),
                                 r.state.u.value(), x),
                  PlaneStatus::ok);
        const auto sum = r.eigenvalues[0] + r.eigenvalues[1], product = r.eigenvalues[0] * r.eigenvalues[1];
        const double trace = x.drate[0][0] + x.drate[1][1];
        const double det = x.drate[0][0] * x.drate[1][1] - x.drate[0][1] * x.drate[1][0];
        EXPECT_NEAR(sum.real(), trace, 1e-9 * std::fabs(trace)) << i;
        EXPECT_NEAR(product.real(), det, 1e-9 * std::fabs(det)) << i;
        EXPECT_NEAR(r.tau, 1.0 / std::min(std::fabs(r.eigenvalues[0].real()), std::fabs(r.eigenvalues[1].real())),
                    1e-12 * r.tau);
    }
}

struct EndingCase {
    const char* name;
    void (*change)(CellParams&);
    Ending steady;
    Ending euler;
};

// The typical cell changed: where the steady state lies outside the window,
// where the cell swells, where there is no potential, where the step of 0.1
// is too large.
const EndingCase ending_cases[] = {
    {"k0 0.3 and pk 5: rest below -146.9 mV", [](CellParams& p) { p.k0 = 0.3, p.pk = 5; }, Ending::complete,
     Ending::range_not_found},
    {"Na ionophore: the cell swells", [](CellParams& p) { p.pna = 0.5; }, Ending::swelling, Ending::range_not_found},
    {"no channel at all", [](CellParams& p) { p.pna = 0, p.pk = 0, p.pcl = 0; }, Ending::no_potential,
     Ending::range_not_found},
    {"every rate x45: too stiff for the step",
     [](CellParams& p) { p.beta = p.beta * 45.0, p.pna = p.pna * 45.0, p.pk = p.pk * 45.0, p.pcl = p.pcl * 45.0; },
     Ending::complete, Ending::low_sodium},
    {"more Cl than Na and K: bad initial data", [](CellParams& p) { p.cl_init = 200; }, Ending::bad_initial_data,
     Ending::bad_initial_data},
};

TEST(SteadyState, EndingsBeyondTheProgramsReach)
{
    for (const EndingCase& c : ending_cases) {
        CellParams p = testing::typical_cell();
        c.change(p);
        const SteadyResult r = steady_state(p);
        EXPECT_EQ(r.ending, c.steady) << c.name;
        NullSink sink;
        EXPECT_EQ(simulate(p, sink).ending, c.euler) << c.name;
    }
    {
        CellParams p = testing::typical_cell();
        p.k0 = 0.3, p.pk = 5;
        const SteadyResult r = steady_state(p);
        EXPECT_LT(r.state.u.value() * 26.7, -146.9);
        EXPECT_LE(r.residual, 1e-13);
    }
    {
        CellParams p = testing::typical_cell();
        p.pna = 0.5;
        const SteadyResult r = steady_state(p);
        // On the way to A/V = 0 the cell keeps its z: cl - na - k = z A/V -> 0
        // and na + k + cl -> S, so cl -> S / 2.
        EXPECT_LT(r.state.av.value(), 1e-9 * 285.0);
        EXPECT_NEAR(r.state.cl.value(), 142.5, 1e-6);
        EXPECT_GT(r.state.va.value(), 1e6);
    }
    {
        CellParams p = testing::typical_cell();
        p.beta = p.beta * 45.0, p.pna = p.pna * 45.0, p.pk = p.pk * 45.0, p.pcl = p.pcl * 45.0;
        const SteadyResult r = steady_state(p);
        EXPECT_GT(std::max(r.stiffness, r.start_stiffness), 2.0);  // Euler diverges past 2
        EXPECT_TRUE(r.stable);
        // The same steady state as the typical cell: every rate scaled alike.
        EXPECT_LE(state_difference(r.state, steady_state(testing::typical_cell()).state), 1e-12);
    }
}

// A protocol solved stage by stage: the typical cell at rest, then the pump
// stopped in a medium of other osmolarity; each steady state where the
// Euler stages settle.
TEST(SteadyState, AProtocolSolvedStageByStage)
{
    const CellParams rest = testing::typical_cell();
    CellParams block = rest;
    block.beta = 0.1;
    block.B0 = 60.0;
    const SteadyResult first = steady_state(rest);
    ASSERT_EQ(first.ending, Ending::complete);
    const SteadyResult second = continue_steady_state(rest, block, first.state);
    ASSERT_EQ(second.ending, Ending::complete);
    EXPECT_LE(second.residual, 1e-13);

    NullSink sink;
    const RunResult run = simulate(rest, StageLength::steps(20000), sink);
    const RunResult on = continue_run(rest, block, run.state, StageLength::steps(40000), sink);
    ASSERT_EQ(on.ending, Ending::complete);
    ASSERT_LT(sum_of_rates(on.state), 1e-10);
    EXPECT_LE(state_difference(first.state, run.state), 1e-9);
    EXPECT_LE(state_difference(second.state, on.state), 1e-9);
    // The stage keeps the z the boundary gave it.
    CellState crossed = first.state;
    apply_boundary_law(rest, block, crossed);
    EXPECT_DOUBLE_EQ(second.state.z.value(), crossed.z.value());
}

TEST(SteadyState, StartingFromTheSteadyStateTakesNoStep)
{
    const SteadyResult r = steady_state(testing::typical_cell());
    const SteadyResult again = steady_state(testing::typical_cell(), r.state);
    ASSERT_EQ(again.ending, Ending::complete);
    EXPECT_LE(again.iterations, 1);
    EXPECT_LE(state_difference(r.state, again.state), 1e-14);
}

TEST(SteadyState, DynamicsAtAStateAndItsPotential)
{
    const CellParams p = testing::typical_cell();
    const SteadyResult r = steady_state(p);
    const auto d = dynamics_at(p, r.state);
    ASSERT_TRUE(d.has_value());
    EXPECT_DOUBLE_EQ(d->stiffness, r.stiffness);
    EXPECT_DOUBLE_EQ(d->tau, r.tau);
    EXPECT_TRUE(d->stable);
    const auto u = zero_current_potential(p, make_initial_state(p));
    ASSERT_TRUE(u.has_value());
    NullSink sink;
    EXPECT_NEAR(*u, simulate(p, sink).rows[0].u.value(), 1e-10);
}

}  // namespace
}  // namespace cellsim
