#include "study/running/run_record.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include "engine/result_table.hpp"
#include "model/electrochemical.hpp"
#include "model/fluxes.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

namespace {

double flux_cell(const FluxBreakdown& f, FluxTableKind table, Ion ion, Pathway path) { return f(table, ion, path).value(); }

void field(std::string& out, double v)
{
    out += ',';
    append_number(out, v);
}

void field(std::string& out, std::optional<double> v)
{
    out += ',';
    if (v)
        append_number(out, *v);
}

void empty_fields(std::string& out, int n) { out.append(static_cast<std::size_t>(n), ','); }

// The rest test of the time course, in plain doubles: it must never fault.
bool at_rest(const CellState& s) { return rates_at_rest(s.prna.value(), s.prk.value(), s.prcl.value()); }

// mu as the table computes it; none where the medium lacks the ion (the
// table's "0") or the value is undefined (where the table faults).
std::optional<double> mu_field(double u, double outside, double inside)
{
    if (outside == 0.0)
        return std::nullopt;
    const double v = mu(u, outside, inside);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

void append_timecourse_row(std::string& out, std::uint64_t run, const Stage* stage, std::int64_t step,
                           const CellState& s)
{
    append_integer(out, static_cast<std::int64_t>(run));
    if (stage != nullptr) {
        out += ',';
        out += stage->name;
    }
    out += ',';
    append_integer(out, step);
    field(out, s.t.value());
    field(out, s.u.value());
    field(out, s.u.value() * mv_per_u);
    field(out, s.na.value());
    field(out, s.k.value());
    field(out, s.cl.value());
    field(out, s.va.value());
    field(out, s.prna.value());
    field(out, s.prk.value());
    field(out, s.prcl.value());
    out += "\r\n";
}

// Sees every step and row of a stage: the first step at rest, and the time
// course, which it writes as the stage goes: every table row, or the start
// row and every `every` steps (of the stage's own). Steps in the time course
// run on across stages: a stage's step n is `first_step` + n.
class StageObserver final : public StepObserver {
public:
    StageObserver(std::uint64_t run, const Stage* stage, std::int64_t first_step, std::int64_t every,
                  std::string& rows)
        : run_(run), stage_(stage), first_step_(first_step), every_(every), rows_(rows)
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

    std::optional<double> t_rest;

private:
    std::uint64_t run_;
    const Stage* stage_;
    std::int64_t first_step_;
    std::int64_t every_;
    std::string& rows_;
    std::int64_t last_step_ = 0;
    bool started_ = false;
    CellState last_{};
};

// The summary row of a stage (of the run, when there are no stages).
void append_summary_row(std::string& out, std::uint64_t run, const Stage* stage, const CellParams& p,
                        const RunResult& r, std::optional<double> t_rest)
{
    append_integer(out, static_cast<std::int64_t>(run));
    if (stage != nullptr) {
        out += ',';
        out += stage->name;
    }
    append_param_fields(out, p);
    out += ',';
    out += ending_name(r.ending);
    if (r.ending == Ending::fault) {
        out += ',';
        append_integer(out, r.fault.number);
        out += ',';
        out += place_text(r.fault.place);
    } else {
        out += ",,";
    }
    out += ',';
    append_integer(out, r.steps);

    const CellState& s = r.state;
    const bool state_known = r.ending != Ending::fault;
    const bool u_known = state_known && r.potential_solved;
    field(out, state_known ? std::optional(s.t.value()) : std::nullopt);
    field(out, t_rest);
    if (u_known) {
        field(out, s.u.value());
        field(out, s.u.value() * mv_per_u);
    } else {
        empty_fields(out, 2);
    }
    if (state_known) {
        for (const Real v : {s.na, s.k, s.cl, s.va, s.av, s.z, s.prna, s.prk, s.prcl})
            field(out, v.value());
    } else {
        empty_fields(out, 9);
    }
    if (u_known) {
        const double u = s.u.value();
        field(out, mu_field(u, p.na0.value(), s.na.value()));
        field(out, mu_field(u, p.k0.value(), s.k.value()));
        field(out, mu_field(-u, p.cl0.value(), s.cl.value()));
    } else {
        empty_fields(out, 3);
    }

    if (r.ending == Ending::complete) {
        for (const FluxTableKind table : flux_tables)
            for (const Ion ion : ions)
                for (const Pathway path : pathways)
                    field(out, flux_cell(r.fluxes, table, ion, path));
        field(out, r.osor);
        for (const Ion ion : ions) {  // pump + channel + NC + KC + NKCC, left to right
            double sum = flux_cell(r.fluxes, FluxTableKind::Net_flux, ion, pathways[0]);
            for (std::size_t path = 1; path < std::size(pathways); ++path)
                sum = sum + flux_cell(r.fluxes, FluxTableKind::Net_flux, ion, pathways[path]);
            field(out, sum);
        }
    } else {
        empty_fields(out, 45 + 1 + 3);
    }
    out += "\r\n";
}

}  // namespace

const char* ending_name(Ending e)
{
    switch (e) {
    case Ending::complete: return "complete";
    case Ending::bad_initial_data: return "bad_initial_data";
    case Ending::range_not_found: return "range_not_found";
    case Ending::low_sodium: return "low_sodium";
    case Ending::fault: return "fault";
    }
    return "fault";
}

std::string place_text(FaultPlace place)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(place >> 16), static_cast<unsigned>(place & 0xFFFFu));
    return text;
}

std::string summary_header(bool staged)
{
    std::string h = staged ? "run,stage" : "run";
    for (const auto name : param_names) {
        h += ',';
        h += name;
    }
    h += ",ending,fault,place,steps,t,t_rest,u,U,na,k,cl,VA,AV,z,prna,prk,prcl,mun,muk,mucl";
    for (const auto table : flux_table_names)
        for (const auto ion : ion_names)
            for (const auto path : pathway_names) {
                h += ',';
                h += table;
                h += '_';
                h += ion;
                h += '_';
                h += path;
            }
    h += ",osor,balance_Na,balance_K,balance_Cl\r\n";
    return h;
}

std::string timecourse_header(bool staged)
{
    return staged ? "run,stage,step,t,u,U,na,k,cl,VA,prna,prk,prcl\r\n" : "run,step,t,u,U,na,k,cl,VA,prna,prk,prcl\r\n";
}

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
        if (i == hp_index)
            append_integer(text, p.hp);
        else
            append_number(text, get_param(p, i));
    }
    text += "\r\nna0 k0 cl0 B0 kv na k cl beta gamma pna pk pcl inc ikc inkcc hp\r\n";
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
    for (std::size_t i = 0; i < stage_count; ++i) {
        const Stage* stage = stages.empty() ? nullptr : &stages[i];
        const CellParams params = stage != nullptr ? stage_params(before, *stage) : p;
        const StageLength length = stage != nullptr ? stage->length() : StageLength::rest();
        StageObserver observer(run, stage, first_step, options.every, rec.timecourse);
        EngineOptions engine;
        engine.observer = &observer;
        const RunResult r = i == 0 ? simulate(params, length, sink, engine)
                                   : continue_run(before, params, carried, length, sink, engine);
        observer.finish();
        append_summary_row(rec.summary, run, stage, params, r, observer.t_rest);
        if (r.ending != Ending::complete)
            break;  // the later stages are not run
        before = params;
        carried = r.state;
        first_step += r.steps;
    }

    if (options.keep_res) {  // never with stages
        rec.kept = true;
        rec.data_txt = data_file_text(p, run);
        rec.res_txt = memory.bytes();
    }
    return rec;
}

}  // namespace cellsim::study
