// Speed of the potential solve, of a whole maximal run and of one run of the
// bundled example, plain against fast. Run: build with -DCELLSIM_BENCH=ON,
// then build/bench/cellsim_bench.
#include <benchmark/benchmark.h>

#include <cellsim/run.hpp>

#include "bench_cells.hpp"

#include "model/fast_potential.hpp"
#include "model/potential.hpp"

namespace {

using namespace cellsim;
using bench::example_cell;
using bench::slow_cell;
using bench::start_of;

void potential_solve(benchmark::State& state, PotentialPath path)
{
    const CellParams p = slow_cell();
    const CellState s = start_of(p);
    FastPotential fast;
    for (auto _ : state) {
        Real unach = window_low, ukon = window_high;
        Real u;
        if (path == PotentialPath::fast) {
            fast.find_bracket(p, s, unach, ukon);
            u = fast.solve(unach, ukon);
        } else {
            find_potential_bracket(p, s, unach, ukon);
            u = solve_potential(p, s, unach, ukon);
        }
        benchmark::DoNotOptimize(u);
    }
}

void maximal_run(benchmark::State& state, PotentialPath path)
{
    const CellParams p = slow_cell();
    NullSink sink;
    EngineOptions options;
    options.path = path;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const RunResult run = simulate(p, sink, options);
        steps += run.steps;
        benchmark::DoNotOptimize(run);
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One whole run of the bundled example, into a null sink and into memory.
template <class Sink>
void example_run(benchmark::State& state)
{
    const CellParams p = example_cell();
    for (auto _ : state) {
        Sink sink;
        const RunResult run = simulate(p, sink);
        benchmark::DoNotOptimize(run);
    }
}

BENCHMARK_CAPTURE(potential_solve, plain, PotentialPath::plain);
BENCHMARK_CAPTURE(potential_solve, fast, PotentialPath::fast);
BENCHMARK_CAPTURE(maximal_run, plain, PotentialPath::plain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(maximal_run, fast, PotentialPath::fast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(example_run, NullSink)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(example_run, MemorySink)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
