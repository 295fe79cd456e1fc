// _cellsim: the engine and the study tool's library for Python. Thin on
// purpose: the parameters cross as 17 numbers in the order of data.txt, a
// run comes back as the rows the study tool writes (summary.csv and
// timecourse.csv, every double in shortest form, which reads back as the
// same double) and the bytes of res.txt. The package cellsim builds its
// objects and frames from these.
//
// Runs compute without the GIL, so that Python threads run cells side by
// side; a study runs on the study tool's pool of threads, and the calling
// thread, which writes the rows in run order, looks for Ctrl-C while it
// waits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cellsim/fault_places.hpp>
#include <cellsim/parameter_file.hpp>
#include <cellsim/run.hpp>
#include <cellsim/steady_state.hpp>
#include <cellsim/version.hpp>

#include "columns.hpp"
#include "engine/output.hpp"
#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"
#include "study/running/run_record.hpp"
#include "study/running/runner.hpp"
#include "study/reading/study_file.hpp"
#include "study/reading/values.hpp"

namespace py = pybind11;

namespace {

using namespace cellsim;
using namespace cellsim::study;

CellParams to_params(const std::vector<double>& values)
{
    if (values.size() != param_count)
        throw py::value_error("the parameters are 17 numbers, in the order of data.txt");
    CellParams p{};
    for (std::size_t i = 0; i < param_count; ++i)
        set_param(p, i, checked_value(i, values[i], ""));
    return p;
}

std::vector<double> from_params(const CellParams& p)
{
    std::vector<double> values(param_count);
    for (std::size_t i = 0; i < param_count; ++i)
        values[i] = get_param(p, i);
    return values;
}

// The values as the reader would take them; an InputError (ValueError) for
// one that data.txt cannot hold.
std::vector<double> checked_params(const std::vector<double>& values) { return from_params(to_params(values)); }

// Params.parse: the program's own reader. A number the reader refuses, or a
// failed read, is the fault the program would end with: (values, number,
// place, the refused number's parameter or None, the byte it starts at or
// None), number 0 when the text reads.
py::tuple parse_params(const py::bytes& text)
{
    const std::string bytes = text;
    ParamSource in{std::string_view(bytes)};
    const ReadResult read = read_params(in);
    int number = 0;
    if (read.status == ReadStatus::invalid_number)
        number = fault_invalid_number;
    else if (read.status == ReadStatus::read_error)
        number = fault_read_error;
    const bool refused = read.status == ReadStatus::invalid_number && read.refused_param >= 0;
    return py::make_tuple(from_params(read.params), number, number == 0 ? std::string() : place_text(place_read_params),
                          refused ? py::object(py::str(std::string(param_names.at(static_cast<std::size_t>(read.refused_param)))))
                                  : py::object(py::none()),
                          refused ? py::object(py::int_(read.refused_at)) : py::object(py::none()));
}

// The columns of a table as numpy arrays, by name in the table's order:
// doubles (NaN for an empty field), whole numbers for the columns that
// count (run, step, steps, hp), texts (NaN for an empty one, as pandas
// reads a CSV) for the others.
py::dict column_arrays(python::ColumnTable& table)
{
    static const std::vector<std::string> counts{"run", "step", "steps", "hp"};
    py::dict out;
    for (python::Column& c : table.columns()) {
        if (c.numeric) {
            const bool whole = std::find(counts.begin(), counts.end(), c.name) != counts.end() &&
                               std::none_of(c.numbers.begin(), c.numbers.end(), [](double v) { return std::isnan(v); });
            if (whole) {
                py::array_t<std::int64_t> a(static_cast<py::ssize_t>(c.numbers.size()));
                auto* data = a.mutable_data();
                for (std::size_t i = 0; i < c.numbers.size(); ++i)
                    data[i] = static_cast<std::int64_t>(c.numbers[i]);
                out[py::str(c.name)] = std::move(a);
            } else {
                py::array_t<double> a(static_cast<py::ssize_t>(c.numbers.size()));
                std::copy(c.numbers.begin(), c.numbers.end(), a.mutable_data());
                out[py::str(c.name)] = std::move(a);
            }
            std::vector<double>().swap(c.numbers);
        } else {
            py::array a(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(c.texts.size())});
            auto** data = static_cast<PyObject**>(a.mutable_data());
            const py::float_ nan(std::numeric_limits<double>::quiet_NaN());
            for (std::size_t i = 0; i < c.texts.size(); ++i) {
                py::object v = c.texts[i].empty() ? py::object(nan) : py::object(py::str(c.texts[i]));
                Py_XDECREF(data[i]);
                data[i] = v.release().ptr();
            }
            out[py::str(c.name)] = std::move(a);
            std::vector<std::string>().swap(c.texts);
        }
    }
    return out;
}

// The first row of a table as a dict of Python values: float, str, or None
// for an empty field.
py::dict first_row(const python::ColumnTable& table)
{
    py::dict row;
    for (const python::Column& c : table.columns()) {
        if (c.numeric)
            row[py::str(c.name)] = std::isnan(c.numbers.at(0)) ? py::object(py::none()) : py::object(py::float_(c.numbers[0]));
        else
            row[py::str(c.name)] = c.texts.at(0).empty() ? py::object(py::none()) : py::object(py::str(c.texts[0]));
    }
    return row;
}

// The text of a table (a header line and rows) as its columns.
py::dict table_columns(const std::string& text)
{
    const std::size_t end = text.find('\n');
    python::ColumnTable table(std::string_view(text).substr(0, end));
    if (end != std::string::npos)
        table.add_rows(std::string_view(text).substr(end + 1));
    return column_arrays(table);
}

Method run_method(const std::string& name)
{
    const auto m = parse_method(name);
    if (!m)
        fail("method must be \"euler\", \"steady\" or \"cvode\", not \"" + name + "\"");
    return *m;
}

Until run_until(const std::string& name)
{
    const auto u = parse_until(name);
    if (!u)
        fail("until must be \"rest\" or \"rows\", not \"" + name + "\"");
    return *u;
}

// One run as the study tool runs it (run 0 of a study of one): its summary
// row as a dict, its time-course rows as text, and with keep_res the bytes
// of res.txt.
// method and until as a study file's [run] names them; t_max, rtol and
// atol none for the study tool's defaults; interval the time course's rows
// every interval of model time (none: `every`). The options are checked as
// the study tool checks them (InputError with its message).
py::tuple run(const std::vector<double>& values, std::int64_t every, bool keep_res, const std::string& method,
              const std::string& until, std::optional<double> t_max, std::optional<double> rtol,
              std::optional<double> atol, std::optional<double> interval)
{
    const CellParams p = to_params(values);
    OutputOptions options;
    options.every = every;
    options.keep_res = keep_res;
    options.method = run_method(method);
    options.until = run_until(until);
    if (t_max) {
        if (!steps_of_duration(*t_max) || *steps_of_duration(*t_max) < 1)
            fail("t_max must be a model time of at least 0.05 (one step of 0.1), not " + number_text(*t_max));
        options.t_max = *t_max;
    }
    if (rtol) {
        if (!(*rtol >= min_rtol && *rtol <= max_rtol))
            fail("rtol must be a number from 1e-14 to 0.01, not " + number_text(*rtol));
        options.rtol = *rtol;
    }
    if (atol) {
        if (!(*atol > 0.0) || !std::isfinite(*atol))
            fail("atol must be a positive number (its default is 1e-3 rtol times the medium's osmolarity), not " +
                 number_text(*atol));
        options.atol = *atol;
    }
    if (interval) {
        if (!(*interval > 0.0) || !std::isfinite(*interval))
            fail("interval must be a positive model time (time-course rows every interval), not " +
                 number_text(*interval));
        options.interval = *interval;
    }
    check_run_options(options, {});
    RunRecord record;
    python::ColumnTable summary(summary_header(false));
    {
        const py::gil_scoped_release release;
        record = run_cell(p, 0, options);
        summary.add_rows(record.summary);
    }
    return py::make_tuple(first_row(summary), py::str(record.timecourse), py::bytes(record.res_txt));
}

// A study file run in this process on `jobs` threads (0: every core): the
// columns of summary.csv and, when asked for, of timecourse.csv (else
// None). Ctrl-C (or any signal whose Python handler raises) stops handing
// out runs; the runs begun are finished and the exception is raised.
py::tuple run_study(const std::string& path, unsigned jobs, bool want_timecourse)
{
    const Study study = load_study_file(path);
    const bool staged = !study.stages.empty();
    python::ColumnTable summary(summary_header(staged));
    python::ColumnTable timecourse(timecourse_header(staged));
    std::atomic<bool> stop{false};
    bool signalled = false;
    {
        const py::gil_scoped_release release;
        Schedule schedule;
        schedule.first = 0;
        schedule.last = study.plan.run_count();
        schedule.threads = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
        OutputOptions output = study.output;
        output.keep_res = false;  // no files: the rows are all the caller gets
        const ComputeRun compute = [&](std::uint64_t i) { return run_one(study.plan, i, output, study.stages); };
        const EmitRun emit = [&](RunRecord&& r) {
            summary.add_rows(r.summary);
            if (want_timecourse)
                timecourse.add_rows(r.timecourse);
        };
        const Tick tick = [&] {
            if (signalled)
                return;
            const py::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() != 0) {  // the exception stays set until it is raised below
                signalled = true;
                stop = true;
            }
        };
        run_in_order(schedule, compute, emit, stop, tick);
    }
    if (signalled)
        throw py::error_already_set();
    return py::make_tuple(column_arrays(summary), want_timecourse ? py::object(column_arrays(timecourse)) : py::object(py::none()));
}

// What the steady-state solve has beyond the summary's columns (which a run
// with method "steady" gives): iterations, continuation_steps, residual,
// eigenvalues, start_stiffness.
py::dict steady_extras(const std::vector<double>& values)
{
    const CellParams p = to_params(values);
    SteadyResult r;
    {
        const py::gil_scoped_release release;
        r = steady_state(p);
    }
    py::dict d;
    d["iterations"] = r.iterations;
    d["continuation_steps"] = r.continuation_steps;
    d["residual"] = r.residual;
    d["eigenvalues"] = py::make_tuple(r.eigenvalues[0], r.eigenvalues[1]);
    d["start_stiffness"] = r.start_stiffness;
    return d;
}

// The engine's own cost of a run, for the benchmark: the mean seconds of
// `repeats` runs of simulate with no result file and no observer.
double engine_seconds(const std::vector<double>& values, int repeats)
{
    const CellParams p = to_params(values);
    const py::gil_scoped_release release;
    NullSink sink;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        (void)simulate(p, sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max(1, repeats);
}

}  // namespace

PYBIND11_MODULE(_cellsim, m)
{
    m.doc() = "The cellsim engine and study runner (use the package cellsim, which wraps it).";
    m.attr("version") = std::string(cellsim::version);
    py::tuple names(param_count);
    for (std::size_t i = 0; i < param_count; ++i)
        names[i] = py::str(std::string(param_names[i]));
    m.attr("param_names") = names;

    py::register_exception<InputError>(m, "InputError", PyExc_ValueError);

    m.def("checked_params", &checked_params, py::arg("values"));
    m.def("parse_params", &parse_params, py::arg("text"));
    m.def("data_file_text", [](const std::vector<double>& values) { return data_file_text(to_params(values), 0); },
          py::arg("values"));
    m.def("summary_header", [](bool staged) { return summary_header(staged); }, py::arg("staged") = false);
    m.def("timecourse_header", [](bool staged) { return timecourse_header(staged); }, py::arg("staged") = false);
    m.def("run", &run, py::arg("values"), py::arg("every") = 0, py::arg("keep_res") = false,
          py::arg("method") = "euler", py::arg("until") = "rest", py::arg("t_max") = py::none(),
          py::arg("rtol") = py::none(), py::arg("atol") = py::none(), py::arg("interval") = py::none());
#ifdef CELLSIM_STUDY_CVODE
    m.attr("has_cvode") = true;
#else
    m.attr("has_cvode") = false;
#endif
    m.attr("default_t_max") = default_t_max;
    m.def("table_columns", &table_columns, py::arg("text"));
    m.def("run_study", &run_study, py::arg("path"), py::arg("jobs") = 0, py::arg("timecourse") = false);
    m.def("steady_extras", &steady_extras, py::arg("values"));
    m.def("engine_seconds", &engine_seconds, py::arg("values"), py::arg("repeats") = 1);
}
