// The ordered runner with a stand-in for the cell: records come out in run
// order whatever the threads do, the window bounds what waits, a stop keeps
// a whole prefix, and a failure reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "study/running/runner.hpp"

namespace cellsim::study {
namespace {

// A run that takes a varying time, so that threads finish out of order.
RunRecord fake_run(std::uint64_t run)
{
    std::mt19937 random(static_cast<unsigned>(run));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
    RunRecord r;
    r.run = run;
    r.summary = std::to_string(run) + "\r\n";
    return r;
}

TEST(ParallelRunner, EmitsInRunOrderForAnyThreads)
{
    for (const unsigned threads : {1u, 2u, 7u}) {
        std::vector<std::uint64_t> emitted;
        const std::atomic<bool> stop{false};
        const Schedule s{5, 305, threads, 0};
        const std::uint64_t end = run_in_order(s, fake_run, [&](RunRecord&& r) { emitted.push_back(r.run); }, stop);
        EXPECT_EQ(end, 305u);
        ASSERT_EQ(emitted.size(), 300u);
        for (std::size_t i = 0; i < emitted.size(); ++i)
            ASSERT_EQ(emitted[i], 5 + i) << threads << " threads";
    }
}

// No worker begins a run more than `window` ahead of the writer, however
// slow the writer.
TEST(ParallelRunner, WindowBoundsTheRunsAhead)
{
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> furthest_ahead{0};
    const auto compute = [&](std::uint64_t run) {
        const std::uint64_t ahead = run - written.load();
        std::uint64_t seen = furthest_ahead.load();
        while (ahead > seen && !furthest_ahead.compare_exchange_weak(seen, ahead)) {
        }
        return fake_run(run);
    };
    const std::atomic<bool> stop{false};
    const Schedule s{0, 200, 6, 8};
    run_in_order(s, compute, [&](RunRecord&& r) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        written = r.run + 1;
    }, stop);
    EXPECT_LE(furthest_ahead.load(), 8u);
}

// Records waiting may hold byte_limit bytes, plus those of the runs under
// way: large time courses do not pile up however wide the window.
TEST(ParallelRunner, ByteLimitBoundsTheRecordsWaiting)
{
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> furthest_ahead{0};
    const auto compute = [&](std::uint64_t run) {
        const std::uint64_t ahead = run - written.load();
        std::uint64_t seen = furthest_ahead.load();
        while (ahead > seen && !furthest_ahead.compare_exchange_weak(seen, ahead)) {
        }
        RunRecord r = fake_run(run);
        r.timecourse.assign(1000, 'x');
        return r;
    };
    const std::atomic<bool> stop{false};
    Schedule s{0, 300, 3, 100};
    s.byte_limit = 3000;
    run_in_order(s, compute, [&](RunRecord&& r) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        written = r.run + 1;
    }, stop);
    EXPECT_LE(furthest_ahead.load(), 3u + 3u + 1u);  // three waiting, three under way, one being written
}

// Once stopped, no run is begun; every run begun is emitted: a prefix.
TEST(ParallelRunner, StopKeepsAWholePrefix)
{
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> begun{0};
    std::vector<std::uint64_t> emitted;
    // A window of 16: no run begins more than 16 ahead of the writer, so the
    // stop at run 20 leaves at most 21 + 16 runs, however the threads are
    // scheduled.
    const Schedule s{0, 100000, 4, 16};
    const std::uint64_t end = run_in_order(
        s,
        [&](std::uint64_t run) {
            ++begun;
            return fake_run(run);
        },
        [&](RunRecord&& r) {
            emitted.push_back(r.run);
            if (r.run == 20)
                stop = true;
        },
        stop);
    EXPECT_GE(end, 21u);
    EXPECT_EQ(end, emitted.size());
    EXPECT_EQ(end, begun.load());
    for (std::size_t i = 0; i < emitted.size(); ++i)
        ASSERT_EQ(emitted[i], i);
    EXPECT_LE(end, 21u + s.window);
}

TEST(ParallelRunner, FailureOfARunReachesTheCaller)
{
    const std::atomic<bool> stop{false};
    std::vector<std::uint64_t> emitted;
    const Schedule s{0, 1000, 3, 0};
    EXPECT_THROW(run_in_order(
                     s,
                     [](std::uint64_t run) {
                         if (run == 50)
                             throw std::runtime_error("run 50");
                         return fake_run(run);
                     },
                     [&](RunRecord&& r) { emitted.push_back(r.run); }, stop),
                 std::runtime_error);
    EXPECT_LE(emitted.size(), 50u);
}

TEST(ParallelRunner, FailureOfTheWriterStopsThePool)
{
    const std::atomic<bool> stop{false};
    const Schedule s{0, 100000, 3, 0};
    EXPECT_THROW(run_in_order(s, fake_run,
                              [](RunRecord&& r) {
                                  if (r.run == 10)
                                      throw std::runtime_error("disk full");
                              },
                              stop),
                 std::runtime_error);
}

TEST(ParallelRunner, EmptyRange)
{
    const std::atomic<bool> stop{false};
    const Schedule s{7, 7, 4, 0};
    EXPECT_EQ(run_in_order(s, fake_run, [](RunRecord&&) { FAIL(); }, stop), 7u);
}

}  // namespace
}  // namespace cellsim::study
