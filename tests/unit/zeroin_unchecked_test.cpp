// The unchecked copy of zeroin must take the very steps of zeroin: the same
// points in the same order and the same result, bit for bit, on every
// function and bracket; and wherever zeroin faults, the copy must report a
// non-finite intermediate instead of returning a root. A change to either
// copy that the other does not follow shows here as a different point.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/zeroin.hpp"
#include "numerics/zeroin_unchecked.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

// The residual's form (A + c/u) exp(u) - (B + c/u); a cubic ((u - c) u + A) u
// - B, whose interpolation steps take other turns; a line kinked at c, of
// slope A below it and B above, whose values on the two sides can be so
// far apart; and A / (u - c) + B, whose pole zeroin closes in on as if it
// were a root until a value overflows. Each in a checked and a plain version
// with the same operations.
struct Function {
    enum Kind { residual, cubic, kinked, pole } kind;
    double c, A, B;

    template <class T>
    T operator()(T u) const
    {
        switch (kind) {
        case residual: {
            const T P = T(c) / u;
            return (T(A) + P) * exp_of(u) - (T(B) + P);
        }
        case cubic: return ((u - T(c)) * u + T(A)) * u - T(B);
        case kinked: return (u - T(c)) * (u < T(c) ? T(A) : T(B));
        case pole: return T(A) / (u - T(c)) + T(B);
        }
        return T(0.0);
    }
    static Real exp_of(Real u) { return exp(u); }
    static double exp_of(double u) { return std::exp(u); }
};

struct Trace {
    bool finished = false;  // a root (checked: no fault; unchecked: all finite)
    std::vector<std::uint64_t> points;  // after the two ends
    std::uint64_t root = 0;
};

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

Trace checked_trace(const Function& f, double ax, double bx, double tol)
{
    Trace run;
    int calls = 0;
    const auto F = [&](Real u) {
        if (calls++ >= 2)
            run.points.push_back(bits(u.value()));
        return f(u);
    };
    const int fault = testing::fault_of([&] { run.root = bits(zeroin(ax, bx, tol, F).value()); });
    run.finished = fault == 0;
    return run;
}

Trace unchecked_trace(const Function& f, double ax, double bx, double tol)
{
    Trace run;
    const auto F = [&](double u) {
        run.points.push_back(bits(u));
        return f(u);
    };
    double root = 0;
    run.finished = zeroin_unchecked(ax, bx, f(ax), f(bx), tol, F, root);
    run.root = bits(root);
    return run;
}

TEST(ZeroinUnchecked, TakesTheStepsOfZeroinOrReportsItsFaults)
{
    testing::Random rng(31337);
    const auto uniform = [&](double lo, double hi) { return rng.uniform(lo, hi); };
    const auto signed_magnitude = [&](double lo_exp, double hi_exp) {
        return (uniform(0, 1) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, uniform(lo_exp, hi_exp));
    };
    int roots = 0, faults = 0, interpolations = 0;
    for (int n = 0; n < 20000; ++n) {
        Function f{};
        double ax, bx;
        const bool extreme = n % 7 == 0;  // values that overflow the interpolation
        switch (n % 4) {
        case 0:
            f = {Function::residual, n % 5 == 0 ? 0.0 : signed_magnitude(-6, extreme ? 300 : 3),
                 signed_magnitude(-6, extreme ? 300 : 3), signed_magnitude(-6, 3)};
            ax = uniform(-5.5, 0.2);
            bx = ax + (n % 2 == 0 ? 0.013 : uniform(-1, 1));
            break;
        case 1:
            f = {Function::cubic, uniform(-3, 3), signed_magnitude(-3, extreme ? 300 : 1), uniform(-5, 5)};
            ax = uniform(-4, 4);
            bx = uniform(-4, 4);
            break;
        case 2:
            f = {Function::pole, uniform(-1, 1), std::pow(10.0, uniform(extreme ? 290 : -5, extreme ? 307 : 5)),
                 uniform(-1, 1)};
            ax = uniform(-2, 2);
            bx = uniform(-2, 2);
            break;
        default:
            f = {Function::kinked, uniform(-1, 1), std::pow(10.0, uniform(-20, extreme ? 307 : 20)),
                 std::pow(10.0, uniform(-20, 20))};
            ax = uniform(-2, 2);
            bx = uniform(-2, 2);
            break;
        }
        const double tol = std::pow(10.0, -uniform(2, 11));
        // A bracket with a sign change, as the caller hands over, or now and
        // then one without.
        const double fa = f(ax), fb = f(bx);
        if (!(std::isfinite(fa) && std::isfinite(fb)) || (fa * fb > 0.0 && n % 11 != 0))
            continue;

        const Trace expected = checked_trace(f, ax, bx, tol);
        const Trace got = unchecked_trace(f, ax, bx, tol);
        ASSERT_EQ(got.finished, expected.finished) << "case " << n;
        if (!expected.finished) {
            ++faults;
            continue;
        }
        ++roots;
        interpolations += expected.points.size() > 3;
        ASSERT_EQ(got.points, expected.points) << "case " << n;
        ASSERT_EQ(got.root, expected.root) << "case " << n;
    }
    EXPECT_GT(roots, 5000);
    EXPECT_GT(faults, 50);
    EXPECT_GT(interpolations, 4000);
}

}  // namespace
}  // namespace cellsim
