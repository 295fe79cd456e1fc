/*
 * Defines the columns of the summary and time-course tables and turns results into their CSV text.
 * A table is a list of entries that pair a name with a writer; header_line and append_row walk
 * such a list in order, so names and fields line up when both get the same list. For a summary
 * row, the run's ending decides which writers are called at all, and a writer may still leave its
 * field empty when an optional value is missing. The lists are built once, in a plain and a staged
 * variant, and shared by later calls.
 */
#include "study/writing/columns.hpp"

#include <cmath>
#include <iterator>

#include <cellsim/endings.hpp>
#include <cellsim/fault_places.hpp>

#include "model/electrochemical.hpp"
#include "model/fluxes.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

namespace {

void put(std::string& out, double v) { append_number(out, v); }

// An absent value writes nothing, and append_fields still sets the commas, so the row gets an
// empty field instead of a zero.
void put(std::string& out, std::optional<double> v)
{
    if (v)
        append_number(out, *v);
}

// mu as the table computes it; none where the medium lacks the ion (the
// table's "0") or the value is undefined (where the table faults).
std::optional<double> mu_field(double u, double outside, double inside)
{
    if (outside == 0.0)
        return std::nullopt;
    const double v = mu(u, outside, inside);
    // Catches infinities as well as NaN, so neither reaches the table as text.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

double flux_cell(const FluxBreakdown& f, FluxTableKind table, Ion ion, Pathway path)
{
    return f(table, ion, path).value();
}

const CellState& final_state(const SummarySource& s) { return s.result.state; }

// The order of the add calls is the order of the columns in header and rows. The writers outlive
// this function inside the returned list, so they capture loop variables and members by value; a
// reference to a local would dangle.
std::vector<SummaryColumn> make_summary_columns(bool staged)
{
    std::vector<SummaryColumn> c;
    const auto add = [&](std::string name, Needs needs, std::string meaning,
                         std::function<void(std::string&, const SummarySource&)> write, Role role = Role::quantity) {
        c.push_back({std::move(name), needs, role, std::move(write), std::move(meaning)});
    };
    // One writer serves the plain members of CellState, chosen by a member pointer. Needs::state
    // leaves these fields empty after a fault.
    const auto add_state = [&](std::string name, std::string meaning, Real CellState::*member) {
        add(std::move(name), Needs::state, std::move(meaning),
            [member](std::string& out, const SummarySource& s) { put(out, (final_state(s).*member).value()); });
    };

    add("run", Needs::nothing, "the run's number, from 0 in plan order",
        [](std::string& out, const SummarySource& s) { append_integer(out, static_cast<std::int64_t>(s.run)); },
        Role::key);
    // The writer dereferences s.stage unchecked, so the staged list may only be used with sources
    // that have a stage set.
    if (staged)
        add("stage", Needs::nothing, "the stage's name",
            [](std::string& out, const SummarySource& s) { out += s.stage->name; }, Role::key);
    // One column per model parameter, under its own name; i is captured by value because the
    // writer runs long after the loop has ended.
    for (std::size_t i = 0; i < param_count; ++i)
        add(std::string(param_names[i]), Needs::nothing, "the parameter this stage ran under",
            [i](std::string& out, const SummarySource& s) { append_param(out, s.params, i); },
            Role::parameter);
    add("ending", Needs::nothing,
        "how the run ended (complete, bad_initial_data, range_not_found, low_sodium, fault; method = steady: "
        "swelling, no_potential, not_converged; method = cvode: swelling, no_potential, and cvode_ with CVODE's "
        "flag when CVODE gave up, e.g. cvode_too_much_work)",
        [](std::string& out, const SummarySource& s) {
            // A text set by the stage takes precedence; the name of the result's ending is the
            // fallback when it is empty.
            if (s.ending_text.empty())
                out += ending_name(s.result.ending);
            else
                out += s.ending_text;
        });
    add("fault", Needs::fault, "the fault's number; empty unless the run ended in a fault",
        [](std::string& out, const SummarySource& s) { append_integer(out, s.result.fault.number); });
    add("place", Needs::fault, "where the fault arose, XXXX:XXXX; empty unless the run ended in a fault",
        [](std::string& out, const SummarySource& s) { out += place_text(s.result.fault.place); });
    add("steps", Needs::nothing, "the steps of 0.1 the stage took",
        [](std::string& out, const SummarySource& s) { append_integer(out, s.result.steps); });
    add_state("t", "model time at the end", &CellState::t);
    // Needs::nothing although the value may be missing: the optional itself leaves the field empty
    // when the stage never rested.
    add("t_rest", Needs::nothing, "model time of the first step at rest; empty when the stage never rests",
        [](std::string& out, const SummarySource& s) { put(out, s.t_rest); });
    add("u", Needs::potential, "the potential at the end, dimensionless (V / 26.7 mV)",
        [](std::string& out, const SummarySource& s) { put(out, final_state(s).u.value()); });
    // The same potential as the column u, scaled: u = -2 reads -53.4 mV. The two names differ only
    // in case.
    add("U", Needs::potential, "the potential at the end in mV, u 26.7",
        [](std::string& out, const SummarySource& s) { put(out, final_state(s).u.value() * mv_per_u); });
    add_state("na", "Na inside at the end, mM", &CellState::na);
    add_state("k", "K inside at the end, mM", &CellState::k);
    add_state("cl", "Cl inside at the end, mM", &CellState::cl);
    add_state("VA", "volume per area at the end", &CellState::va);
    add_state("AV", "area per volume at the end", &CellState::av);
    add_state("z", "mean charge of the impermeant anions at the end", &CellState::z);
    add_state("prna", "rate of change of Na at the end", &CellState::prna);
    add_state("prk", "rate of change of K at the end", &CellState::prk);
    add_state("prcl", "rate of change of Cl at the end", &CellState::prcl);
    add("mun", Needs::potential, "electrochemical potential of Na, mV; empty when the medium has none",
        [](std::string& out, const SummarySource& s) {
            put(out, mu_field(final_state(s).u.value(), s.params.na0.value(), final_state(s).na.value()));
        });
    add("muk", Needs::potential, "electrochemical potential of K, mV; empty when the medium has none",
        [](std::string& out, const SummarySource& s) {
            put(out, mu_field(final_state(s).u.value(), s.params.k0.value(), final_state(s).k.value()));
        });
    // The potential goes in with its sign turned because chloride carries a negative charge; Na
    // and K above pass u as it is.
    add("mucl", Needs::potential, "electrochemical potential of Cl, mV; empty when the medium has none",
        [](std::string& out, const SummarySource& s) {
            put(out, mu_field(-final_state(s).u.value(), s.params.cl0.value(), final_state(s).cl.value()));
        });
    // Names join table, ion and pathway with underscores, the pathway varying fastest. Reordering
    // one of the arrays therefore moves columns in the output. Needs::complete keeps the cells
    // empty for a run that ended early, which has no final report to quote.
    for (std::size_t t = 0; t < std::size(flux_tables); ++t)
        for (std::size_t i = 0; i < std::size(ions); ++i)
            for (std::size_t p = 0; p < std::size(pathways); ++p)
                add(std::string(flux_table_names[t]) + '_' + std::string(ion_names[i]) + '_' +
                        std::string(pathway_names[p]),
                    Needs::complete, "a cell of the final report's flux tables",
                    [table = flux_tables[t], ion = ions[i], path = pathways[p]](std::string& out,
                                                                                 const SummarySource& s) {
                        put(out, flux_cell(s.result.fluxes, table, ion, path));
                    });
    add("osor", Needs::complete, "the final report's OSOR",
        [](std::string& out, const SummarySource& s) { put(out, s.result.osor); });
    for (std::size_t i = 0; i < std::size(ions); ++i)
        add("balance_" + std::string(ion_names[i]), Needs::complete,
            "the ion's net fluxes summed, pump + channel + NC + KC + NKCC, left to right",
            [ion = ions[i]](std::string& out, const SummarySource& s) {
                // The sum starts from the first pathway's flux and adds the others in array order.
                // Floating-point addition is not associative, so another order could change the
                // last digits of a balance that is close to zero.
                double sum = flux_cell(s.result.fluxes, FluxTableKind::Net_flux, ion, pathways[0]);
                for (std::size_t path = 1; path < std::size(pathways); ++path)
                    sum = sum + flux_cell(s.result.fluxes, FluxTableKind::Net_flux, ion, pathways[path]);
                put(out, sum);
            });
    // Three outcomes: yes, no, or an empty field when the question was not answered. Both callers
    // copy this lambda into their writers, since it is a local here.
    const auto yes_no = [](std::string& out, std::optional<bool> v) {
        if (v)
            out += *v ? "yes" : "no";
    };
    // This and the next three columns need nothing from the ending; their optional values decide
    // whether the field is filled, so a new ending needs no change here.
    add("at_rest", Needs::nothing,
        "yes when the final state passed the rest test or the steady solve converged, else no; empty for early stops",
        [yes_no](std::string& out, const SummarySource& s) { yes_no(out, s.settling.at_rest); });
    add("tau", Needs::nothing, "the slowest time constant at the final state, 1 / min |Re lambda|",
        [](std::string& out, const SummarySource& s) { put(out, s.settling.tau); });
    add("stiffness", Needs::nothing,
        "0.1 |lambda|max, the larger of the start's and the final state's: above 1 the step of 0.1 oscillates, "
        "above 2 it diverges",
        [](std::string& out, const SummarySource& s) { put(out, s.settling.stiffness); });
    add("stable", Needs::nothing, "yes when every eigenvalue at the final state has a negative real part",
        [yes_no](std::string& out, const SummarySource& s) { yes_no(out, s.settling.stable); });
    // The volume relative to the run's start (V/V0 = VA/VA0: the amount of
    // impermeant solute A does not change), and in a protocol relative to
    // the end of its first stage, the control.
    add("v_rel", Needs::state, "the volume at the end relative to the run's initial volume, V/V0",
        [](std::string& out, const SummarySource& s) {
            // A ratio without unit: an end value of 1.5 against an initial 1.2 gives 1.25. Without
            // an initial value the field stays empty.
            if (s.va_initial)
                put(out, final_state(s).va.value() / *s.va_initial);
        });
    add("v_rel_stage0", Needs::state,
        "the volume at the end relative to the volume at the end of the first stage; empty without stages",
        [](std::string& out, const SummarySource& s) {
            // Two guards for the divisor: without stages there is no control to compare with, and
            // a first stage that faulted left no final state to divide by. Needs::state covers
            // only the fault of the row's own stage.
            if (s.stage != nullptr && s.first_stage.ending != Ending::fault)
                put(out, final_state(s).va.value() / s.first_stage.state.va.value());
        });
    add("cvode_steps", Needs::nothing, "method = cvode: the steps CVODE took in the stage; empty for other methods",
        [](std::string& out, const SummarySource& s) {
            // Set only where there are CVODE counts to report, so other methods get an empty field
            // and not a 0 that would look like a count.
            if (s.cvode)
                append_integer(out, s.cvode->steps);
        });
    add("cvode_rhs", Needs::nothing,
        "method = cvode: the evaluations of the rates (the right-hand side) CVODE made in the stage",
        [](std::string& out, const SummarySource& s) {
            if (s.cvode)
                append_integer(out, s.cvode->rhs_evaluations);
        });
    // New summary columns go here, one add(...) each.
    return c;
}

// The time-course counterpart of make_summary_columns, with the same rules for order and captures.
// Every column gets Needs::nothing here, since a row describes a state that was reached, whatever
// the run's ending; missing values are left to the writers.
std::vector<TimecourseColumn> make_timecourse_columns(bool staged)
{
    std::vector<TimecourseColumn> c;
    const auto add = [&](std::string name, std::string meaning,
                         std::function<void(std::string&, const TimecourseSource&)> write, Role role = Role::quantity) {
        c.push_back({std::move(name), Needs::nothing, role, std::move(write), std::move(meaning)});
    };
    // Unlike its summary namesake this helper takes a role, because t is a key of a time-course
    // row but a quantity of a summary row.
    const auto add_state = [&](std::string name, std::string meaning, Real CellState::*member, Role role) {
        add(std::move(name), std::move(meaning),
            [member](std::string& out, const TimecourseSource& s) { put(out, (s.state.*member).value()); }, role);
    };

    add("run", "the run's number",
        [](std::string& out, const TimecourseSource& s) { append_integer(out, static_cast<std::int64_t>(s.run)); },
        Role::key);
    if (staged)
        add("stage", "the stage's name", [](std::string& out, const TimecourseSource& s) { out += s.stage->name; },
            Role::key);
    add("step", "steps since the start of the run, counted on across stages",
        [](std::string& out, const TimecourseSource& s) { append_integer(out, s.step); }, Role::key);
    // As a key, t stays out of timecourse_quantities, as do run, stage and step.
    add_state("t", "model time", &CellState::t, Role::key);
    add_state("u", "the potential, dimensionless (V / 26.7 mV)", &CellState::u, Role::quantity);
    add("U", "the potential in mV, u 26.7",
        [](std::string& out, const TimecourseSource& s) { put(out, s.state.u.value() * mv_per_u); });
    add_state("na", "Na inside, mM", &CellState::na, Role::quantity);
    add_state("k", "K inside, mM", &CellState::k, Role::quantity);
    add_state("cl", "Cl inside, mM", &CellState::cl, Role::quantity);
    add_state("VA", "volume per area", &CellState::va, Role::quantity);
    add_state("prna", "rate of change of Na", &CellState::prna, Role::quantity);
    add_state("prk", "rate of change of K", &CellState::prk, Role::quantity);
    add_state("prcl", "rate of change of Cl", &CellState::prcl, Role::quantity);
    // New time-course columns go here, one add(...) each.
    add("v_rel", "the volume relative to the run's initial volume, V/V0",
        [](std::string& out, const TimecourseSource& s) {
            if (s.va_initial)
                put(out, s.state.va.value() / *s.va_initial);
        });
    add("v_rel_stage0", "the volume relative to the volume at the end of the first stage; empty without stages",
        [](std::string& out, const TimecourseSource& s) {
            // Unset when there is no first-stage volume to refer to; the field is then empty.
            if (s.va_stage0)
                put(out, s.state.va.value() / *s.va_stage0);
        });
    return c;
}

// Tells whether a run with this ending has what a column needs. A run that ended low_sodium, for
// example, fills the state columns but not the flux tables, and with potential_solved false it
// also leaves u, U and the mu columns empty, while na and k are still written.
bool has(Needs needs, const RunResult& r)
{
    switch (needs) {
    case Needs::nothing: return true;
    case Needs::fault: return r.ending == Ending::fault;
    case Needs::state: return r.ending != Ending::fault;
    case Needs::potential: return r.ending != Ending::fault && r.potential_solved;
    case Needs::complete: return r.ending == Ending::complete;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Needs value is not handled.
    return false;
}

// Shared by both kinds of row; known says whether a column's writer may run. The comma is written
// whether or not the field is, so a row has as many fields as its list has columns, for example
// 7,,3 when the middle one is not known. The row ends in CR LF, as the header does.
template <class Source, class Known>
void append_fields(std::string& out, std::span<const Column<Source>> columns, const Source& source, Known known)
{
    bool first = true;
    for (const Column<Source>& column : columns) {
        if (!first)
            out += ',';
        first = false;
        if (known(column.needs))
            column.write(out, source);
    }
    out += "\r\n";
}

}  // namespace

// Both lists are built on the first call, whichever is asked for, and C++ guarantees that the
// initialisation of a local static runs once even with several threads. The returned reference
// stays valid for later calls, so callers may keep it or a span over it.
const std::vector<SummaryColumn>& summary_columns(bool staged)
{
    static const std::vector<SummaryColumn> plain = make_summary_columns(false);
    static const std::vector<SummaryColumn> in_stages = make_summary_columns(true);
    return staged ? in_stages : plain;
}

const std::vector<TimecourseColumn>& timecourse_columns(bool staged)
{
    static const std::vector<TimecourseColumn> plain = make_timecourse_columns(false);
    static const std::vector<TimecourseColumn> in_stages = make_timecourse_columns(true);
    return staged ? in_stages : plain;
}

template <class Source>
std::string header_line(std::span<const Column<Source>> columns)
{
    std::string h;
    for (const Column<Source>& column : columns) {
        // An empty h marks the first column, which works because the lists start with a named
        // column, run. append_fields needs a flag instead, as its first field may be empty and out
        // may already hold earlier rows.
        if (!h.empty())
            h += ',';
        h += column.name;
    }
    h += "\r\n";
    return h;
}

// Finds a column by its exact name, case included, since u and U are different columns. An unknown
// name gives nullopt, which the caller has to tell from index 0.
template <class Source>
std::optional<std::size_t> column_index(std::span<const Column<Source>> columns, std::string_view name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return i;
    return std::nullopt;
}

// The two templates are defined in this source file, so other files can link only against the
// instantiations listed here. A further kind of column needs its own pair of lines.
template std::string header_line(std::span<const SummaryColumn>);
template std::string header_line(std::span<const TimecourseColumn>);
template std::optional<std::size_t> column_index(std::span<const SummaryColumn>, std::string_view);
template std::optional<std::size_t> column_index(std::span<const TimecourseColumn>, std::string_view);

// The ending in source.result governs the whole row, so the result must be final before the row is
// written.
void append_row(std::string& out, std::span<const SummaryColumn> columns, const SummarySource& source)
{
    append_fields(out, columns, source, [&](Needs needs) { return has(needs, source.result); });
}

void append_row(std::string& out, std::span<const TimecourseColumn> columns, const TimecourseSource& source)
{
    append_fields(out, columns, source, [](Needs) { return true; });
}

// The names that are quantities, leaving out the keys. The plain list is enough: the staged one
// adds only stage, which is a key. The views point into the names held by the static list, so the
// loop must go over the columns by reference; a copy would leave them dangling.
const std::vector<std::string_view>& timecourse_quantities()
{
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const TimecourseColumn& c : timecourse_columns(false))
            if (c.role == Role::quantity)
                n.push_back(c.name);
        return n;
    }();
    return names;
}

}  // namespace cellsim::study
