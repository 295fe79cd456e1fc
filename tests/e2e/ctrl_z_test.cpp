// A Ctrl-Z in data.txt, seen from outside. It ends the text only where a
// number would start; in the title line, in the rest of the last number's
// line and in the line after it, it is skipped with its line, so the run is
// byte for byte the run of the same file without it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.hpp"
#include "support/typical_cell.hpp"

namespace cellsim::e2e {
namespace {

const std::string title = "Typical animal cell at rest, concentrations in mM";
const std::string numbers = testing::typical_cell_numbers;
const std::string comment = "na0 k0 cl0 B0 kv na k cl beta gamma pna pk pcl inc ikc inkcc hp";

std::string lines(const std::string& first, const std::string& second, const std::string& third)
{
    return first + "\r\n" + second + "\r\n" + third + "\r\n";
}

struct Twin {
    const char* what;
    std::string with_ctrl_z;
    std::string without;
};

const Twin twins[] = {
    {"in the title", lines("Typical animal cell\x1a at rest", numbers, comment),
     lines("Typical animal cell at rest", numbers, comment)},
    {"a title of Ctrl-Z alone", lines("\x1a", numbers, comment), lines("", numbers, comment)},
    {"in the rest of the hp line", lines(title, numbers + " \x1a 1,5\x1a", comment), lines(title, numbers, comment)},
    {"in the line after it", lines(title, numbers, "na0\x1a k0") + "\x1a", lines(title, numbers, "na0 k0")},
    // Where a number would start: it and every later one read as 0, as in a
    // file that ends there. After kv the internal concentrations are 0.
    {"where the sixth number would start", lines(title, "140 5 120 20 1 \x1a" "10 140 40", comment),
     lines(title, "140 5 120 20 1", "")},
    {"where hp would start", lines(title, "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0\t\x1a" "250", comment),
     lines(title, "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 0", comment)},
};

TEST(CtrlZ, RunsLikeTheFileWithoutIt)
{
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.what);
        const ProgramRun twin = run_cellsim(t.without);
        const ProgramRun run = run_cellsim(t.with_ctrl_z);
        EXPECT_EQ(run.status, twin.status);
        EXPECT_EQ(run.console, twin.console);
        ASSERT_EQ(run.res_kind, FileKind::file);
        EXPECT_EQ(run.res, twin.res);
        EXPECT_EQ(run.errors, "");
    }
    // The twins themselves: the example, and a start that is not admissible.
    EXPECT_EQ(run_cellsim(twins[0].without).res, read_file(source_dir() / "tests/golden/example/res.txt"));
    EXPECT_EQ(run_cellsim(twins[4].without).res, "BAD INITIAL DATA\r\n");
}

}  // namespace
}  // namespace cellsim::e2e
