/*
 * Moves the cell forward by one explicit Euler step. The potential is solved into the state first,
 * because the rates are taken at it, and all three rates are fixed before any concentration moves.
 */
#include "model/time_step.hpp"

#include "model/potential.hpp"
#include "model/rates.hpp"

namespace cellsim {

PotentialSolver::PotentialSolver(PotentialPath path)
{
    if (path == PotentialPath::fast)
        fast_.emplace();
}

bool PotentialSolver::update(const CellParams& p, CellState& s)
{
    // The plain scan starts from whatever unach_ holds, and a previous solve leaves its bracket
    // there, so both ends are reset.
    unach_ = window_low;
    ukon_ = window_high;
    if (fast_) {
        if (!fast_->find_bracket(p, s, unach_, ukon_))
            return false;
        s.u = fast_->solve(unach_, ukon_);
    } else {
        if (!find_potential_bracket(p, s, unach_, ukon_))
            return false;
        s.u = solve_potential(p, s, unach_, ukon_);
    }
    return true;
}

StepOutcome advance_one_step(const CellParams& p, CellState& s, PotentialSolver& solver)
{
    if (!solver.update(p, s))
        return StepOutcome::range_not_found;
    cell_rates(p, s);
    const PlaceScope place(place_time_step);
    s.na = dt * s.prna + s.na;
    if (s.na <= low_sodium_limit)
        return StepOutcome::low_sodium;  // before k, cl and t move
    s.k = s.prk * dt + s.k;
    s.cl = s.prcl * dt + s.cl;
    refresh_balance(p, s);
    s.t = s.t + dt;
    return StepOutcome::advanced;
}

}  // namespace cellsim
