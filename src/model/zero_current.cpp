#include "model/zero_current.hpp"

#include <algorithm>
#include <cmath>

namespace cellsim {

namespace {

// h'(x) = 1/2 + x/6 - x^3/180 + x^5/5040 - x^7/151200 + ..., the series of
// x / (1 - exp(-x)) differentiated (Bernoulli numbers); its first omitted
// term is below 1e-18 for |x| < 0.05, where the closed forms cancel.
constexpr double series_limit = 0.05;

double dh_series(double x)
{
    const double x2 = x * x;
    return 0.5 + x * (1.0 / 6.0 + x2 * (-1.0 / 180.0 + x2 * (1.0 / 5040.0 - x2 * (1.0 / 151200.0))));
}

}  // namespace

ChannelFactors channel_factors(double u) noexcept
{
    // Everything from a = |u| >= 0: E = exp(-a) and m = exp(-a) - 1, each
    // from the call that computes it without losing more than two bits
    // (E - 1 for a >= 0.25 cancels at most the leading two).
    const double a = std::fabs(u);
    double E, m;
    if (a < 0.25) {
        m = std::expm1(-a);
        E = 1.0 + m;
    } else {
        E = std::exp(-a);
        m = E - 1.0;
    }
    const double H = a == 0.0 ? 1.0 : a / (-m);  // h(a)
    const double HE = H * E;                     // h(-a) = h(a) exp(-a)
    double dh_a, dh_minus_a;                     // h'(a), h'(-a)
    if (a < series_limit) {
        dh_a = dh_series(a);
        dh_minus_a = dh_series(-a);
    } else {
        dh_a = (1.0 - HE) / (-m);          // h'(x) = (1 - h(-x)) / (1 - exp(-x))
        dh_minus_a = (H - 1.0) * E / (-m);  // the same at x = -a
    }
    if (u >= 0.0)
        return {H, HE, dh_a, dh_minus_a};
    return {HE, H, dh_minus_a, dh_a};
}

ZeroCurrentTerms zero_current_terms(const CellParams& p, double na, double k, double cl) noexcept
{
    const double Aq = (p.pcl.value() * p.cl0.value() + p.pk.value() * k) + p.pna.value() * na;
    const double Bq = (p.pcl.value() * cl + p.pk.value() * p.k0.value()) + p.pna.value() * p.na0.value();
    const double Pm = p.beta.value() * na * (1.0 - 1.0 / p.gamma.value());  // the pump's net outward charge
    return {Aq, Bq, Pm};
}

double channel_potential_guess(const ZeroCurrentTerms& q) noexcept
{
    if (!(q.Aq > 0.0 && q.Bq > 0.0))
        return 0.0;
    const double u = std::log(q.Bq / q.Aq);  // h(-u) / h(u) = exp(-u)
    return std::isfinite(u) ? std::max(-zero_current_limit, std::min(zero_current_limit, u)) : 0.0;
}

ZeroCurrent solve_zero_current(const ZeroCurrentTerms& q, double u_start) noexcept
{
    constexpr int max_evaluations = 200;
    if (!(std::isfinite(q.Aq) && std::isfinite(q.Bq) && std::isfinite(q.Pm)) || (q.Aq == 0.0 && q.Bq == 0.0))
        return {false, u_start, 0};  // no channel current: I is the constant -Pm

    double u = std::isfinite(u_start) ? std::max(-zero_current_limit, std::min(zero_current_limit, u_start)) : 0.0;
    const auto residual = [&q](double x, double& slope) {
        const ChannelFactors h = channel_factors(x);
        slope = zero_current_slope(q, h);
        return zero_current_residual(q, h);
    };
    double d;
    double f = residual(u, d);
    int n = 1;
    // I decreases: the root lies above a point where I > 0, below one where I < 0.
    double lo = -zero_current_limit, hi = zero_current_limit;
    bool have_lo = false, have_hi = false;
    double walk = 1.0;            // the least outward step while no bracket is known
    double f_before = INFINITY;  // |I| before the last step
    bool newton = false;         // the last step was a Newton step
    for (;;) {
        if (f == 0.0)
            return {true, u, n};
        if (!std::isfinite(f))
            return {false, u_start, n};
        (f > 0.0 ? lo : hi) = u;
        (f > 0.0 ? have_lo : have_hi) = true;
        if (n >= max_evaluations)
            return {have_lo && have_hi, have_lo && have_hi ? u : u_start, n};

        double next = u - f / d;  // Newton
        const bool fast = std::fabs(f) <= 0.25 * f_before;
        const bool newton_before = newton;
        newton = d < 0.0 && std::isfinite(next);
        if (have_lo && have_hi) {
            // Inside the bracket, and only while Newton cuts |I| fourfold at least
            // (where it creeps down an exponential tail, halving is faster).
            if (!newton || !(next > lo && next < hi) || (newton_before && !fast)) {
                next = 0.5 * (lo + hi);
                newton = false;
            }
        } else {
            // Outward: Newton's step where it points that way, but twice the
            // last step once a step cuts |I| by less than ten times (on an
            // exponential tail Newton creeps by about 1 a step), so that the
            // walk reaches any root in the range within some 20 steps.
            const double dir = f > 0.0 ? 1.0 : -1.0;
            if ((dir > 0.0 ? u >= zero_current_limit : u <= -zero_current_limit))
                return {false, u_start, n};  // no sign change up to the end of the range
            if (!newton || (next - u) * dir <= 0.0 || (std::fabs(f) > 0.1 * f_before && std::fabs(next - u) < walk)) {
                next = u + dir * walk;
                newton = false;
            }
            walk = std::max(walk, 2.0 * std::fabs(next - u));
            next = std::max(-zero_current_limit, std::min(zero_current_limit, next));
        }
        // A Newton step this short leaves an error of the order of its
        // square, far below the rounding of u: no need to evaluate there.
        if (newton && std::fabs(next - u) <= 1e-10 * std::max(1.0, std::fabs(u)))
            return {true, next, n};
        f_before = std::fabs(f);
        u = next;
        f = residual(u, d);
        ++n;
        if (have_lo && have_hi && hi - lo <= 4e-16 * std::max(1.0, std::fabs(u)))
            return {true, u, n};
    }
}

ZeroCurrent solve_zero_current(const CellParams& p, double na, double k, double cl, double u_start) noexcept
{
    return solve_zero_current(zero_current_terms(p, na, k, cl), u_start);
}

}  // namespace cellsim
