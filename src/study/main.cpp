// cellsim-study: expands a study into runs, runs them through the engine on
// every core and writes one full-precision row per run, in run order.
//
//   cellsim-study plan STUDY.toml [-o plan.csv]
//   cellsim-study run STUDY.toml -o OUT [-j N] [--resume] [--quiet]
//   cellsim-study run --base data.txt --vary pk=0.05:0.8:9:log -o OUT
//   cellsim-study sample {lhs,sobol} --ranges RANGES.toml -n N [--seed S] -o design.csv
//   cellsim-study plot OUT [--runs LIST] [--x PARAM] [--y COLUMNS] [--by PARAM] -o FIG.svg
//   mpirun -n N cellsim-study run STUDY.toml -o OUT   (the same files, over N ranks)
//
// Exit status: 0 done, 1 an output file could not be written, 2 a usage or
// input error (one line naming the file, line and column or the option),
// 130 interrupted (every finished run kept; --resume continues).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "study/input_error.hpp"
#include "study/output_folder.hpp"
#include "study/plan.hpp"
#include "study/run_record.hpp"
#include "study/runner.hpp"
#include "study/study_file.hpp"
#include "study/tool_commands.hpp"
#ifdef CELLSIM_MPI
#include "study/ranks.hpp"
#endif

#include "study_commit.hpp"  // CELLSIM_STUDY_COMMIT, written by the build

namespace {

using namespace cellsim::study;
using nlohmann::json;

#ifndef CELLSIM_MPI
// Built without MPI: always a job of one process.
struct MpiSession {
    MpiSession(int&, char**&) {}
    [[nodiscard]] int rank() const { return 0; }
    [[nodiscard]] int size() const { return 1; }
    [[nodiscard]] int ranks_on_node() const { return 1; }
    void broadcast(int&) const {}
    void broadcast(std::string&) const {}
};
#endif

constexpr const char* tool_version = "1.0.0";
constexpr int status_output_failed = 1;
constexpr int status_input_error = 2;
constexpr int status_interrupted = 130;

// ---------------------------------------------------------------------------
// Ctrl-C: the first stops handing out runs (the runs begun are finished and
// written); a second ends the process at once, which --resume also repairs.

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int)
{
    if (interrupted.exchange(true))
        ::_exit(status_interrupted);
}

void catch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// ---------------------------------------------------------------------------
// Progress on a terminal: runs done of total, rate, time left.

class Progress {
public:
    Progress(bool on, std::uint64_t first, std::uint64_t total) : on_(on), first_(first), total_(total) {}

    void update(std::uint64_t done, bool force = false)
    {
        if (!on_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - shown_ < std::chrono::milliseconds(250))
            return;
        shown_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done - first_) / seconds : 0.0;
        char line[160];
        if (rate > 0) {
            const auto left = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.5);
            std::snprintf(line, sizeof line, "\r%llu of %llu runs, %.0f runs/s, %lld:%02lld:%02lld left   ",
                          static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
                          left / 3600, left / 60 % 60, left % 60);
        } else {
            std::snprintf(line, sizeof line, "\r%llu of %llu runs   ", static_cast<unsigned long long>(done),
                          static_cast<unsigned long long>(total_));
        }
        std::fputs(line, stderr);
        std::fflush(stderr);
    }

    void finish(std::uint64_t done)
    {
        if (!on_)
            return;
        update(done, true);
        std::fputs("\n", stderr);
    }

private:
    bool on_;
    std::uint64_t first_, total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

json file_entry(const std::string& shown, const std::string& bytes)
{
    return {{"path", shown}, {"text", bytes}};
}

// ---------------------------------------------------------------------------

int plan_command(const std::string& study_path, const std::string& out)
{
    const Study study = load_study_file(study_path);
    const Plan& plan = study.plan;
    const std::uint64_t n = plan.run_count();
    if (!out.empty()) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            fail("-o " + out + ": cannot be created: " + std::strerror(errno));
        std::string block = plan_header();
        const auto flush = [&] {
            for (std::string_view rest = block; !rest.empty();) {
                const ssize_t w = ::write(fd, rest.data(), rest.size());
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    throw std::runtime_error(out + ": cannot be written: " + std::strerror(errno));
                rest.remove_prefix(static_cast<std::size_t>(w));
            }
            block.clear();
        };
        for (std::uint64_t run = 0; run < n; ++run) {
            append_plan_row(block, run, plan.params(run));
            if (block.size() > (1u << 20))
                flush();
        }
        flush();
        if (::close(fd) != 0)
            throw std::runtime_error(out + ": cannot be written: " + std::strerror(errno));
    }
    std::printf("%llu run%s\n", static_cast<unsigned long long>(n), n == 1 ? "" : "s");
    return 0;
}

struct RunOptions {
    std::string study;
    std::string base;
    std::vector<std::string> varies;
    std::string out;
    unsigned threads = 0;
    bool resume = false;
    bool quiet = false;
    std::string keep;
    std::int64_t every = -1;
};

Study load_run_study(const RunOptions& o)
{
    if (o.study.empty() == o.base.empty())
        fail(o.study.empty() ? "run: give a study file, or --base data.txt with --vary"
                             : "run: --base is for the quick form; the study file names its base");
    if (!o.study.empty() && !o.varies.empty())
        fail("--vary is for the quick form; put the axes in the study file");
    if (!o.study.empty() && (!o.keep.empty() || o.every >= 0))
        fail(std::string(o.keep.empty() ? "--every" : "--keep") +
             " is for the quick form; set it under [output] in the study file");

    OutputOptions output;
    output.keep_res = o.keep == "res";
    output.every = o.every < 0 ? 0 : o.every;
    return o.study.empty() ? quick_study(o.base, o.varies, output) : load_study_file(o.study);
}

// Every core, shared among the ranks of the job on this node.
unsigned run_threads(const RunOptions& o, const MpiSession& mpi)
{
    if (o.threads)
        return o.threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, cores / static_cast<unsigned>(std::max(1, mpi.ranks_on_node())));
}

// A rank other than 0: computes the blocks rank 0 hands out. Rank 0 first
// says whether the study is ready (else the status it ends with, having
// said why), then what the study is, so that every rank runs the same.
int serve_command(const RunOptions& o, const MpiSession& mpi)
{
#ifdef CELLSIM_MPI
    int status = 0;
    mpi.broadcast(status);
    if (status != 0)
        return status;
    std::string identity;
    mpi.broadcast(identity);
    // Rank 0 alone answers an interruption: it hands out no more blocks,
    // and the blocks begun here are finished and written.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::optional<Study> study;
    try {
        study.emplace(load_run_study(o));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cellsim-study: rank %d: %s\n", mpi.rank(), e.what());
        mpi.abort(status_input_error);
    }
    if (study_identity(*study).dump() != identity) {
        std::fprintf(stderr, "cellsim-study: rank %d reads another study than rank 0; every rank must see the same "
                             "study, base and design files\n", mpi.rank());
        mpi.abort(status_input_error);
    }
    serve_runs(mpi, run_threads(o, mpi),
               [&](std::uint64_t run) { return run_one(study->plan, run, study->output, study->stages); });
#else
    (void)o;
    (void)mpi;
#endif
    return 0;
}

int run_command(const RunOptions& o, const std::vector<std::string>& command_line, const MpiSession& mpi)
{
    if (mpi.size() > 1 && mpi.rank() != 0)
        return serve_command(o, mpi);

    // Whatever ends the study before it is ready ends the other ranks too.
    const auto tell_ranks = [&](int status) {
        if (mpi.size() > 1)
            mpi.broadcast(status);
    };
    std::optional<Study> loaded;
    std::optional<OutputFolder> out_folder;
    json manifest;
    const unsigned threads = run_threads(o, mpi);
    try {
        loaded.emplace(load_run_study(o));
        out_folder.emplace(o.out, *loaded, o.resume);
    } catch (const InputError&) {
        tell_ranks(status_input_error);
        throw;
    } catch (...) {
        tell_ranks(status_output_failed);
        throw;
    }
    const Study& study = *loaded;
    OutputFolder& folder = *out_folder;
    const std::uint64_t total = study.plan.run_count();
    const std::uint64_t first = folder.done();

    manifest["tool"] = "cellsim-study";
    manifest["version"] = tool_version;
    manifest["commit"] = CELLSIM_STUDY_COMMIT;
    manifest["command_line"] = command_line;
    manifest["study_file"] =
        study.study_file.shown.empty() ? json(nullptr) : file_entry(study.study_file.shown, study.study_file.bytes);
    manifest["base_file"] = file_entry(study.base.shown, study.base.bytes);
    if (!study.design_file.shown.empty())
        manifest["design_file"] = file_entry(study.design_file.shown, study.design_file.bytes);
    manifest["study"] = study_identity(study);
    manifest["runs"] = total;
    manifest["threads"] = threads;
    if (mpi.size() > 1)
        manifest["ranks"] = mpi.size();  // threads: those of rank 0; each rank counts its own
    manifest["resumed_at_run"] = first;
    manifest["started"] = utc_now();
    manifest["runs_done"] = first;
    manifest["state"] = "running";
    manifest["wall_seconds"] = 0.0;
    try {
        folder.write_manifest(manifest);
    } catch (...) {
        tell_ranks(status_output_failed);
        throw;
    }
    tell_ranks(0);
    if (mpi.size() > 1) {
        std::string identity = study_identity(study).dump();
        mpi.broadcast(identity);
    }

    catch_interrupts();
    const auto start = std::chrono::steady_clock::now();
    Progress progress(!o.quiet && ::isatty(STDERR_FILENO), first, total);
    std::uint64_t done = first;
    try {
        Schedule schedule;
        schedule.first = first;
        schedule.last = total;
        schedule.threads = threads;
        const ComputeRun compute = [&](std::uint64_t run) {
            return run_one(study.plan, run, study.output, study.stages);
        };
        const EmitRun emit = [&](RunRecord&& r) {
            folder.write(r);
            done = r.run + 1;
        };
        const Tick tick = [&] { progress.update(done); };
#ifdef CELLSIM_MPI
        if (mpi.size() > 1)
            done = run_over_ranks(mpi, schedule, compute, emit, interrupted, tick);
        else
#endif
            done = run_in_order(schedule, compute, emit, interrupted, tick);
    } catch (...) {
        progress.finish(done);
        manifest["runs_done"] = done;
        manifest["state"] = "failed";
        try {
            folder.write_manifest(manifest);
        } catch (...) {
        }
        throw;
    }
    progress.finish(done);
    manifest["runs_done"] = done;
    manifest["state"] = done == total ? "complete" : "interrupted";
    manifest["wall_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    folder.write_manifest(manifest);
    if (done < total) {
        if (!o.quiet)
            std::fprintf(stderr, "cellsim-study: interrupted after %llu of %llu runs; --resume continues\n",
                         static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
        return status_interrupted;
    }
    return 0;
}

constexpr const char* help_footer = R"(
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
  [[stage]]                  # a protocol: stages applied in order to every run
  name = "ouabain"
  set = { beta = 0 }         # new values; scale = { na0 = 0.7 } multiplies
  duration = 600             # model time (steps of 0.1), or "rest"
or design = "design.csv" in place of the axes: a header of parameter names,
one run per row. Parameters: na0 k0 cl0 B0 kv na_init k_init cl_init beta gamma
pna pk pcl inc ikc inkcc hp.

OUT receives summary.csv (one row per run, or per run and stage),
timecourse.csv, manifest.json and, with keep = "res" (not with stages), runs/.
Exit status: 0 done, 1 an output could not be written, 2 a usage or input
error, 130 interrupted (--resume continues).)";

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
    app.footer(help_footer);
    app.require_subcommand(1, 1);

    std::string plan_study, plan_out;
    CLI::App* plan = app.add_subcommand("plan", "Expand and check a study, print its run count; run nothing.");
    plan->add_option("STUDY", plan_study, "the study file (TOML)")->required();
    plan->add_option("-o,--output", plan_out, "write the run table (run and the 17 parameters) to this CSV");

    RunOptions o;
    CLI::App* run = app.add_subcommand("run", "Run a study into the folder OUT.");
    run->add_option("STUDY", o.study, "the study file (TOML); or the quick form with --base and --vary");
    run->add_option("--base", o.base, "quick form: the parameter file the runs vary");
    run->add_option("--vary", o.varies,
                    "quick form: one axis, name=from:to:count[:log] or name=v1,v2,...; repeat for more axes")
        ->expected(1)
        ->take_all();
    run->add_option("--keep", o.keep, "quick form: none (default) or res")->check(CLI::IsMember({"none", "res"}));
    run->add_option("--every", o.every, "quick form: time-course rows every N steps (0: the table's rows)")
        ->check(whole_number(0, std::numeric_limits<std::int64_t>::max()));
    run->add_option("-o,--output", o.out, "the folder of the results")->required();
    run->add_option("-j,--jobs", o.threads, "threads (default: every core)")->check(whole_number(1, 4096));
    run->add_flag("--resume", o.resume, "continue the study that OUT holds, computing only the missing runs");
    run->add_flag("--quiet", o.quiet, "no progress and no message on interruption");

    SampleCommand sample;
    add_sample_command(app, sample);
    PlotCommand figure;
    add_plot_command(app, figure);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return speaks ? app.exit(e) : 0;
        if (speaks)
            std::fprintf(stderr, "cellsim-study: %s (see cellsim-study --help)\n", e.what());
        return status_input_error;
    }
    if (!speaks && !*run)
        return 0;

    try {
        if (*plan)
            return plan_command(plan_study, plan_out);
        if (*sample.app) {
            run_sample_command(sample);
            return 0;
        }
        if (*figure.app) {
            run_plot_command(figure);
            return 0;
        }
        return run_command(o, std::vector<std::string>(argv, argv + argc), mpi);
    } catch (const InputError& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", e.what());
        return status_input_error;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", e.what());
        return status_output_failed;
    }
}
