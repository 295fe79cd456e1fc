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

    // Row sums of the net flux table: channel + cotransport + pump.
    const Real JNa = (p.pna * s.u) * (E * s.na - p.na0) / D + jnc + jnkcc - p.beta * s.na;
    const Real JK = (p.pk * s.u) * (E * s.k - p.k0) / D + jnkcc + (p.beta / p.gamma) * s.na + jkc;
    const Real JCl = (p.pcl * s.u) * (s.cl - E * p.cl0) / D + jnc + 2.0 * jnkcc + jkc;

    const Real S = ((p.na0 + p.k0) + p.cl0) + p.B0;  // external osmolarity

    s.prna = (1.0 - s.na / S) * JNa - (s.na / S) * (JK + JCl);
    s.prk = (1.0 - s.k / S) * JK - (s.k / S) * (JNa + JCl);
    s.prcl = (1.0 - s.cl / S) * JCl - (s.cl / S) * (JK + JNa);
}

}  // namespace cellsim
