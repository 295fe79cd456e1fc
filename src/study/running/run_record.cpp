#include "study/running/run_record.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "engine/result_table.hpp"
#include <cellsim/steady_state.hpp>
#include "model/electrochemical.hpp"
#include "model/fluxes.hpp"
#include "study/parameters.hpp"
#include "study/writing/columns.hpp"
#if defined(CELLSIM_STUDY_CVODE)
#include "study/running/cvode_stage.hpp"
#endif

namespace cellsim::study {

namespace {

// The rest test of the time course, in plain doubles: it must never fault.
bool at_rest(const CellState& s) { return rates_at_rest(s.prna.value(), s.prk.value(), s.prcl.value()); }

// The state with u the zero-current potential of its own na, k and cl (the
// program's u is the one solved before the step that made them); as it is
// where that has no root.
CellState with_own_potential(const CellParams& p, const CellState& s)
{
    CellState own = s;
    if (const auto u = zero_current_potential(p, s))
        own.u = *u;
    return own;
}

// Sees every step and row of a stage: the first step at rest, and the time
// course, which it writes as the stage goes: every table row, or the start
// row and every `every` steps (of the stage's own). Steps in the time course
// run on across stages: a stage's step n is `first_step` + n.
//
// The rows' volumes are relative to the run's start (the first row of the
// first stage) and, in a study of stages, to the end of the first stage:
// the first stage's rows wait for it to end (`deferred`), then flush() writes
// them. With own_potential, each row's u is solved for its own state under
// those parameters; without, it is the program's.
class StageObserver final : public StepObserver {
public:
    StageObserver(std::uint64_t run, const Stage* stage, std::int64_t first_step, std::int64_t every,
                  std::string& rows, std::optional<double> va_start, std::optional<double> va_stage0,
                  bool deferred, const CellParams* own_potential)
        : va_initial(va_start), run_(run), stage_(stage), first_step_(first_step), every_(every), rows_(rows),
          va_stage0_(va_stage0), deferred_(deferred), own_potential_(own_potential)
    {
    }

    void after_step(const CellState& s, std::int64_t step) override
    {
        if (!t_rest && at_rest(s))
            t_rest = s.t.value();
        if (every_ > 0) {
            if (step % every_ == 0)
                append_timecourse_row(rows_, run_, stage_, first_step_ + step, s);
            else
                last_ = s;
        }
        last_step_ = step;
    }

    void after_row(const CellState& s) override
    {
        if (!va_initial)
            va_initial = s.va.value();
        if (every_ == 0 || !started_)
            append_timecourse_row(rows_, run_, stage_, first_step_ + last_step_, s);
        started_ = true;
    }

    // A row of a time course integrated elsewhere (CVODE's), after `steps`
    // of the stage's steps.
    void row(const CellState& s, std::int64_t steps)
    {
        if (!va_initial)
            va_initial = s.va.value();
        append_timecourse_row(rows_, run_, stage_, first_step_ + steps, s);
    }

    // The stage's last step, when the cadence left it out.
    void finish()
    {
        if (every_ > 0 && started_ && last_step_ > 0 && last_step_ % every_ != 0)
            append_timecourse_row(rows_, run_, stage_, first_step_ + last_step_, last_);
    }

    // The first stage's rows, once its end is known.
    void flush(std::optional<double> va_stage0)
    {
        for (const auto& [step, state] : held_)
            append_row(rows_, timecourse_columns(stage_ != nullptr),
                       TimecourseSource{run_, stage_, step, state, va_initial, va_stage0});
        held_.clear();
    }

    std::optional<double> t_rest;
    std::optional<double> va_initial;  // V/A of the run's first row

private:
    void append_timecourse_row(std::string& out, std::uint64_t run, const Stage* stage, std::int64_t step,
                               const CellState& state)
    {
        const CellState s = own_potential_ != nullptr ? with_own_potential(*own_potential_, state) : state;
        if (deferred_)
            held_.emplace_back(step, s);
        else
            append_row(out, timecourse_columns(stage != nullptr),
                       TimecourseSource{run, stage, step, s, va_initial, va_stage0_});
    }

    std::uint64_t run_;
    const Stage* stage_;
    std::int64_t first_step_;
    std::int64_t every_;
    std::string& rows_;
    std::int64_t last_step_ = 0;
    bool started_ = false;
    CellState last_{};
    std::optional<double> va_stage0_;
    bool deferred_ = false;
    const CellParams* own_potential_;
    std::vector<std::pair<std::int64_t, CellState>> held_;
};

}  // namespace

std::string summary_header(bool staged) { return header_line<SummarySource>(summary_columns(staged)); }

std::string timecourse_header(bool staged) { return header_line<TimecourseSource>(timecourse_columns(staged)); }

std::string run_folder_name(std::uint64_t run)
{
    char text[32];
    std::snprintf(text, sizeof text, "%06llu", static_cast<unsigned long long>(run));
    return text;
}

std::string data_file_text(const CellParams& p, std::uint64_t run)
{
    std::string text = "cellsim-study run " + run_folder_name(run) + "\r\n";
    for (std::size_t i = 0; i < param_count; ++i) {
        if (i > 0)
            text += ' ';
        append_param(text, p, i);
    }
    // The comment line names the values as the program's own files do: the
    // initial concentrations without "_init".
    text += "\r\n";
    for (std::size_t i = 0; i < param_count; ++i) {
        if (i > 0)
            text += ' ';
        const std::string_view name = param_names[i];
        text += name.ends_with("_init") ? name.substr(0, name.size() - 5) : name;
    }
    text += "\r\n";
    return text;
}

namespace {

// The start state of a stage: the initial state for the first, the state
// carried over across the boundary for a later one; none where that faults.
std::optional<CellState> stage_start(std::size_t i, const CellParams& before, const CellParams& params,
                                     const CellState& carried)
{
    try {
        if (i == 0)
            return make_initial_state(params);
        CellState s = carried;
        apply_boundary_law(before, params, s);
        return s;
    } catch (const Fault&) {
        return std::nullopt;
    }
}

std::optional<double> larger(std::optional<double> a, std::optional<double> b)
{
    if (a && b)
        return std::max(*a, *b);
    return a ? a : b;
}

// A steady solve as the summary's columns read a run.
RunResult as_run_result(const SteadyResult& sr)
{
    RunResult r;
    r.ending = sr.ending;
    r.fault = sr.fault;
    r.state = sr.state;
    r.potential_solved = sr.potential_solved;
    r.fluxes = sr.fluxes;
    r.osor = sr.osor;
    return r;
}

Settling steady_settling(const SteadyResult& sr)
{
    Settling s;
    if (sr.ending == Ending::complete) {
        s.at_rest = true;
        s.tau = sr.tau;
        s.stable = sr.stable;
        s.stiffness = std::max(sr.stiffness, sr.start_stiffness);
    } else if (sr.ending == Ending::swelling) {
        s.at_rest = false;  // it never settles
        s.stiffness = sr.start_stiffness;
    }
    return s;
}

// The stepped stage's settling: the rest test and the dynamics at the final
// state when it completed, the stiffness at its start in any case. The rest
// test reads the rates of the stage's last step; a stage that took no step
// (hp = 0) has none of its own, so it reads the rates of the state itself
// under the stage's parameters, and is not at rest where they are unknown.
Settling euler_settling(const CellParams& params, const std::optional<CellState>& start, const RunResult& r)
{
    Settling s;
    std::optional<double> start_stiffness;
    if (start)
        if (const auto d = dynamics_at(params, *start))
            start_stiffness = d->stiffness;
    s.stiffness = start_stiffness;
    if (r.ending != Ending::complete)
        return s;
    const CellState& end = r.state;
    const auto d = dynamics_at(params, end);
    if (r.steps > 0)
        s.at_rest = rates_at_rest(end.prna.value(), end.prk.value(), end.prcl.value());
    else
        s.at_rest = d && rates_at_rest(d->rates[0], d->rates[1], d->rates[2]);
    if (d) {
        s.tau = d->tau;
        s.stable = d->stable;
        s.stiffness = larger(start_stiffness, d->stiffness);
    }
    return s;
}

}  // namespace

RunRecord run_cell(const CellParams& p, std::uint64_t run, const OutputOptions& options,
                   std::span<const Stage> stages)
{
    RunRecord rec;
    rec.run = run;
    MemorySink memory;
    NullSink null;
    ResultSink& sink = options.keep_res ? static_cast<ResultSink&>(memory) : null;
    const bool steady = options.method == Method::steady;
    // Until rest, each row's u is the potential of its own state; until
    // rows, the program's, as res.txt has it.
    const bool own_potential = options.until == Until::rest;

    // Without stages the run is one stage until rest under its own
    // parameters, and its rows name no stage.
    const std::size_t stage_count = stages.empty() ? 1 : stages.size();
    CellParams before = p;  // the parameters of the stage before
    CellState carried;      // the state it left
    std::int64_t first_step = 0;
    std::optional<RunResult> first_result;  // the first stage's
    std::optional<double> va_initial;       // V/A at the run's start
    std::optional<double> va_stage0;        // V/A at the end of the first stage
    for (std::size_t i = 0; i < stage_count; ++i) {
        const Stage* stage = stages.empty() ? nullptr : &stages[i];
        const CellParams params = stage != nullptr ? stage_params(before, *stage) : p;
        const std::optional<CellState> start = stage_start(i, before, params, carried);
        // The end of the first stage fixes what the rows of a protocol are
        // relative to, and lets its held rows be written.
        const auto first_stage_done = [&](StageObserver& observer, const RunResult& result) {
            va_initial = observer.va_initial;
            if (stage != nullptr && result.ending != Ending::fault)
                va_stage0 = result.state.va.value();
            observer.flush(va_stage0);
        };
        RunResult r;
        Settling settling;
        std::optional<double> t_rest;
        std::string ending_text;              // cvode_<flag>
        std::optional<SolverCounts> counts;  // method = cvode
        if (steady) {
            const SteadyResult sr = i == 0 ? steady_state(params) : continue_steady_state(before, params, carried);
            r = as_run_result(sr);
            settling = steady_settling(sr);
            if (i == 0) {
                if (start && state_is_valid(*start))
                    va_initial = start->va.value();  // no start row: the initial cell's
                if (stage != nullptr && r.ending != Ending::fault)
                    va_stage0 = r.state.va.value();
            }
        } else if (options.method == Method::cvode) {
#if defined(CELLSIM_STUDY_CVODE)
            // Rows every interval of model time and at the stage's ends, each
            // with its own potential; steps are CVODE's.
            const bool until_rest = stage == nullptr || stage->until_rest;
            StageObserver observer(run, stage, first_step, 0, rec.timecourse, va_initial, va_stage0,
                                   i == 0 && stage != nullptr, nullptr);
            const CvodeStage cs = run_cvode_stage(
                i == 0, before, params, carried, until_rest, until_rest ? options.t_max : stage->duration,
                CvodeOptions{options.rtol, options.atol, options.interval},
                [&observer](const CellState& s, std::int64_t steps) { observer.row(s, steps); });
            r = cs.result;
            ending_text = cs.ending_text;
            counts = SolverCounts{r.steps, cs.rhs_evaluations};
            if (i == 0)
                first_stage_done(observer, r);
            t_rest = cs.t_rest;
            settling = euler_settling(params, start, r);
            rec.stopped_unrested = rec.stopped_unrested || (until_rest && settling.at_rest == false);
#endif
        } else {
            const StageLength length = stage == nullptr || stage->until_rest ? options.rest_length() : stage->length();
            StageObserver observer(run, stage, first_step, options.every_steps(), rec.timecourse, va_initial, va_stage0,
                                   i == 0 && stage != nullptr, own_potential ? &params : nullptr);
            EngineOptions engine;
            engine.observer = &observer;
            r = i == 0 ? simulate(params, length, sink, engine)
                       : continue_run(before, params, carried, length, sink, engine);
            observer.finish();
            if (i == 0)
                first_stage_done(observer, r);
            t_rest = observer.t_rest;
            settling = euler_settling(params, start, r);
            // A stage of no steps (hp = 0) stopped at t = 0, not at t_max: the
            // note on hp = 0 tells of it.
            rec.stopped_unrested = rec.stopped_unrested || (own_potential && length.until_rest() && r.steps > 0 &&
                                                            settling.at_rest == false);
        }
        // The note on the step of 0.1 is for the methods that are not free of it.
        if (options.method != Method::cvode)
            rec.stiff = rec.stiff || (settling.stiffness && *settling.stiffness > 1.0);
        rec.range_not_found = rec.range_not_found || r.ending == Ending::range_not_found;
        if (i == 0)
            first_result = r;
        RunResult shown = r;
        if (own_potential && options.method == Method::euler && r.ending != Ending::fault &&
            r.ending != Ending::bad_initial_data) {
            // Outside the window too (range_not_found), where the program has none.
            const CellState& s = r.state;
            const auto u = s.na > 0.0 && s.k > 0.0 && s.cl > 0.0 ? zero_current_potential(params, s) : std::nullopt;
            shown.potential_solved = u.has_value();
            if (u)
                shown.state.u = *u;
        }
        append_row(rec.summary, summary_columns(stage != nullptr),
                   SummarySource{run, stage, i, p, params, shown, *first_result, t_rest, va_initial, settling,
                                 ending_text, counts});
        if (r.ending != Ending::complete)
            break;  // the later stages are not run
        before = params;
        carried = r.state;  // as the stage left it, not the row's own potential
        first_step += r.steps;
    }
    if (!options.timecourse)
        rec.timecourse.clear();

    if (options.keep_res) {  // never with stages
        rec.kept = true;
        rec.data_txt = data_file_text(p, run);
        rec.res_txt = memory.bytes();
    }
    return rec;
}

}  // namespace cellsim::study
