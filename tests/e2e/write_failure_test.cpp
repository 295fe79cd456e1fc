// Failures of the file system at every write of a run, made by the preloaded
// test library (tests/support/io_shim.cpp) and by the file-size limit: a
// write that fails ends the run with fault 101, res.txt holding exactly the
// bytes of the writes before it; a write that is short or interrupted is
// finished by the program, so the run is the run without the failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace cellsim::e2e {
namespace {

const std::string write_fault = "Runtime error 101 at 0010:0004.\r\n";

// Runs that end in each way a run can end after it has written something.
struct Ending {
    const char* what;
    std::string data;
};

const Ending endings[] = {
    // hp = 0: rows 0 and 1 and the final report.
    {"a normal end", data_file("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 0")},
    {"bad initial data", data_file("140 5 120 20 1 10 40 60 0.5 1.5 0.01 0.2 0.1 0 0 0 250")},
    {"range not found", data_file("140 5 120 20 1 10 140 40 0.5 1.5 0 0 0 0 0 0 250")},
    {"low sodium", data_file("140 5 120 20 1 1 140 40 10 1.5 0.001 0.02 0.01 0 0 0 250")},
    {"a fault in the middle of a row", data_file("140 5 1 139 1 10 140 40 0.05 1.5 0.001 100 30 0 0 0 1")},
};

ProgramRun run_with(const std::string& data, const std::vector<std::string>& settings)
{
    return run_cellsim(RunSetup{data}.with_environment(io_shim_environment(settings)));
}

// The sizes of the run's writes to res.txt, in order, from the library's log.
std::vector<std::size_t> write_sizes(const std::string& log)
{
    std::vector<std::size_t> sizes;
    std::istringstream in(log);
    std::string word;
    std::size_t size = 0;
    while (in >> word >> size) {
        EXPECT_EQ(word, "write");
        sizes.push_back(size);
    }
    return sizes;
}

void expect_same_run(const ProgramRun& run, const ProgramRun& plain)
{
    EXPECT_EQ(run.status, plain.status);
    EXPECT_EQ(run.console, plain.console);
    ASSERT_EQ(run.res_kind, FileKind::file);
    EXPECT_EQ(run.res, plain.res);
    EXPECT_EQ(run.errors, "");
}

TEST(WriteFailure, EachWriteInTurnFailsWithTheBytesBeforeIt)
{
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        const ProgramRun plain = run_cellsim(e.data);
        ASSERT_EQ(plain.res_kind, FileKind::file);
        const ProgramRun traced = run_with(e.data, {"CELLSIM_SHIM_TRACE=1"});
        const std::vector<std::size_t> sizes = write_sizes(traced.errors);
        ASSERT_FALSE(sizes.empty());
        std::size_t total = 0;
        for (const std::size_t size : sizes)
            total += size;
        ASSERT_EQ(total, plain.res.size()) << "the writes make up res.txt";
        EXPECT_EQ(traced.res, plain.res);

        std::size_t before = 0;  // the bytes of the writes before the n-th
        for (std::size_t n = 1; n <= sizes.size(); ++n) {
            SCOPED_TRACE(n);
            const ProgramRun run = run_with(e.data, {"CELLSIM_SHIM_FAIL_WRITE=" + std::to_string(n)});
            EXPECT_EQ(run.status, 101);
            EXPECT_EQ(run.console, write_fault);
            ASSERT_EQ(run.res_kind, FileKind::file);
            EXPECT_EQ(run.res, plain.res.substr(0, before));
            EXPECT_EQ(run.errors, "");
            before += sizes[n - 1];
        }
        // One past the last write: the run as it is.
        expect_same_run(run_with(e.data, {"CELLSIM_SHIM_FAIL_WRITE=" + std::to_string(sizes.size() + 1)}), plain);
    }
}

TEST(WriteFailure, ShortAndInterruptedWritesStillGiveTheWholeFile)
{
    // Each with the log of writes, which shows that the writes were retried.
    const std::vector<std::string> modes[] = {
        {"CELLSIM_SHIM_SHORT_WRITES=1"},
        {"CELLSIM_SHIM_INTERRUPT_WRITES=1"},
        {"CELLSIM_SHIM_SHORT_WRITES=1", "CELLSIM_SHIM_INTERRUPT_WRITES=1"},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        const ProgramRun plain = run_with(e.data, {"CELLSIM_SHIM_TRACE=1"});
        const std::size_t writes = write_sizes(plain.errors).size();
        for (std::vector<std::string> mode : modes) {
            SCOPED_TRACE(mode.back());
            mode.push_back("CELLSIM_SHIM_TRACE=1");
            const ProgramRun run = run_with(e.data, mode);
            EXPECT_EQ(run.status, plain.status);
            EXPECT_EQ(run.console, plain.console);
            ASSERT_EQ(run.res_kind, FileKind::file);
            EXPECT_EQ(run.res, plain.res);
            EXPECT_GT(write_sizes(run.errors).size(), writes);
        }
        expect_same_run(run_with(e.data, {"CELLSIM_SHIM_INTERRUPT_READS=1"}), run_cellsim(e.data));
    }
}

// The file-size limit cuts the file at the limit, inside a write where it
// falls there: the part of the write below the limit is in the file, and the
// write of the rest fails.
TEST(WriteFailure, FileSizeLimitKeepsEveryByteBelowIt)
{
    const std::string data = endings[0].data;
    const ProgramRun plain = run_cellsim(data);
    ASSERT_EQ(plain.status, 0);
    const std::size_t size = plain.res.size();
    for (const std::size_t limit : {std::size_t{1}, std::size_t{115}, std::size_t{116}, std::size_t{117}, size / 2,
                                    size - 1}) {
        SCOPED_TRACE(limit);
        const ProgramRun run = run_cellsim(RunSetup{data}.with_file_size_limit(limit));
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.console, write_fault);
        ASSERT_EQ(run.res_kind, FileKind::file);
        EXPECT_EQ(run.res, plain.res.substr(0, limit));
        EXPECT_EQ(run.errors, "");
    }
    // A limit the file reaches and never passes.
    expect_same_run(run_cellsim(RunSetup{data}.with_file_size_limit(size)), plain);
}

}  // namespace
}  // namespace cellsim::e2e
