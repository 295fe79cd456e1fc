// The grid of the bracket scan, and runs of it on which the zero-current
// residual is proved to keep one strict sign without being evaluated.
//
// docs/correctness.md gives the proof that every residual of a certified run
// has the run's strict sign and that no fault is possible under
// scan_guard_holds: read it before changing this file.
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
