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
#include <ostream>
#include <string>

#include "e2e/harness.hpp"

namespace cellsim::e2e {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
    const char* name;   // the folder under tests/golden/
    const char* input;  // the parameter file, relative to the source tree
};

const GoldenCase golden_cases[] = {
    // The bundled example: a typical cell that settles at rest by row 5.
    {"example", "examples/data.txt"},
    // Na-K-2Cl cotransport on: the NKCC Cl cells are twice the Na and K cells.
    {"nkcc", "examples/nkcc/data.txt"},
    // k0 = 0: muk and OSOR are the one character "0", and the run ends normally.
    {"k_free", "examples/k_free/data.txt"},
    // hp = 0: no step is taken, row 1 repeats row 0, the report follows.
    {"hp_zero", "tests/golden/hp_zero/data.txt"},
    // hp = 10 and slow pathways: rows 0 to 10 and then the report.
    {"never_settles", "tests/golden/never_settles/data.txt"},
    // Na falls to 0.1 or below in the first step of the tenth block.
    {"low_sodium_later", "tests/golden/low_sodium_later/data.txt"},
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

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

    const RunResult run = run_cellsim(read_file(input));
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
