// A study of 2,000 varied cells three ways: in-process through the study
// tool's runner on one thread, on every core, and as one cellsim process
// per run in a scratch folder of its own (what a shell loop over data.txt
// files does). Run: build with -DCELLSIM_BENCH=ON, then
// build/bench/cellsim_study_bench.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "study/writing/output_folder.hpp"
#include "study/parameters.hpp"
#include "study/running/run_record.hpp"
#include "study/running/runner.hpp"

namespace {

using namespace cellsim;
using namespace cellsim::study;
namespace fs = std::filesystem;

constexpr std::uint64_t study_runs = 2000;

// The bundled example, varied over pk (log, 20) x beta (10) x k0 (10).
Study varied_cells()
{
    CellParams p;
    p.na0 = 140, p.k0 = 5, p.cl0 = 120, p.B0 = 20, p.kv = 1;
    p.na_init = 10, p.k_init = 140, p.cl_init = 40;
    p.beta = 0.5, p.gamma = 1.5, p.pna = 0.01, p.pk = 0.2, p.pcl = 0.1;
    p.hp = 250;
    const auto axis = [](const char* name, Range r) {
        Axis a;
        a.entries.push_back({*param_index(name), Values{r}});
        return a;
    };
    Study s;
    s.plan = Plan(p, {axis("pk", {0.05, 0.8, 20, Scale::log}), axis("beta", {0.2, 1.0, 10, Scale::linear}),
                      axis("k0", {1, 10, 10, Scale::linear})});
    if (s.plan.run_count() != study_runs)
        throw std::logic_error("study size");
    return s;
}

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "cellsim-study-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~Scratch() { fs::remove_all(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The whole tool's work: every run computed and written to summary.csv and
// timecourse.csv, in order.
void in_process(benchmark::State& state)
{
    const Study study = varied_cells();
    const auto threads = static_cast<unsigned>(state.range(0));
    Scratch scratch;  // removed after the timing
    int iteration = 0;
    for (auto _ : state) {
        OutputFolder folder(scratch.path() / std::to_string(iteration++), study, false);
        const std::atomic<bool> stop{false};
        Schedule s;
        s.last = study.plan.run_count();
        s.threads = threads;
        run_in_order(s, [&](std::uint64_t run) { return run_one(study.plan, run, study.output); },
                     [&](RunRecord&& r) { folder.write(r); }, stop);
    }
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(study_runs), benchmark::Counter::kIsIterationInvariantRate);
}

// One cellsim per run, each in its own folder holding its data.txt.
void process_per_run(benchmark::State& state)
{
    const Study study = varied_cells();
    Scratch scratch;  // removed after the timing
    int iteration = 0;
    for (auto _ : state) {
        const fs::path top = scratch.path() / std::to_string(iteration++);
        fs::create_directory(top);
        for (std::uint64_t run = 0; run < study_runs; ++run) {
            const fs::path dir = top / run_folder_name(run);
            fs::create_directory(dir);
            const std::string data = data_file_text(study.plan.params(run), run);
            const int fd = ::open((dir / "data.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::close(fd) != 0)
                throw std::runtime_error("data.txt");
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (::chdir(dir.c_str()) != 0)
                    ::_exit(126);
                ::execl(CELLSIM_BINARY, CELLSIM_BINARY, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw std::runtime_error("cellsim failed");
        }
    }
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(study_runs), benchmark::Counter::kIsIterationInvariantRate);
}

const auto cores = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));

BENCHMARK(in_process)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(cores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(process_per_run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
