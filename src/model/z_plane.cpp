/*
 * Evaluates the model at a point (na, cl) of the plane with analytic derivatives instead of
 * differences. The plane supplies k and A/V, the zero-current solve supplies u, and from these
 * come the fluxes, their partials, and then the rates with their 2x2 Jacobian. That Jacobian is
 * what the linearisation turns into eigenvalues, a time constant and a stability verdict. The flux
 * tables are rebuilt from a point already evaluated, without solving the potential again. Nothing
 * is kept between calls; the PlanePoint carries all results.
 */
#include "model/z_plane.hpp"

#include <algorithm>
#include <cmath>

#include "model/time_step.hpp"
#include "model/zero_current.hpp"

namespace cellsim {

ZPlane z_plane_of(const CellParams& p, double z) noexcept
{
    return {((p.na0.value() + p.k0.value()) + p.cl0.value()) + p.B0.value(), z};
}

PlaneStatus evaluate_plane(const CellParams& p, const ZPlane& plane, double na, double cl, double u_start,
                           PlanePoint& out) noexcept
{
    const double k = plane.k_of(na, cl);
    const double av = plane.av_of(na, k, cl);
    // Written as a negated conjunction so that a NaN also counts as outside, since every
    // comparison with NaN is false. With z = 1, for instance, k_of divides by zero and k is
    // infinite or NaN. Returning here leaves out untouched.
    if (!(na > 0.0 && k > 0.0 && cl > 0.0 && av > 0.0))
        return PlaneStatus::outside;
    const ZeroCurrentTerms q = zero_current_terms(p, na, k, cl);
    const ZeroCurrent zc = solve_zero_current(q, u_start);
    // Set before the test, so the count is reported even when no root is found; the other fields
    // of out then keep their old values.
    out.potential_evaluations = zc.iterations;
    if (!zc.found)
        return PlaneStatus::no_potential;
    const double u = zc.u;
    const ChannelFactors h = channel_factors(u);
    const double hp = h.h_plus, hm = h.h_minus, dhp = h.dh_plus, dhm = h.dh_minus;

    const double na0 = p.na0.value(), k0 = p.k0.value(), cl0 = p.cl0.value();
    const double beta = p.beta.value(), gamma = p.gamma.value();
    const double pna = p.pna.value(), pk = p.pk.value(), pcl = p.pcl.value();
    const double inc = p.inc.value(), ikc = p.ikc.value(), inkcc = p.inkcc.value();

    // Unidirectional fluxes, influx first.
    const double na_in = pna * na0 * hm, na_out = pna * na * hp;
    const double k_in = pk * k0 * hm, k_out = pk * k * hp;
    const double cl_in = pcl * cl0 * hp, cl_out = pcl * cl * hm;
    const double nc_in = inc * na0 * cl0, nc_out = inc * na * cl;
    const double kc_in = ikc * k0 * cl0, kc_out = ikc * k * cl;
    const double nkcc_in = inkcc * na0 * k0 * cl0 * cl0, nkcc_out = inkcc * na * k * cl * cl;
    const double pump_na = beta * na, pump_k = beta / gamma * na;

    const double jnc = nc_in - nc_out, jkc = kc_in - kc_out, jnkcc = nkcc_in - nkcc_out;
    out.J[0] = (na_in - na_out) + jnc + jnkcc - pump_na;        // JNa = channel + NC + NKCC - pump
    out.J[1] = (k_in - k_out) + jnkcc + pump_k + jkc;           // JK = channel + NKCC + pump + KC
    out.J[2] = (cl_in - cl_out) + jnc + 2.0 * jnkcc + jkc;      // JCl = channel + NC + 2 NKCC + KC
    // The sum of magnitudes before influx and efflux cancel, which gives the scale against which a
    // small J can be judged.
    out.gross[0] = std::fabs(na_in) + std::fabs(na_out) + std::fabs(nc_in) + std::fabs(nc_out)
                   + std::fabs(nkcc_in) + std::fabs(nkcc_out) + std::fabs(pump_na);
    out.gross[1] = std::fabs(k_in) + std::fabs(k_out) + std::fabs(kc_in) + std::fabs(kc_out)
                   + std::fabs(nkcc_in) + std::fabs(nkcc_out) + std::fabs(pump_k);
    out.gross[2] = std::fabs(cl_in) + std::fabs(cl_out) + std::fabs(nc_in) + std::fabs(nc_out)
                   + std::fabs(kc_in) + std::fabs(kc_out) + 2.0 * (std::fabs(nkcc_in) + std::fabs(nkcc_out));

    // Partial derivatives at fixed u, by (na, k, cl), then by u.
    const double dNa[4] = {-pna * hp - inc * cl - inkcc * k * cl * cl - beta, -inkcc * na * cl * cl,
                           -inc * na - 2.0 * inkcc * na * k * cl, pna * (-na0 * dhm - na * dhp)};
    const double dK[4] = {-inkcc * k * cl * cl + beta / gamma, -pk * hp - inkcc * na * cl * cl - ikc * cl,
                          -2.0 * inkcc * na * k * cl - ikc * k, pk * (-k0 * dhm - k * dhp)};
    // In the u entry both terms are positive, because h(-u) differentiates to -h'(-u) and its
    // efflux is already subtracted. The 4 in the cl entry is the 2 from two Cl per NKCC turnover
    // times the 2 from differentiating cl squared.
    const double dCl[4] = {-inc * cl - 2.0 * inkcc * k * cl * cl, -2.0 * inkcc * na * cl * cl - ikc * cl,
                           -pcl * hm - inc * na - 4.0 * inkcc * na * k * cl - ikc * k, pcl * (cl0 * dhp + cl * dhm)};
    // The zero-current residual I = Bq h(-u) - Aq h(u) - Pm.
    const double dI[4] = {-pna * hp - beta * (1.0 - 1.0 / gamma), -pk * hp, pcl * hm, zero_current_slope(q, h)};

    // Along the plane: d/dna moves k by -1, d/dcl by dk/dcl; u follows.
    const double dk[2] = {-1.0, plane.dk_dcl()};
    const double dc[2][2] = {{1.0, 0.0}, {0.0, 1.0}};  // d(na, cl) / d(na, cl)
    const double* partial[3] = {dNa, dK, dCl};
    double* du = out.du;
    for (int j = 0; j < 2; ++j)
        du[j] = -(dI[0] * dc[0][j] + dI[1] * dk[j] + dI[2] * dc[1][j]) / dI[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            out.dJ[i][j] = partial[i][0] * dc[0][j] + partial[i][1] * dk[j] + partial[i][2] * dc[1][j]
                           + partial[i][3] * du[j];

    // Rates: J_i - c_i J / S, J = JNa + JK + JCl.
    const double S = plane.S;
    const double Jsum = (out.J[0] + out.J[1]) + out.J[2];
    const double c[3] = {na, k, cl};
    for (int i = 0; i < 3; ++i)
        out.rate[static_cast<std::size_t>(i)] = out.J[static_cast<std::size_t>(i)] - c[i] * Jsum / S;
    // Row r of drate belongs to ion rows[r], while dc has its own rows for na and cl. For r = 1
    // the cl entries are therefore c[2] and dJ[2], but dc[1].
    const int rows[2] = {0, 2};  // prna and prcl
    for (int r = 0; r < 2; ++r) {
        const int i = rows[r];
        for (int j = 0; j < 2; ++j) {
            const double dsum = (out.dJ[0][j] + out.dJ[1][j]) + out.dJ[2][j];
            // The product rule on c_i Jsum / S, with S constant: one term for the moving
            // concentration and one for the moving flux sum.
            out.drate[r][j] = out.dJ[i][j] - dc[r][j] * Jsum / S - c[i] * dsum / S;
        }
    }

    out.na = na, out.k = k, out.cl = cl, out.av = av, out.u = u;
    // du is not tested itself, but it enters every dJ, so an infinite or NaN du shows up there.
    // All fields of out are filled even when the result is not_finite.
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
        finite = finite && std::isfinite(out.J[static_cast<std::size_t>(i)])
                 && std::isfinite(out.gross[static_cast<std::size_t>(i)]);
        for (int j = 0; j < 2; ++j)
            finite = finite && std::isfinite(out.dJ[i][j]);
    }
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 2; ++j)
            finite = finite && std::isfinite(out.drate[r][j]);
    return finite ? PlaneStatus::ok : PlaneStatus::not_finite;
}

Linearisation linearise(const PlanePoint& point) noexcept
{
    const double a = point.drate[0][0], b = point.drate[0][1], c = point.drate[1][0], d = point.drate[1][1];
    const double half_trace = 0.5 * (a + d);
    // The product of the two eigenvalues, used below to get the second from the first.
    const double det = a * d - b * c;
    // (a - d)^2 / 4 + b c: the discriminant without the cancellation of trace^2 / 4 - det.
    const double disc = 0.25 * (a - d) * (a - d) + b * c;
    Linearisation out;
    if (disc >= 0.0) {
        const double root = std::sqrt(disc);
        // The larger in magnitude first; the other from the product, det.
        const double l1 = half_trace >= 0.0 ? half_trace + root : half_trace - root;
        // Dividing det avoids the cancelling difference of half_trace and root. For a = d = -3 and
        // b = c = 1, root is 1, l1 = -4, det = 8 and l2 = -2. l1 is 0 only when both eigenvalues
        // are 0.
        const double l2 = l1 != 0.0 ? det / l1 : 0.0;
        out.eigenvalues = {std::complex<double>(l1, 0.0), std::complex<double>(l2, 0.0)};
    } else {
        const double im = std::sqrt(-disc);
        out.eigenvalues = {std::complex<double>(half_trace, im), std::complex<double>(half_trace, -im)};
    }
    const double re0 = std::fabs(out.eigenvalues[0].real()), re1 = std::fabs(out.eigenvalues[1].real());
    // Taken on magnitudes, so tau is positive for a growing mode too, and only stable tells growth
    // from decay. Eigenvalues -4 and -2 give tau = 0.5 and, with dt = 0.1, stiffness = 0.4.
    const double slowest = std::min(re0, re1);
    out.tau = slowest > 0.0 ? 1.0 / slowest : INFINITY;
    out.stiffness = dt * std::max(std::abs(out.eigenvalues[0]), std::abs(out.eigenvalues[1]));
    out.stable = out.eigenvalues[0].real() < 0.0 && out.eigenvalues[1].real() < 0.0;
    return out;
}

// Needs a point whose na, k, cl and u were already filled in by evaluate_plane.
FluxBreakdown plane_fluxes(const CellParams& p, const PlanePoint& s) noexcept
{
    using enum Ion;
    using enum Pathway;
    const ChannelFactors h = channel_factors(s.u);
    const double na0 = p.na0.value(), k0 = p.k0.value(), cl0 = p.cl0.value();
    const double beta = p.beta.value(), gamma = p.gamma.value();
    const double inc = p.inc.value(), ikc = p.ikc.value(), inkcc = p.inkcc.value();
    FluxBreakdown f;
    // Effluxes are passed in already negative, so the net flux is a sum. In evaluate_plane both
    // directions have positive form and are subtracted.
    const auto set = [&f](Ion ion, Pathway path, double in, double out) {
        f(FluxTableKind::Influx, ion, path) = in;
        f(FluxTableKind::Efflux, ion, path) = out;
        f(FluxTableKind::Net_flux, ion, path) = in + out;
    };
    // Each turnover carries one Na, one K and two Cl, so the na and k rows share these values and
    // the cl row doubles them.
    const double nkcc_in = inkcc * na0 * k0 * cl0 * cl0, nkcc_out = -(inkcc * s.na * s.k * s.cl * s.cl);
    set(na, PUMPN, 0.0, -(beta * s.na));
    set(na, Channel, p.pna.value() * na0 * h.h_minus, -(p.pna.value() * s.na * h.h_plus));
    set(na, NC, inc * na0 * cl0, -(inc * s.na * s.cl));
    set(na, NKCC, nkcc_in, nkcc_out);
    set(k, PUMPN, beta / gamma * s.na, 0.0);
    set(k, Channel, p.pk.value() * k0 * h.h_minus, -(p.pk.value() * s.k * h.h_plus));
    set(k, KC, ikc * k0 * cl0, -(ikc * s.k * s.cl));
    set(k, NKCC, nkcc_in, nkcc_out);
    set(cl, Channel, p.pcl.value() * cl0 * h.h_plus, -(p.pcl.value() * s.cl * h.h_minus));
    set(cl, NC, inc * na0 * cl0, -(inc * s.na * s.cl));
    set(cl, KC, ikc * k0 * cl0, -(ikc * s.k * s.cl));
    set(cl, NKCC, 2.0 * nkcc_in, 2.0 * nkcc_out);
    return f;
}

}  // namespace cellsim
