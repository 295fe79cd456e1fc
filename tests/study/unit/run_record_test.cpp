// A run's rows: as many fields as the header names, empty exactly where the
// ending leaves a value undefined, and the time course at the asked steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cellsim/steady_state.hpp>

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

// at_rest is the rest test on the rates of the final state. A run of no
// steps (hp = 0) has no rates of a step: the state's own decide, so the
// initial state of a cell that would still move is not at rest, while one
// started at its steady state is.
CellParams started_at_rest()
{
    CellParams p = typical_cell();
    const SteadyResult sr = steady_state(p);
    EXPECT_EQ(sr.ending, Ending::complete);
    p.na_init = sr.state.na.value();
    p.k_init = sr.state.k.value();
    p.cl_init = sr.state.cl.value();
    return p;
}

TEST(Summary, AtRestComesFromTheRatesOfTheFinalState)
{
    CellParams still = typical_cell();
    still.hp = 0;
    CellParams settled = started_at_rest();
    settled.hp = 0;
    OutputOptions rows;
    rows.until = Until::rows;
    struct Case {
        const char* what;
        CellParams p;
        OutputOptions o;
        const char* at_rest;
        bool unrested_note;  // "stopped at t_max before the rest test passed"
    };
    const Case cases[] = {
        {"settles", typical_cell(), {}, "yes", false},
        {"settles, until rows", typical_cell(), rows, "yes", false},
        {"hp = 0: the initial state, still moving", still, {}, "no", false},
        {"hp = 0, until rows", still, rows, "no", false},
        {"hp = 0 at the steady state", settled, {}, "yes", false},
    };
    for (const Case& c : cases) {
        const RunRecord r = run_cell(c.p, 3, c.o);
        const Row row{fields(summary_header()), fields(r.summary)};
        EXPECT_EQ(row["ending"], "complete") << c.what;
        EXPECT_EQ(row["at_rest"], c.at_rest) << c.what;
        EXPECT_EQ(r.stopped_unrested, c.unrested_note) << c.what;
    }
}

// method = "steady" in a protocol: one row per stage, each the steady state
// of that stage's parameters from the state the stage before left, and no
// time course.
TEST(SteadyMethod, AProtocolIsSolvedStageByStage)
{
    std::vector<Stage> stages(2);
    stages[0].name = "control";
    stages[1].name = "ouabain";
    stages[1].changes.push_back({*param_index("beta"), StageChange::Kind::set, 0.0});
    stages[1].changes.push_back({*param_index("B0"), StageChange::Kind::set, 60.0});
    OutputOptions o;
    o.method = Method::steady;
    const RunRecord r = run_cell(typical_cell(), 0, o, stages);
    EXPECT_EQ(r.timecourse, "");
    const std::vector<std::vector<std::string>> rows = testing::csv_rows(r.summary);
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> names = fields(summary_header(true));
    const auto at = [&](std::size_t row, const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return rows[row][i];
        throw std::out_of_range(name);
    };
    const SteadyResult control = steady_state(typical_cell());
    const SteadyResult blocked = continue_steady_state(typical_cell(), stage_params(typical_cell(), stages[1]),
                                                       control.state);
    ASSERT_EQ(blocked.ending, Ending::complete);
    for (std::size_t row = 0; row < 2; ++row) {
        const SteadyResult& expected = row == 0 ? control : blocked;
        EXPECT_EQ(at(row, "ending"), "complete");
        EXPECT_EQ(at(row, "steps"), "0");
        EXPECT_EQ(at(row, "at_rest"), "yes");
        EXPECT_EQ(at(row, "na"), number_text(expected.state.na.value()));
        EXPECT_EQ(at(row, "U"), number_text(expected.state.u.value() * 26.7));
        EXPECT_EQ(at(row, "tau"), number_text(expected.tau));
    }
    EXPECT_EQ(at(1, "stage"), "ouabain");
    EXPECT_EQ(at(1, "beta"), "0");
}

}  // namespace
}  // namespace cellsim::study
