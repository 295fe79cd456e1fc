// The cost of a maximal run per integration step with the plain solve, the
// fast solve, and the fast solve with the bracket scan's cost removed (the
// floor): the same steps with the bracket of every step replayed from a
// recording, together with the two residuals the scan leaves for zeroin.
// The steps are those of the time course, without its table rows.
// Run: build with -DCELLSIM_BENCH=ON, then build/bench/scan_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <cellsim/result.hpp>

#include "bench_cells.hpp"
#include "model/cell_state.hpp"
#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"
#include "model/time_step.hpp"

namespace cellsim {

// Reads the bracket a scan took and replays it into a solver.
struct FastPotentialProbe {
    struct Bracket {
        int interval;
        double flo, fhi;
    };

    static Bracket last_bracket(FastPotential& f)
    {
        const int i = f.last_bracket_;
        return {i, f.grid_residual(i), f.grid_residual(i + 1)};
    }

    // What find_bracket leaves behind, without the scan.
    static void replay(FastPotential& f, const CellParams& p, const CellState& s, const Bracket& b, Real& unach,
                       Real& ukon)
    {
        f.prepare(p, s);
        f.take({b.interval, true, b.flo, b.fhi}, unach, ukon);
    }
};

}  // namespace cellsim

namespace {

using namespace cellsim;
using bench::slow_cell;
using bench::start_of;
using Bracket = FastPotentialProbe::Bracket;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "scan_bench: %s\n", what);
    std::abort();
}

// The steps of the time course, with solve(p, s, step) giving the potential
// of step number `step`; the number of steps taken.
template <class Solve>
int time_course(const CellParams& p, CellState& s, Solve solve)
{
    int steps = 0;
    for (int row = 1;;) {
        for (int step = 1; step <= p.hp; ++step) {
            s.u = solve(p, s, steps++);
            cell_rates(p, s);
            s.na = dt * s.prna + s.na;
            if (s.na <= low_sodium_limit)
                broken("low sodium");
            s.k = s.prk * dt + s.k;
            s.cl = s.prcl * dt + s.cl;
            refresh_balance(p, s);
            s.t = s.t + dt;
        }
        ++row;
        if (rates_at_rest(s.prna, s.prk, s.prcl) || row == max_rows)
            return steps;
    }
}

Real plain_solve(const CellParams& p, const CellState& s)
{
    Real unach = window_low, ukon = window_high;
    if (!find_potential_bracket(p, s, unach, ukon))
        broken("range not found");
    return solve_potential(p, s, unach, ukon);
}

Real fast_solve(FastPotential& solver, const CellParams& p, const CellState& s)
{
    Real unach = window_low, ukon = window_high;
    if (!solver.find_bracket(p, s, unach, ukon))
        broken("range not found");
    return solver.solve(unach, ukon);
}

// Every step's bracket and final state of a fast run, and checks that a run
// replayed from it ends in the same state.
struct Recording {
    std::vector<Bracket> brackets;
    CellState end;
};

const Recording& recording()
{
    static const Recording r = [] {
        Recording rec;
        const CellParams p = slow_cell();
        CellState s = start_of(p);
        FastPotential solver;
        time_course(p, s, [&](const CellParams& pp, const CellState& ss, int) {
            const Real u = fast_solve(solver, pp, ss);
            rec.brackets.push_back(FastPotentialProbe::last_bracket(solver));
            return u;
        });
        rec.end = s;
        return rec;
    }();
    return r;
}

void report(benchmark::State& state, int steps)
{
    state.counters["ns_per_step"] = benchmark::Counter(
        double(steps) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void same_end(const CellState& s)
{
    const CellState& e = recording().end;
    if (!(s.na == e.na && s.k == e.k && s.cl == e.cl && s.u == e.u))
        broken("the run ends in another state than the recorded one");
}

void maximal_run_plain(benchmark::State& state)
{
    const CellParams p = slow_cell();
    int steps = 0;
    for (auto _ : state) {
        CellState s = start_of(p);
        steps = time_course(p, s, [](const CellParams& pp, const CellState& ss, int) { return plain_solve(pp, ss); });
        benchmark::DoNotOptimize(s);
        same_end(s);
    }
    report(state, steps);
}

void maximal_run_fast(benchmark::State& state)
{
    const CellParams p = slow_cell();
    int steps = 0;
    for (auto _ : state) {
        FastPotential solver;  // one per run
        CellState s = start_of(p);
        steps = time_course(p, s,
                            [&](const CellParams& pp, const CellState& ss, int) { return fast_solve(solver, pp, ss); });
        benchmark::DoNotOptimize(s);
        same_end(s);
    }
    report(state, steps);
}

void maximal_run_floor(benchmark::State& state)
{
    const CellParams p = slow_cell();
    const std::vector<Bracket>& brackets = recording().brackets;
    int steps = 0;
    for (auto _ : state) {
        FastPotential solver;
        CellState s = start_of(p);
        steps = time_course(p, s, [&](const CellParams& pp, const CellState& ss, int step) {
            Real unach, ukon;
            FastPotentialProbe::replay(solver, pp, ss, brackets[static_cast<std::size_t>(step)], unach, ukon);
            return solver.solve(unach, ukon);
        });
        benchmark::DoNotOptimize(s);
        same_end(s);
    }
    report(state, steps);
}

BENCHMARK(maximal_run_plain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(maximal_run_fast)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(maximal_run_floor)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
