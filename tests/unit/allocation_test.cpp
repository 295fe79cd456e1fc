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

#include "engine/output.hpp"
#include "engine/time_course.hpp"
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

// res.txt of the run on an anonymous in-memory file for the time of a test,
// so that the rows are really written; the previous result file and potential
// path come back afterwards.
class TimeCourseRun {
public:
    TimeCourseRun() : fd_(::memfd_create("res", 0)), saved_(run_files().res) { run_files().res = Output(fd_); }
    ~TimeCourseRun()
    {
        run_files().res = saved_;
        select_potential_path(PotentialPath::fast);
        ::close(fd_);
    }
    TimeCourseRun(const TimeCourseRun&) = delete;
    TimeCourseRun& operator=(const TimeCourseRun&) = delete;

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
    Output saved_;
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

TEST(Allocation, TimeCourseAllocatesNothingOnEitherPotentialPath)
{
    for (const CourseCase& c : course_cases) {
        std::string rows[2];
        for (const PotentialPath path : {PotentialPath::plain, PotentialPath::fast}) {
            SCOPED_TRACE(std::string(c.what) + (path == PotentialPath::fast ? ", fast solve" : ", plain solve"));
            TimeCourseRun run;
            select_potential_path(path);
            // As a run starts: the initial state and its potential, which also
            // builds the fast solve's tables.
            CellState s = make_initial_state(c.params);
            ASSERT_TRUE(state_is_valid(s));
            update_potential(c.params, s);

            const long count = allocations_of([&] { run_time_course(c.params, s); });
            EXPECT_EQ(count, 0);

            // The time course did run and write its rows.
            const std::string written = run.written();
            std::size_t lines = 0;
            for (std::size_t at = 0; (at = written.find("\r\n", at)) != std::string::npos; at += 2)
                ++lines;
            EXPECT_EQ(lines, 10u) << written;
            EXPECT_GT(s.t.value(), 4.9);
            rows[path == PotentialPath::fast] = written;
        }
        EXPECT_EQ(rows[0], rows[1]) << c.what << ": the two paths wrote different rows";
    }
}

}  // namespace
}  // namespace cellsim
