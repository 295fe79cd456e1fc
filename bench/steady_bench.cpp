// The steady state solved, beside the program's Euler steps run to rest on
// the same cells: 10,000 generated cells and the cell of examples/data.txt.
// Each cell's solve is timed on its own (the CPU time of its thread, which
// other work on a busy machine does not inflate as it does the wall clock),
// as the average of `repeats` solves of that cell, the best of three rounds; the counters give the
// median and the 99th percentile in microseconds over the cells, and how
// the cells ended. The Euler runs go until the rest test passes or t_max
// (20,000 of model time, the study tool's default).
//
// The last benchmark is a study of 10^6 steady states on every core: the
// solves alone, and the solves with the study tool's rows formatted (what
// cellsim-study run --method steady computes before writing); the tool's
// own run of the same study is bench/steady_study.sh.
// Run: build with -DCELLSIM_BENCH=ON, then build/bench/steady_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include <cellsim/result.hpp>
#include <cellsim/steady_state.hpp>
#include "model/time_step.hpp"
#include "to_rest.hpp"
#include "study/running/run_record.hpp"
#include "support/generated_cells.hpp"

namespace {

using namespace cellsim;
using cellsim::bench::cpu_us;
using cellsim::bench::percentile;

constexpr double t_max = 20000.0;

bool euler_to_rest(const CellParams& p) { return cellsim::bench::euler_to_rest(p, t_max); }

std::vector<CellParams> generated_cells(int count)
{
    cellsim::testing::Random random(1601);
    std::vector<CellParams> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back(cellsim::testing::generated_cell(random));
    return cells;
}

void report(benchmark::State& state, const std::vector<double>& us)
{
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    double total = 0.0;
    for (const double t : us)
        total += t;
    state.counters["mean_us"] = total / static_cast<double>(us.size());
}

void steady(benchmark::State& state, int count, int repeats)
{
    const std::vector<CellParams> cells = count == 1 ? std::vector{cellsim::testing::typical_cell()} : generated_cells(count);
    std::vector<double> us(cells.size());
    int solved = 0, swelling = 0, other = 0, continued = 0;
    for (auto _ : state) {
        solved = swelling = other = continued = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SteadyResult r;
            // The best of three rounds: what the solve costs, less what the
            // machine's other work took from it.
            us[i] = INFINITY;
            for (int round = 0; round < 3; ++round) {
                const double start = cpu_us();
                for (int k = 0; k < repeats; ++k) {
                    r = steady_state(cells[i]);
                    benchmark::DoNotOptimize(r);
                }
                us[i] = std::min(us[i], (cpu_us() - start) / repeats);
            }
            solved += r.ending == Ending::complete;
            swelling += r.ending == Ending::swelling;
            other += r.ending != Ending::complete && r.ending != Ending::swelling;
            continued += r.continuation_steps > 0;
        }
    }
    report(state, us);
    state.counters["solved"] = solved;
    state.counters["swelling"] = swelling;
    state.counters["other"] = other;
    state.counters["continued"] = continued;
}

void euler(benchmark::State& state, int count)
{
    const std::vector<CellParams> cells = count == 1 ? std::vector{cellsim::testing::typical_cell()} : generated_cells(count);
    std::vector<double> us(cells.size());
    int rested = 0;
    for (auto _ : state) {
        rested = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const double start = cpu_us();
            rested += euler_to_rest(cells[i]) ? 1 : 0;
            us[i] = cpu_us() - start;
        }
    }
    report(state, us);
    state.counters["rested"] = rested;
}

// 10^6 runs over every core: pna, pk and beta on a 100 x 100 x 100 grid
// (log scales) about the example cell; the solves alone, or with the
// study's summary rows formatted.
void million(benchmark::State& state, bool rows)
{
    constexpr int side = 100;
    const CellParams base = cellsim::testing::typical_cell();
    const auto point = [](double lo, double hi, int i) { return lo * std::pow(hi / lo, i / double(side - 1)); };
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    study::OutputOptions options;
    options.method = study::Method::steady;
    std::atomic<long> bytes{0};
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                long mine = 0;
                for (int i; (i = next.fetch_add(1)) < side * side * side;) {
                    CellParams p = base;
                    p.pna = point(0.001, 0.1, i % side);
                    p.pk = point(0.02, 2.0, i / side % side);
                    p.beta = point(0.05, 5.0, i / (side * side));
                    if (rows)
                        mine += static_cast<long>(study::run_cell(p, static_cast<std::uint64_t>(i), options).summary.size());
                    else
                        benchmark::DoNotOptimize(steady_state(p));
                }
                bytes += mine;
            });
        for (std::thread& t : pool)
            t.join();
    }
    state.counters["threads"] = threads;
    if (rows)
        state.counters["summary_MB"] = static_cast<double>(bytes.load()) / 1e6;
}

BENCHMARK_CAPTURE(steady, generated_10000, 10000, 8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steady, generated_2000, 2000, 8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(euler, generated_2000, 2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steady, example, 1, 1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(euler, example, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(million, solves, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(million, solves_and_rows, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
