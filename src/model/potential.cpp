#include "model/potential.hpp"

#include "numerics/zeroin.hpp"

namespace cellsim {

Real potential_residual(const CellParams& p, const CellState& s, Real u)
{
    const PlaceScope place(place_residual);
    const Real pump = p.beta * s.na;  // before 1/gamma, as the product has them
    const Real P = (pump * (1.0 - 1.0 / p.gamma)) / u;  // pump term
    return (((p.pcl * p.cl0 + p.pk * s.k) + p.pna * s.na) + P) * exp(u)
           - (((p.pcl * s.cl + p.pk * p.k0) + p.pna * p.na0) + P);
}

bool find_potential_bracket(const CellParams& p, const CellState& s, Real& unach, Real& ukon)
{
    const PlaceScope place(place_bracket_scan);
    // The grid is accumulated by repeated addition, so its points are the
    // same doubles at every solve; 438 intervals lie below the limit.
    Real x = unach;
    for (;;) {
        const Real flo = potential_residual(p, s, x);
        x = x + grid_step;
        const Real fhi = potential_residual(p, s, x);
        if (x >= window_high) {  // before the sign test: the interval reaching the limit is not taken
            unach = x - grid_step;
            ukon = x;
            return false;
        }
        if (flo * fhi < 0.0 && flo != 0.0 && fhi != 0.0)
            break;
    }
    unach = x - grid_step;
    ukon = x;
    return true;
}

Real solve_potential(const CellParams& p, const CellState& s, Real unach, Real ukon)
{
    const PlaceScope place(place_refinement);
    const auto F = [&p, &s](Real u) { return potential_residual(p, s, u); };
    Real tol = 0.1;
    Real u;
    for (int i = 0; i < 10; ++i) {
        tol = tol * 0.1;
        u = zeroin(unach, ukon, tol, F);
    }
    return u;
}

}  // namespace cellsim
