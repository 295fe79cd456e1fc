#include <cellsim/run.hpp>

#include <cfenv>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/final_report.hpp"
#include "engine/result_table.hpp"
#include "engine/time_course.hpp"

namespace cellsim {

namespace {

// The arithmetic the model is written for: round to nearest, subnormals
// kept (no flush to zero), no trap on any floating-point exception. The
// caller's environment, exception flags included, comes back at the end.
class ModelFloatEnvironment {
public:
    ModelFloatEnvironment()
    {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
#if defined(__SSE2__)
        constexpr unsigned flush_to_zero = 0x8000, denormals_are_zero = 0x0040;
        _mm_setcsr(_mm_getcsr() & ~(flush_to_zero | denormals_are_zero));
#endif
    }
    ~ModelFloatEnvironment() { std::fesetenv(&saved_); }
    ModelFloatEnvironment(const ModelFloatEnvironment&) = delete;
    ModelFloatEnvironment& operator=(const ModelFloatEnvironment&) = delete;

private:
    std::fenv_t saved_;
};

// A stage from its start state on: the potential solved afresh, the table
// header and the start row, the time course and the final report. An early
// stop writes its lines and returns its ending; a fault is thrown.
Ending run_stage(const CellParams& params, const StageLength& length, RunResult& run, PotentialSolver& solver,
                 Output& out, StepObserver* observer)
{
    CellState& s = run.state;
    if (!solver.update(params, s)) {  // the start potential
        write_range_not_found(out, solver.unach(), solver.ukon());
        return Ending::range_not_found;
    }
    run.potential_solved = true;

    write_table_header(out);  // the table header and the start row
    write_recorded_row(params, run, out, observer);

    switch (run_time_course(params, length, run, solver, out, observer)) {
    case CourseEnd::range_not_found: return Ending::range_not_found;
    case CourseEnd::low_sodium: return Ending::low_sodium;
    case CourseEnd::settled: break;
    }

    const FinalReport report = write_final_report(out, params, s);
    run.fluxes = report.fluxes;
    run.osor = report.osor;
    return Ending::complete;
}

// The phases of a run after the parameters are read.
Ending run_phases(const CellParams& params, const StageLength& length, RunResult& run, PotentialSolver& solver,
                  Output& out, StepObserver* observer)
{
    CellState& s = run.state;
    s = make_initial_state(params);  // faults when A/V = 0
    if (!state_is_valid(s)) {
        write_text(out, "BAD INITIAL DATA");
        end_line(out);
        return Ending::bad_initial_data;
    }
    return run_stage(params, length, run, solver, out, observer);
}

// Runs phases(run, solver, out) in the model's arithmetic and makes whatever
// ends it the ending of the result.
template <class Phases>
RunResult run_guarded(ResultSink& sink, const EngineOptions& options, Phases phases)
{
    const ModelFloatEnvironment environment;
    RunResult run;
    Output out(sink);
    PotentialSolver solver(options.path);
    try {
        run.ending = phases(run, solver, out);
    } catch (const Fault& fault) {
        run.ending = Ending::fault;
        run.fault = fault;
    }
    if (run.ending == Ending::range_not_found) {
        run.unach = solver.unach();
        run.ukon = solver.ukon();
    }
    return run;
}

}  // namespace

RunResult simulate(const CellParams& params, ResultSink& sink, const EngineOptions& options)
{
    return simulate(params, StageLength::rest(), sink, options);
}

RunResult simulate(const CellParams& params, const StageLength& length, ResultSink& sink,
                   const EngineOptions& options)
{
    return run_guarded(sink, options, [&](RunResult& run, PotentialSolver& solver, Output& out) {
        return run_phases(params, length, run, solver, out, options.observer);
    });
}

RunResult continue_run(const CellParams& before, const CellParams& after, const CellState& state,
                       const StageLength& length, ResultSink& sink, const EngineOptions& options)
{
    return run_guarded(sink, options, [&](RunResult& run, PotentialSolver& solver, Output& out) {
        run.state = state;
        apply_boundary_law(before, after, run.state);
        // No step of the stage has been taken: its start row shows rates 0,
        // as row 0 of a run does, and a stage of no steps rests on them.
        run.state.prna = 0.0;
        run.state.prk = 0.0;
        run.state.prcl = 0.0;
        return run_stage(after, length, run, solver, out, options.observer);
    });
}

}  // namespace cellsim
