// cellsim-study: expands a study into runs, runs them through the engine on
// every core and writes one full-precision row per run, in run order.
//
//   cellsim-study plan STUDY.toml [-o plan.csv]
//   cellsim-study run STUDY.toml -o OUT [-j N] [--resume] [--quiet]
//   cellsim-study run --base data.txt --vary pk=0.05:0.8:9:log -o OUT
//   cellsim-study sample {lhs,sobol} --ranges RANGES.toml -n N [--seed S] -o design.csv
//   cellsim-study plot OUT [--runs LIST] [--x PARAM] [--y COLUMNS] [--by PARAM] -o FIG.svg
//   mpirun -n N cellsim-study run STUDY.toml -o OUT   (the same files, over N ranks)
//   cellsim-study --version
//
// Exit status: 0 done, 1 an output file could not be written, 2 a usage or
// input error (one line naming the file, line and column or the option),
// 128 + the signal's number when SIGINT, SIGTERM or SIGHUP interrupted it
// (130, 143, 129: every finished run kept; --resume continues).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include <cellsim/version.hpp>

#include "study/parameters.hpp"
#include "study/printable.hpp"
#include "study/reading/input_error.hpp"
#include "study/running/mpi_session.hpp"
#include "study/verbs/exit_status.hpp"
#include "study/verbs/plan.hpp"
#include "study/verbs/plot.hpp"
#include "study/verbs/run.hpp"
#include "study/verbs/sample.hpp"

namespace {

using namespace cellsim::study;

constexpr const char* help_examples = R"(
Examples:
  cellsim-study plan study.toml -o plan.csv
  cellsim-study run study.toml -o results -j 8
  cellsim-study run study.toml -o results --resume       # after Ctrl-C
  cellsim-study run --base data.txt --vary pk=0.05:0.8:9:log --vary beta=0,0.5,1 -o results

A study file (TOML):
  base = "data.txt"          # parameter file, relative to the study file
  [[axis]]                   # one dimension of the grid; the first varies slowest
  pk = { from = 0.05, to = 0.8, count = 9, scale = "log" }   # or "linear"
  [[axis]]                   # parameters of one axis move together
  na0 = [140, 120, 100]
  cl0 = [120, 100, 80]
  [output]
  keep = "none"              # "res": runs/NNNNNN/{data.txt,res.txt} of every run
  every = 0                  # time-course rows every N steps; 0: the table's rows
  timecourse = true          # false: summary.csv alone
  [[stage]]                  # a protocol: stages applied in order to every run
  name = "ouabain"
  set = { beta = 0 }         # new values; scale = { na0 = 0.7 } multiplies
  duration = 600             # model time (steps of 0.1), or "rest"
or design = "design.csv" in place of the axes: a header of parameter names,
one run per row.)";

constexpr const char* help_outputs = R"(

OUT receives summary.csv (one row per run, or per run and stage),
timecourse.csv (not with timecourse = false), manifest.json, study.lock (held
while a run writes there: a second writer is refused) and, with keep = "res"
(not with stages), runs/. --resume checks the tables before it continues.
Exit status: 0 done, 1 an output could not be written, 2 a usage or input
error, 130/143/129 interrupted by SIGINT/SIGTERM/SIGHUP (--resume continues).)";

// The help's end: the parameters' names from the parameter table, in lines
// of at most 79 characters.
std::string help_footer()
{
    std::string text = help_examples;
    std::size_t line = text.size() - text.rfind('\n') - 1;
    const auto word = [&](std::string_view w) {
        if (line + 1 + w.size() > 79) {
            text += '\n';
            line = 0;
        } else {
            text += ' ';
            ++line;
        }
        text += w;
        line += w.size();
    };
    word("Parameters:");
    for (std::size_t i = 0; i < param_count; ++i)
        word(i + 1 < param_count ? std::string(param_names[i]) : std::string(param_names[i]) + ".");
    return text + help_outputs;
}

}  // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit that batch schedulers set, or into a
    // pipe whose reader has gone, fails and is reported (status 1, the
    // manifest saying "failed") instead of killing the tool in mid-study.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // Under mpirun or srun every rank runs this program; only `run` uses
    // them all, and only rank 0 speaks.
    const MpiSession mpi(argc, argv);
    const bool speaks = mpi.rank() == 0;

    CLI::App app("Runs studies of the cell: sweeps and design tables, on every core.", "cellsim-study");
    app.footer(help_footer());
    app.set_version_flag("--version", "cellsim-study " + std::string(cellsim::version));
    app.require_subcommand(1, 1);

    PlanOptions plan;
    add_plan_verb(app, plan);
    RunOptions run;
    add_run_verb(app, run);
    SampleOptions sample;
    add_sample_verb(app, sample);
    PlotOptions plot;
    add_plot_verb(app, plot);

    // The verbs in the order of the help, each with what it runs.
    struct Verb {
        CLI::App* app;
        std::function<int()> run;
    };
    const Verb verbs[] = {
        {plan.app, [&] { return plan_verb(plan); }},
        {run.app, [&] { return run_verb(run, std::vector<std::string>(argv, argv + argc), mpi); }},
        {sample.app, [&] { return sample_verb(sample); }},
        {plot.app, [&] { return plot_verb(plot); }},
    };

    // A word where the subcommand goes that names none: said so plainly.
    const auto is_subcommand = [&](const char* word) {
        return std::any_of(std::begin(verbs), std::end(verbs), [&](const Verb& v) { return v.app->check_name(word); });
    };
    if (argc > 1 && argv[1][0] != '-' && !is_subcommand(argv[1])) {
        if (speaks) {
            std::string names;
            for (const Verb& v : verbs)
                names += (names.empty() ? "" : ", ") + v.app->get_name();
            std::fprintf(stderr, "cellsim-study: no subcommand '%s'; the subcommands are %s\n",
                         printable(argv[1]).c_str(), names.c_str());
        }
        return status_input_error;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return speaks ? app.exit(e) : 0;
        if (speaks)
            std::fprintf(stderr, "cellsim-study: %s (see cellsim-study --help)\n", printable(e.what()).c_str());
        return status_input_error;
    }
    if (!speaks && !*run.app)
        return status_done;

    try {
        for (const Verb& v : verbs)
            if (*v.app)
                return v.run();
        return status_input_error;  // CLI11 requires one verb
    } catch (const InputError& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", e.what());
        return status_input_error;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", printable(e.what()).c_str());
        return status_output_failed;
    }
}
