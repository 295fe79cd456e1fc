#include <cellsim/steady_state.hpp>

#include <algorithm>
#include <cmath>

#include "engine/stage.hpp"
#include "model/fluxes.hpp"
#include "model/z_plane.hpp"
#include "model/zero_current.hpp"

namespace cellsim {

namespace {

constexpr double converged_residual = 1e-14;  // |J| / gross flux of every ion
constexpr double floor_residual = 1e-12;      // accepted where rounding stops Newton short of the above
constexpr int max_newton_steps = 60;
constexpr int max_continuation_steps = 400;
constexpr double newton_keep = 0.1;        // a Newton step keeps at least this part of each of na, k, cl, A/V
constexpr double continuation_keep = 0.01;  // and a continuation step this part
constexpr double swelling_av = 1e-9;       // A/V below this part of S: the cell swells without bound
constexpr double handover_residual = 1e-6;  // where the continuation lets Newton try

double scaled_residual(const PlanePoint& x)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < 3; ++i)
        if (x.gross[i] > 0.0)
            worst = std::max(worst, std::fabs(x.J[i]) / x.gross[i]);
        else if (x.J[i] != 0.0)
            return INFINITY;
    return worst;
}

struct Step {
    double dna, dcl;
};

// The largest part (at most 1) of the step that keeps at least `keep` of
// each of na, k, cl and A/V, all linear along the step; av_binds says A/V
// is the one that limits it.
double step_limit(const PlanePoint& x, const ZPlane& plane, Step s, double keep, bool& av_binds)
{
    const double dk = -s.dna + plane.dk_dcl() * s.dcl;
    const double dav = -((s.dna + dk) + s.dcl);
    const double value[4] = {x.na, x.k, x.cl, x.av};
    const double change[4] = {s.dna, dk, s.dcl, dav};
    double limit = 1.0;
    av_binds = false;
    for (int i = 0; i < 4; ++i) {
        if (change[i] < 0.0 && value[i] + change[i] < keep * value[i]) {
            const double part = (1.0 - keep) * value[i] / -change[i];
            if (part < limit) {
                limit = part;
                av_binds = i == 3;
            }
        }
    }
    return limit;
}

// Solves [a b; c d] (x, y) = (e, f); false when singular.
bool solve2(double a, double b, double c, double d, double e, double f, Step& out)
{
    const double det = a * d - b * c;
    if (!(det != 0.0) || !std::isfinite(det))
        return false;
    out = {(e * d - b * f) / det, (a * f - c * e) / det};
    return std::isfinite(out.dna) && std::isfinite(out.dcl);
}

enum class NewtonEnd { converged, failed, toward_swelling };

// Damped Newton on (JNa, JCl) = 0 from x; x is the last point accepted.
NewtonEnd newton(const CellParams& p, const ZPlane& plane, PlanePoint& x, int& steps)
{
    int av_bound = 0;  // consecutive steps cut short by A/V
    for (;;) {
        const double res = scaled_residual(x);
        if (res <= converged_residual)
            return NewtonEnd::converged;
        if (steps >= max_newton_steps)
            return res <= floor_residual ? NewtonEnd::converged : NewtonEnd::failed;
        Step step;
        if (!solve2(x.dJ[0][0], x.dJ[0][1], x.dJ[2][0], x.dJ[2][1], -x.J[0], -x.J[2], step))
            return res <= floor_residual ? NewtonEnd::converged : NewtonEnd::failed;
        ++steps;
        bool av_binds;
        double part = step_limit(x, plane, step, newton_keep, av_binds);
        av_bound = av_binds ? av_bound + 1 : 0;
        if (av_bound >= 2)
            return NewtonEnd::toward_swelling;

        // Backtracking on the sum of squares, scaled by the gross fluxes here.
        const double g0 = x.gross[0] > 0.0 ? x.gross[0] : 1.0, g2 = x.gross[2] > 0.0 ? x.gross[2] : 1.0;
        const auto merit = [g0, g2](const PlanePoint& y) {
            return (y.J[0] / g0) * (y.J[0] / g0) + (y.J[2] / g2) * (y.J[2] / g2);
        };
        const double m0 = merit(x);
        PlanePoint trial;
        bool accepted = false;
        for (int halving = 0; halving < 40 && !accepted; ++halving, part *= 0.5) {
            const double dna = part * step.dna, dcl = part * step.dcl;
            if (evaluate_plane(p, plane, x.na + dna, x.cl + dcl, predicted_u(x, dna, dcl), trial) != PlaneStatus::ok)
                continue;
            accepted = merit(trial) <= (1.0 - 1e-4 * part) * m0;
        }
        if (!accepted)
            return res <= floor_residual ? NewtonEnd::converged : NewtonEnd::failed;
        const bool tiny = std::fabs(trial.na - x.na) <= 1e-15 * x.na && std::fabs(trial.cl - x.cl) <= 1e-15 * x.cl;
        x = trial;
        if (tiny && scaled_residual(x) <= floor_residual)
            return NewtonEnd::converged;
    }
}

enum class ContinuationEnd { converged, swelling, failed };

// Pseudo-transient continuation: linearly implicit Euler steps along the
// trajectory from x, (I / dtau - d rate / dx) step = rate, dtau doubling
// while the steps go well, Newton tried once the residual is small.
ContinuationEnd continuation(const CellParams& p, const ZPlane& plane, PlanePoint& x, SteadyResult& r)
{
    const Linearisation start = linearise(x);
    const double fastest = std::max(std::abs(start.eigenvalues[0]), std::abs(start.eigenvalues[1]));
    double dtau = fastest > 0.0 && std::isfinite(fastest) ? 4.0 / fastest : 1.0;
    double next_handover = handover_residual;
    while (r.continuation_steps < max_continuation_steps) {
        if (scaled_residual(x) <= next_handover) {
            PlanePoint y = x;
            if (newton(p, plane, y, r.iterations) == NewtonEnd::converged) {
                x = y;
                return ContinuationEnd::converged;
            }
            next_handover = scaled_residual(x) * 1e-3;
        }
        Step step;
        const double g = 1.0 / dtau;
        if (!solve2(g - x.drate[0][0], -x.drate[0][1], -x.drate[1][0], g - x.drate[1][1], x.rate[0], x.rate[2], step))
            return ContinuationEnd::failed;
        bool av_binds;
        const double part = step_limit(x, plane, step, continuation_keep, av_binds);
        PlanePoint trial;
        ++r.continuation_steps;
        const double dna = part * step.dna, dcl = part * step.dcl;
        if (evaluate_plane(p, plane, x.na + dna, x.cl + dcl, predicted_u(x, dna, dcl), trial) != PlaneStatus::ok) {
            dtau *= 0.25;
            continue;
        }
        x = trial;
        if (x.av < swelling_av * plane.S)
            return ContinuationEnd::swelling;
        dtau = part < 1.0 ? dtau * 0.5 : dtau * 4.0;
    }
    return ContinuationEnd::failed;
}

void set_state(const ZPlane& plane, const PlanePoint& x, CellState& s)
{
    s.na = x.na, s.k = x.k, s.cl = x.cl;
    s.av = x.av;
    s.va = unit_volume / x.av;
    s.z = plane.z;
    s.u = x.u;
    s.prna = x.rate[0], s.prk = x.rate[1], s.prcl = x.rate[2];
}

SteadyResult solve_from(const CellParams& p, const CellState& start, bool start_is_solved)
{
    SteadyResult r;
    r.state = start;
    if (!state_is_valid(start)) {
        r.ending = Ending::bad_initial_data;
        return r;
    }
    const ZPlane plane = z_plane_of(p, start.z.value());
    // A solved potential of the start state, or else the channels' own.
    const double u0 = start_is_solved
                          ? start.u.value()
                          : channel_potential_guess(zero_current_terms(p, start.na.value(), start.k.value(), start.cl.value()));
    PlanePoint x0;
    switch (evaluate_plane(p, plane, start.na.value(), start.cl.value(), u0, x0)) {
    case PlaneStatus::ok: break;
    case PlaneStatus::no_potential: r.ending = Ending::no_potential; return r;
    case PlaneStatus::outside: r.ending = Ending::bad_initial_data; return r;
    case PlaneStatus::not_finite: r.ending = Ending::not_converged; return r;
    }
    r.start_stiffness = linearise(x0).stiffness;

    PlanePoint x = x0;
    if (newton(p, plane, x, r.iterations) != NewtonEnd::converged) {
        x = x0;  // the trajectory from the start
        switch (continuation(p, plane, x, r)) {
        case ContinuationEnd::converged: break;
        case ContinuationEnd::swelling:
            r.ending = Ending::swelling;
            set_state(plane, x, r.state);
            r.potential_solved = true;
            r.residual = scaled_residual(x);
            return r;
        case ContinuationEnd::failed: r.ending = Ending::not_converged; return r;
        }
    }
    r.ending = Ending::complete;
    set_state(plane, x, r.state);
    r.potential_solved = true;
    r.residual = scaled_residual(x);
    r.fluxes = plane_fluxes(p, x);
    r.osor = osor<double>(r.fluxes);
    const Linearisation lin = linearise(x);
    r.eigenvalues = lin.eigenvalues;
    r.tau = lin.tau;
    r.stiffness = lin.stiffness;
    r.stable = lin.stable;
    return r;
}

}  // namespace

SteadyResult steady_state(const CellParams& params, const CellState& start) noexcept
{
    return solve_from(params, start, std::isfinite(start.u.value()) && start.u.value() != 0.0);
}

SteadyResult steady_state(const CellParams& params) noexcept
{
    CellState s;
    try {
        s = make_initial_state(params);  // faults when A/V = 0
    } catch (const Fault& fault) {
        SteadyResult r;
        r.ending = Ending::fault;
        r.fault = fault;
        return r;
    }
    return solve_from(params, s, false);
}

SteadyResult continue_steady_state(const CellParams& before, const CellParams& after, const CellState& state) noexcept
{
    CellState s = state;
    try {
        apply_boundary_law(before, after, s);
    } catch (const Fault& fault) {
        SteadyResult r;
        r.state = state;
        r.ending = Ending::fault;
        r.fault = fault;
        return r;
    }
    return solve_from(after, s, true);
}

std::optional<StateDynamics> dynamics_at(const CellParams& params, const CellState& s) noexcept
{
    PlanePoint x;
    const double u0 = std::isfinite(s.u.value()) ? s.u.value() : 0.0;
    if (evaluate_plane(params, z_plane_of(params, s.z.value()), s.na.value(), s.cl.value(), u0, x) != PlaneStatus::ok)
        return std::nullopt;
    const Linearisation lin = linearise(x);
    return StateDynamics{lin.eigenvalues, lin.tau, lin.stiffness, lin.stable, x.rate};
}

std::optional<double> zero_current_potential(const CellParams& params, const CellState& s) noexcept
{
    const double u0 = std::isfinite(s.u.value()) ? s.u.value() : 0.0;
    const ZeroCurrent zc = solve_zero_current(params, s.na.value(), s.k.value(), s.cl.value(), u0);
    if (!zc.found)
        return std::nullopt;
    return zc.u;
}

}  // namespace cellsim
