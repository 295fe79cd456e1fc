// A run in stages: the parameters of each stage, and its rows in the two
// tables: one summary row per stage run, a time course that runs on across
// the stages with a start row for each, at the cadence asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/parameters.hpp"
#include "study/running/run_record.hpp"
#include "study/reading/stages.hpp"
#include "support/cells.hpp"
#include "support/csv.hpp"

namespace cellsim::study {
namespace {

using cellsim::testing::typical_cell;

// The position of a parameter, used in a StageChange and, counted from column 2, in a summary row.
// The name must be a known one, because the result is dereferenced unchecked.
std::size_t index_of(std::string_view name) { return *param_index(name); }

// A stage of a fixed number of steps or, with steps left at -1, one that keeps the defaults of
// Stage. Ten steps make one unit of duration: 250 steps give 25.
Stage stage(std::string name, std::vector<StageChange> changes, std::int64_t steps = -1)
{
    Stage s;
    s.name = std::move(name);
    s.changes = std::move(changes);
    if (steps >= 0) {
        s.until_rest = false;
        s.steps = steps;
        s.duration = static_cast<double>(steps) / 10;
    }
    return s;
}

StageChange set(std::string_view name, double v) { return {index_of(name), StageChange::Kind::set, v}; }
StageChange scale(std::string_view name, double v) { return {index_of(name), StageChange::Kind::scale, v}; }

using testing::csv_rows;

TEST(StageParams, SetGivesScaleMultipliesAndChangesLastUntilChangedAgain)
{
    const CellParams base = typical_cell();
    const std::vector<Stage> stages = {
        stage("a", {scale("na0", 0.5), set("hp", 10)}),
        stage("b", {set("beta", 0.0)}),
        stage("c", {scale("na0", 3.0), set("beta", 0.25)}),
    };
    CellParams p = base;
    std::vector<CellParams> seen;
    // The assignment inside push_back both records the stage's parameters and hands them to the
    // next stage, which is how changes accumulate.
    for (const Stage& s : stages)
        seen.push_back(p = stage_params(p, s));
    // 140 * 0.5 = 70. Stage c later gives 70 * 3 = 210, where scaling the base value would give
    // 420.
    EXPECT_EQ(seen[0].na0, 70.0);
    EXPECT_EQ(seen[0].hp, 10);
    EXPECT_EQ(seen[0].beta, 0.5);
    EXPECT_EQ(seen[1].na0, 70.0);  // a's change lasts
    EXPECT_EQ(seen[1].hp, 10);
    EXPECT_EQ(seen[1].beta, 0.0);
    EXPECT_EQ(seen[2].na0, 210.0);  // scaled from the current value
    EXPECT_EQ(seen[2].beta, 0.25);
    for (const CellParams& q : seen)
        EXPECT_EQ(q.k0, base.k0);
}

TEST(StagedRun, TheTimeCourseRunsOnAcrossStagesWithAStartRowForEach)
{
    const std::vector<Stage> stages = {
        stage("rest", {}),
        stage("block", {set("beta", 0.0), set("hp", 100)}, 250),
        stage("shock", {scale("na0", 0.7), scale("cl0", 0.7), scale("B0", 0.7)}, 30),
    };
    // With every = 0 the rows follow each stage's hp, 250 at rest and 100 in the block; 120 takes
    // the place of hp in all three stages.
    for (const std::int64_t every : {std::int64_t{0}, std::int64_t{120}}) {
        SCOPED_TRACE(every);
        OutputOptions o;
        o.every = every;
        const RunRecord r = run_cell(typical_cell(), 7, o, stages);
        const auto summary = csv_rows(r.summary);
        ASSERT_EQ(summary.size(), 3u);
        const std::vector<std::string> names = {"rest", "block", "shock"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(summary[i][0], "7");
            EXPECT_EQ(summary[i][1], names[i]);
            // The run and the stage come first, then the parameters from column 2, then how the
            // stage ended; its number of steps stands three columns further on.
            EXPECT_EQ(summary[i][2 + 17], "complete");
        }
        // steps: each stage's own; the parameters: the stage's.
        EXPECT_EQ(summary[0][2 + 17 + 3], "1250");
        EXPECT_EQ(summary[1][2 + 17 + 3], "250");
        EXPECT_EQ(summary[2][2 + 17 + 3], "30");
        EXPECT_EQ(summary[1][2 + index_of("beta")], "0");
        EXPECT_EQ(summary[2][2 + index_of("beta")], "0");
        EXPECT_EQ(summary[2][2 + index_of("na0")], number_text(140.0 * 0.7));
        EXPECT_EQ(summary[2][2 + index_of("hp")], "100");

        // The steps of the time course, stage by stage: each stage starts
        // where the one before ended, with rates 0.
        std::vector<std::string> steps;
        std::vector<std::string> starts;
        std::string last_stage;
        for (const auto& row : csv_rows(r.timecourse)) {
            EXPECT_EQ(row[0], "7");
            steps.push_back(row[1] + ":" + row[2]);
            // A new stage name marks a start row. The step where two stages meet appears twice, as
            // the end of one and the start of the next: rest:1250, then block:1250.
            if (row[1] != last_stage) {
                EXPECT_EQ(row[10] + row[11] + row[12], "000") << row[1];
                starts.push_back(row[2]);
            }
            last_stage = row[1];
        }
        EXPECT_EQ(starts, (std::vector<std::string>{"0", "1250", "1500"}));
        // The cadence counts from the start of the stage, not from step 0: with 120, the block's
        // first row after 1250 is 1370. The last step of a stage gets a row even off the cadence,
        // so 1490 is followed by 1500, and the shock's 30 steps, fewer than either cadence, give
        // just a start and an end.
        const std::vector<std::string> expected =
            every == 0 ? std::vector<std::string>{"rest:0", "rest:250", "rest:500", "rest:750", "rest:1000",
                                                  "rest:1250", "block:1250", "block:1350", "block:1450",
                                                  "block:1500", "shock:1500", "shock:1530"}
                       : std::vector<std::string>{"rest:0", "rest:120", "rest:240", "rest:360", "rest:480",
                                                  "rest:600", "rest:720", "rest:840", "rest:960", "rest:1080",
                                                  "rest:1200", "rest:1250", "block:1250", "block:1370",
                                                  "block:1490", "block:1500", "shock:1500", "shock:1530"};
        EXPECT_EQ(steps, expected);
    }
}

TEST(StagedRun, AStageAfterAnEarlyStopIsNotRun)
{
    // The second stage asks for 100000 steps but ends early as low_sodium. It still writes its
    // summary row, while the third must leave no trace in either table.
    const std::vector<Stage> stages = {
        stage("rest", {}),
        stage("pumped out", {set("beta", 1.0), set("pna", 0.00001), set("hp", 5)}, 100000),
        stage("never", {set("beta", 0.5)}, 10),
    };
    const RunRecord r = run_cell(typical_cell(), 0, {}, stages);
    const auto summary = csv_rows(r.summary);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1][1], "pumped out");
    EXPECT_EQ(summary[1][2 + 17], "low_sodium");
    // The commas on both sides make this match a whole field, not part of one.
    EXPECT_EQ(r.timecourse.find(",never,"), std::string::npos);
}

// v_rel is the volume over the run's first row's, v_rel_stage0 over the
// volume at the end of the first stage: 1 there, the shock's swelling after
// it, in both tables.
TEST(StageRows, VolumesRelativeToTheStartAndToTheEndOfTheFirstStage)
{
    const std::vector<Stage> stages = {stage("control", {}),
                                       stage("hypotonic", {scale("na0", 0.7), scale("cl0", 0.7), scale("B0", 0.7)}, 500)};
    const RunRecord r = run_cell(typical_cell(), 0, {}, stages);
    // The tables in a RunRecord carry no header line, so the column names come from the header
    // functions.
    const auto header = csv_rows(summary_header(true)).front();
    const auto at = [&](const std::vector<std::string>& row, std::string_view name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name)
                return row[i];
        // A name not found fails the test either way: this text equals no number, and std::stod
        // throws on it.
        return std::string("missing");
    };
    const auto summary = csv_rows(r.summary);
    ASSERT_EQ(summary.size(), 2u);
    const double va0 = 1.0 / 95.0;  // the typical cell's initial V/A
    // Divides the written VA and formats the quotient again, which relies on the written digits
    // reading back as the same double.
    EXPECT_EQ(at(summary[0], "v_rel"), number_text(std::stod(at(summary[0], "VA")) / va0));
    EXPECT_EQ(at(summary[0], "v_rel_stage0"), "1");
    const double control = std::stod(at(summary[0], "VA"));
    EXPECT_EQ(at(summary[1], "v_rel_stage0"), number_text(std::stod(at(summary[1], "VA")) / control));
    EXPECT_GT(std::stod(at(summary[1], "v_rel_stage0")), 1.3);  // the cell swells in the dilute medium

    const auto course_header = csv_rows(timecourse_header(true)).front();
    ASSERT_EQ(course_header.back(), "v_rel_stage0");
    const auto course = csv_rows(r.timecourse);
    EXPECT_EQ(course.front()[course_header.size() - 2], "1");  // the start, relative to itself
    // The loop below reads VA by position, so a moved column must stop the test here.
    ASSERT_EQ(course_header[9], "VA");  // run,stage,step,t,u,U,na,k,cl,VA
    // The rows of the first stage are checked too. Their v_rel_stage0 divides by a volume known
    // only when that stage ends, so it cannot be settled while those steps are still being
    // computed.
    for (const auto& row : course) {
        EXPECT_EQ(row[course_header.size() - 2], number_text(std::stod(row[9]) / va0));
        EXPECT_EQ(row.back(), number_text(std::stod(row[9]) / control));
    }
}

}  // namespace
}  // namespace cellsim::study
