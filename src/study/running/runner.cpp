#include "study/running/runner.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cellsim::study {

namespace {

class Pool {
public:
    Pool(const Schedule& s, const ComputeRun& compute)
        : compute_(compute),
          last_(s.last),
          window_(s.window ? s.window : std::max<std::size_t>(64, 32 * static_cast<std::size_t>(std::max(1u, s.threads)))),
          byte_limit_(s.byte_limit),
          slots_(window_),
          next_take_(s.first),
          next_emit_(s.first)
    {
        const unsigned n = std::max(1u, s.threads);
        workers_.reserve(n);
        for (unsigned i = 0; i < n; ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~Pool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        space_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The next record in order; none once no record is left to come (the
    // range done, or stopped and every run begun emitted). Waits at most
    // `wait` for it to be ready before giving none with *pending = true.
    std::optional<RunRecord> next(std::chrono::milliseconds wait, bool stop, bool& pending)
    {
        std::unique_lock lock(mutex_);
        if (stop && !stopping_) {
            stopping_ = true;
            space_.notify_all();
        }
        pending = false;
        if (error_)
            std::rethrow_exception(error_);
        if (next_emit_ == last_ || (stopping_ && next_emit_ == next_take_))
            return std::nullopt;
        std::optional<RunRecord>& slot = slots_[next_emit_ % window_];
        if (!ready_.wait_for(lock, wait, [&] { return slot.has_value() || error_; })) {
            pending = true;
            return std::nullopt;
        }
        if (error_)
            std::rethrow_exception(error_);
        RunRecord r = std::move(*slot);
        slot.reset();
        // A worker waits only while the window is full; this frees a place.
        const bool was_full = !has_room();
        buffered_ -= size_of(r);
        ++next_emit_;
        lock.unlock();
        if (was_full)
            space_.notify_one();
        return r;
    }

    [[nodiscard]] std::uint64_t emitted() const
    {
        std::lock_guard lock(mutex_);
        return next_emit_;
    }

private:
    void work()
    {
        for (;;) {
            std::uint64_t run = 0;
            bool room_left = false;  // for another worker after this one
            {
                std::unique_lock lock(mutex_);
                space_.wait(lock, [&] { return stopping_ || next_take_ == last_ || has_room(); });
                if (stopping_ || next_take_ == last_)
                    return;
                run = next_take_++;
                room_left = next_take_ != last_ && has_room();
            }
            // Each freed place wakes one worker, and a worker that finds room
            // left wakes the next: waking them all at once, when the window
            // is full and the writer frees one place at a time, would have
            // every worker contend for the lock for every run written.
            if (room_left)
                space_.notify_one();
            std::optional<RunRecord> record;
            std::exception_ptr error;
            try {
                record = compute_(run);
            } catch (...) {
                error = std::current_exception();
            }
            bool awaited = false;  // the writer waits for this very run
            {
                std::lock_guard lock(mutex_);
                if (error) {
                    if (!error_)
                        error_ = error;
                    stopping_ = true;
                } else {
                    buffered_ += size_of(*record);
                    slots_[run % window_] = std::move(record);
                    awaited = run == next_emit_;
                }
            }
            if (error) {
                ready_.notify_all();
                space_.notify_all();
            } else if (awaited) {
                ready_.notify_one();  // only the writer waits for records
            }
        }
    }

    // Within the window, and within the bytes unless it is the run the
    // writer needs next. Called with the lock held.
    [[nodiscard]] bool has_room() const
    {
        return next_take_ - next_emit_ < window_ && (next_take_ == next_emit_ || buffered_ < byte_limit_);
    }

    static std::size_t size_of(const RunRecord& r)
    {
        return r.summary.size() + r.timecourse.size() + r.data_txt.size() + r.res_txt.size();
    }

    const ComputeRun& compute_;
    const std::uint64_t last_;
    const std::size_t window_;
    const std::size_t byte_limit_;
    std::size_t buffered_ = 0;  // bytes of the records waiting
    std::vector<std::optional<RunRecord>> slots_;
    std::uint64_t next_take_;
    std::uint64_t next_emit_;
    bool stopping_ = false;
    std::exception_ptr error_;
    mutable std::mutex mutex_;
    std::condition_variable space_;  // a slot came free, or stopping
    std::condition_variable ready_;  // a record came in
    std::vector<std::thread> workers_;
};

}  // namespace

std::uint64_t run_in_order(const Schedule& schedule, const ComputeRun& compute, const EmitRun& emit,
                           const std::atomic<bool>& stop, const Tick& tick)
{
    if (schedule.first >= schedule.last)
        return schedule.first;
    Pool pool(schedule, compute);
    for (;;) {
        bool pending = false;
        std::optional<RunRecord> r = pool.next(std::chrono::milliseconds(100), stop.load(), pending);
        if (r) {
            emit(std::move(*r));
        } else if (!pending) {
            break;
        }
        if (tick)
            tick();
    }
    return pool.emitted();
}

}  // namespace cellsim::study
