#include "engine/engine.hpp"

#include <cfenv>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/final_report.hpp"
#include "engine/result_table.hpp"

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

// The phases of a run after the parameters are read. An early stop writes
// its lines and returns its ending; a fault is thrown.
Ending run_phases(const CellParams& params, RunResult& run, PotentialSolver& solver, Output& out,
                  StepObserver* observer)
{
    CellState& s = run.state;
    s = make_initial_state(params);  // faults when A/V = 0
    if (!state_is_valid(s)) {
        write_text(out, "BAD INITIAL DATA");
        end_line(out);
        return Ending::bad_initial_data;
    }

    if (!solver.update(params, s)) {  // the initial potential
        write_range_not_found(out, solver.unach(), solver.ukon());
        return Ending::range_not_found;
    }
    run.potential_solved = true;

    write_table_header(out);  // the table header and row 0
    write_table_row(out, params, s);
    run.rows[0] = s;
    run.row_count = 1;

    switch (run_time_course(params, run, solver, out, observer)) {
    case CourseEnd::range_not_found: return Ending::range_not_found;
    case CourseEnd::low_sodium: return Ending::low_sodium;
    case CourseEnd::settled: break;
    }

    const FinalReport report = write_final_report(out, params, s);
    run.fluxes = report.fluxes;
    run.osor = report.osor;
    return Ending::complete;
}

}  // namespace

RunResult simulate(const CellParams& params, ResultSink& sink, const EngineOptions& options)
{
    const ModelFloatEnvironment environment;
    RunResult run;
    Output out(sink);
    PotentialSolver solver(options.path);
    try {
        run.ending = run_phases(params, run, solver, out, options.observer);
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

}  // namespace cellsim
