#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "numerics/zeroin.hpp"
#include "support/arithmetic_fault.hpp"

namespace cellsim {
namespace {

using testing::fault_raised_by;

// The points f was called at and the values it returned, in call order.
struct Evaluation {
    double x;
    double fx;
};

// A function object that records every call before handing it on to g.
// zeroin takes its function by value, so the log lives outside the object.
template <class G>
struct Recording {
    std::vector<Evaluation>* log;
    G g;
    Real operator()(Real x) const
    {
        const Real fx = g(x);
        log->push_back({x.value(), fx.value()});
        return fx;
    }
};

template <class G>
Recording<G> recording(std::vector<Evaluation>& log, G g)
{
    return Recording<G>{&log, g};
}

std::vector<double> points_of(const std::vector<Evaluation>& log)
{
    std::vector<double> xs;
    for (const Evaluation& e : log)
        xs.push_back(e.x);
    return xs;
}

Real square_less_two(Real x) { return x * x - 2.0; }

bool same_sign(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

const double eps53 = std::ldexp(1.0, -53);

TEST(ZeroinSignTransfer, GivesTheMagnitudeOfXTheSignOfY)
{
    struct Row {
        double x, y, expected;
    };
    const Row rows[] = {
        {2.0, -5.0, -2.0},
        {-2.0, 5.0, 2.0},
        {-2.0, -5.0, -2.0},
        {2.0, 5.0, 2.0},
        {2.0, 0.0, 0.0},    // y = 0 gives 0, not x
        {-2.0, 0.0, 0.0},
        {2.0, -0.0, 0.0},
        {1e-300, 1e300, 1e-300},
        {3.0, 4.9e-324, 3.0},  // a subnormal y still has a sign
        {3.0, -4.9e-324, -3.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "x=" << r.x << " y=" << r.y);
        EXPECT_EQ(sign_transfer(r.x, r.y).value(), r.expected);
    }
}

TEST(ZeroinMachineEps, IsTwoToTheMinus53AfterTheFirstCallAndStaysSo)
{
    (void)zeroin(0.0, 2.0, 1e-3, square_less_two);
    EXPECT_EQ(machine_eps(), eps53);
    for (int i = 0; i < 100; ++i)
        (void)zeroin(0.0, 2.0, 1e-11, square_less_two);
    EXPECT_EQ(machine_eps(), eps53);
}

TEST(ZeroinMachineEps, TheProbeHalvesUntilTheSumWithOneIsOne)
{
    EXPECT_EQ(detail::probe_machine_eps(), eps53);
}

TEST(ZeroinMachineEps, ThreadsThatAskAtOnceAllSeeTheOneValue)
{
    // Whichever thread measures it first, every thread reads the same value
    // (and, under ThreadSanitizer, without a race).
    std::vector<double> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = zeroin(0.0, 2.0, 1e-3, square_less_two) > 0.0 ? machine_eps() : 0.0; });
    for (std::thread& t : threads)
        t.join();
    for (const double eps : seen)
        EXPECT_EQ(eps, eps53);
}

TEST(Zeroin, SquareRootOfTwoFollowsTheKnownEvaluationSequence)
{
    std::vector<Evaluation> log;
    const double tol = 1e-3;
    const Real result = zeroin(0.0, 2.0, tol, recording(log, square_less_two));
    const std::vector<double> xs = points_of(log);

    const double b6 = 1226.0 / 867.0;
    const double tol1 = 2.0 * eps53 * b6 + 0.5 * tol;
    // 1 is a bisection (|f(0)| = |f(2)|), 4/3 a secant step, 149/105 inverse
    // quadratic, 1226/867 a secant after a restart, and the last point the
    // minimum step of tol1 towards the contrapoint.
    const std::vector<double> expected = {0.0, 2.0, 1.0, 4.0 / 3.0, 149.0 / 105.0, b6, b6 + tol1};
    ASSERT_EQ(xs.size(), expected.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "evaluation " << i);
        EXPECT_NEAR(xs[i], expected[i], 1e-15 * std::fabs(expected[i]));
    }
    EXPECT_EQ(xs[0], 0.0);
    EXPECT_EQ(xs[1], 2.0);
    EXPECT_EQ(xs[2], 1.0);
    // The proposed step was shorter than tol1, so the last step is exactly
    // tol1 (computed from the b it starts at) towards the contrapoint above.
    EXPECT_EQ(xs[6], ((2.0 * eps53) * xs[5] + 0.5 * tol) + xs[5]);
    // The final bracket is [1226/867, 1226/867 + tol1]; the end with the
    // smaller |f| is returned, and it is the very point evaluated.
    EXPECT_EQ(result.value(), xs[5]);
    EXPECT_NEAR(result.value(), b6, 1e-15 * b6);
    EXPECT_LT(std::fabs(log[5].fx), std::fabs(log[6].fx));
    EXPECT_LT(log[5].fx * log[6].fx, 0.0);
}

TEST(Zeroin, InterpolationThatShrinksTooSlowlyGivesWayToBisection)
{
    // f(x) = (x - 1/4)(x^2 + 1)^2 on [-1, 3], tol 1e-2. The sequence was
    // worked out in exact rational arithmetic. At the eighth point the
    // interpolation step stays inside the bracket but is not shorter than
    // half the step before last, so zeroin bisects [-0.0403, 1.1933] instead.
    std::vector<Evaluation> log;
    const auto f = [](Real x) { return (x - 0.25) * ((x * x + 1.0) * (x * x + 1.0)); };
    const Real result = zeroin(-1.0, 3.0, 1e-2, recording(log, f));
    const std::vector<double> expected = {
        -1.0,
        3.0,
        -13.0 / 14.0,
        -0.6134088154499223,
        1.1932955922750388,
        -0.20176588420098568,
        -0.040282566417049345,
        0.5765065129289948,  // (-0.040282566417049345 + 1.1932955922750388) / 2
        0.1659848010413981,
        0.24434326153872968,
        0.25006299962226025,
    };
    const std::vector<double> xs = points_of(log);
    ASSERT_EQ(xs.size(), expected.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], expected[i], 1e-14) << "evaluation " << i;
    EXPECT_EQ(xs[7], (xs[4] - xs[6]) * 0.5 + xs[6]);
    EXPECT_EQ(result.value(), xs[10]);
}

TEST(Zeroin, AReversedBracketIsAsGoodAsTheOrderedOne)
{
    const double root = std::sqrt(2.0);
    const double bound = 1e-11 + 4.0 * eps53 * root;
    for (const auto& [ax, bx] : {std::pair{0.0, 2.0}, std::pair{2.0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << "ax=" << ax << " bx=" << bx);
        std::vector<Evaluation> log;
        const Real result = zeroin(ax, bx, 1e-11, recording(log, square_less_two));
        EXPECT_LE(std::fabs(result.value() - root), bound);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0].x, ax);
        EXPECT_EQ(log[1].x, bx);
    }
}

// Brackets that end before any iteration: the result and the number of
// evaluations.
TEST(Zeroin, EndsAfterTheTwoEndEvaluations)
{
    struct Row {
        std::string name;
        double ax, bx, tol;
        std::function<Real(Real)> f;
        double expected;
    };
    const auto line = [](double root) { return [root](Real x) { return x - root; }; };
    const std::vector<Row> rows = {
        {"f(ax) = 0", 1.0, 3.0, 1e-6, line(1.0), 1.0},
        {"f(ax) = 0, reversed", 3.0, 1.0, 1e-6, line(3.0), 3.0},
        {"f(bx) = 0", 1.0, 3.0, 1e-6, line(3.0), 3.0},
        {"f(bx) = 0 and f(ax) = 0", 1.0, 3.0, 1e-6, [](Real) { return Real(0.0); }, 3.0},
        {"ax = bx", 2.5, 2.5, 1e-6, line(1.0), 2.5},
        {"ax = bx at the root", 1.0, 1.0, 1e-6, line(1.0), 1.0},
        {"narrow, |f(ax)| < |f(bx)|", 1.0, 1.001, 1e-2, line(1.0002), 1.0},
        {"narrow, |f(ax)| > |f(bx)|", 1.0, 1.001, 1e-2, line(1.0008), 1.001},
        {"narrow, |f(ax)| = |f(bx)|", 1.0, 1.5, 1.0, line(1.25), 1.5},
        {"narrow, width = tol", 0.0, 1.0, 1.0, line(0.25), 0.0},
        {"narrow, no sign change", 1.0, 1.001, 1e-2, line(5.0), 1.001},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<Evaluation> log;
        const Real result = zeroin(r.ax, r.bx, r.tol, recording(log, r.f));
        EXPECT_EQ(result.value(), r.expected);
        EXPECT_EQ(points_of(log), (std::vector<double>{r.ax, r.bx}));
    }
}

TEST(Zeroin, TenCallsOnOneBracketEachStartAfresh)
{
    // As the potential solve makes them: tolerances 1e-2 down to 1e-11, each
    // the previous one times 0.1.
    const auto f = [](Real x) { return x * x * x - x - 2.0; };
    const double ax = 1.0, bx = 2.0;
    const double root = 1.5213797068045676;
    Real tol = 0.1;
    for (int i = 0; i < 10; ++i) {
        tol = tol * 0.1;
        SCOPED_TRACE(::testing::Message() << "tol=" << tol.value());
        std::vector<Evaluation> log;
        const Real result = zeroin(ax, bx, tol, recording(log, f));
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[0].x, ax);
        EXPECT_EQ(log[1].x, bx);
        EXPECT_LE(std::fabs(result.value() - root), tol.value() + 4.0 * eps53 * root);

        // A call that starts afresh repeats the sequence of a lone call.
        std::vector<Evaluation> lone;
        (void)zeroin(ax, bx, tol, recording(lone, f));
        EXPECT_EQ(points_of(log), points_of(lone));
    }
}

TEST(Zeroin, AFaultInTheFunctionIsNotCaught)
{
    // f(0) = -1 and f(2) = 1 have equal size, so the first step bisects onto
    // the pole at 1.
    // The function sets no place of its own, so the fault is zeroin's; the
    // caller's place comes back once it has left.
    const auto f = [](Real x) { return 1.0 / (x - 1.0); };
    EXPECT_EQ(fault_raised_by([&] { (void)zeroin(0.0, 2.0, 1e-6, f); }), (Fault{fault_division_by_zero, place_zeroin}));
    EXPECT_EQ(current_fault_place(), 0u);
    // A function that names its place, as the potential's residual does,
    // reports its own.
    constexpr FaultPlace place_of_f = 0x0004'0001;
    const auto placed = [](Real x) {
        const PlaceScope place(place_of_f);
        return 1.0 / (x - 1.0);
    };
    EXPECT_EQ(fault_raised_by([&] { (void)zeroin(0.0, 2.0, 1e-6, placed); }), (Fault{fault_division_by_zero, place_of_f}));
}

// The documented guarantee, checked from the recorded evaluations: the result
// b is an evaluated point, and either f(b) = 0 or some evaluated c with f(c)
// not of the sign of f(b) and |f(b)| <= |f(c)| lies within 4 eps |b| + tol of
// b. Every evaluation stays inside the initial bracket.
TEST(Zeroin, MeetsItsGuaranteeOverASweepOfFunctionsAndTolerances)
{
    struct Case {
        std::string name;
        std::function<Real(Real)> f;
        double ax, bx, root;
    };
    const std::vector<Case> cases = {
        {"x^2 - 2", square_less_two, 0.0, 2.0, std::sqrt(2.0)},
        {"x^2 - 2 reversed", square_less_two, 2.0, 0.0, std::sqrt(2.0)},
        {"x^3 - x - 2", [](Real x) { return x * x * x - x - 2.0; }, 1.0, 2.0, 1.5213797068045676},
        {"cos x - x", [](Real x) { return Real(std::cos(x.value())) - x; }, 0.0, 1.0, 0.7390851332151607},
        {"exp x - 5", [](Real x) { return exp(x) - 5.0; }, -10.0, 3.0, std::log(5.0)},
        {"140.1 exp u - 6.4", [](Real u) { return 140.1 * exp(u) - 6.4; }, -5.5, 0.2, std::log(6.4 / 140.1)},
        {"(x - 1)^5", [](Real x) { const Real d = x - 1.0; return d * d * d * d * d; }, 0.0, 3.0, 1.0},
        {"step at 0.3", [](Real x) { return Real(x < 0.3 ? -1.0 : 1.0); }, -1.0, 4.0, 0.3},
        {"steep tanh", [](Real x) { return Real(std::tanh(50.0 * (x.value() - 0.7))); }, -3.0, 3.0, 0.7},
        {"root near 0", [](Real x) { return x + 1e-9; }, -1.0, 1.0, -1e-9},
        {"large root", [](Real x) { return x - 12345.678; }, 0.0, 1e5, 12345.678},
    };
    const double tols[] = {1e-1, 1e-3, 1e-6, 1e-9, 1e-11, 1e-14};
    for (const Case& c : cases) {
        for (double tol : tols) {
            SCOPED_TRACE(::testing::Message() << c.name << ", tol=" << tol);
            std::vector<Evaluation> log;
            const double b = zeroin(c.ax, c.bx, tol, recording(log, c.f)).value();
            const double bound = 4.0 * eps53 * std::fabs(b) + tol;

            EXPECT_LE(std::fabs(b - c.root), bound + 4.0 * eps53 * std::fabs(c.root));
            const double lo = std::fmin(c.ax, c.bx), hi = std::fmax(c.ax, c.bx);
            double fb = 0.0;
            bool found_b = false;
            for (const Evaluation& e : log) {
                EXPECT_GE(e.x, lo);
                EXPECT_LE(e.x, hi);
                if (e.x == b) {
                    fb = e.fx;
                    found_b = true;
                }
            }
            ASSERT_TRUE(found_b) << "the result was never evaluated";
            if (fb == 0.0)
                continue;
            bool bracketed = false;
            for (const Evaluation& e : log)
                if (e.x != b && !same_sign(e.fx, fb) && std::fabs(fb) <= std::fabs(e.fx)
                    && std::fabs(e.x - b) <= bound)
                    bracketed = true;
            EXPECT_TRUE(bracketed) << "no contrapoint within " << bound << " of " << b;
        }
    }
}

}  // namespace
}  // namespace cellsim
