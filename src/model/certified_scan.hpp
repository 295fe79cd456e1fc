// The grid of the bracket scan, and runs of it on which the zero-current
// residual is proved to keep one strict sign without being evaluated.
//
// The residual at a grid point x is computed as
//     F = fl( fl( fl(A + P) * E ) - fl(B + P) ),   P = fl(c / x),
// with E the double exp(x) that every solve uses at that point (the grid is
// the same sequence of doubles at every solve, so E is a fixed double too).
// Write X and Y for the two rounded halves and
//     G = A E - B + c h,   h = (E - 1) / x,
// for the real value of the formula on the doubles A, B, c, x and E.
//
// 1. The computed F has the sign of X - Y: the subtraction is rounded to
//    nearest, which keeps the sign, and a difference of two doubles that
//    falls below the normal range is exact, so F = 0 only when X = Y.
// 2. By the standard model of rounding (each result is the exact one times
//    1 + d, |d| <= u = 2^-53, plus an absolute error below 2^-1074 for a
//    product or quotient that underflows; a sum that underflows is exact),
//        X - Y - G = (c/x)(E - 1) d1 + (A + P) E ((1 + d2)(1 + d3) - 1)
//                    - (B + P) d4 + (absolute terms of underflow),
//    so |X - Y - G| <= 2.01 u M + 2^-1072 with
//        M = |A| E + |B| + 2 |c| (1 + E) / |x|.
//    Whenever |G| exceeds that bound, X - Y and hence F have the sign of G.
// 3. Over a run of consecutive grid points on one side of 0, the grid is
//    increasing and E does not decrease (both checked when the tables are
//    built), so E lies between its values at the two ends of the run and
//    1 / |x| is largest at one of the ends. The tables hold h_lo <= h <=
//    h_hi at every point (the quotient computed in double, widened by
//    2^-50 relative, eight times its own rounding), made non-decreasing
//    along the grid by running minima and maxima, so h over the run lies
//    between h_lo of its first point and h_hi of its last. Hence every G of
//    the run lies in [L, U] with
//        L = min(A E0, A E1) - B + min(c h_lo0, c h_hi1),
//        U = max(A E0, A E1) - B + max(c h_lo0, c h_hi1),
//    whatever the signs of A and c, and every M of the run is at most
//        M_run = |A| E1 + |B| + 2 |c| (1 + E1) w,   w >= 1 / |x| at both ends.
//    All of it costs O(1) per run, whatever its length.
// 4. L, U and M_run are themselves computed in double: L and U lie within
//    about 2.01 u M_run of their real values, and M_run within a few u of
//    its own. The run is certified positive when the computed L exceeds
//    16 u M_run + 2^-1000 (negative when U is below minus that): the real
//    G of each point is then above (16 - 2.1 - 0.1) u M_run + 2^-1000 - small,
//    more than the 2.01 u M + 2^-1072 of item 2, so every point of the run
//    has that strict sign. Neither L nor U needs M_run to be normal; where
//    the residuals are so small that the absolute term dominates, nothing
//    is certified and the scan evaluates those points.
// 5. No fault anywhere on the grid when G_max = |A| + |B| + 2 |c| max 1/|x|
//    is below 1e150 (scan_guard_holds): |P| < 1e150, X below 1.3e150 since
//    E < 1.3 in the window, |F| < 3e150, so no residual and no product of
//    two of them comes near the double range; x is never 0 on the grid and
//    exp of the grid cannot overflow.
//
// A run of one strict sign, under the guard, holds no interval that the scan
// takes (the product of two residuals of one sign is positive, or +0 when it
// underflows, never negative) and raises no fault: the plain scan would pass
// over it without an event, so it need not be evaluated.
#pragma once

#include <algorithm>
#include <cmath>

namespace cellsim {

struct ScanGrid {
    static constexpr int points = 440;  // window_low and 439 additions of grid_step
    static constexpr int block = 16;    // grid points evaluated together by the blocked scan
    static constexpr int padded_points = (points + block - 1) / block * block + block;

    double x[padded_points];      // the grid; 1 past its end
    double exp_x[padded_points];  // exp of each grid point; 1 past its end
    double h_lo[points];          // h_lo <= (exp_x - 1) / x <= h_hi, both non-decreasing
    double h_hi[points];
    double inv_x_hi[points];  // at least 1 / |x|
    double inv_x_max = 0;     // the largest inv_x_hi
    int limit = 0;            // the first point at or above window_high
    int first_positive = 0;   // the first point above 0
    bool certifiable = false;  // x increasing and exp_x not decreasing, as runs need
};

// The grid shared by every solver: immutable once built, at the first call.
const ScanGrid& scan_grid();

// The residual (A + c/u) exp(u) - (B + c/u) of one solve.
struct ResidualCoefficients {
    double c, A, B;
};

// No residual of the grid and no product of two of them can overflow.
inline bool scan_guard_holds(const ScanGrid& g, const ResidualCoefficients& r)
{
    const double largest = (std::fabs(r.A) + std::fabs(r.B)) + 2.0 * std::fabs(r.c) * g.inv_x_max;
    return g.certifiable && largest < 1e150;
}

namespace detail {

inline constexpr double certify_relative = 16.0 * 0x1p-53;
inline constexpr double certify_absolute = 0x1p-1000;

// The sign of every residual at the points first..last, all on one side of
// 0, or 0 when it is not proved.
inline int certified_sign_one_side(const ScanGrid& g, const ResidualCoefficients& r, int first, int last)
{
    const double E0 = g.exp_x[first], E1 = g.exp_x[last];
    const double AE0 = r.A * E0, AE1 = r.A * E1;
    const double ch0 = r.c * g.h_lo[first], ch1 = r.c * g.h_hi[last];
    const double w = std::max(g.inv_x_hi[first], g.inv_x_hi[last]);
    const double M = (std::fabs(r.A) * E1 + std::fabs(r.B)) + (2.0 * std::fabs(r.c) * w) * (1.0 + E1);
    const double margin = certify_relative * M + certify_absolute;
    if ((std::min(AE0, AE1) - r.B) + std::min(ch0, ch1) > margin)
        return 1;
    if ((std::max(AE0, AE1) - r.B) + std::max(ch0, ch1) < -margin)
        return -1;
    return 0;
}

}  // namespace detail

// +1 or -1 when every residual at the points first..last (first <= last) is
// proved to have that strict sign, 0 when it is not proved. Callers check
// scan_guard_holds first, which also requires the tables to be certifiable.
inline int certified_sign(const ScanGrid& g, const ResidualCoefficients& r, int first, int last)
{
    if (last < g.first_positive || first >= g.first_positive)
        return detail::certified_sign_one_side(g, r, first, last);
    // Across 0: the two sides apart, and one sign for both.
    const int below = detail::certified_sign_one_side(g, r, first, g.first_positive - 1);
    if (below == 0)
        return 0;
    return detail::certified_sign_one_side(g, r, g.first_positive, last) == below ? below : 0;
}

}  // namespace cellsim
