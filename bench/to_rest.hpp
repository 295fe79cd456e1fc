// What the benchmarks of runs to rest share: the program's Euler steps run
// until the rest test passes, a thread's CPU clock, and percentiles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include <cellsim/result.hpp>
#include "model/time_step.hpp"

namespace cellsim::bench {

// The program's steps, its potential solve and its rest test, until rest
// or t_max of model time; true when it rested.
inline bool euler_to_rest(const CellParams& p, double t_max)
{
    try {
        CellState s = make_initial_state(p);
        PotentialSolver solver(PotentialPath::fast);
        const auto max_steps = static_cast<std::int64_t>(t_max / dt);
        for (std::int64_t step = 0; step < max_steps; ++step) {
            if (advance_one_step(p, s, solver) != StepOutcome::advanced)
                return false;
            if (rates_at_rest(s.prna.value(), s.prk.value(), s.prcl.value()))
                return true;
        }
    } catch (const Fault&) {
    }
    return false;
}

// This thread's CPU time in microseconds: other work on a busy machine does
// not inflate it as it does the wall clock.
inline double cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

inline double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace cellsim::bench
