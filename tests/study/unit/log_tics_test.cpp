// The tics of a log axis: the powers of ten over several decades, 1, 2 and
// 5 of each over one or two, every digit over a narrower range, and none
// (gnuplot's own) where even that labels fewer than two.
#include <gtest/gtest.h>

#include <vector>

#include "study/figures/script.hpp"

namespace cellsim::study {
namespace {

struct TicsCase {
    double lo, hi;
    std::vector<double> tics;
};

const TicsCase cases[] = {
    {0.8, 1200, {1, 10, 100, 1000}},
    {0.83, 48, {1, 2, 5, 10, 20}},
    {0.044, 0.91, {0.05, 0.1, 0.2, 0.5}},
    {0.28, 0.46, {0.3, 0.4}},
    {2.5, 7.5, {3, 4, 5, 6, 7}},
    {0.31, 0.39, {}},
    {-1, 10, {}},
};

TEST(LogTics, OneTwoFivePerDecadeOrFinerWhereNarrow)
{
    for (const TicsCase& c : cases)
        EXPECT_EQ(log_tics(c.lo, c.hi), c.tics) << c.lo << ".." << c.hi;
}

}  // namespace
}  // namespace cellsim::study
