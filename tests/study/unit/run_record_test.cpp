// A run's rows: as many fields as the header names, empty exactly where the
// ending leaves a value undefined, and the time course at the asked steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/parameters.hpp"
#include "study/running/run_record.hpp"
#include "support/cells.hpp"
#include "support/csv.hpp"

namespace cellsim::study {
namespace {

using cellsim::testing::typical_cell;

// The fields of one line ended by CR LF.
std::vector<std::string> fields(const std::string& line)
{
    const std::vector<std::vector<std::string>> rows = testing::csv_rows(line);
    EXPECT_EQ(rows.size(), 1u) << line;
    return rows.empty() ? std::vector<std::string>{} : rows.front();
}

struct Row {
    std::vector<std::string> names, values;
    [[nodiscard]] const std::string& operator[](const std::string& name) const
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return values[i];
        throw std::out_of_range(name);
    }
};

Row summary_of(const CellParams& p, const OutputOptions& o = {})
{
    const RunRecord r = run_cell(p, 3, o);
    Row row{fields(summary_header()), fields(r.summary)};
    EXPECT_EQ(row.values.size(), row.names.size());
    return row;
}

std::size_t empty_fields_in(const Row& row, std::size_t from)
{
    std::size_t n = 0;
    for (std::size_t i = from; i < row.values.size(); ++i)
        n += row.values[i].empty();
    return n;
}

TEST(Summary, CompleteRunHasEveryValue)
{
    const Row row = summary_of(typical_cell());
    EXPECT_EQ(row["run"], "3");
    EXPECT_EQ(row["ending"], "complete");
    EXPECT_EQ(row["fault"], "");
    EXPECT_EQ(row["place"], "");
    EXPECT_EQ(row["steps"], "1250");
    EXPECT_EQ(empty_fields_in(row, 21), 3u);
    EXPECT_EQ(row["v_rel_stage0"], "");  // a study without stages
    EXPECT_EQ(row["cvode_steps"], "");   // and not by CVODE
    EXPECT_EQ(row["cvode_rhs"], "");
    // The volume relative to the start: V/A over the initial V/A, 1/95.
    EXPECT_EQ(row["v_rel"], number_text(std::stod(row["VA"]) / (1.0 / 95.0)));
    // U is u x 26.7 as the table computes it.
    EXPECT_EQ(row["U"], number_text(std::stod(row["u"]) * 26.7));
    // Rest came in the last block: t_rest within it.
    EXPECT_LE(std::stod(row["t_rest"]), std::stod(row["t"]));
    EXPECT_GT(std::stod(row["t_rest"]), std::stod(row["t"]) - 25.0);
}

TEST(Summary, KFreeMediumLeavesMukAndOsorEmpty)
{
    CellParams p = typical_cell();
    p.k0 = 0;
    const Row row = summary_of(p);
    EXPECT_EQ(row["ending"], "complete");
    EXPECT_EQ(row["muk"], "");
    EXPECT_EQ(row["osor"], "");
    EXPECT_NE(row["mun"], "");
    EXPECT_EQ(empty_fields_in(row, 21), 5u);  // and v_rel_stage0, cvode_steps, cvode_rhs
}

TEST(Summary, BadInitialDataHasTheInitialStateOnly)
{
    CellParams p = typical_cell();
    p.kv = 0;
    const Row row = summary_of(p);
    EXPECT_EQ(row["ending"], "bad_initial_data");
    EXPECT_EQ(row["steps"], "0");
    EXPECT_EQ(row["t"], "0");
    EXPECT_EQ(row["na"], "0");
    EXPECT_EQ(row["AV"], "285");
    for (const char* never : {"t_rest", "u", "U", "mun", "muk", "mucl", "net_Na_pump", "osor", "balance_Cl"})
        EXPECT_EQ(row[never], "") << never;
}

TEST(Summary, FaultLeavesEveryStateFieldEmpty)
{
    CellParams p = typical_cell();
    p.gamma = 0;  // the pump's K flux divides by it
    const Row row = summary_of(p);
    EXPECT_EQ(row["ending"], "fault");
    EXPECT_EQ(row["fault"], "200");
    EXPECT_EQ(row["place"].size(), 9u);
    EXPECT_EQ(row["place"][4], ':');
    for (const char* gone :
         {"t", "u", "U", "na", "k", "cl", "VA", "AV", "z", "prna", "prk", "prcl", "mun", "v_rel", "v_rel_stage0"})
        EXPECT_EQ(row[gone], "") << gone;
}

TEST(Summary, LowSodiumKeepsTheStateAsTheStopFoundIt)
{
    CellParams p = typical_cell();
    p.beta = 1, p.pna = 0.00001, p.hp = 5;
    const Row row = summary_of(p);
    EXPECT_EQ(row["ending"], "low_sodium");
    EXPECT_LE(std::stod(row["na"]), 0.1);
    EXPECT_NE(row["u"], "");
    EXPECT_EQ(row["net_Na_pump"], "");
}

std::vector<std::string> course_steps(const RunRecord& r)
{
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start < r.timecourse.size()) {
        const auto end = r.timecourse.find("\r\n", start);
        const std::vector<std::string> f = fields(r.timecourse.substr(start, end + 2 - start));
        EXPECT_EQ(f.size(), fields(timecourse_header()).size());
        EXPECT_EQ(f[0], "3");
        steps.push_back(f[1]);
        start = end + 2;
    }
    return steps;
}

TEST(TimeCourse, TableRowsOrEveryNStepsAndTheLast)
{
    EXPECT_EQ(course_steps(run_cell(typical_cell(), 3, {})),
              (std::vector<std::string>{"0", "250", "500", "750", "1000", "1250"}));
    EXPECT_EQ(course_steps(run_cell(typical_cell(), 3, {false, 400})),
              (std::vector<std::string>{"0", "400", "800", "1200", "1250"}));
    EXPECT_EQ(course_steps(run_cell(typical_cell(), 3, {false, 625})),
              (std::vector<std::string>{"0", "625", "1250"}));
    CellParams none = typical_cell();
    none.hp = 0;  // no step: rows 0 and 1 alike
    EXPECT_EQ(course_steps(run_cell(none, 3, {})), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(course_steps(run_cell(none, 3, {false, 10})), (std::vector<std::string>{"0"}));
}

TEST(TimeCourse, EveryStepRowEqualsTheTableRowAtTheSameStep)
{
    const RunRecord table = run_cell(typical_cell(), 3, {});
    const RunRecord every = run_cell(typical_cell(), 3, {false, 250});
    EXPECT_EQ(table.timecourse, every.timecourse);
}

TEST(KeptFiles, OnlyWhenAsked)
{
    EXPECT_FALSE(run_cell(typical_cell(), 3, {}).kept);
    const RunRecord r = run_cell(typical_cell(), 12, {true, 0});
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(r.data_txt.substr(0, r.data_txt.find('\r')), "cellsim-study run 000012");
    EXPECT_EQ(r.res_txt.substr(0, 7), "     t ");
    EXPECT_EQ(run_folder_name(1234567), "1234567");
}

}  // namespace
}  // namespace cellsim::study
