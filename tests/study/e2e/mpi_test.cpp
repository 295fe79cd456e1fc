// A study over three MPI ranks writes the bytes of a one-process run, and a
// study interrupted and resumed under MPI equals one run straight through.
#include <gtest/gtest.h>

#ifdef CELLSIM_MPIEXEC

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "study/e2e/tool.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

// mpirun as root (as CI runs), three ranks on however many cores there are.
// Open MPI leaves its own allocations at exit: leak checking is for the
// one-process runs.
Outcome mpirun(const fs::path& dir, int ranks, const std::vector<std::string>& args,
               const WhileRunning& while_running = {})
{
    std::vector<std::string> command = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                        CELLSIM_MPIEXEC, "--oversubscribe", "--allow-run-as-root",
                                        "-n", std::to_string(ranks), study_binary};
    command.insert(command.end(), args.begin(), args.end());
    return run_in(dir, "/usr/bin/env", command, while_running);
}

// Runs of every ending and of lengths from a few steps to thousands, every
// file kept: k0 over 12 log points times beta from 0.1 to 14.
constexpr const char* grid_study = "base = \"data.txt\"\n"
                                   "[[axis]]\n"
                                   "k0 = { from = 1, to = 40, count = 12, scale = \"log\" }\n"
                                   "[[axis]]\n"
                                   "beta = { from = 0.1, to = 14, count = 15 }\n"
                                   "[output]\n"
                                   "keep = \"res\"\n"
                                   "every = 70\n"
                                   "[run]\n"
                                   "until = \"rows\"\n";

TEST(Mpi, ThreeRanksWriteTheBytesOfOneProcess)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "grid.toml", grid_study);
    const fs::path protocol = source_dir() / "tests" / "golden" / "study" / "protocol" / "study.toml";
    for (const std::string& study_file : {(dir / "grid.toml").string(), protocol.string()}) {
        SCOPED_TRACE(study_file);
        fs::remove_all(dir / "one");
        fs::remove_all(dir / "three");
        const Outcome one = study(dir.path(), {"run", study_file, "-o", "one", "-j", "2"});
        ASSERT_EQ(one.status, 0) << one.err;
        const Outcome three = mpirun(dir.path(), 3, {"run", study_file, "-o", "three", "-j", "2"});
        ASSERT_EQ(three.status, 0) << three.err;
        EXPECT_EQ(three.out, "");
        EXPECT_EQ(three.err, one.err);  // the end-of-run notes, if any, counted over every rank
        EXPECT_EQ(folder_bytes(dir / "three"), folder_bytes(dir / "one"));
        const auto manifest = nlohmann::json::parse(read_file(dir / "three" / "manifest.json"));
        EXPECT_EQ(manifest["ranks"], 3);
        EXPECT_EQ(manifest["state"], "complete");
        if (study_file != protocol.string()) {  // keep = "res" (not with stages)
            EXPECT_TRUE(fs::exists(dir / "three" / "runs" / "000179" / "res.txt"));
        }
    }
}

// 12,000 runs: long enough for the interrupt to come in the middle on most
// machines; should the study finish first, the resume has nothing to do and
// the comparison still holds.
constexpr const char* long_study = "base = \"data.txt\"\n"
                                   "[[axis]]\n"
                                   "k0 = { from = 1, to = 40, count = 60, scale = \"log\" }\n"
                                   "[[axis]]\n"
                                   "beta = { from = 0.1, to = 12, count = 200 }\n";

TEST(Mpi, StudyInterruptedAndResumedUnderMpiEqualsOneRunThrough)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "s.toml", long_study);
    const Outcome straight = study(dir.path(), {"run", "s.toml", "-o", "straight"});
    ASSERT_EQ(straight.status, 0) << straight.err;

    // Ctrl-C to mpirun once a few hundred runs are written: rank 0 hands out
    // no more blocks and writes those begun.
    const Outcome stopped = mpirun(dir.path(), 3, {"run", "s.toml", "-o", "out", "-j", "1"}, [&](int pid) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto written = [&] {
            std::error_code ec;
            const auto size = fs::file_size(dir / "out" / "summary.csv", ec);
            return ec ? 0 : size;
        };
        while (std::chrono::steady_clock::now() < give_up && written() < 200'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, SIGINT);
    });
    EXPECT_NE(stopped.status, -SIGKILL) << stopped.err;
    // mpirun passes the interruption on as SIGTERM; the manifest says so
    // (unless the study was through before it came).
    const auto manifest = nlohmann::json::parse(read_file(dir / "out" / "manifest.json"));
    if (manifest["runs_done"] != 12000) {
        EXPECT_EQ(manifest["state"], "interrupted");
    }

    // And a torn last line, as a rank killed mid-write leaves it.
    {
        std::string summary = read_file(dir / "out" / "summary.csv");
        write_file(dir / "out" / "summary.csv", summary + "12,0.5,1");
    }
    const Outcome resumed = mpirun(dir.path(), 3, {"run", "s.toml", "-o", "out", "--resume", "-j", "2"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(folder_bytes(dir / "out"), folder_bytes(dir / "straight"));

    // Resuming a finished study changes nothing.
    const Outcome again = mpirun(dir.path(), 3, {"run", "s.toml", "-o", "out", "--resume"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(folder_bytes(dir / "out"), folder_bytes(dir / "straight"));
}

TEST(Mpi, AnInputErrorIsOneLineFromRankZero)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "bad.toml", "base = \"data.txt\"\n[[axis]]\npq = [1, 2]\n");
    const Outcome o = mpirun(dir.path(), 3, {"run", "bad.toml", "-o", "out"});
    EXPECT_NE(o.status, 0);
    // mpirun adds its own note that a rank ended with a status.
    EXPECT_EQ(o.err.rfind("cellsim-study: bad.toml:3:1: unknown parameter \"pq\"; did you mean \"pk\"?\n", 0), 0u)
        << o.err;
    EXPECT_EQ(o.err.find("cellsim-study:", 1), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "summary.csv"));
}

}  // namespace
}  // namespace cellsim::study_e2e

#endif  // CELLSIM_MPIEXEC
