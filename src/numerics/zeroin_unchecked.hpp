// zeroin (zeroin.hpp) on plain doubles, for a caller that has proved that no
// operation of the call can fault: the same operations in the same order, so
// the same points, the same values and the same result, without a check of
// its own. It takes f at the two ends from the caller, who has them already.
//
// This is a second copy of the algorithm and must stay in step with the
// first, line for line: tests/unit/zeroin_unchecked_test.cpp runs both on
// many functions and brackets and compares every point evaluated and the
// result, bit for bit.
#pragma once

#include <cmath>

#include "numerics/zeroin.hpp"

namespace cellsim {

// As zeroin(ax, bx, tol, f) with fax = f(ax) and fbx = f(bx) already known,
// and f returning doubles. False, with root untouched, when an intermediate
// was not finite, which the caller's proof should rule out: the caller then
// makes the checked call, which raises the fault.
template <class F>
bool zeroin_unchecked(double ax, double bx, double fax, double fbx, double tol, F f, double& root)
{
    const double eps = machine_eps();

    double a = ax;
    double b = bx;
    double fa = fax;
    double fb = fbx;
    double c = 0, fc = 0, d = 0, e = 0;
    bool finite = std::isfinite(fa) && std::isfinite(fb);

    bool restart = true;
    for (;;) {
        if (restart) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }

        const double tol1 = ((2.0 * eps) * std::fabs(b)) + (0.5 * tol);
        const double xm = (c - b) * 0.5;
        if (!finite || !std::isfinite(xm))
            return false;
        if (std::fabs(xm) <= tol1 || fb == 0.0) {
            root = b;
            return true;
        }

        bool bisect = true;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            double p, q;
            if (a == c) {
                const double s = fb / fa;
                p = (2.0 * xm) * s;
                q = 1.0 - s;
            } else {
                q = fa / fc;
                const double r = fb / fc;
                const double s = fb / fa;
                p = ((((2.0 * xm) * q) * (q - r)) - ((b - a) * (r - 1.0))) * s;
                q = ((q - 1.0) * (r - 1.0)) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            p = std::fabs(p);
            const double twice_p = 2.0 * p;
            const double reach = ((3.0 * xm) * q) - std::fabs(tol1 * q);
            const double half_e = (0.5 * e) * q;
            // An overflow anywhere above ends in one of these, as inf or NaN.
            finite = std::isfinite(twice_p) && std::isfinite(reach) && std::isfinite(half_e);
            if (!finite)
                return false;
            if (twice_p < reach && std::fabs(half_e) > p) {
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
        if (std::fabs(d) > tol1)
            b = b + d;
        else
            b = ((xm / std::fabs(xm)) * std::fabs(tol1)) + b;  // sign_transfer(tol1, xm) + b; xm is not 0
        fb = f(b);
        const double side = fc / std::fabs(fc);
        finite = std::isfinite(b) && std::isfinite(fb) && std::isfinite(side);
        restart = fb * side > 0.0;
    }
}

}  // namespace cellsim
