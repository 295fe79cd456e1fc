#include "study/running/run_record.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "engine/result_table.hpp"
#include "model/electrochemical.hpp"
#include "model/fluxes.hpp"
#include "study/parameters.hpp"
#include "study/writing/columns.hpp"

namespace cellsim::study {

namespace {

// The rest test of the time course, in plain doubles: it must never fault.
bool at_rest(const CellState& s) { return rates_at_rest(s.prna.value(), s.prk.value(), s.prcl.value()); }

// Sees every step and row of a stage: the first step at rest, and the time
// course, which it writes as the stage goes: every table row, or the start
// row and every `every` steps (of the stage's own). Steps in the time course
// run on across stages: a stage's step n is `first_step` + n.
//
// The rows' volumes are relative to the run's start (the first row of the
// first stage) and, in a study of stages, to the end of the first stage:
// the first stage's rows wait for it to end (`deferred`), then flush() writes
// them.
class StageObserver final : public StepObserver {
public:
    StageObserver(std::uint64_t run, const Stage* stage, std::int64_t first_step, std::int64_t every,
                  std::string& rows, std::optional<double> va_start, std::optional<double> va_stage0,
                  bool deferred)
        : va_initial(va_start), run_(run), stage_(stage), first_step_(first_step), every_(every), rows_(rows),
          va_stage0_(va_stage0), deferred_(deferred)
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
                               const CellState& s)
    {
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

RunRecord run_cell(const CellParams& p, std::uint64_t run, const OutputOptions& options,
                   std::span<const Stage> stages)
{
    RunRecord rec;
    rec.run = run;
    MemorySink memory;
    NullSink null;
    ResultSink& sink = options.keep_res ? static_cast<ResultSink&>(memory) : null;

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
        const StageLength length = stage != nullptr ? stage->length() : StageLength::rest();
        StageObserver observer(run, stage, first_step, options.every, rec.timecourse, va_initial, va_stage0,
                               i == 0 && stage != nullptr);
        EngineOptions engine;
        engine.observer = &observer;
        const RunResult r = i == 0 ? simulate(params, length, sink, engine)
                                   : continue_run(before, params, carried, length, sink, engine);
        observer.finish();
        if (i == 0) {
            first_result = r;
            va_initial = observer.va_initial;
            if (stage != nullptr && r.ending != Ending::fault)
                va_stage0 = r.state.va.value();
            observer.flush(va_stage0);
        }
        append_row(rec.summary, summary_columns(stage != nullptr),
                   SummarySource{run, stage, i, p, params, r, *first_result, observer.t_rest, va_initial});
        if (r.ending != Ending::complete)
            break;  // the later stages are not run
        before = params;
        carried = r.state;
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
