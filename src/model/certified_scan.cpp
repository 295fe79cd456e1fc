#include "model/certified_scan.hpp"

#include "model/potential.hpp"
#include "numerics/real.hpp"

namespace cellsim {

namespace {

ScanGrid build_scan_grid()
{
    ScanGrid g;
    // The grid is accumulated by repeated addition, as the plain scan does.
    Real x = window_low;
    for (int i = 0; i < ScanGrid::points; ++i) {
        g.x[i] = x.value();
        g.exp_x[i] = exp(x).value();
        x = x + grid_step;
    }
    // Blocks are evaluated whole: the points past the grid only fill the
    // last one, and are never looked at.
    for (int i = ScanGrid::points; i < ScanGrid::padded_points; ++i) {
        g.x[i] = 1.0;
        g.exp_x[i] = 1.0;
    }
    while (g.x[g.limit] < window_high)
        ++g.limit;
    while (g.x[g.first_positive] < 0.0)
        ++g.first_positive;

    // (E - 1) / x is rounded twice (E - 1 is exact for E >= 1/2 only), so
    // within 2.01 u of its real value; 2^-50 = 8 u widens it by almost four
    // times that, and rounding the widened bound keeps it outside.
    constexpr double widen = 0x1p-50;
    bool ordered = g.x[0] != 0.0;
    for (int i = 0; i < ScanGrid::points; ++i) {
        const double h = (g.exp_x[i] - 1.0) / g.x[i];
        g.h_lo[i] = h * (1.0 - widen);
        g.h_hi[i] = h * (1.0 + widen);
        g.inv_x_hi[i] = (1.0 / std::fabs(g.x[i])) * (1.0 + widen);
        g.inv_x_max = std::max(g.inv_x_max, g.inv_x_hi[i]);
        if (i > 0)
            ordered = ordered && g.x[i] > g.x[i - 1] && g.x[i] != 0.0 && g.exp_x[i] >= g.exp_x[i - 1];
    }
    // Non-decreasing bounds: a running minimum from above, a running maximum
    // from below, each still a bound of every point it covers.
    for (int i = ScanGrid::points - 2; i >= 0; --i)
        g.h_lo[i] = std::min(g.h_lo[i], g.h_lo[i + 1]);
    for (int i = 1; i < ScanGrid::points; ++i)
        g.h_hi[i] = std::max(g.h_hi[i], g.h_hi[i - 1]);
    g.certifiable = ordered && g.limit < ScanGrid::points && g.first_positive > 0;
    return g;
}

}  // namespace

const ScanGrid& scan_grid()
{
    static const ScanGrid grid = build_scan_grid();
    return grid;
}

}  // namespace cellsim
