// Runs a range of a plan on a pool of threads and hands the records to one
// writer in run order, whatever the number of threads.
//
// Workers take run indices in order from a shared counter; a worker may run
// at most `window` runs ahead of the writer, so the records waiting to be
// written are bounded whatever the length of the plan. The writer is the
// calling thread: it emits run after run as each becomes the next in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "study/run_record.hpp"

namespace cellsim::study {

struct Schedule {
    std::uint64_t first = 0;  // runs [first, last)
    std::uint64_t last = 0;
    unsigned threads = 1;
    std::size_t window = 0;  // records computed ahead of the writer; 0: four per thread
};

using ComputeRun = std::function<RunRecord(std::uint64_t run)>;
using EmitRun = std::function<void(RunRecord&& record)>;
using Tick = std::function<void()>;  // called by the writer now and then while it waits

// Computes the runs of the schedule and emits them in order. Once `stop`
// holds, no further run is begun; every run begun is finished and emitted,
// so what was emitted is always a whole prefix of the range. Returns the
// run after the last one emitted. An exception of compute or emit stops the
// pool and is rethrown.
std::uint64_t run_in_order(const Schedule& schedule, const ComputeRun& compute, const EmitRun& emit,
                           const std::atomic<bool>& stop, const Tick& tick = {});

}  // namespace cellsim::study
