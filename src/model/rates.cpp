#include "model/rates.hpp"

#include "model/fluxes.hpp"

namespace cellsim {

void cell_rates(const CellParams& p, CellState& s)
{
    const PlaceScope place(place_cell_rates);
    const Real E = exp(s.u);
    const Real D = 1.0 - E;

    // The cotransport laws hold at zero external concentrations too (they
    // give the pure effluxes), so they are always evaluated and the rates
    // agree with the final report's tables.
    const Real jnc = JNC(p, s);
    const Real jkc = JKC(p, s);
    const Real jnkcc = JNKCC(p, s);

    // Row sums of the net flux table, left to right. A term that can divide
    // by zero is computed in a statement of its own where the sum has it, so
    // that it comes before the later terms, which can only overflow.
    const Real na_channel = (p.pna * s.u) * (E * s.na - p.na0) / D;
    const Real JNa = na_channel + jnc + jnkcc - p.beta * s.na;  // JNa = channel + NC + NKCC - pump
    const Real k_channel = (p.pk * s.u) * (E * s.k - p.k0) / D;
    const Real k_channel_nkcc = k_channel + jnkcc;
    const Real k_pump = (p.beta / p.gamma) * s.na;
    const Real JK = k_channel_nkcc + k_pump + jkc;  // JK = channel + NKCC + pump + KC
    const Real cl_channel = (p.pcl * s.u) * (s.cl - E * p.cl0) / D;
    const Real JCl = cl_channel + jnc + 2.0 * jnkcc + jkc;  // JCl = channel + NC + 2 NKCC + KC

    const Real S = ((p.na0 + p.k0) + p.cl0) + p.B0;  // external osmolarity

    // prna = (1 - na/S) JNa - (na/S) (JK + JCl), and likewise for K and Cl.
    const Real na_share = s.na / S;
    s.prna = (1.0 - na_share) * JNa - na_share * (JK + JCl);
    const Real k_share = s.k / S;
    s.prk = (1.0 - k_share) * JK - k_share * (JNa + JCl);
    const Real cl_share = s.cl / S;
    s.prcl = (1.0 - cl_share) * JCl - cl_share * (JK + JNa);
}

}  // namespace cellsim
