// The time course by CVODE against tighter runs of itself and against Euler
// steps far smaller than the program's, on the golden cells and on cells
// whose every rate is thirty and a hundred times as fast; its endings,
// stages, rows and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <cellsim/ode.hpp>
#include <cellsim/run.hpp>
#include <cellsim/sink.hpp>
#include <cellsim/steady_state.hpp>

#include "engine/stage.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"
#include "model/time_step.hpp"
#include "model/zero_current.hpp"
#include "support/cells.hpp"
#include "support/generated_cells.hpp"

namespace cellsim {
namespace {

using ode::OdeEnding;
using ode::OdeSettings;
using ode::OdeSpan;

struct Rows final : ode::RowObserver {
    std::vector<CellState> rows;
    std::vector<std::int64_t> steps;
    void row(const CellState& s, std::int64_t n) override
    {
        rows.push_back(s);
        steps.push_back(n);
    }
};

using testing::faster;

struct NamedCell {
    const char* name;
    const char* numbers;
};

// The cells of the golden cases, as their data files give them.
const NamedCell golden_cells[] = {
    {"example", testing::typical_cell_numbers},
    {"nkcc", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0.00000002 250"},
    {"k_free", "140 0 120 25 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250"},
    {"never_settles", "140 5 120 20 1 10 140 40 0.05 1.5 0.001 0.02 0.01 0.000001 0.00001 0 10"},
    {"low_sodium_later", "140 5 120 20 1 10 140 40 1 1.5 0.00001 0.2 0.1 0 0 0 5"},
};

OdeSettings settings(double rtol, double interval)
{
    OdeSettings s;
    s.rtol = rtol;
    s.interval = interval;
    return s;
}

struct Course {
    ode::OdeResult result;
    std::vector<CellState> rows;
};

Course course(const CellParams& p, const OdeSpan& span, const OdeSettings& s)
{
    ode::Integrator integrator;
    Rows rows;
    Course c{ode::simulate(p, span, s, integrator, &rows), {}};
    c.rows = std::move(rows.rows);
    return c;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fmax(std::fabs(b), 1e-300); }

// The largest relative difference of na, k and cl between rows at the same
// times (the shorter course's rows; the last row of each left out, since a
// course ends where its own rest test passes).
double worst_difference(const std::vector<CellState>& a, const std::vector<CellState>& b)
{
    double worst = 0.0;
    const std::size_t n = std::min(a.size(), b.size()) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(a[i].t.value(), b[i].t.value()) << "row " << i;
        for (const auto field : {&CellState::na, &CellState::k, &CellState::cl})
            worst = std::fmax(worst, relative((a[i].*field).value(), (b[i].*field).value()));
    }
    return worst;
}

class GoldenCell : public ::testing::TestWithParam<NamedCell> {};

// At rtol 1e-10 every row lies within 1e-6 relative of the run at 1e-12,
// and at the default rtol within 5e-6.
TEST_P(GoldenCell, RowsAgreeWithTheTightRun)
{
    const CellParams p = testing::params_of(GetParam().numbers);
    const Course tight = course(p, OdeSpan::rest(2000.0), settings(1e-12, 1.0));
    const Course close = course(p, OdeSpan::rest(2000.0), settings(1e-10, 1.0));
    const Course plain = course(p, OdeSpan::rest(2000.0), settings(ode::default_rtol, 1.0));
    ASSERT_GT(tight.rows.size(), 4u);
    EXPECT_EQ(close.result.ending, tight.result.ending);
    EXPECT_EQ(plain.result.ending, tight.result.ending);
    EXPECT_LT(worst_difference(close.rows, tight.rows), 1e-6);
    EXPECT_LT(worst_difference(plain.rows, tight.rows), 5e-6);
    if (tight.result.t_rest) {
        ASSERT_TRUE(plain.result.t_rest);
        EXPECT_LT(relative(*plain.result.t_rest, *tight.result.t_rest), 2e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, GoldenCell, ::testing::ValuesIn(golden_cells),
                         [](const auto& cell) { return std::string(cell.param.name); });

// Forward Euler with a step h a thousand times smaller than the program's
// or less, the potential at zero current before every step: its error is
// of the order of h.
std::vector<CellState> fine_euler(const CellParams& p, double t_end, double h)
{
    std::vector<CellState> rows;
    CellState s = make_initial_state(p);
    double u = 0.0;
    const auto steps = static_cast<std::int64_t>(std::llround(t_end / h));
    const auto per_row = static_cast<std::int64_t>(std::llround(1.0 / h));  // a row every 1.0
    for (std::int64_t n = 0; n <= steps; ++n) {
        const ZeroCurrent zc = solve_zero_current(p, s.na.value(), s.k.value(), s.cl.value(), u);
        u = zc.u;
        s.u = u;
        cell_rates(p, s);
        if (n % per_row == 0) {
            s.t = static_cast<double>(n / per_row);
            rows.push_back(s);
        }
        s.na = s.na + h * s.prna;
        s.k = s.k + h * s.prk;
        s.cl = s.cl + h * s.prcl;
        refresh_balance(p, s);
    }
    return rows;
}

// Richardson's extrapolation 2 E(h/2) - E(h) of the two cancels the error
// of order h, leaving one of order h^2.
TEST(Cvode, AgreesWithEulerStepsAThousandTimesSmaller)
{
    for (const char* numbers : {golden_cells[0].numbers, golden_cells[4].numbers}) {
        const CellParams p = testing::params_of(numbers);
        const std::vector<CellState> coarse = fine_euler(p, 4.0, 1e-4);
        std::vector<CellState> euler = fine_euler(p, 4.0, 0.5e-4);
        for (std::size_t i = 0; i < euler.size(); ++i)
            for (const auto field : {&CellState::na, &CellState::k, &CellState::cl})
                euler[i].*field = 2.0 * (euler[i].*field).value() - (coarse[i].*field).value();
        const Course c = course(p, OdeSpan::time(4.0), settings(1e-10, 1.0));
        ASSERT_EQ(c.rows.size(), euler.size());
        std::vector<CellState> rows = c.rows;
        rows.push_back(rows.back());  // worst_difference leaves the last row out
        euler.push_back(euler.back());
        EXPECT_LT(worst_difference(rows, euler), 2e-7) << numbers;
    }
}

class FastCell : public ::testing::TestWithParam<double> {};

// Every rate 30 or 100 times as fast: the trajectory of the plain cell on a
// time scale f times shorter, reaching the plain cell's rest state, where
// the program's steps oscillate or run the sodium out.
TEST_P(FastCell, ReachesTheRestStateOfThePlainCell)
{
    const double f = GetParam();
    const CellParams plain = testing::typical_cell();
    const CellParams fast = faster(plain, f);
    const Course slow_run = course(plain, OdeSpan::rest(5000.0), settings(1e-12, 0.0));
    const Course fast_run = course(fast, OdeSpan::rest(5000.0 / f), settings(ode::default_rtol, 0.0));
    ASSERT_EQ(slow_run.result.ending, OdeEnding::at_rest);
    ASSERT_EQ(fast_run.result.ending, OdeEnding::at_rest);
    for (const auto field : {&CellState::na, &CellState::k, &CellState::cl, &CellState::u})
        EXPECT_LT(relative((fast_run.result.state.*field).value(), (slow_run.result.state.*field).value()), 1e-8);

    // Rows f times as close: the same trajectory (rest itself comes a little
    // later in the fast cell, whose rates are f times the plain one's).
    const Course slow_rows = course(plain, OdeSpan::time(30.0), settings(1e-10, 1.0));
    const Course fast_rows = course(fast, OdeSpan::time(30.0 / f), settings(1e-10, 1.0 / f));
    ASSERT_EQ(slow_rows.rows.size(), fast_rows.rows.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < slow_rows.rows.size(); ++i)
        for (const auto field : {&CellState::na, &CellState::k, &CellState::cl})
            worst = std::fmax(worst, relative((fast_rows.rows[i].*field).value(), (slow_rows.rows[i].*field).value()));
    EXPECT_LT(worst, 1e-6);

    // No row steps back and forth: na falls, then settles, without the
    // period-two swing of an explicit step.
    int turns = 0;
    for (std::size_t i = 2; i < fast_rows.rows.size(); ++i) {
        const double d1 = (fast_rows.rows[i - 1].na - fast_rows.rows[i - 2].na).value();
        const double d2 = (fast_rows.rows[i].na - fast_rows.rows[i - 1].na).value();
        turns += d1 * d2 < 0.0 && std::fabs(d2) > 1e-9 ? 1 : 0;
    }
    EXPECT_LE(turns, 1);

    // The program's step of 0.1 on the same cell.
    NullSink sink;
    const RunResult euler = simulate(fast, sink);
    if (f >= 100.0) {
        EXPECT_EQ(euler.ending, Ending::low_sodium);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FastCell, ::testing::Values(30.0, 100.0),
                         [](const auto& rate) { return std::string(rate.param == 30.0 ? "x30" : "x100"); });

// Where a run rests, it rests at the steady state solved directly, with
// its flux tables and OSOR, the fast cells included.
TEST(Cvode, RestIsTheSteadyState)
{
    std::vector<CellParams> cells;
    for (const NamedCell& c : golden_cells)
        cells.push_back(testing::params_of(c.numbers));
    for (const double f : {30.0, 100.0})
        cells.push_back(faster(testing::typical_cell(), f));
    int rested = 0;
    for (const CellParams& p : cells) {
        const Course c = course(p, OdeSpan::rest(20000.0), settings(ode::default_rtol, 0.0));
        if (c.result.ending != OdeEnding::at_rest)
            continue;
        ++rested;
        const SteadyResult steady = steady_state(p);
        ASSERT_EQ(steady.ending, Ending::complete);
        ASSERT_TRUE(c.result.report);
        // What the rest test leaves: rates below 1e-8 over the slowest rate constant.
        const double left = 1e-8 * steady.tau;
        for (const auto field : {&CellState::na, &CellState::k, &CellState::cl})
            EXPECT_NEAR((c.result.state.*field).value(), (steady.state.*field).value(), 2.0 * left);
        ASSERT_EQ(c.result.osor.has_value(), steady.osor.has_value());  // none without K in the medium
        if (steady.osor) {
            EXPECT_NEAR(*c.result.osor, *steady.osor, 1e-6);
        }
        for (const Ion ion : ions)
            EXPECT_NEAR(c.result.fluxes(FluxTableKind::Influx, ion, Pathway::Channel).value(),
                        steady.fluxes(FluxTableKind::Influx, ion, Pathway::Channel).value(), 1e-6);
    }
    EXPECT_EQ(rested, 6);  // all but low_sodium_later
}

TEST(Cvode, TheFastCellRestsWhenTheTightRunDoes)
{
    const CellParams fast = faster(testing::typical_cell(), 30.0);
    const Course tight = course(fast, OdeSpan::rest(500.0), settings(1e-12, 0.0));
    const Course plain = course(fast, OdeSpan::rest(500.0), settings(ode::default_rtol, 0.0));
    ASSERT_TRUE(tight.result.t_rest && plain.result.t_rest);
    EXPECT_NEAR(*tight.result.t_rest, 4.2146, 1e-3);
    EXPECT_LT(relative(*plain.result.t_rest, *tight.result.t_rest), 5e-3);
}

// A span cut in two, the second continuing the first under the same
// parameters, gives the same course as the whole.
TEST(Cvode, AStageSplitInTwoEqualsTheWhole)
{
    const CellParams p = testing::typical_cell();
    const OdeSettings s = settings(1e-10, 1.0);
    const Course whole = course(p, OdeSpan::time(20.0), s);
    const Course first = course(p, OdeSpan::time(8.0), s);
    ode::Integrator integrator;
    Rows second;
    const ode::OdeResult r = ode::continue_run(p, p, first.result.state, OdeSpan::time(12.0), s, integrator, &second);
    ASSERT_EQ(r.ending, OdeEnding::span_end);
    ASSERT_EQ(whole.rows.size(), 21u);
    ASSERT_EQ(first.rows.size() + second.rows.size(), 22u);  // the boundary twice
    EXPECT_EQ(second.rows.front().na.value(), first.rows.back().na.value());
    std::vector<CellState> joined = first.rows;
    joined.insert(joined.end(), second.rows.begin() + 1, second.rows.end());
    joined.push_back(joined.back());
    std::vector<CellState> reference = whole.rows;
    reference.push_back(reference.back());
    EXPECT_LT(worst_difference(joined, reference), 1e-8);
    EXPECT_EQ(r.state.t.value(), 20.0);
}

// A boundary that changes the medium's osmolarity moves water at once, as
// the engine's stages do.
TEST(Cvode, AStageBoundaryFollowsTheBoundaryLaw)
{
    const CellParams before = testing::typical_cell();
    CellParams after = before;
    after.B0 = 60.0;
    const Course first = course(before, OdeSpan::time(5.0), settings(1e-8, 0.0));
    ode::Integrator integrator;
    Rows rows;
    const ode::OdeResult r = ode::continue_run(before, after, first.result.state, OdeSpan::rest(1000.0),
                                               settings(1e-8, 0.0), integrator, &rows);
    CellState expected = first.result.state;
    apply_boundary_law(before, after, expected);
    ASSERT_FALSE(rows.rows.empty());
    EXPECT_EQ(rows.rows.front().na.value(), expected.na.value());
    EXPECT_EQ(rows.rows.front().av.value(), expected.av.value());
    EXPECT_EQ(r.ending, OdeEnding::at_rest);
}

// Rows at the span's start, at every multiple of the interval from it, and
// at its end.
TEST(Cvode, RowsComeAtTheRequestedTimes)
{
    CellParams p = testing::typical_cell();
    ode::Integrator integrator;
    Rows first, second;
    const ode::OdeResult a = ode::simulate(p, OdeSpan::time(2.0), settings(1e-8, 0.25), integrator, &first);
    ASSERT_EQ(first.rows.size(), 9u);
    for (std::size_t i = 0; i < first.rows.size(); ++i)
        EXPECT_EQ(first.rows[i].t.value(), 0.25 * static_cast<double>(i));
    EXPECT_EQ(first.steps.front(), 0);  // each row with the steps taken up to it
    EXPECT_TRUE(std::is_sorted(first.steps.begin(), first.steps.end()));
    EXPECT_EQ(first.steps.back(), a.steps);
    const ode::OdeResult b = ode::continue_run(p, p, a.state, OdeSpan::time(0.6), settings(1e-8, 0.25), integrator,
                                               &second);
    ASSERT_EQ(second.rows.size(), 4u);  // 2, 2.25, 2.5 and the end at 2.6
    EXPECT_EQ(second.rows[1].t.value(), 2.25);
    EXPECT_EQ(second.rows[3].t.value(), 2.6);
    EXPECT_EQ(b.state.t.value(), 2.6);
}

TEST(Cvode, LowSodiumEndsWhereNaCrosses)
{
    const CellParams p = testing::params_of(golden_cells[4].numbers);
    const Course c = course(p, OdeSpan::rest(100.0), settings(1e-8, 0.0));
    const Course tight = course(p, OdeSpan::rest(100.0), settings(1e-12, 0.0));
    ASSERT_EQ(c.result.ending, OdeEnding::low_sodium);
    EXPECT_NEAR(c.result.state.na.value(), low_sodium_limit, 1e-9);
    EXPECT_LT(relative(c.result.state.t.value(), tight.result.state.t.value()), 1e-6);
}

TEST(Cvode, EndingsAreValues)
{
    ode::Integrator integrator;
    const OdeSpan span = OdeSpan::rest(1000.0);

    CellParams closed = testing::typical_cell();  // no channel: no zero-current potential
    closed.pna = closed.pk = closed.pcl = 0.0;
    EXPECT_EQ(ode::simulate(closed, span, {}, integrator).ending, OdeEnding::no_potential);

    CellParams crowded = testing::typical_cell();  // more solute inside than out
    crowded.kv = 3.0;
    EXPECT_EQ(ode::simulate(crowded, span, {}, integrator).ending, OdeEnding::bad_initial_data);

    CellParams overflowing = testing::typical_cell();  // the NKCC flux beyond the double range
    overflowing.inkcc = 1e303;
    const ode::OdeResult fault = ode::simulate(overflowing, span, {}, integrator);
    EXPECT_EQ(fault.ending, OdeEnding::fault);
    EXPECT_EQ(fault.fault, (Fault{fault_overflow, place_cotransport}));

    // And the integrator still runs the next cell.
    EXPECT_EQ(ode::simulate(testing::typical_cell(), span, {}, integrator).ending, OdeEnding::at_rest);
}

// CVODE giving up is an ending named by its flag, and nothing is printed.
TEST(Cvode, AFailureOfCvodeIsANamedEnding)
{
    OdeSettings s;
    s.max_steps = 3;
    ode::Integrator integrator;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const ode::OdeResult r = ode::simulate(testing::typical_cell(), OdeSpan::rest(100.0), s, integrator);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(r.ending, OdeEnding::solver_failure);
    EXPECT_EQ(ode::failure_name(r.cvode_flag), "cvode_too_much_work");
    EXPECT_EQ(r.steps, 3);
    EXPECT_EQ(ode::failure_name(-3), "cvode_err_failure");
}

std::vector<CellParams> some_cells()
{
    std::vector<CellParams> cells;
    for (const NamedCell& c : golden_cells)
        cells.push_back(testing::params_of(c.numbers));
    cells.push_back(faster(testing::typical_cell(), 30.0));
    return cells;
}

bool same_bits(const ode::OdeResult& a, const ode::OdeResult& b)
{
    return a.ending == b.ending && a.steps == b.steps && a.rhs_evaluations == b.rhs_evaluations
           && a.state.t == b.state.t && a.state.na == b.state.na && a.state.k == b.state.k && a.state.cl == b.state.cl
           && a.state.u == b.state.u && a.state.prna == b.state.prna;
}

// A reused integrator gives every run the bits of a fresh one, and runs in
// threads of their own give the bits of runs one after another.
TEST(CvodeThreads, RunsGiveTheSameBitsInAnyThreadAndOrder)
{
    const std::vector<CellParams> cells = some_cells();
    std::vector<ode::OdeResult> alone;
    for (const CellParams& p : cells) {
        ode::Integrator fresh;
        alone.push_back(ode::simulate(p, OdeSpan::rest(1000.0), {}, fresh));
    }
    ode::Integrator reused;
    for (std::size_t i = cells.size(); i-- > 0;)
        EXPECT_TRUE(same_bits(ode::simulate(cells[i], OdeSpan::rest(1000.0), {}, reused), alone[i])) << i;

    std::vector<ode::OdeResult> threaded(cells.size());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ode::Integrator own;
            for (std::size_t i = t; i < cells.size(); i += 4)
                threaded[i] = ode::simulate(cells[i], OdeSpan::rest(1000.0), {}, own);
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_TRUE(same_bits(threaded[i], alone[i])) << i;
}

}  // namespace
}  // namespace cellsim
