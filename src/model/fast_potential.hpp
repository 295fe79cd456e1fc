// The potential solve of every integration step, made fast without changing
// a single result or fault of the plain solve (potential.hpp).
//
// Why the results are the same doubles:
// - The residual is F(u) = (A + P) exp(u) - (B + P) with P = c / u, where
//   c = (beta na)(1 - 1/gamma), A = (pcl cl0 + pk k) + pna na and
//   B = (pcl cl + pk k0) + pna na0 depend on the state only. Computing c, A
//   and B once per solve, with the same operations in the same order, gives
//   the doubles every evaluation computes afresh.
// - The scan's grid is the same sequence of doubles at every solve (-5.5
//   plus 0.013, again and again), so exp of its points is computed once, in
//   a table all solvers share (certified_scan.hpp). The scan needs each
//   point's residual once: the upper end of one interval is the lower end of
//   the next.
// - Every zeroin call of the refinement starts from the same bracket, and F
//   is a function of u alone during a solve, so values cached by exact
//   argument (the scan's residuals at the bracket's ends among them) are the
//   values a new evaluation would return.
//
// Why the scan may pass over grid points without evaluating them: the plain
// scan walks the intervals in order, and its result is the first event of
// that walk, an interval it takes (flo fhi < 0, flo and fhi not 0), a fault
// (of a residual or of the product flo fhi), or the interval that reaches
// window_high. certified_scan.hpp proves, for a run of grid points, that
// all residuals there have one strict sign and, under its guard, that no
// residual of the grid and no product of two can fault. Such a run holds no
// event, so the plain walk would pass over it. The scan of a solve under the
// guard (the guard depends on the state only):
// - proves the run from the first grid point up to the interval of the last
//   bracket (the root moves little from one step to the next), or up to a
//   point below it, trying the last bracket, then 1, 2, 4, ... intervals
//   lower, and starting from the first interval when none is proved;
// - walks from there exactly as the plain scan does: each point's residual
//   computed (with the same operations, so the same double), each interval
//   tested in order, the product flo fhi included; so the intervals that no
//   proof covers, the ends of proved runs, the interval of the sign change,
//   roots on grid points, products that underflow to 0 and signs decided by
//   rounding noise near the root, all come out as the plain walk has them;
// - when the walk gets long (after 2, 4, 8, ... intervals), tries to prove a
//   run from the point it has reached, the longest it finds by doubling and
//   then halving, and goes on walking from that run's last point.
// The last bracket is only a guess: whatever state the solver is handed,
// every point skipped is covered by a proof about this state. Without the
// guard (coefficients near the double range) the scan below is used.
//
// Why the faults are the same, in the same order:
// - c, A and B are computed before the first grid point is evaluated, in the
//   order the plain residual computes them there; a fault among them is the
//   fault the plain scan raises at its first evaluation, under the same
//   place. Later evaluations recompute the same doubles, so cannot fault.
// - Under the guard no operation of the scan can fault, so its residuals and
//   products are computed without checks. Without it, the residuals of a
//   block of grid points are computed together without checks. With c, A,
//   B and exp(u) finite, a point's result is infinite or NaN exactly when
//   one of its operations overflowed (an overflow propagates through the
//   remaining +, - and * by a finite non-zero factor), and u is never 0 on
//   the grid. That scan then walks the points in order and raises the
//   overflow at the first point the plain scan would have evaluated and
//   found overflowing; points past the bracket are never looked at. The
//   product flo fhi of its sign test stays a checked operation.
// - In the refinement, a value enters the cache only once computed without a
//   fault, so every first evaluation at a point is a real, checked one: the
//   point and order are those of the plain refinement, since zeroin sees the
//   same values.
//
// Why the first nine refinements may be skipped: only the tenth call's
// result is used, so the nine before it can change the run only by raising
// a fault. detail::refinement_is_safe proves that no operation of any zeroin call on
// the bracket [lo, hi] can fault; when it cannot prove it, all ten run.
// - zeroin evaluates f only inside [lo, hi]: each new b lies between b and
//   c (bisection, an accepted step shorter than 3/4 of c - b, or a step of
//   tol1 < |c - b| / 2), and rounding keeps a sum between its bounds.
// - The residual cannot fault there when 0 is outside the bracket and A, B
//   and P = c / u stay below 1e290: P lies between c / lo and c / hi
//   (division and rounding are monotone), exp(u) < 1.3 in the window, and
//   no sum or product of the residual then reaches the double range.
// - In zeroin, with finite values of f and a bracket narrower than 1, only
//   the inverse quadratic step can fault, and only through q = fa / fc and
//   the products built on it; |r| <= 1 and |s| < 1 there, and a zero q is
//   never divided by. With |q| <= 1e100 every such product stays below
//   1e210. fa and fc are residuals: |fa| <= f_max, and fc is not zero.
// - A non-zero computed F = X - Y, with X = (A + P) exp(u) and Y = B + P
//   both of magnitude at least m (a normal number), is at least m 2^-53:
//   doubles of magnitude at least m are multiples of the spacing of the
//   binade of m, which is at least m 2^-53, so is their exact difference,
//   and rounding to nearest does not take a multiple of a representable
//   spacing below it. A + P and B + P keep one sign over the bracket when
//   they have it at both ends (monotone again), which bounds |X| and |Y|
//   from below. Then |q| <= f_max / (m 2^-53) <= 1e80 2^53 < 1e100.
//
// Why the tenth may then run unchecked: the proof above covers every zeroin
// call on the bracket, the tenth too, so its checks cannot fire. It runs on
// plain doubles (zeroin_unchecked.hpp: zeroin's operations in zeroin's
// order, so the same points and the same root), on the residual computed
// with the operations of the checked one, and starts from the residuals the
// scan computed at the bracket's ends, which are the values zeroin's first
// two evaluations would return when the ends are those grid points (the
// lower end is recomputed as ukon - 0.013, which is the grid point below on
// all but three intervals; otherwise one checked call runs). Should an
// intermediate still come out infinite or NaN, the ten checked calls run
// instead, and raise whatever the plain refinement raises.
#pragma once

#include <array>
#include <cstdint>

#include "model/cell_params.hpp"
#include "model/cell_state.hpp"
#include "model/certified_scan.hpp"
#include "model/potential.hpp"

namespace cellsim {

namespace detail {
// True when no operation of a zeroin call on [lo, hi] can fault for the
// residual (A + c/u) exp(u) - (B + c/u); see above for the argument.
bool refinement_is_safe(double c, double A, double B, double lo, double hi);
}  // namespace detail

class FastPotential {
public:
    FastPotential();

    // As find_potential_bracket; the state's residual stays prepared for
    // the solve that follows.
    bool find_bracket(const CellParams& p, const CellState& s, Real& unach, Real& ukon);

    // As solve_potential, for the state of the last find_bracket.
    Real solve(Real unach, Real ukon);

    // Grid residuals the last find_bracket evaluated.
    [[nodiscard]] int scan_residuals() const { return scan_residuals_; }

private:
    friend struct FastPotentialProbe;  // the benchmarks replay recorded brackets through it

    static constexpr int block = ScanGrid::block;
    static constexpr int cache_bits = 8;
    static constexpr int cache_slots = 1 << cache_bits;

    // Where a scan ended: the interval taken (found) or the one that reached
    // window_high, with the residuals at its ends.
    struct ScanEnd {
        int interval;
        bool found;
        double flo, fhi;
    };

    void prepare(const CellParams& p, const CellState& s);
    ScanEnd certified_scan(const ResidualCoefficients& r);
    int proved_run_end(const ResidualCoefficients& r, int from, int last) const;
    double grid_residual(int i);  // unchecked: under the guard only
    ScanEnd blocked_scan();
    bool take(const ScanEnd& end, Real& unach, Real& ukon);  // the bracket for solve
    void evaluate(int last);
    bool quiet(int first);
    Real residual(Real u);  // checked, from c, A and B
    Real cached_residual(Real u);

    struct Slot {
        std::uint64_t key;    // the bits of u
        std::uint32_t stamp;  // the solve it belongs to
        double value;
    };
    Slot* find_slot(Real u);
    void remember(Real u, Real value);

    const ScanGrid* grid_;
    double f_[ScanGrid::padded_points];  // residual at each grid point this solve (blocked scan)
    int evaluated_ = 0;                  // grid points with f_ this solve
    int scan_residuals_ = 0;
    int last_bracket_ = -1;  // the interval the last scan took, -1 before the first

    double c_ = 0, A_ = 0, B_ = 0;  // of this solve's state
    double end_x_[2] = {}, end_f_[2] = {};  // the bracket's ends and their residuals, this state

    std::array<Slot, cache_slots> cache_{};
    std::uint32_t stamp_ = 0;  // the solve the cache slots belong to
};

}  // namespace cellsim
