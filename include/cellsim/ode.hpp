// The cell's time course integrated by CVODE (SUNDIALS): the same rates as
// the Euler step, the potential the zero-current solve without a window,
// the state on its plane of constant z (two unknowns, na and cl), BDF with
// a dense 2 x 2 system and an analytic Jacobian, error control by rtol and
// atol.
//
//   cellsim::ode::Integrator cvode;  // one per thread; reused run after run
//   const cellsim::ode::OdeResult r = cellsim::ode::simulate(params, cellsim::ode::OdeSpan::rest(500.0), {}, cvode);
//   if (r.ending == cellsim::ode::OdeEnding::at_rest) use(r.state);
//
// A run ends at rest (the rest test on the rates of the integrated state),
// at the end of its span, or by one of the orderly stops the Euler run
// knows (low sodium: na falls to 0.1; the cell swells without bound; no
// zero-current potential), by a fault of the model's arithmetic, or by a
// failure of CVODE, named by CVODE's flag. Nothing inside a call aborts,
// prints or throws. An Integrator holds its own SUNDIALS context and
// integrator memory and nothing is shared between Integrators, so runs go
// on in as many threads at once as there are Integrators.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <cellsim/cell_params.hpp>
#include <cellsim/cell_state.hpp>
#include <cellsim/fluxes.hpp>
#include <cellsim/real.hpp>

namespace cellsim::ode {

inline constexpr double default_rtol = 1e-8;

// A/V at or below swelling_fraction S: the cell has swollen without bound
// (its concentrations approach a state with no impermeant solute left), as
// the steady-state solve decides it.
inline constexpr double swelling_fraction = 1e-9;

// The default absolute tolerance: a thousandth of the medium's osmolarity
// S = na0 + k0 + cl0 + B0 in units of rtol, atol = 1e-3 rtol S, so that a
// concentration down to S / 1000 is kept to rtol relative and a smaller one
// to an absolute error below rtol S / 1000.
double default_atol(const CellParams& p, double rtol);

struct OdeSettings {
    double rtol = default_rtol;
    double atol = 0.0;          // 0: default_atol(p, rtol)
    double interval = 0.0;      // a row every `interval` of model time from the span's start; 0: none between
    std::int64_t max_steps = 100000;  // CVODE steps in one span before cvode_too_much_work
};

// How long a span runs, in model time: until rest, at most `duration`; or
// for `duration`, whatever the rates.
struct OdeSpan {
    bool until_rest = true;
    double duration = 0.0;
    [[nodiscard]] static constexpr OdeSpan rest(double t_max) { return {true, t_max}; }
    [[nodiscard]] static constexpr OdeSpan time(double d) { return {false, d}; }
};

enum class OdeEnding {
    at_rest,           // the rest test passed (until rest)
    span_end,          // the span's duration is over (until rest: t_max came first)
    bad_initial_data,  // the initial state is not admissible
    low_sodium,        // na fell to 0.1
    swelling,          // A/V fell to swelling_fraction S: no finite steady state
    no_potential,      // the zero-current condition has no root
    fault,             // an arithmetic fault of the model; see OdeResult::fault
    solver_failure,    // CVODE gave up; see OdeResult::cvode_flag
};

// Sees every row of a span: the start row, a row every interval, the last;
// with each, the CVODE steps the span has taken up to it.
class RowObserver {
public:
    virtual ~RowObserver() = default;
    virtual void row(const CellState& s, std::int64_t steps) = 0;
};

struct OdeResult {
    OdeEnding ending = OdeEnding::span_end;
    Fault fault;         // for OdeEnding::fault
    int cvode_flag = 0;  // for OdeEnding::solver_failure: CVODE's (negative) return flag
    // The state as the span left it, its u the zero-current potential and
    // its rates those of the state itself; for low sodium and swelling the
    // state where the limit was crossed. After a fault or a failure it is
    // the last state integrated.
    CellState state{};
    bool state_known = false;          // state holds a whole state (potential and rates)
    std::optional<double> t_rest;      // the first time the rest test passed
    std::int64_t steps = 0;            // CVODE's steps
    std::int64_t rhs_evaluations = 0;  // right-hand-side evaluations

    // At rest or at the span's end: the flux tables and OSOR of the last
    // state, from the smooth channel laws at its zero-current potential.
    bool report = false;
    FluxBreakdown fluxes{};
    std::optional<double> osor;  // none when undefined (no K uptake but the pump)
};

// The ending's name for a study's `ending` column: "cvode_" and CVODE's flag
// name in lower case without its "CV_", e.g. cvode_too_much_work.
std::string failure_name(int cvode_flag);

// The SUNDIALS context and CVODE's memory, vector, matrix and linear solver
// of one thread's runs, made at the first run and reinitialised for each
// later one.
class Integrator {
public:
    Integrator();
    ~Integrator();
    Integrator(const Integrator&) = delete;
    Integrator& operator=(const Integrator&) = delete;

    // A span from `start` under p: start's na, cl and z are the initial
    // state on the plane (k follows from them), t runs on from start.t.
    OdeResult run(const CellParams& p, const CellState& start, const OdeSpan& span, const OdeSettings& settings,
                  RowObserver* rows = nullptr) noexcept;

    struct Memory;

private:
    OdeResult integrate(const CellParams& p, const CellState& start, const OdeSpan& span,
                        const OdeSettings& settings, RowObserver* rows) noexcept;
    std::unique_ptr<Memory> memory_;
};

// The first stage of a run: from the initial state that p gives.
OdeResult simulate(const CellParams& p, const OdeSpan& span, const OdeSettings& settings, Integrator& integrator,
                   RowObserver* rows = nullptr) noexcept;

// A later stage: `state`, which a stage under `before` left, crosses the
// boundary to `after` by the engine's boundary law and runs on under it.
OdeResult continue_run(const CellParams& before, const CellParams& after, const CellState& state,
                       const OdeSpan& span, const OdeSettings& settings, Integrator& integrator,
                       RowObserver* rows = nullptr) noexcept;

}  // namespace cellsim::ode
