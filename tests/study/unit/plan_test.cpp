/*
 * Checks how a study's axes or design rows become numbered runs. A Range computes its points from
 * its ends and count, an Axis moves one or more parameters through their values, and a Plan turns
 * a run number into a full parameter set by replacing the base's values. The tests go from single
 * points to whole grids and designs, then to the text form that parse_vary turns into an Axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <cellsim/parameter_file.hpp>

#include "study/parameters.hpp"
#include "study/plan.hpp"
#include "study/reading/study_file.hpp"

namespace cellsim::study {
namespace {

// A linear grid between integers gives the doubles of its decimals as typed
// (from + i step accumulated or multiplied would not).
TEST(Range, LinearDecimalGridComesOutAsTyped)
{
    struct Case {
        double from, to;
        std::uint64_t count;
        double step;  // the typed points are from + i step, as decimals
        int decimals;
    };
    // The third case runs downwards: 140 to 100 in 9 points is 8 steps of -5.
    const Case cases[] = {{0, 1, 11, 0.1, 1}, {-1, 1, 21, 0.1, 1}, {140, 100, 9, -5, 0}, {0, 1, 101, 0.01, 2},
                          {1, 2, 1001, 0.001, 3}, {0, 3, 31, 0.1, 1}};
    for (const Case& c : cases) {
        const Range r{c.from, c.to, c.count, Scale::linear};
        for (std::uint64_t i = 0; i < c.count; ++i) {
            // The decimal text of the point, read correctly rounded.
            const double typed_value = c.from + static_cast<double>(i) * c.step;
            // Printing rounds away the error of the multiplication: 3 * 0.1 is
            // 0.30000000000000004, prints as "0.3", and the point must equal the double read from
            // that.
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", c.decimals, typed_value);
            EXPECT_EQ(r.point(i), *parse_real(text)) << c.from << ".." << c.to << " point " << i;
        }
    }
}

TEST(Range, LogRangeFromItsFormula)
{
    // Nine points make eight intervals, hence the division by 8. The ends differ by a factor of
    // 16, so each point is about 1.414 times the one before, and point 4 is about 0.2.
    const Range r{0.05, 0.8, 9, Scale::log};
    EXPECT_EQ(r.point(0), 0.05);
    for (std::uint64_t i = 0; i < 9; ++i)
        EXPECT_EQ(r.point(i), 0.05 * std::pow(0.8 / 0.05, static_cast<double>(i) / 8.0));
    const Range decade{1, 1000, 4, Scale::log};
    EXPECT_DOUBLE_EQ(decade.point(1), 10.0);
    EXPECT_DOUBLE_EQ(decade.point(3), 1000.0);
}

TEST(Range, OnePointIsFrom)
{
    // With a single point there are no intervals, so dividing by count - 1 would be 0/0; the upper
    // end 7 goes unused.
    EXPECT_EQ((Range{3, 7, 1, Scale::linear}).point(0), 3.0);
    EXPECT_EQ((Range{3, 7, 1, Scale::log}).point(0), 3.0);
}

CellParams base()
{
    CellParams p;
    p.na0 = 140;
    p.k0 = 5;
    p.hp = 250;
    return p;
}

// Makes an axis of one parameter; the grid test adds a second entry with as many values, to move
// in step with the first.
Axis list_axis(std::size_t param, std::vector<double> values)
{
    Axis a;
    a.entries.push_back({param, Values{std::move(values)}});
    return a;
}

// The first axis varies slowest; the parameters of one axis move together;
// the others keep the base's values.
TEST(Plan, GridOrderFirstAxisSlowest)
{
    Axis medium = list_axis(*param_index("k0"), {1, 2});
    medium.entries.push_back({*param_index("na0"), Values{std::vector<double>{144, 143}}});
    const Plan plan(base(), {medium, list_axis(*param_index("pk"), {0.1, 0.2, 0.3}),
                             list_axis(*param_index("hp"), {10, 20})});
    ASSERT_EQ(plan.run_count(), 12u);
    for (std::uint64_t run = 0; run < 12; ++run) {
        const CellParams p = plan.params(run);
        // The run number is split as mixed-radix digits over 2 x 3 x 2 points. Run 7 gives m = 1,
        // k = 3 % 3 = 0, h = 1: k0 = 2, na0 = 143, pk = 0.1, hp = 20.
        const std::uint64_t m = run / 6, k = run / 2 % 3, h = run % 2;
        EXPECT_EQ(p.k0.value(), m == 0 ? 1.0 : 2.0);
        EXPECT_EQ(p.na0.value(), m == 0 ? 144.0 : 143.0);
        EXPECT_EQ(p.pk.value(), (std::vector<double>{0.1, 0.2, 0.3})[k]);
        EXPECT_EQ(p.hp, h == 0 ? 10 : 20);
        EXPECT_EQ(p.cl0.value(), 0.0);
    }
}

TEST(Plan, NoAxesIsTheBaseAlone)
{
    // The vector type is spelled out because Plan also takes a Design, and bare braces would not
    // say which is meant.
    const Plan plan(base(), std::vector<Axis>{});
    ASSERT_EQ(plan.run_count(), 1u);
    EXPECT_EQ(plan.params(0).na0.value(), 140.0);
}

// Indexed, not materialised: any run of a plan of 10^18 runs at once.
TEST(Plan, HugeGridIsIndexed)
{
    std::vector<Axis> axes;
    for (const char* name : {"pk", "beta", "k0", "pna", "pcl", "inc"})
        axes.push_back(Axis{{{*param_index(name), Values{Range{1, 1000, 1000, Scale::linear}}}}});
    const Plan plan(base(), axes);
    EXPECT_EQ(plan.run_count(), 1'000'000'000'000'000'000u);
    const CellParams last = plan.params(plan.run_count() - 1);
    EXPECT_EQ(last.pk.value(), 1000.0);
    EXPECT_EQ(last.inc.value(), 1000.0);
    // 1,000,000 is 1000 x 1000, one full turn of the last two axes, so pcl is back at its first
    // point and pna has moved to its second.
    const CellParams p = plan.params(1'000'000);  // point 1 of the third axis from the end
    EXPECT_EQ(p.k0.value(), 1.0);
    EXPECT_EQ(p.pna.value(), 2.0);
    EXPECT_EQ(p.pcl.value(), 1.0);
    // Only the size is asked for here, so it does not matter that pk now appears on two axes.
    axes.push_back(axes.front());
    EXPECT_EQ(Plan::grid_size(axes), std::nullopt);  // 10^21 > 2^63
}

TEST(Plan, DesignRowsAreRuns)
{
    Design d;
    d.columns = {*param_index("pk"), *param_index("hp")};
    // Values lie row by row, one per column: run 2 takes the fifth and sixth, 0.3 and 30.
    d.values = {0.1, 10, 0.2, 20, 0.3, 30};
    const Plan plan(base(), d);
    ASSERT_EQ(plan.run_count(), 3u);
    EXPECT_EQ(plan.params(2).pk.value(), 0.3);
    EXPECT_EQ(plan.params(2).hp, 30);
    EXPECT_EQ(plan.params(2).na0.value(), 140.0);
}

// Points below 2^-128 read as 0, as the reader takes them.
TEST(Plan, TinyPointsAreZero)
{
    const Values v{std::vector<double>{1e-40, -1e-40, 1e-30}};
    EXPECT_EQ(v.at(0), 0.0);
    // EXPECT_EQ with 0.0 would also accept -0.0, so the sign is checked by itself.
    EXPECT_FALSE(std::signbit(v.at(1)));
    EXPECT_EQ(v.at(2), 1e-30);
}

struct VaryCase {
    const char* text;
    std::vector<double> points;
};

TEST(Vary, RangesAndLists)
{
    // The third number counts points and is not a step: 0:1:5 has four intervals of 0.25. Without
    // a scale the range is linear; with log, 1:100:3 multiplies by 10 each time.
    const VaryCase cases[] = {
        {"pk=0.1,0.2,0.4", {0.1, 0.2, 0.4}},
        {"pk=0:1:5", {0, 0.25, 0.5, 0.75, 1}},
        {"pk=1:100:3:log", {1, 10, 100}},
        {"hp=10:40:4", {10, 20, 30, 40}},
        {"beta= 0.5 ", {0.5}},
        {"pk=1:2:3:linear", {1, 1.5, 2}},
    };
    for (const VaryCase& c : cases) {
        const Axis a = parse_vary(c.text);
        ASSERT_EQ(a.entries.size(), 1u);
        ASSERT_EQ(a.length(), c.points.size()) << c.text;
        for (std::size_t i = 0; i < c.points.size(); ++i)
            EXPECT_DOUBLE_EQ(a.entries[0].values.at(i), c.points[i]) << c.text;
    }
}

}  // namespace
}  // namespace cellsim::study
