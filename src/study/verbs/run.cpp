#include "study/verbs/run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "study/implausible.hpp"
#include "study/printable.hpp"
#include "study/parameters.hpp"
#include "study/reading/input_error.hpp"
#include "study/reading/study_file.hpp"
#include "study/running/progress.hpp"
#include "study/running/run_record.hpp"
#include "study/running/runner.hpp"
#include "study/verbs/exit_status.hpp"
#include "study/verbs/whole_number.hpp"
#include "study/writing/folder_files.hpp"
#include "study/writing/manifest.hpp"
#include "study/writing/output_folder.hpp"

namespace cellsim::study {

namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------
// Ctrl-C, SIGTERM (a batch system's end of the job) and SIGHUP (the terminal
// gone): the first stops handing out runs (the runs begun are finished and
// written, the manifest says "interrupted"); a second ends the process at
// once, which --resume also repairs. The exit status is 128 + the signal's
// number: 130, 143 or 129.

std::atomic<bool> interrupted{false};
std::atomic<int> stopping_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt(int signal)
{
    if (interrupted.exchange(true))
        ::_exit(status_interrupted_base + signal);
    stopping_signal.store(signal);
}

constexpr int stopping_signals[] = {SIGINT, SIGTERM, SIGHUP};

void catch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : stopping_signals)
        sigaction(signal, &action, nullptr);
}

const char* signal_name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// ---------------------------------------------------------------------------
// What the end of a study says about its runs: the notes of the runs this
// invocation wrote (after --resume, those of the runs it added).

struct StudyNotes {
    std::uint64_t unrested = 0, stiff = 0, range_not_found = 0;

    void count(const RunRecord& r)
    {
        unrested += r.stopped_unrested ? 1 : 0;
        stiff += r.stiff ? 1 : 0;
        range_not_found += r.range_not_found ? 1 : 0;
    }

    [[nodiscard]] std::vector<std::string> lines(const OutputOptions& o) const
    {
        const auto runs = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); };
        std::vector<std::string> out;
        if (unrested > 0)
            out.push_back(runs(unrested) + " stopped at t_max = " + number_text(o.t_max) +
                          " before the rest test passed (at_rest = no): raise t_max, or use method = \"steady\"");
        if (stiff > 0)
            out.push_back(runs(stiff) + " with stiffness above 1: the Euler step of 0.1 oscillates there (above 2 "
                                        "it diverges); method = \"steady\" is not limited by the step");
        if (range_not_found > 0)
            out.push_back(runs(range_not_found) + " ended range_not_found (a potential outside -146.9 .. +5.3 mV): "
                                                  "method = \"steady\" solves the potential without that window");
        return out;
    }
};

// ---------------------------------------------------------------------------

Study load_run_study(const RunOptions& o) { return load_named_study(o, "run"); }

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
    for (const int signal : stopping_signals)
        std::signal(signal, SIG_IGN);
    std::optional<Study> study;
    try {
        study.emplace(load_run_study(o));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cellsim-study: rank %d: %s\n", mpi.rank(), printable(e.what()).c_str());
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

}  // namespace

void add_run_verb(CLI::App& tool, RunOptions& o)
{
    o.app = tool.add_subcommand("run", "Run a study into the folder OUT.");
    CLI::App* run = o.app;
    add_study_options(*run, o);
    run->add_option("-o,--output", o.out, "the folder of the results")->required();
    run->add_option("-j,--jobs", o.threads, "threads (default: every core)")->check(whole_number(1, 4096));
    run->add_flag("--resume", o.resume, "continue the study that OUT holds, computing only the missing runs");
    run->add_flag("--quiet", o.quiet, "no progress and no message on interruption");
}

int run_verb(const RunOptions& o, const std::vector<std::string>& command_line, const MpiSession& mpi)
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
    const unsigned threads = run_threads(o, mpi);
    try {
        loaded.emplace(load_run_study(o));
        std::vector<NamedInput> inputs{{loaded->base.shown, file_id(loaded->base.shown)}};
        for (const std::string& in : {loaded->study_file.shown, loaded->design_file.shown})
            if (!in.empty())
                inputs.push_back({in, file_id(in)});
        out_folder.emplace(o.out, *loaded, o.resume, std::move(inputs));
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

    // The manifest first: a folder the study made is a study's folder, and
    // --resume takes it up, however soon the study ends.
    json manifest = starting_manifest(study, command_line, threads, mpi.size(), first);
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
    bool told_interrupted = false;
    // Said at once, so that the manifest says "interrupted" even when the
    // process is killed before the runs begun are in (as mpirun does after
    // a grace period).
    const auto note_interruption = [&] {
        if (told_interrupted || !interrupted.load())
            return;
        told_interrupted = true;
        json now = manifest;
        end_manifest(now, done, "interrupted");
        now["stopped_by"] = signal_name(stopping_signal.load());
        folder.write_manifest(now);
    };
    StudyNotes notes;
    try {
        folder.open_tables();
        Schedule schedule;
        schedule.first = first;
        schedule.last = total;
        schedule.threads = threads;
        const ComputeRun compute = [&](std::uint64_t run) {
            return run_one(study.plan, run, study.output, study.stages);
        };
        const EmitRun emit = [&](RunRecord&& r) {
            folder.write(r);
            notes.count(r);
            done = r.run + 1;
            note_interruption();
        };
        const Tick tick = [&] {
            progress.update(done);
            note_interruption();
        };
#ifdef CELLSIM_MPI
        if (mpi.size() > 1)
            done = run_over_ranks(mpi, schedule, compute, emit, interrupted, tick);
        else
#endif
            done = run_in_order(schedule, compute, emit, interrupted, tick);
    } catch (const std::exception& e) {
        progress.finish(done);
        end_manifest(manifest, done, "failed");
        std::string unsaid;
        try {
            folder.write_manifest(manifest);
        } catch (const std::exception& m) {
            unsaid = std::string(e.what()) + "; and the manifest cannot say so (" + m.what() +
                     "): it still says \"" + (told_interrupted ? "interrupted" : "running") + "\"";
        }
        if (unsaid.empty())
            throw;
        if (dynamic_cast<const InputError*>(&e))
            throw InputError(unsaid);
        throw std::runtime_error(unsaid);
    }
    progress.finish(done);
    end_manifest(manifest, done, done == total ? "complete" : "interrupted",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (done < total)
        manifest["stopped_by"] = signal_name(stopping_signal.load());
    const std::vector<std::string> lines = notes.lines(study.output);
    if (!lines.empty())
        manifest["notes"] = lines;
    folder.write_manifest(manifest);
    if (!o.quiet) {
        if (const std::string implausible = implausible_runs(study).sentence(total); !implausible.empty())
            std::fprintf(stderr, "cellsim-study: %s; they ran as cellsim runs them\n", implausible.c_str());
        for (const std::string& line : lines)
            std::fprintf(stderr, "cellsim-study: %s\n", line.c_str());
    }
    if (done < total) {
        if (!o.quiet)
            std::fprintf(stderr, "cellsim-study: interrupted after %llu of %llu runs; --resume continues\n",
                         static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
        return status_interrupted_base + stopping_signal.load();
    }
    return status_done;
}

}  // namespace cellsim::study
