// The membrane potential as the root of the zero-current condition, solved
// without a search window.
//
// Multiplied by u / (1 - exp(u)), the residual of potential.hpp becomes
//     I(u) = h(-u) Bq - h(u) Aq - Pm,     h(x) = x / (1 - exp(-x)),
//     Aq = pcl cl0 + pk k + pna na,  Bq = pcl cl + pk k0 + pna na0,
//     Pm = beta na (1 - 1/gamma),
// the net inward charge flux of the three channels less the pump's outward
// one: I(u) = -F(u) u / (exp(u) - 1). h is smooth at 0 (h(0) = 1), positive
// and increasing, so with non-negative permeabilities and concentrations I
// is strictly decreasing and its root, where there is one, is unique.
//
// The solve is a safeguarded Newton iteration: from u_start it walks outward
// (Newton steps where they point the right way, doubling steps where they do
// not) until the signs of I bracket the root, then keeps that bracket and
// bisects whenever a Newton step would leave it. Plain doubles throughout:
// nothing is thrown and nothing is allocated.
#pragma once

#include <cellsim/cell_params.hpp>

namespace cellsim {

struct ZeroCurrent {
    bool found;      // false when I has no root (e.g. every permeability 0)
    double u;        // the root, dimensionless (V / 26.7 mV); u_start when not found
    int iterations;  // residual evaluations
};

// h(u), h(-u) and their derivatives, from one exponential.
struct ChannelFactors {
    double h_plus;    // h(u) = u / (1 - exp(-u))
    double h_minus;   // h(-u) = h(u) exp(-u)
    double dh_plus;   // h'(u)
    double dh_minus;  // h'(-u), the derivative of h at -u
};

ChannelFactors channel_factors(double u) noexcept;

// The coefficients of I(u) for one state.
struct ZeroCurrentTerms {
    double Aq, Bq, Pm;
};

ZeroCurrentTerms zero_current_terms(const CellParams& p, double na, double k, double cl) noexcept;

// I(u) and dI/du.
inline double zero_current_residual(const ZeroCurrentTerms& q, const ChannelFactors& h) noexcept
{
    return h.h_minus * q.Bq - h.h_plus * q.Aq - q.Pm;
}
inline double zero_current_slope(const ZeroCurrentTerms& q, const ChannelFactors& h) noexcept
{
    return -(h.dh_minus * q.Bq) - h.dh_plus * q.Aq;
}

// A start for the solve: the root without the pump current, ln(Bq / Aq)
// (where h(-u) Bq = h(u) Aq), or 0 when that is undefined.
double channel_potential_guess(const ZeroCurrentTerms& q) noexcept;

// The largest |u| searched: beyond it exp(|u|) overflows.
inline constexpr double zero_current_limit = 709.0;

ZeroCurrent solve_zero_current(const ZeroCurrentTerms& q, double u_start = 0.0) noexcept;

ZeroCurrent solve_zero_current(const CellParams& p, double na, double k, double cl, double u_start = 0.0) noexcept;

}  // namespace cellsim
