/*
 * Runs one stage through the cellsim ODE integrator and translates its outcome into the study's
 * own result type. Settings and span go in, rows come back through an adapter while the
 * integration proceeds, and the ending, state and counters are copied out afterwards.
 */
#include "study/running/cvode_stage.hpp"

#include <cellsim/ode.hpp>

namespace cellsim::study {

namespace {

// Keeps a reference to the caller's function, which must therefore outlive the adapter; an empty
// function means rows are dropped.
class Rows final : public ode::RowObserver {
public:
    explicit Rows(const CvodeRow& row) : row_(row) {}
    void row(const CellState& s, std::int64_t steps) override
    {
        if (row_)
            row_(s, steps);
    }

private:
    const CvodeRow& row_;
};

Ending ending_of(ode::OdeEnding e)
{
    switch (e) {
    case ode::OdeEnding::at_rest:
    case ode::OdeEnding::span_end: return Ending::complete;
    case ode::OdeEnding::bad_initial_data: return Ending::bad_initial_data;
    case ode::OdeEnding::low_sodium: return Ending::low_sodium;
    case ode::OdeEnding::swelling: return Ending::swelling;
    case ode::OdeEnding::no_potential: return Ending::no_potential;
    case ode::OdeEnding::fault: return Ending::fault;
    case ode::OdeEnding::solver_failure: return Ending::solver_failure;
    }
    // Reached only by a value outside the enumerators handled above, which is reported as a fault.
    return Ending::fault;
}

}  // namespace

CvodeStage run_cvode_stage(bool first, const CellParams& before, const CellParams& params, const CellState& carried,
                           bool until_rest, double duration, const CvodeOptions& options, const CvodeRow& row)
{
    thread_local ode::Integrator integrator;
    ode::OdeSettings settings;
    settings.rtol = options.rtol;
    settings.atol = options.atol;
    settings.interval = options.interval;
    // The same number is a time limit when waiting for rest and the exact length otherwise.
    const ode::OdeSpan span = until_rest ? ode::OdeSpan::rest(duration) : ode::OdeSpan::time(duration);
    Rows rows(row);
    // `before` and `carried` are used only when the stage is not the first.
    const ode::OdeResult o = first ? ode::simulate(params, span, settings, integrator, &rows)
                                   : ode::continue_run(before, params, carried, span, settings, integrator, &rows);
    CvodeStage stage;
    RunResult& r = stage.result;
    r.ending = ending_of(o.ending);
    r.fault = o.fault;
    r.state = o.state;
    r.potential_solved = o.state_known;
    r.steps = o.steps;
    // Without a report, fluxes and osor keep the defaults RunResult gives them.
    if (o.report) {
        r.fluxes = o.fluxes;
        r.osor = o.osor;
    }
    if (o.ending == ode::OdeEnding::solver_failure)
        stage.ending_text = ode::failure_name(o.cvode_flag);
    stage.t_rest = o.t_rest;
    stage.rhs_evaluations = o.rhs_evaluations;
    return stage;
}

}  // namespace cellsim::study
