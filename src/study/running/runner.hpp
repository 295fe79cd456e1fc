// Runs a range of a plan on a pool of threads and hands the records to one
// writer in run order, whatever the number of threads.
//
// Workers take run indices in order from a shared counter; a worker may run
// at most `window` runs ahead of the writer, and begins no run while the
// records waiting hold `byte_limit` bytes (but the one the writer needs
// next), so what waits to be written is bounded whatever the length of the
// plan. The window is wide enough that a worker the system suspends for a
// while does not hold up the others at once. The writer is the calling
// thread: it emits run after run as each becomes the next in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "study/running/run_record.hpp"

namespace cellsim::study {

struct Schedule {
    std::uint64_t first = 0;  // runs [first, last)
    std::uint64_t last = 0;
    unsigned threads = 1;
    std::size_t window = 0;  // runs begun ahead of the writer; 0: 32 per thread, at least 64
    std::size_t byte_limit = std::size_t{256} << 20;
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
