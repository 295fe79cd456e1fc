// Nothing is allocated during the time course: every step, potential solve
// and table row works in storage that exists before the loop starts.
//
// This file replaces the global operator new of the whole test binary with
// versions that count the allocations while counting is switched on and
// otherwise only forward to malloc.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <cellsim/run.hpp>
#include <cellsim/steady_state.hpp>

#include "model/cell_state.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    void* p = nullptr;
    return ::posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void* checked(void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return checked(allocate(size)); }
void* operator new[](std::size_t size) { return checked(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return checked(allocate_aligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return checked(allocate_aligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate_aligned(size, a);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace cellsim {
namespace {

// The allocations f makes.
template <class F>
long allocations_of(F f)
{
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

// res.txt of the run on an anonymous in-memory file, so that the rows are
// really written, through the program's own sink.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("res", 0)), sink_(fd_) {}
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    FileSink& sink() { return sink_; }
    std::string written() const
    {
        std::string bytes;
        char buf[4096];
        ::lseek(fd_, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<std::size_t>(n));
        return bytes;
    }

private:
    int fd_;
    FileSink sink_;
};

// The counting itself: every form of operator new is seen.
TEST(Allocation, EveryFormOfNewIsCounted)
{
    void* volatile sink = nullptr;
    const auto plain = [&] { sink = ::operator new(24); ::operator delete(sink); };
    const auto array = [&] { sink = ::operator new[](24); ::operator delete[](sink); };
    const auto nothrow = [&] { sink = ::operator new(24, std::nothrow); ::operator delete(sink); };
    const auto aligned = [&] {
        sink = ::operator new(24, std::align_val_t{64});
        ::operator delete(sink, std::align_val_t{64});
    };
    const auto aligned_array_nothrow = [&] {
        sink = ::operator new[](24, std::align_val_t{64}, std::nothrow);
        ::operator delete[](sink, std::align_val_t{64});
    };
    const auto container = [&] {
        std::vector<double> v(100);
        sink = v.data();
    };
    EXPECT_EQ(allocations_of(plain), 1);
    EXPECT_EQ(allocations_of(array), 1);
    EXPECT_EQ(allocations_of(nothrow), 1);
    EXPECT_EQ(allocations_of(aligned), 1);
    EXPECT_EQ(allocations_of(aligned_array_nothrow), 1);
    EXPECT_EQ(allocations_of(container), 1);
    EXPECT_EQ(allocations_of([] {}), 0);
}

struct CourseCase {
    const char* what;
    CellParams params;
};

// Cells that run the whole time course without stopping: ten blocks of five
// steps, a row after each.
const CourseCase course_cases[] = {
    // A typical cell: the refinement of the potential may be shortened.
    {"typical cell", {140, 5, 120, 20, 1, 10, 140, 40, 0.5, 1.5, 0.01, 0.2, 0.1, 0, 0, 0, 5}},
    // A potential next to 0: every refinement runs in full, and there is no
    // Cl outside, so the row writes "0" for mucl.
    {"potential next to zero", {100, 100, 0, 100, 1, 100.4, 99.4, 1, 0, 1, 0.1, 0.1, 0, 0, 0, 0, 5}},
    // All three cotransporters on, and no K outside.
    {"cotransport, K-free medium", {140, 0, 120, 25, 1, 10, 140, 40, 0.5, 1.5, 0.01, 0.2, 0.1, 1e-5, 1e-5, 2e-8, 5}},
};

TEST(Allocation, AWholeRunAllocatesNothingOnEitherPotentialPath)
{
    for (const CourseCase& c : course_cases) {
        std::string files[2];
        for (const PotentialPath path : {PotentialPath::plain, PotentialPath::fast}) {
            SCOPED_TRACE(std::string(c.what) + (path == PotentialPath::fast ? ", fast solve" : ", plain solve"));
            MemoryFile res;
            EngineOptions options;
            options.path = path;
            RunResult run;
            const long count = allocations_of([&] { run = simulate(c.params, res.sink(), options); });
            EXPECT_EQ(count, 0);

            // The run did go through the whole time course and the report.
            EXPECT_EQ(run.ending, Ending::complete);
            EXPECT_EQ(run.row_count, 11);
            EXPECT_EQ(run.steps, 50);
            const std::string written = res.written();
            std::size_t lines = 0;
            for (std::size_t at = 0; (at = written.find("\r\n", at)) != std::string::npos; at += 2)
                ++lines;
            EXPECT_EQ(lines, 2u + 11u + 18u) << written;
            files[path == PotentialPath::fast] = written;
        }
        EXPECT_EQ(files[0], files[1]) << c.what << ": the two paths wrote different files";
    }
}

// The steady-state solve allocates nothing either: Newton, the
// continuation (a cell that swells) and the stage boundary.
TEST(Allocation, TheSteadyStateSolveAllocatesNothing)
{
    const CellParams typical{140, 5, 120, 20, 1, 10, 140, 40, 0.5, 1.5, 0.01, 0.2, 0.1, 0, 0, 0, 5};
    CellParams swelling = typical;
    swelling.pna = 0.5;
    CellParams block = typical;
    block.beta = 0.1, block.B0 = 60;
    SteadyResult r[3];
    const long count = allocations_of([&] {
        r[0] = steady_state(typical);
        r[1] = steady_state(swelling);
        r[2] = continue_steady_state(typical, block, r[0].state);
    });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r[0].ending, Ending::complete);
    EXPECT_EQ(r[1].ending, Ending::swelling);
    EXPECT_GT(r[1].continuation_steps, 0);
    EXPECT_EQ(r[2].ending, Ending::complete);
}

}  // namespace
}  // namespace cellsim
