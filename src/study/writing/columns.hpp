// The columns of summary.csv and timecourse.csv: one table each, read by the
// header writer, the row writer, --resume's check of a run's rows and plot.
//
// A column is a name, what the run must have reached for it to have a value
// (else the field is empty), how its text comes from the run, and one line
// of meaning. Adding a column is one entry of summary_columns() or
// timecourse_columns() in columns.cpp; append new columns after the last, so
// that the old columns keep their places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <cellsim/cell_params.hpp>
#include <cellsim/run.hpp>

#include "study/reading/stages.hpp"

namespace cellsim::study {

// Whether a stage settled, for every method: empty where it does not apply.
struct Settling {
    std::optional<bool> at_rest;      // the rest test passed or the steady solve converged; none for early stops
    std::optional<double> tau;        // the slowest time constant at the final state
    std::optional<double> stiffness;  // dt |lambda|max, the larger of the start's and the final state's
    std::optional<bool> stable;       // every eigenvalue at the final state has Re < 0
};

// What CVODE did in a stage (method = "cvode").
struct SolverCounts {
    std::int64_t steps = 0;
    std::int64_t rhs_evaluations = 0;
};

// What a summary row is made from: one stage run (the run itself, when the
// study has no stages) and its context.
struct SummarySource {
    std::uint64_t run = 0;
    const Stage* stage = nullptr;      // none without stages
    std::size_t stage_index = 0;       // 0 without stages
    const CellParams& run_params;      // the run's own parameters, before any stage
    const CellParams& params;          // the parameters this stage ran under
    const RunResult& result;           // what this stage ended with
    const RunResult& first_stage;      // what the first stage ended with (this one, for it)
    std::optional<double> t_rest;      // model time of the first step at rest, if any
    std::optional<double> va_initial;  // V/A at the start of the run, when it has a start row
    Settling settling{};
    std::string_view ending_text{};        // the ending's name when it is not ending_name's (cvode_<flag>)
    std::optional<SolverCounts> cvode{};  // method = "cvode"
};

// What a time-course row is made from: the state after a step.
struct TimecourseSource {
    std::uint64_t run = 0;
    const Stage* stage = nullptr;  // none without stages
    std::int64_t step = 0;         // counted on across stages
    const CellState& state;
    std::optional<double> va_initial;  // V/A at the start of the run
    std::optional<double> va_stage0;   // V/A at the end of the first stage, in a study of stages
};

// How far a run must have got for a column to have a value; the field is
// empty otherwise.
enum class Needs {
    nothing,    // always written (the value may still be empty: see the column)
    fault,      // the run ended in a fault
    state,      // the run has a final state: it did not end in a fault
    potential,  // that state's potential was solved
    complete,   // the run completed: the values of the final report
};

// What a column is, in a table that plot and the resume check read.
enum class Role {
    key,        // run, stage, step, t: which row it is
    parameter,  // one of the run's parameters
    quantity,   // a computed value
};

template <class Source>
struct Column {
    std::string name;
    Needs needs = Needs::nothing;
    Role role = Role::quantity;
    // Appends the field's text (nothing for an empty field); called only
    // when the run has what `needs` says.
    std::function<void(std::string& out, const Source& source)> write;
    std::string meaning;
};

using SummaryColumn = Column<SummarySource>;
using TimecourseColumn = Column<TimecourseSource>;

// The columns in file order; `staged` adds "stage" after "run".
const std::vector<SummaryColumn>& summary_columns(bool staged);
const std::vector<TimecourseColumn>& timecourse_columns(bool staged);

// The header line of a table, ended by CR LF.
template <class Source>
std::string header_line(std::span<const Column<Source>> columns);

// One row: every field, comma-separated, ended by CR LF.
void append_row(std::string& out, std::span<const SummaryColumn> columns, const SummarySource& source);
void append_row(std::string& out, std::span<const TimecourseColumn> columns, const TimecourseSource& source);

// The place of a column by name.
template <class Source>
std::optional<std::size_t> column_index(std::span<const Column<Source>> columns, std::string_view name);

// The names of the time-course quantities, in file order: what a time-course figure can draw.
const std::vector<std::string_view>& timecourse_quantities();

}  // namespace cellsim::study
