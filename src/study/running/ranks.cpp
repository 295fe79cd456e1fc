#include "study/running/ranks.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <mpi.h>

namespace cellsim::study {

bool launched_by_mpi()
{
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name))
            return true;
    return false;
}

MpiSession::MpiSession(int& argc, char**& argv)
{
    if (!launched_by_mpi())
        return;
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    active_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank_, MPI_INFO_NULL, &node);
    MPI_Comm_size(node, &ranks_on_node_);
    MPI_Comm_free(&node);
}

MpiSession::~MpiSession()
{
    if (active_)
        MPI_Finalize();
}

void MpiSession::broadcast(int& value) const
{
    if (active_)
        MPI_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
}

void MpiSession::broadcast(std::string& text) const
{
    if (!active_)
        return;
    auto size = static_cast<unsigned long long>(text.size());
    MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    text.resize(static_cast<std::size_t>(size));
    MPI_Bcast(text.data(), static_cast<int>(size), MPI_CHAR, 0, MPI_COMM_WORLD);
}

void MpiSession::abort(int status) const
{
    if (active_)
        MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
}

// ---------------------------------------------------------------------------
// Records as bytes: integers little-endian whatever the host, texts as their
// length and bytes.

namespace {

void put_u64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

void put_text(std::string& out, const std::string& text)
{
    put_u64(out, text.size());
    out += text;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool u64(std::uint64_t& v)
    {
        if (rest_.size() < 8)
            return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t{static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)])} << (8 * i);
        rest_.remove_prefix(8);
        return true;
    }
    bool text(std::string& t)
    {
        std::uint64_t n = 0;
        if (!u64(n) || n > rest_.size())
            return false;
        t.assign(rest_.substr(0, static_cast<std::size_t>(n)));
        rest_.remove_prefix(static_cast<std::size_t>(n));
        return true;
    }
    [[nodiscard]] bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace

void append_record(std::string& out, const RunRecord& r)
{
    put_u64(out, r.run);
    // kept, and the three notes of the run, one bit each
    put_u64(out, (r.kept ? 1u : 0u) | (r.stopped_unrested ? 2u : 0u) | (r.stiff ? 4u : 0u) |
                     (r.range_not_found ? 8u : 0u));
    put_text(out, r.summary);
    put_text(out, r.timecourse);
    put_text(out, r.data_txt);
    put_text(out, r.res_txt);
}

bool read_records(std::string_view bytes, const EmitRun& each)
{
    Reader in(bytes);
    while (!in.empty()) {
        RunRecord r;
        std::uint64_t kept = 0;
        if (!in.u64(r.run) || !in.u64(kept) || kept > 15 || !in.text(r.summary) || !in.text(r.timecourse) ||
            !in.text(r.data_txt) || !in.text(r.res_txt))
            return false;
        r.kept = (kept & 1u) != 0;
        r.stopped_unrested = (kept & 2u) != 0;
        r.stiff = (kept & 4u) != 0;
        r.range_not_found = (kept & 8u) != 0;
        each(std::move(r));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The blocks

namespace {

constexpr int tag_request = 1;  // to rank 0: the asker's threads (8 bytes), then the records of its last block
constexpr int tag_block = 2;    // from rank 0: first and last run of a block; first == last: no more

struct Block {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Computes a block on a pool of threads: its records, as bytes, in order.
std::string compute_block(const Block& b, unsigned threads, const ComputeRun& compute)
{
    static const std::atomic<bool> never{false};
    std::string bytes;
    Schedule s;
    s.first = b.first;
    s.last = b.last;
    s.threads = threads;
    run_in_order(s, compute, [&](RunRecord&& r) { append_record(bytes, r); }, never);
    return bytes;
}

// Rank 0's own share: a thread that computes the blocks the coordinator
// gives it, beside the coordinator, which alone calls MPI.
class LocalWorker {
public:
    LocalWorker(unsigned threads, const ComputeRun& compute) : threads_(threads), compute_(compute)
    {
        thread_ = std::thread([this] { work(); });
    }
    ~LocalWorker()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    LocalWorker(const LocalWorker&) = delete;
    LocalWorker& operator=(const LocalWorker&) = delete;

    // Idle: no block, or the last one done and collected.
    [[nodiscard]] bool idle()
    {
        std::lock_guard lock(mutex_);
        return !block_ && !result_;
    }
    void give(const Block& b)
    {
        {
            std::lock_guard lock(mutex_);
            block_ = b;
        }
        changed_.notify_all();
    }
    // The bytes of the finished block, once.
    std::optional<std::pair<Block, std::string>> collect()
    {
        std::lock_guard lock(mutex_);
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
        if (!result_)
            return std::nullopt;
        auto r = std::move(result_);
        result_.reset();
        return r;
    }

private:
    void work()
    {
        for (;;) {
            Block b;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return quit_ || (block_ && !busy_); });
                if (quit_)
                    return;
                b = *block_;
                busy_ = true;
            }
            std::optional<std::string> bytes;
            std::exception_ptr error;
            try {
                bytes = compute_block(b, threads_, compute_);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            busy_ = false;
            block_.reset();
            if (error)
                error_ = error;
            else
                result_ = std::pair(b, std::move(*bytes));
        }
    }

    unsigned threads_;
    const ComputeRun& compute_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Block> block_;
    std::optional<std::pair<Block, std::string>> result_;
    std::exception_ptr error_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

std::uint64_t run_over_ranks(const MpiSession& mpi, const Schedule& schedule, const ComputeRun& compute,
                             const EmitRun& emit, const std::atomic<bool>& stop, const Tick& tick)
{
    const unsigned threads = std::max(1u, schedule.threads);
    const auto ranks = static_cast<std::uint64_t>(mpi.size());
    std::uint64_t next = schedule.first;  // the next run to hand out
    std::uint64_t written = schedule.first;
    // Blocks finished ahead of the one to write next: at most `window` runs
    // are handed out beyond it, so the records waiting stay bounded.
    const std::uint64_t window = std::max<std::uint64_t>(1u << 14, 4 * ranks * 64 * threads);
    std::map<std::uint64_t, std::pair<std::uint64_t, std::string>> finished;  // first -> (last, records)

    // Guided blocks: a share of what is left that shrinks towards the end,
    // at least one run per thread of the asker, at most 64 per thread.
    const auto take = [&](unsigned asker_threads) -> std::optional<Block> {
        const std::uint64_t left = schedule.last - next;
        std::uint64_t n = std::max<std::uint64_t>(asker_threads, left / (4 * ranks));
        n = std::min<std::uint64_t>({n, 64u * asker_threads, 4096u, left});
        if (next + n > written + window)
            return std::nullopt;
        const Block b{next, next + n};
        next += n;
        return b;
    };

    std::map<int, Block> handed;          // rank -> its block in progress
    std::map<int, unsigned> asker_threads;
    std::deque<int> waiting;              // ranks that asked for a block
    int ranks_serving = mpi.size() - 1;   // the other ranks not yet told "no more"
    bool stopping = false;
    std::exception_ptr failure;

    LocalWorker local(threads, compute);
    bool local_done = false;
    std::optional<Block> local_block;

    auto last_tick = std::chrono::steady_clock::now();
    for (;;) {
        bool busy = false;
        if (!stopping && (stop.load() || failure)) {
            stopping = true;
            // At once: the caller records the interruption before the
            // launcher, which may kill the ranks soon after, does.
            if (tick)
                tick();
        }

        // Requests from the other ranks, each with the records of its last block.
        for (;;) {
            int flag = 0;
            MPI_Status st;
            MPI_Iprobe(MPI_ANY_SOURCE, tag_request, MPI_COMM_WORLD, &flag, &st);
            if (!flag)
                break;
            busy = true;
            int count = 0;
            MPI_Get_count(&st, MPI_BYTE, &count);
            std::string bytes(static_cast<std::size_t>(count), '\0');
            MPI_Recv(bytes.data(), count, MPI_BYTE, st.MPI_SOURCE, tag_request, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            Reader in(bytes);
            std::uint64_t t = 1;
            in.u64(t);
            asker_threads[st.MPI_SOURCE] = static_cast<unsigned>(std::clamp<std::uint64_t>(t, 1, 4096));
            if (const auto h = handed.find(st.MPI_SOURCE); h != handed.end()) {
                finished[h->second.first] = {h->second.last, bytes.substr(8)};
                handed.erase(h);
            }
            waiting.push_back(st.MPI_SOURCE);
        }
        // Rank 0's own block.
        try {
            if (auto r = local.collect()) {
                busy = true;
                finished[r->first.first] = {r->first.last, std::move(r->second)};
                local_block.reset();
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            local_block.reset();
        }

        // Every block that is next in order, written.
        while (!finished.empty() && finished.begin()->first == written) {
            busy = true;
            auto [last, bytes] = std::move(finished.begin()->second);
            finished.erase(finished.begin());
            if (!failure) {
                try {
                    if (!read_records(bytes, emit))
                        throw std::runtime_error("a rank sent records that do not read back");
                } catch (...) {
                    failure = std::current_exception();
                    stopping = true;
                }
            }
            written = last;
        }

        // Blocks for those who asked, or "no more" (an empty block).
        const auto exhausted = [&] { return stopping || next == schedule.last; };
        for (std::size_t i = waiting.size(); i-- > 0;) {
            const int r = waiting.front();
            waiting.pop_front();
            std::uint64_t span[2] = {0, 0};
            if (!exhausted()) {
                const auto b = take(asker_threads[r]);
                if (!b) {
                    waiting.push_back(r);  // the window is full: later
                    continue;
                }
                span[0] = b->first;
                span[1] = b->last;
                handed[r] = *b;
            } else {
                --ranks_serving;
            }
            MPI_Send(span, 2, MPI_UINT64_T, r, tag_block, MPI_COMM_WORLD);
            busy = true;
        }
        if (!local_done && !local_block && local.idle()) {
            if (exhausted()) {
                local_done = true;
            } else if (const auto b = take(threads)) {
                local_block = b;
                local.give(*b);
                busy = true;
            }
        }

        if (ranks_serving == 0 && local_done && handed.empty() && !local_block && finished.empty())
            break;
        const auto now = std::chrono::steady_clock::now();
        if (tick && now - last_tick > std::chrono::milliseconds(100)) {
            tick();
            last_tick = now;
        }
        if (!busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (failure)
        std::rethrow_exception(failure);
    return written;
}

void serve_runs(const MpiSession& mpi, unsigned threads, const ComputeRun& compute)
{
    (void)mpi;
    std::string message;
    put_u64(message, threads);
    for (;;) {
        MPI_Send(message.data(), static_cast<int>(message.size()), MPI_BYTE, 0, tag_request, MPI_COMM_WORLD);
        std::uint64_t span[2] = {0, 0};
        MPI_Recv(span, 2, MPI_UINT64_T, 0, tag_block, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (span[0] == span[1])
            return;
        message.clear();
        put_u64(message, threads);
        message += compute_block({span[0], span[1]}, threads, compute);
    }
}

}  // namespace cellsim::study
