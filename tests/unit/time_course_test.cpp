// The time course with and without its text: the same steps, rows, state and
// ending, bit for bit, whether or not res.txt is written.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/time_course.hpp"
#include "model/cell_state.hpp"
#include "support/cells.hpp"

namespace cellsim {
namespace {

using testing::params_of;

struct Course {
    CourseEnd end;
    RunResult run;
};

// The course of p from its start state; into sink when there is one.
Course course_of(const CellParams& p, const StageLength& length, MemorySink* sink)
{
    Course c{CourseEnd::settled, {}};
    c.run.state = make_initial_state(p);
    PotentialSolver solver(PotentialPath::fast);
    EXPECT_TRUE(solver.update(p, c.run.state));
    if (sink != nullptr) {
        Output out(*sink);
        write_recorded_row(p, c.run, out, nullptr);
        c.end = run_time_course(p, length, c.run, solver, out, nullptr);
    } else {
        record_row(c.run, nullptr);
        c.end = run_time_course(p, length, c.run, solver, nullptr);
    }
    return c;
}

bool same_bits(const CellState& a, const CellState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TimeCourse, RunsAlikeWithoutItsText)
{
    struct Case {
        const char* what;
        const char* numbers;
        StageLength length;
        CourseEnd end;
    };
    const Case cases[] = {
        {"settles", testing::typical_cell_numbers, StageLength::rest(), CourseEnd::settled},
        {"never settles", "140 5 120 20 1 10 140 40 0.05 1.5 0.001 0.02 0.01 0.000001 0.00001 0 10",
         StageLength::rest(), CourseEnd::settled},
        {"a number of steps", testing::typical_cell_numbers, StageLength::steps(1234), CourseEnd::settled},
        {"sodium pumped out", "140 5 120 20 1 10 140 40 1 1.5 0.00001 0.2 0.1 0 0 0 5", StageLength::rest(),
         CourseEnd::low_sodium},
        {"sign change lost", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 3", StageLength::rest(),
         CourseEnd::range_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellParams p = params_of(c.numbers);
        MemorySink sink;
        const Course written = course_of(p, c.length, &sink);
        const Course silent = course_of(p, c.length, nullptr);
        EXPECT_FALSE(sink.bytes().empty());
        EXPECT_EQ(written.end, c.end);
        EXPECT_EQ(silent.end, written.end);
        EXPECT_EQ(silent.run.steps, written.run.steps);
        ASSERT_EQ(silent.run.row_count, written.run.row_count);
        for (int row = 0; row < written.run.row_count; ++row)
            EXPECT_TRUE(same_bits(silent.run.rows[static_cast<std::size_t>(row)],
                                  written.run.rows[static_cast<std::size_t>(row)]))
                << "row " << row;
        EXPECT_TRUE(same_bits(silent.run.state, written.run.state));
    }
}

// Until rest within a step limit: the program's blocks and rest test with
// no limit on the rows. A cell at rest within ten rows runs as the program
// runs it; a slow one goes on past row 10 up to the limit, the last block
// cut short there.
TEST(TimeCourse, UntilRestWithinALimit)
{
    const CellParams typical = testing::typical_cell();
    const Course program = course_of(typical, StageLength::rest(), nullptr);
    const Course within = course_of(typical, StageLength::rest_within(200000), nullptr);
    EXPECT_EQ(within.run.steps, 1250);
    EXPECT_EQ(within.run.row_count, program.run.row_count);
    EXPECT_EQ(std::memcmp(&within.run.state, &program.run.state, sizeof(CellState)), 0);

    CellParams slow = typical;
    slow.beta = 0.01;  // at rest after some 2500 steps
    EXPECT_EQ(course_of(slow, StageLength::rest(), nullptr).run.steps, 2500);  // ten rows, not at rest
    const Course on = course_of(slow, StageLength::rest_within(200000), nullptr);
    EXPECT_GT(on.run.steps, 2500);
    EXPECT_EQ(on.run.steps % 250, 0);
    EXPECT_TRUE(rates_at_rest(on.run.state.prna, on.run.state.prk, on.run.state.prcl));
    const Course cut = course_of(slow, StageLength::rest_within(1100), nullptr);
    EXPECT_EQ(cut.run.steps, 1100);  // four blocks of 250 and one of 100
    EXPECT_EQ(cut.run.row_count, 6);
}

}  // namespace
}  // namespace cellsim
