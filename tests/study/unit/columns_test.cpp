// The column table of summary.csv and timecourse.csv: every column named
// once, and every column the tool writes given its unit on the model page.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "study/writing/columns.hpp"

namespace cellsim::study {
namespace {

template <class Source>
void expect_unique(const std::vector<Column<Source>>& columns, const char* table)
{
    std::set<std::string> seen;
    for (const auto& c : columns)
        EXPECT_TRUE(seen.insert(c.name).second) << table << ": " << c.name << " twice";
}

TEST(ColumnTable, EachNameOnce)
{
    for (const bool staged : {false, true}) {
        expect_unique(summary_columns(staged), "summary.csv");
        expect_unique(timecourse_columns(staged), "timecourse.csv");
    }
}

// A column appended to the table without its unit in docs/model.md fails
// here. The parameters have theirs in the page's parameter table, and the
// 45 flux cells are given there by their prefixes.
TEST(ColumnTable, EveryColumnHasItsUnitOnTheModelPage)
{
    std::ifstream in(std::string(CELLSIM_SOURCE_DIR) + "/docs/model.md");
    ASSERT_TRUE(in) << "docs/model.md";
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto documented = [&](const std::string& name) { return page.find('`' + name + '`') != std::string::npos; };
    const auto flux_cell = [](const std::string& name) {
        return name.starts_with("net_") || name.starts_with("in_") || name.starts_with("out_");
    };
    for (const auto& c : summary_columns(true)) {
        if (c.role != Role::parameter && !flux_cell(c.name)) {
            EXPECT_TRUE(documented(c.name)) << "summary.csv column " << c.name << " is not in docs/model.md";
        }
    }
    for (const auto& c : timecourse_columns(true)) {
        EXPECT_TRUE(documented(c.name)) << "timecourse.csv column " << c.name << " is not in docs/model.md";
    }
}

}  // namespace
}  // namespace cellsim::study

namespace cellsim::study {
namespace {

// A run that CVODE gave up on is named by CVODE's flag, and its counts
// fill the two CVODE columns; a run of another method leaves them empty.
TEST(ColumnTable, CvodeEndingAndCounts)
{
    const std::vector<SummaryColumn>& columns = summary_columns(false);
    CellParams p{};
    RunResult r;
    r.ending = Ending::solver_failure;
    r.steps = 7;
    const auto field = [&](const SummarySource& source, std::string_view name) {
        std::string row;
        append_row(row, columns, source);
        std::size_t at = 0;
        for (std::size_t i = 0; i < *column_index<SummarySource>(columns, name); ++i)
            at = row.find(',', at) + 1;
        return row.substr(at, row.find_first_of(",\r", at) - at);
    };
    const SummarySource failed{0, nullptr, 0, p, p, r, r, std::nullopt, std::nullopt, {}, "cvode_too_much_work",
                               SolverCounts{7, 11}};
    EXPECT_EQ(field(failed, "ending"), "cvode_too_much_work");
    EXPECT_EQ(field(failed, "cvode_steps"), "7");
    EXPECT_EQ(field(failed, "cvode_rhs"), "11");
    const SummarySource euler{0, nullptr, 0, p, p, r, r, std::nullopt, std::nullopt};
    EXPECT_EQ(field(euler, "ending"), "solver_failure");
    EXPECT_EQ(field(euler, "cvode_steps"), "");
    EXPECT_EQ(field(euler, "cvode_rhs"), "");
}

}  // namespace
}  // namespace cellsim::study
