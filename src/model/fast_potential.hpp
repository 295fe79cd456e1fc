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
//   plus 0.013, again and again), so exp of its points is computed once per
//   run. The scan needs each point's residual once: the upper end of one
//   interval is the lower end of the next.
// - Every zeroin call of the refinement starts from the same bracket, and F
//   is a function of u alone during a solve, so values cached by exact
//   argument are the values a new evaluation would return.
//
// Why the faults are the same, in the same order:
// - c, A and B are computed before the first grid point is evaluated, in the
//   order the plain residual computes them there; a fault among them is the
//   fault the plain scan raises at its first evaluation, under the same
//   place. Later evaluations recompute the same doubles, so cannot fault.
// - The residuals of a block of grid points are computed together without
//   checks. With c, A, B and exp(u) finite, a point's result is infinite or
//   NaN exactly when one of its operations overflowed (an overflow
//   propagates through the remaining +, - and * by a finite non-zero
//   factor), and u is never 0 on the grid. The scan then walks the points in
//   order and raises the overflow at the first point the plain scan would
//   have evaluated and found overflowing; points past the bracket are never
//   looked at. The product flo fhi of the sign test stays a checked operation.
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
#pragma once

#include <array>
#include <cstdint>

#include "model/cell_params.hpp"
#include "model/cell_state.hpp"
#include "model/potential.hpp"

namespace cellsim {

namespace detail {
// True when no operation of a zeroin call on [lo, hi] can fault for the
// residual (A + c/u) exp(u) - (B + c/u); see above for the argument.
bool refinement_is_safe(double c, double A, double B, double lo, double hi);
}  // namespace detail

class FastPotential {
public:
    FastPotential();  // the grid and its exponentials

    // As find_potential_bracket; the state's residual stays prepared for
    // the solve that follows.
    bool find_bracket(const CellParams& p, const CellState& s, Real& unach, Real& ukon);

    // As solve_potential, for the state of the last find_bracket.
    Real solve(Real unach, Real ukon);

private:
    static constexpr int grid_points = 440;  // -5.5 and 439 additions of 0.013
    static constexpr int block = 16;         // grid points evaluated together
    static constexpr int padded_points = (grid_points + block - 1) / block * block + block;
    static constexpr int cache_bits = 8;
    static constexpr int cache_slots = 1 << cache_bits;

    void prepare(const CellParams& p, const CellState& s);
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

    double x_[padded_points];      // the grid
    double exp_x_[padded_points];  // exp of each grid point
    double f_[padded_points];      // residual at each grid point this solve
    int evaluated_ = 0;                        // grid points with f_ this solve
    int limit_ = 0;                            // the first grid point at or above window_high

    double c_ = 0, A_ = 0, B_ = 0;  // of this solve's state

    std::array<Slot, cache_slots> cache_{};
    std::uint32_t stamp_ = 0;  // the solve the cache slots belong to
};

}  // namespace cellsim
