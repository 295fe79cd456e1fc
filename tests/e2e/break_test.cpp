// Ctrl-Break (SIGINT) in the middle of a run ends it at once: exit status 255,
// nothing on the console, and res.txt holding every byte the run had written
// before the break, so that it is a prefix of what the same run writes when
// it is left to finish.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "e2e/harness.hpp"
#include "support/result_text.hpp"

namespace cellsim::e2e {
namespace {

namespace fs = std::filesystem;

// Slow pathways and 32767 steps a row: rows 0 to 10 over 327,670 steps.
const std::string long_run = data_file("140 5 120 20 1 10 140 40 0.00005 1.5 0.000001 0.00002 0.00001 0 0 0 32767");

const std::size_t header_bytes = testing::table_header.size();  // the column titles and the empty line
constexpr std::size_t row_bytes = 110 + 2;

enum class Watch { reached, ended, timed_out };

// Waits, in short naps, until the file holds at least `size` bytes or the
// process has ended (seen without reaping it: the harness does that).
Watch watch_size(int pid, const fs::path& file, std::uintmax_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= size)
            return Watch::reached;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return Watch::ended;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Watch::timed_out;
}

struct BreakCase {
    const char* what;
    std::size_t rows;  // rows in res.txt before the break is sent
};

const BreakCase break_cases[] = {
    {"after row 0", 1},
    {"after row 4", 5},
};

TEST(Break, EndsTheRunWith255AndKeepsEverythingWrittenBefore)
{
    const ProgramRun finished = run_cellsim(long_run);
    ASSERT_EQ(finished.status, 0);
    ASSERT_EQ(finished.console, "");
    ASSERT_GE(finished.res.size(), header_bytes + 11 * row_bytes) << "the run writes rows 0 to 10";

    for (const BreakCase& c : break_cases) {
        SCOPED_TRACE(c.what);
        const std::size_t wanted = header_bytes + c.rows * row_bytes;
        bool broken = false;
        // The program itself first; should it finish before the break
        // arrives, the plain build, which takes far longer for the same run.
        for (const std::string& binary : {fast_binary, plain_binary}) {
            Watch watch = Watch::timed_out;
            const ProgramRun run = run_cellsim(RunSetup{long_run, std::nullopt, Special::none}, binary,
                                              [&](int pid, const fs::path& dir) {
                                                  watch = watch_size(pid, dir / "res.txt", wanted);
                                                  if (watch == Watch::reached)
                                                      ::kill(pid, SIGINT);
                                              });
            ASSERT_NE(watch, Watch::timed_out) << binary << ": res.txt did not grow to " << wanted << " bytes";
            if (run.status == 0) {  // it ended before the break
                EXPECT_EQ(run.res, finished.res) << binary;
                continue;
            }
            EXPECT_EQ(run.status, 255) << binary;
            EXPECT_EQ(run.console, "") << binary;
            EXPECT_EQ(run.errors, "") << binary;
            ASSERT_EQ(run.res_kind, FileKind::file) << binary;
            EXPECT_GE(run.res.size(), wanted) << binary;
            EXPECT_LT(run.res.size(), finished.res.size()) << binary;
            EXPECT_EQ(run.res, finished.res.substr(0, run.res.size())) << binary << ": not a prefix of the finished run";
            broken = true;
            break;
        }
        EXPECT_TRUE(broken) << "every run finished before the break reached it";
    }
}

}  // namespace
}  // namespace cellsim::e2e
