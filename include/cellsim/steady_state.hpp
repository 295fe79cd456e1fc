// The steady state of the cell, solved rather than stepped to.
//
//   const cellsim::SteadyResult r = cellsim::steady_state(params);
//   if (r.ending == cellsim::Ending::complete) use(r.state, r.fluxes, r.tau, r.stable);
//
// At a steady state every net flux is 0 (the rates are J_i - c_i (sum J)/S,
// and A/V > 0). The state moves on the plane of its z (z constant), so two
// unknowns, na and cl, and two equations, JNa = 0 and JCl = 0 (JK follows
// from zero current), each scaled by the ion's gross flux, fix it. Newton's
// method with the analytic Jacobian, damped by backtracking and kept inside
// the region where na, k, cl and A/V are positive, solves them from the
// start state. Where Newton fails, or heads for A/V -> 0, the trajectory
// from the start state is followed by pseudo-transient continuation
// (linearly implicit steps of growing length) and Newton finishes from
// where it settles. A trajectory that runs on to A/V -> 0 belongs to a cell
// that swells without bound: no finite steady state, the ending `swelling`.
//
// The potential is the zero-current root over the whole range of exp, with
// no window: the fluxes and the potential here need not match what the
// program's time course would show for the same cell when its potential lies
// outside -146.9 .. +5.3 mV.
//
// Reentrant: nothing shared, nothing allocated, nothing thrown; the ending
// is returned.
#pragma once

#include <array>
#include <complex>
#include <optional>

#include <cellsim/cell_params.hpp>
#include <cellsim/cell_state.hpp>
#include <cellsim/endings.hpp>
#include <cellsim/fluxes.hpp>
#include <cellsim/real.hpp>

namespace cellsim {

struct SteadyResult {
    // complete (solved), bad_initial_data, no_potential (no zero-current root
    // at the start state), swelling, not_converged, or fault (a fault of the
    // initial state or of a stage boundary).
    Ending ending = Ending::complete;
    Fault fault;

    // The steady state: na, k, cl, A/V, V/A, z, u, and the rates there (of
    // the order of the residual); t as the start state had it. After
    // `swelling` the last state reached on the way; otherwise the start state.
    CellState state{};
    bool potential_solved = false;  // state.u holds a solved potential
    FluxBreakdown fluxes{};         // complete only
    std::optional<double> osor;     // complete only; none when undefined

    int iterations = 0;           // Newton steps
    int continuation_steps = 0;   // pseudo-transient steps, 0 when Newton alone sufficed
    double residual = 0.0;        // max over the ions of |net flux| / gross flux at the state

    // The dynamics linearised on the plane at the steady state.
    std::array<std::complex<double>, 2> eigenvalues{};
    double tau = 0.0;        // the slowest time constant, 1 / min |Re lambda|
    double stiffness = 0.0;  // dt |lambda|max with the Euler step dt = 0.1
    bool stable = false;     // every Re lambda < 0
    double start_stiffness = 0.0;  // the same at the start state (known unless no_potential or earlier)
};

// From the initial state the parameters give (checked as a run checks it).
SteadyResult steady_state(const CellParams& params) noexcept;

// From a given state (its na, k, cl, z; its u, when solved, starts the
// potential solve), under params.
SteadyResult steady_state(const CellParams& params, const CellState& start) noexcept;

// A later stage of a protocol: `state`, left by a stage under `before`,
// crosses the boundary to `after` (as continue_run has it) and settles under
// `after`.
SteadyResult continue_steady_state(const CellParams& before, const CellParams& after, const CellState& state) noexcept;

// The stiffness and the rest of the linearisation at any state (its z, its
// na and cl), the potential solved at zero current; none when there is no
// potential or the state lies outside.
struct StateDynamics {
    std::array<std::complex<double>, 2> eigenvalues{};
    double tau = 0.0;
    double stiffness = 0.0;
    bool stable = false;
    std::array<double, 3> rates{};  // prna, prk, prcl at the state itself
};
std::optional<StateDynamics> dynamics_at(const CellParams& params, const CellState& s) noexcept;

// The zero-current potential of a state, from s.u; none when there is no root.
std::optional<double> zero_current_potential(const CellParams& params, const CellState& s) noexcept;

}  // namespace cellsim
