#include "ode/plane.hpp"

#include "model/zero_current.hpp"

namespace cellsim::ode {

double k_on_plane(double z, double S, double na, double cl)
{
    return (cl * (1.0 + z) - z * S) / (1.0 - z) - na;
}

PlaneJacobian plane_jacobian(const CellParams& p, double z, double na, double k, double cl, double u)
{
    const double na0 = p.na0.value(), k0 = p.k0.value(), cl0 = p.cl0.value();
    const double S = ((na0 + k0) + cl0) + p.B0.value();
    const double beta = p.beta.value(), gamma = p.gamma.value();
    const double pna = p.pna.value(), pk = p.pk.value(), pcl = p.pcl.value();
    const double inc = p.inc.value(), ikc = p.ikc.value(), inkcc = p.inkcc.value();

    const ChannelFactors h = channel_factors(u);
    const double hp = h.h_plus, hm = h.h_minus, dhp = h.dh_plus, dhm = h.dh_minus;

    // Net fluxes in the h form: a cation's channel flux is P (h(-u) c0 - h(u) c),
    // Cl's is P (h(u) cl0 - h(-u) cl).
    const double jnc = inc * (na0 * cl0 - na * cl);
    const double jkc = ikc * (k0 * cl0 - k * cl);
    const double jnkcc = inkcc * (na0 * k0 * cl0 * cl0 - na * k * cl * cl);
    const double JNa = pna * (hm * na0 - hp * na) + jnc + jnkcc - beta * na;
    const double JK = pk * (hm * k0 - hp * k) + jnkcc + beta / gamma * na + jkc;
    const double JCl = pcl * (hp * cl0 - hm * cl) + jnc + 2.0 * jnkcc + jkc;
    const double T = JNa + JK + JCl;

    // Partial derivatives at fixed u, by (na, k, cl), and by u.
    const double dnc[3] = {-inc * cl, 0.0, -inc * na};
    const double dkc[3] = {0.0, -ikc * cl, -ikc * k};
    const double dnkcc[3] = {-inkcc * k * cl * cl, -inkcc * na * cl * cl, -2.0 * inkcc * na * k * cl};
    double dJ[3][3];  // dJ[ion][x]
    for (int x = 0; x < 3; ++x) {
        dJ[0][x] = dnc[x] + dnkcc[x];
        dJ[1][x] = dnkcc[x] + dkc[x];
        dJ[2][x] = dnc[x] + 2.0 * dnkcc[x] + dkc[x];
    }
    dJ[0][0] += -pna * hp - beta;
    dJ[1][0] += beta / gamma;
    dJ[1][1] += -pk * hp;
    dJ[2][2] += -pcl * hm;
    const double dJu[3] = {pna * (-dhm * na0 - dhp * na), pk * (-dhm * k0 - dhp * k), pcl * (dhp * cl0 + dhm * cl)};

    // The potential: I_u < 0 wherever a channel is open.
    const double I_u = zero_current_slope(zero_current_terms(p, na, k, cl), h);
    const double I_x[3] = {-hp * pna - beta * (1.0 - 1.0 / gamma), -hp * pk, hm * pcl};
    double u_x[3];
    for (int x = 0; x < 3; ++x)
        u_x[x] = I_u != 0.0 ? -I_x[x] / I_u : 0.0;

    // Along the plane: y = (na, cl), dk/dna = -1, dk/dcl = (1 + z)/(1 - z).
    const double dk[2] = {-1.0, (1.0 + z) / (1.0 - z)};
    const int own[2] = {0, 2};
    double dJy[3][2];
    for (int j = 0; j < 2; ++j) {
        const double du = u_x[own[j]] + u_x[1] * dk[j];
        for (int ion = 0; ion < 3; ++ion)
            dJy[ion][j] = dJ[ion][own[j]] + dJ[ion][1] * dk[j] + dJu[ion] * du;
    }

    // rate_X = J_X - X T / S for X = na, cl.
    PlaneJacobian out{};
    const double conc[2] = {na, cl};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double dT = dJy[0][j] + dJy[1][j] + dJy[2][j];
            out.jac[i][j] = dJy[own[i]][j] - (i == j ? T / S : 0.0) - conc[i] * dT / S;
        }
    return out;
}

}  // namespace cellsim::ode
