// The potential solve of every integration step, made fast without changing
// a single result or fault of the plain solve (potential.hpp).
//
// docs/correctness.md gives the argument that the results and the faults are
// the plain solve's, in the same order: read it before changing this file.
#pragma once

#include <array>
#include <cstdint>

#include <cellsim/cell_params.hpp>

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
