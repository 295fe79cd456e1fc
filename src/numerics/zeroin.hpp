// zeroin: a root of f between ax and bx, by Brent's method in the ZEROIN form
// of Forsythe, Malcolm and Moler ("Computer Methods for Mathematical
// Computations", 1977).
//
// Every iteration keeps a bracket [b, c] across which f changes sign, with b
// the better end. It tries inverse quadratic interpolation (a secant step when
// only two distinct points are known), takes that step only when it stays well
// inside the bracket and shrinks fast enough, and bisects otherwise. No step
// is shorter than tol1, which joins the caller's tolerance with the relative
// precision of the arithmetic.
#pragma once

#include "numerics/real.hpp"

namespace cellsim {

// The place of the arithmetic of zeroin in a fault report.

namespace detail {
double probe_machine_eps();
}  // namespace detail

// The relative precision of the arithmetic: the first of 1/2, 1/4, ...
// whose sum with 1 is not above 1. The first call measures it, whichever
// thread makes it; it cannot change afterwards.
inline double machine_eps()
{
    static const double eps = detail::probe_machine_eps();
    return eps;
}

// |x| when y > 0, -|x| when y < 0, and 0 when y = 0 whatever x is. It
// cannot fault: for y != 0, y / |y| is exactly 1 or -1.
inline Real sign_transfer(Real x, Real y)
{
    if (y == 0.0)
        return 0.0;
    return (y / abs(y)) * abs(x);
}

// A root of f in the bracket [ax, bx] (either order), to within
// 4 machine_eps |b| + tol. f is called at ax, at bx, then once an iteration.
template <class F>
Real zeroin(Real ax, Real bx, Real tol, F f)
{
    const Real eps = machine_eps();
    const PlaceScope place(place_zeroin);

    Real a = ax;
    Real b = bx;
    Real fa = f(a);
    Real fb = f(b);
    Real c, fc, d, e;

    bool restart = true;
    for (;;) {
        if (restart) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        // Keep b the end with the smaller |f|; a and c both become the old b.
        if (abs(fc) < abs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }

        const Real tol1 = ((2.0 * eps) * abs(b)) + (0.5 * tol);
        const Real xm = (c - b) * 0.5;
        if (abs(xm) <= tol1 || fb == 0.0)
            return b;

        bool bisect = true;
        // Interpolation is tried only when the step before last was not tiny
        // and the last step improved |f|.
        if (abs(e) >= tol1 && abs(fa) > abs(fb)) {
            Real p, q;
            if (a == c) {
                // Only two distinct points: secant.
                const Real s = fb / fa;
                p = (2.0 * xm) * s;
                q = 1.0 - s;
            } else {
                // Inverse quadratic through a, b and c.
                q = fa / fc;
                const Real r = fb / fc;
                const Real s = fb / fa;
                p = ((((2.0 * xm) * q) * (q - r)) - ((b - a) * (r - 1.0))) * s;
                q = ((q - 1.0) * (r - 1.0)) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            p = abs(p);
            // Accept only a step that stays inside 3/4 of the bracket and is
            // shorter than half the step before last.
            if (2.0 * p < ((3.0 * xm) * q) - abs(tol1 * q) && abs((0.5 * e) * q) > p) {
                e = d;
                d = p / q;
                bisect = false;
            }
        }
        if (bisect) {
            d = xm;
            e = d;
        }

        a = b;
        fa = fb;
        if (abs(d) > tol1)
            b = b + d;
        else
            b = sign_transfer(tol1, xm) + b;  // a step of tol1 towards c
        fb = f(b);
        // A new b on the side of c: the root lies between a and b.
        restart = fb * (fc / abs(fc)) > 0.0;
    }
}

}  // namespace cellsim
