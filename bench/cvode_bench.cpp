// Runs to rest by CVODE beside the program's Euler steps on the same cells:
// 1,000 generated cells, and the same cells with every rate times 30. Each
// run is timed on its own; the counters give the median and the 99th
// percentile in microseconds, the runs that rested, and in how many CVODE
// was the faster. Each run's time is the CPU time of its thread, which a
// busy machine's other work does not inflate as it does the wall clock.
// Variants show what SUNDIALS' own overhead costs: a fresh
// context and integrator memory per run against one reused (CVodeReInit).
// Run: build with -DCELLSIM_BENCH=ON, then build/bench/cvode_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include <cellsim/ode.hpp>
#include <cellsim/result.hpp>

#include "model/time_step.hpp"
#include "to_rest.hpp"
#include "support/generated_cells.hpp"

namespace {

using namespace cellsim;
using cellsim::bench::cpu_us;
using cellsim::bench::percentile;

constexpr int cell_count = 1000;
constexpr double t_max = 20000.0;

bool euler_to_rest(const CellParams& p) { return cellsim::bench::euler_to_rest(p, t_max); }

std::vector<CellParams> generated_cells(double rate_factor)
{
    cellsim::testing::Random random(1701);
    std::vector<CellParams> cells;
    for (int i = 0; i < cell_count; ++i)
        cells.push_back(cellsim::testing::faster(cellsim::testing::generated_cell(random), rate_factor));
    return cells;
}

enum class Method { euler, cvode_reused, cvode_fresh };

void to_rest(benchmark::State& state, Method method, double rate_factor)
{
    const std::vector<CellParams> cells = generated_cells(rate_factor);
    ode::Integrator reused;
    std::vector<double> us(cells.size());
    int rested = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        rested = 0;
        steps = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const double start = cpu_us();
            bool at_rest = false;
            if (method == Method::euler) {
                at_rest = euler_to_rest(cells[i]);
            } else if (method == Method::cvode_reused) {
                const ode::OdeResult r = ode::simulate(cells[i], ode::OdeSpan::rest(t_max), {}, reused);
                at_rest = r.ending == ode::OdeEnding::at_rest;
                steps += r.steps;
            } else {
                ode::Integrator fresh;
                const ode::OdeResult r = ode::simulate(cells[i], ode::OdeSpan::rest(t_max), {}, fresh);
                at_rest = r.ending == ode::OdeEnding::at_rest;
                steps += r.steps;
            }
            us[i] = cpu_us() - start;
            rested += at_rest ? 1 : 0;
        }
    }
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["rested"] = rested;
    if (method != Method::euler)
        state.counters["steps_per_run"] = static_cast<double>(steps) / static_cast<double>(cells.size());
}

// How many generated cells CVODE takes to rest sooner than the Euler steps.
void cvode_faster(benchmark::State& state, double rate_factor)
{
    const std::vector<CellParams> cells = generated_cells(rate_factor);
    ode::Integrator integrator;
    int faster = 0;
    for (auto _ : state) {
        faster = 0;
        for (const CellParams& p : cells) {
            double start = cpu_us();
            euler_to_rest(p);
            const double euler = cpu_us() - start;
            start = cpu_us();
            benchmark::DoNotOptimize(ode::simulate(p, ode::OdeSpan::rest(t_max), {}, integrator));
            faster += cpu_us() - start < euler ? 1 : 0;
        }
    }
    state.counters["cvode_faster"] = faster;
}

BENCHMARK_CAPTURE(to_rest, euler, Method::euler, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_rest, cvode, Method::cvode_reused, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_rest, cvode_fresh_context, Method::cvode_fresh, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cvode_faster, plain, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_rest, euler_x30, Method::euler, 30.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_rest, cvode_x30, Method::cvode_reused, 30.0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
