// Whole runs compared byte for byte with stored results. Each case is a
// parameter file and a folder tests/golden/<case>/ holding what the run must
// leave: res.txt, console.txt (the console bytes) and status.txt (the exit
// status in decimal). What was checked by hand in each stored res.txt is in
// tests/golden/README.md.
//
// CELLSIM_UPDATE_GOLDEN=1 rewrites the stored results from the current
// binary instead of comparing; check the diff by hand before keeping it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/golden_cases.hpp"
#include "e2e/harness.hpp"

namespace cellsim::e2e {
namespace {

namespace fs = std::filesystem;

bool updating()
{
    const char* value = std::getenv("CELLSIM_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RunMatchesStoredResult)
{
    const GoldenCase& c = GetParam();
    const fs::path input = source_dir() / c.input;
    const fs::path folder = source_dir() / "tests" / "golden" / c.name;
    ASSERT_TRUE(fs::is_regular_file(input)) << input;

    const ProgramRun run = run_cellsim(read_file(input));
    ASSERT_EQ(run.res_kind, FileKind::file) << kind_name(run.res_kind);
    EXPECT_EQ(run.errors, "");

    if (updating()) {
        fs::create_directories(folder);
        write_file(folder / "res.txt", run.res);
        write_file(folder / "console.txt", run.console);
        write_file(folder / "status.txt", std::to_string(run.status) + "\n");
        std::cout << "rewrote " << folder << "\n";
    }

    ASSERT_TRUE(fs::is_regular_file(folder / "res.txt")) << "no stored result; run with CELLSIM_UPDATE_GOLDEN=1";
    EXPECT_EQ(run.res, read_file(folder / "res.txt"));
    EXPECT_EQ(run.console, read_file(folder / "console.txt"));
    EXPECT_EQ(std::to_string(run.status) + "\n", read_file(folder / "status.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(golden_cases),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cellsim::e2e
