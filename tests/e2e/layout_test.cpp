// Known lines of res.txt, worked out by hand from the model.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.hpp"
#include "support/result_text.hpp"

namespace cellsim::e2e {
namespace {

// The table header: the column titles and an empty line.
const std::string& header = testing::table_header;

// Na and K channels only, no pump: F(u) = 140.1 exp(u) - 6.4, so
// u = ln(6.4 / 140.1) = -3.0860..., U = -82.4 mV; V/A = 1000 / 95 = 10.53;
// mun = (u - ln(140 / 10)) 26.7 = -152.9, muk = (u - ln(5 / 140)) 26.7 = 6.6,
// mucl = (-u - ln(120 / 40)) 26.7 = 53.1. With hp = 0 no step is taken, so
// row 1 repeats row 0 and the report follows.
TEST(Layout, RowZeroOfTheChannelOnlyCell)
{
    const ProgramRun run = run_cellsim(data_file("140 5 120 20 1 10 140 40 0 1.5 0.01 1 0 0 0 0 0"));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, "");
    const std::string row0 = "     0 -82.4   10.0  140.0   40.0      10.53   -152.9      6.6     53.1"
                             "      0.00000      0.00000      0.00000";
    ASSERT_EQ(row0.size(), 110u);
    ASSERT_EQ(header.size(), 83u + 29 + 2 + 2);
    EXPECT_EQ(run.res.substr(0, header.size() + 2 * (row0.size() + 2)), header + row0 + "\r\n" + row0 + "\r\n");
}

// No K uptake but the pump (pk, ikc and inkcc all 0, though the medium has
// K): OSOR is undefined and written as "0", and the run ends normally.
TEST(Layout, OsorWithoutOtherPotassiumUptakeIsZeroCharacter)
{
    const ProgramRun run = run_cellsim(data_file("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0 0.1 0.0001 0 0 250"));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, "");
    const std::string last = "*            OSOR 0\r\n";
    ASSERT_GE(run.res.size(), last.size());
    EXPECT_EQ(run.res.substr(run.res.size() - last.size()), last);
}

// The pump alone on Na: line 7 of the report is -beta na and zeros.
TEST(Layout, PumpOnlyNetFluxLine)
{
    // gamma = 1 leaves no pump current, so the channels (pk) alone set u;
    // beta = 0.05 on na = 10: -0.5. hp = 0 keeps na at 10.
    const ProgramRun run = run_cellsim(data_file("140 5 120 20 1 10 140 40 0.05 1 0 1 0 0 0 0 0"));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.res.find("\r\n*            Na  -0.5000  0.0000  0.0000  0.0000  0.0000\r\n"), std::string::npos)
        << run.res;
}

}  // namespace
}  // namespace cellsim::e2e
