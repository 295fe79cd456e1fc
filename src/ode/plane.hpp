// The cell on its plane of constant z. The dynamics conserve the mean charge
// z of the impermeant solute (the net charge flux is zero at the
// zero-current potential, and A/V and na + k - cl shrink or grow alike with
// the water that follows the solute), so the state moves on a plane and two
// unknowns suffice: na and cl, with k from the charge and osmotic balance
//
//   na + k - cl + z A/V = 0,  A/V = S - na - k - cl
//   =>  k = (cl (1 + z) - z S) / (1 - z) - na.
//
// Plain doubles: what is computed here steers the integrator's Newton
// iteration and never reaches a result on its own.
#pragma once

#include "model/cell_params.hpp"

namespace cellsim::ode {

// k on the plane of z through na and cl, in a medium of osmolarity S.
double k_on_plane(double z, double S, double na, double cl);

// The Jacobian of (prna, prcl) with respect to (na, cl) on the plane of z,
// with k from k_on_plane and u the zero-current potential of the state:
// jac[i][j] = d rate_i / d y_j with y = (na, cl). The potential's own
// dependence on the state enters through du/dx = -I_x / I_u of the
// zero-current residual I(u) = h(-u) Bq - h(u) Aq - Pm, h(x) = x/(1 - e^-x).
struct PlaneJacobian {
    double jac[2][2];
};
PlaneJacobian plane_jacobian(const CellParams& p, double z, double na, double k, double cl, double u);

}  // namespace cellsim::ode
