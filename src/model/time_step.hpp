// One explicit integration step of the cell: the potential solved for the
// current state, the rates at that potential, then na, k and cl advanced by
// dt and the balance refreshed.
#pragma once

#include <optional>

#include <cellsim/cell_params.hpp>
#include <cellsim/potential_path.hpp>

#include "model/cell_state.hpp"
#include "model/fast_potential.hpp"

namespace cellsim {

inline constexpr double dt = 0.1;
inline constexpr double low_sodium_limit = 0.1;  // na at or below it stops the run

// The potential solve of one run, with the scratch of the fast path.
class PotentialSolver {
public:
    explicit PotentialSolver(PotentialPath path);

    // Solves the potential of s into s.u. False, with s unchanged, when the
    // scan finds no bracket; the last interval it probed is then in
    // unach() and ukon().
    bool update(const CellParams& p, CellState& s);

    [[nodiscard]] Real unach() const { return unach_; }
    [[nodiscard]] Real ukon() const { return ukon_; }

private:
    std::optional<FastPotential> fast_;  // none on the plain path
    Real unach_, ukon_;
};

enum class StepOutcome {
    advanced,         // na, k, cl, the balance and t moved on
    range_not_found,  // no bracket of the potential: nothing moved
    low_sodium,       // na fell to low_sodium_limit or below: na moved, k, cl and t did not
};

// solve u; prna, prk, prcl at u; na += dt prna (stop when na <= 0.1);
// k += prk dt; cl += prcl dt; A/V, z, V/A; t += dt.
StepOutcome advance_one_step(const CellParams& p, CellState& s, PotentialSolver& solver);

}  // namespace cellsim
