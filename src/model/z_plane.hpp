// The cell on the plane of its impermeant charge z.
//
// With the potential at zero current the net charge flux is 0, so the
// dynamics conserve z = (cl - na - k) / (A/V): the state moves on a plane in
// (na, k, cl), and two of the three concentrations fix it. Here they are na
// and cl, with k from charge and osmotic balance:
//     na + k - cl + z A/V = 0,  A/V = S - na - k - cl
//     =>  k = (cl (1 + z) - z S) / (1 - z) - na.
// na, k, cl and A/V are then linear in (na, cl).
//
// The fluxes are the laws of fluxes.hpp with the channel terms in the form
// smooth at u = 0 and finite over the whole range of exp (zero_current.hpp):
//     Na channel  pna (na0 h(-u) - na h(u)),   K channel  pk (k0 h(-u) - k h(u)),
//     Cl channel  pcl (cl0 h(u) - cl h(-u)),
// and the potential is the root of the zero-current condition, so along the
// plane du/dx = -I_x / I_u. Plain doubles: nothing here throws or allocates.
#pragma once

#include <array>
#include <complex>
#include <optional>

#include <cellsim/cell_params.hpp>

#include "model/fluxes.hpp"

namespace cellsim {

struct ZPlane {
    double S;  // external osmolarity na0 + k0 + cl0 + B0
    double z;  // the conserved mean charge of the impermeant solute

    [[nodiscard]] double k_of(double na, double cl) const { return (cl * (1.0 + z) - z * S) / (1.0 - z) - na; }
    [[nodiscard]] double dk_dcl() const { return (1.0 + z) / (1.0 - z); }  // and dk/dna = -1
    [[nodiscard]] double av_of(double na, double k, double cl) const { return ((S - k) - na) - cl; }
};

ZPlane z_plane_of(const CellParams& p, double z) noexcept;

// Everything about one point of the plane. Ions in the order of `ions`.
struct PlanePoint {
    double na, k, cl, av, u;
    std::array<double, 3> J;      // net flux of each ion, into the cell
    std::array<double, 3> gross;  // |influx| + |efflux| of each ion over every pathway
    std::array<double, 3> rate;   // prna, prk, prcl: J less the ion's share of the water flow, J_i - c_i (sum J) / S
    double du[2];                 // du / d(na, cl) on the plane: -I_x / I_u
    double dJ[3][2];              // dJ_ion / d(na, cl) on the plane, u at zero current
    double drate[2][2];           // d(prna, prcl) / d(na, cl)
    int potential_evaluations;
};

enum class PlaneStatus {
    ok,
    outside,       // a concentration or A/V not positive
    no_potential,  // the zero-current condition has no root
    not_finite,    // a flux or derivative beyond the double range
};

// The point (na, cl) of the plane, its potential solved from u_start.
PlaneStatus evaluate_plane(const CellParams& p, const ZPlane& plane, double na, double cl, double u_start,
                           PlanePoint& out) noexcept;

// The potential to start from at x moved by (dna, dcl): x's own, moved along its tangent.
inline double predicted_u(const PlanePoint& x, double dna, double dcl)
{
    return x.u + (x.du[0] * dna + x.du[1] * dcl);
}

// The dynamics linearised at a point: the two eigenvalues of d(prna, prcl)/d(na, cl)
// (the third, along the normal of the plane, is 0: z is conserved).
struct Linearisation {
    std::array<std::complex<double>, 2> eigenvalues;
    double tau;        // the slowest time constant 1 / min |Re lambda| (infinite when one is 0)
    double stiffness;  // dt |lambda|max: forward Euler with dt oscillates past 1, diverges past 2
    bool stable;       // every Re lambda < 0
};

Linearisation linearise(const PlanePoint& point) noexcept;

// The flux tables at a point, from the smooth channel laws.
FluxBreakdown plane_fluxes(const CellParams& p, const PlanePoint& point) noexcept;

}  // namespace cellsim
