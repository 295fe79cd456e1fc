// sample: the Latin hypercube's strata, GSL's Sobol points, the ranges file,
// and the bytes of a design for a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gsl/gsl_qrng.h>

#include "study/reading/input_error.hpp"
#include "study/sampling/sample.hpp"
#include "support/csv.hpp"

namespace cellsim::study {
namespace {

using testing::csv_rows;

// Each dimension collects the strata its points fell in. They run from 0 to n - 1 and n points are
// drawn, so a set of n members means that every stratum was hit exactly once.
TEST(LatinHypercube, EveryStratumOfEveryDimensionHoldsOnePoint)
{
    for (const std::uint64_t n : {1u, 2u, 7u, 1000u, 4099u}) {
        constexpr std::size_t dims = 16;
        LatinHypercube lhs(n, dims, 20240611);
        std::vector<std::set<std::uint64_t>> hit(dims);
        std::vector<double> q(dims);
        for (std::uint64_t i = 0; i < n; ++i) {
            // next() must come before stratum(d), which tells the stratum of the point just drawn.
            lhs.next(q.data());
            for (std::size_t d = 0; d < dims; ++d) {
                ASSERT_GE(q[d], 0.0);
                ASSERT_LT(q[d], 1.0);
                // With n = 7, q = 0.5 gives floor(3.5) = 3. A coordinate that rounds across the
                // edge of its stratum would differ from stratum(d).
                const auto stratum = static_cast<std::uint64_t>(std::floor(q[d] * static_cast<double>(n)));
                ASSERT_EQ(stratum, lhs.stratum(d)) << "n " << n << " point " << i << " dim " << d;
                hit[d].insert(stratum);
            }
        }
        for (std::size_t d = 0; d < dims; ++d)
            EXPECT_EQ(hit[d].size(), n) << "n " << n << " dim " << d;
    }
}

TEST(LatinHypercube, StrataHeldThroughTheWrittenValues)
{
    // 0 to 64 in 64 strata: each written value's integer part is its stratum,
    // exactly (the unit coordinate times 64 is exact).
    const std::vector<SampleRange> ranges = {{"pk", {0, 64, 1, Scale::linear}},
                                             {"beta", {64, 0, 1, Scale::linear}},
                                             {"pna", {1, 0x1p64, 1, Scale::log}}};
    const auto rows = csv_rows(design_table(ranges, SampleMethod::lhs, 64, 7));
    ASSERT_EQ(rows.size(), 65u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"pk", "beta", "pna"}));
    for (std::size_t c = 0; c < 3; ++c) {
        std::set<int> strata;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const double v = std::stod(rows[r][c]);
            // Undoes each column's mapping: beta falls from 64, so a written 16 goes back to 48,
            // and pna is 2^(64 q), so 1024 goes back to 10.
            const double unit = c == 0 ? v : c == 1 ? 64 - v : std::log2(v);  // back to 0..64
            strata.insert(static_cast<int>(std::floor(unit)));
        }
        EXPECT_EQ(strata.size(), 64u) << rows[0][c];
        // 64 different integers with smallest 0 and largest 63 can only be 0 to 63 without a gap.
        EXPECT_EQ(*strata.begin(), 0);
        EXPECT_EQ(*strata.rbegin(), 63);
    }
}

TEST(LatinHypercube, TheSameSeedGivesTheSameBytesAndAnotherSeedOthers)
{
    const std::vector<SampleRange> ranges = {{"pk", {0.05, 0.8, 1, Scale::log}}, {"beta", {0, 1, 1, Scale::linear}}};
    EXPECT_EQ(design_table(ranges, SampleMethod::lhs, 100, 3), design_table(ranges, SampleMethod::lhs, 100, 3));
    EXPECT_NE(design_table(ranges, SampleMethod::lhs, 100, 3), design_table(ranges, SampleMethod::lhs, 100, 4));
}

// The bytes of a small design, fixed once: a change of the draws, their
// order, the mapping or the number format shows here.
TEST(LatinHypercube, GoldenBytesForASeed)
{
    // The strata of pk are equal in the logarithm, with edges near 0.087, 0.152, 0.264 and 0.46,
    // so its column below visits strata 2, 3, 4, 0, 1. Those of na0 are 10 wide and come in
    // another order: 2, 4, 3, 1, 0.
    const std::vector<SampleRange> ranges = {{"pk", {0.05, 0.8, 1, Scale::log}},
                                             {"beta", {0, 1, 1, Scale::linear}},
                                             {"na0", {100, 150, 1, Scale::linear}}};
    EXPECT_EQ(design_table(ranges, SampleMethod::lhs, 5, 42),
              "pk,beta,na0\r\n"
              "0.2216398090734503,0.5274676284797426,128.26549755802415\r\n"
              "0.4458501149890897,0.7506437020994452,144.48916075747778\r\n"
              "0.4715603486950243,0.8129189038636975,137.47602592126114\r\n"
              "0.054316211923863225,0.08505097834440178,111.00046963668234\r\n"
              "0.09428703039981161,0.21883448304236236,105.30161293680712\r\n");
}

TEST(SobolSequence, FirstPointsAreTheKnownOnes)
{
    // GSL leaves out the origin; the first dimension is the van der Corput
    // sequence in base 2.
    const double expected[6][3] = {{0.5, 0.5, 0.5},       {0.75, 0.25, 0.75},   {0.25, 0.75, 0.25},
                                   {0.375, 0.375, 0.625}, {0.875, 0.875, 0.125}, {0.625, 0.125, 0.375}};
    SobolSequence sobol(3);
    for (const auto& point : expected) {
        double q[3];
        sobol.next(q);
        // Multiples of 1/8 are exact in a double, so plain equality needs no tolerance.
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(q[d], point[d]);
    }
}

TEST(SobolSequence, WrittenValuesAreGslPointsOnTheRanges)
{
    std::vector<SampleRange> ranges;
    const char* names[] = {"na0", "k0", "cl0", "B0", "beta", "gamma", "pna", "pk", "pcl", "inc", "ikc", "inkcc"};
    // Even columns are linear and odd ones logarithmic. The lower end 0.5 d is positive for every
    // odd d, as a log range needs.
    for (std::size_t d = 0; d < std::size(names); ++d)
        ranges.push_back({names[d], {0.5 * static_cast<double>(d), 10.0 + static_cast<double>(d), 1,
                                     d % 2 ? Scale::log : Scale::linear}});
    ranges[0].range.from = 0.0;
    const auto rows = csv_rows(design_table(ranges, SampleMethod::sobol, 1000, 0));
    ASSERT_EQ(rows.size(), 1001u);
    // The dimension 12 must equal the number of names and the size of q, since gsl_qrng_get writes
    // one double per dimension.
    const std::unique_ptr<gsl_qrng, decltype(&gsl_qrng_free)> gen(gsl_qrng_alloc(gsl_qrng_sobol, 12), &gsl_qrng_free);
    double q[12];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // One draw for each data row keeps the generator in step with the table; row 1 is the
        // first point, 0.5 in every dimension.
        gsl_qrng_get(gen.get(), q);
        for (std::size_t d = 0; d < ranges.size(); ++d) {
            const Range& g = ranges[d].range;
            // The comparison is exact, so the form of the expression matters: from + q (to - from)
            // may round differently. At q = 0.5 column 0, from 0 to 10, gives 5.
            const double v = g.scale == Scale::linear ? g.from * (1 - q[d]) + g.to * q[d]
                                                      : g.from * std::pow(g.to / g.from, q[d]);
            ASSERT_EQ(std::stod(rows[r][d]), v) << "point " << r << " " << ranges[d].name;
        }
    }
}

TEST(SobolSequence, GoldenBytes)
{
    // pk spans a factor of 16, so q = 0.5, 0.75, 0.25 and 0.375 give 0.05 times 4, 8, 2 and 2^1.5.
    const std::vector<SampleRange> ranges = {{"pk", {0.05, 0.8, 1, Scale::log}}, {"beta", {0, 1, 1, Scale::linear}}};
    EXPECT_EQ(design_table(ranges, SampleMethod::sobol, 4, 0),
              "pk,beta\r\n0.2,0.5\r\n0.4,0.25\r\n0.1,0.75\r\n0.14142135623730953,0.375\r\n");
}

struct AtCase {
    SampleRange range;
    double q;
    double expected;
};

TEST(SampleRange, ValuesWithinTheEnds)
{
    // A falling range works like a rising one: from 2 to 1 at q = 0.25 is 2 * 0.75 + 1 * 0.25 =
    // 1.75. The nextafter case takes the largest double below 1.
    const AtCase cases[] = {
        {{"pk", {0.05, 0.8, 1, Scale::log}}, 0.0, 0.05},
        {{"pk", {0.05, 0.8, 1, Scale::log}}, 0.5, 0.2},
        {{"beta", {2, 1, 1, Scale::linear}}, 0.25, 1.75},
        {{"beta", {-1, 1, 1, Scale::linear}}, 0.5, 0.0},
        // Beyond the end by rounding (0.3 (0.7/0.3)^q gives 0.70000000000000007):
        // kept at the end.
        {{"pk", {0.3, 0.7, 1, Scale::log}}, std::nextafter(1.0, 0.0), 0.7},
        // Below 2^-128 the reader takes a value as 0, and so does the design.
        {{"ikc", {0, 1e-30, 1, Scale::linear}}, 1e-10, 0.0},
    };
    for (const AtCase& c : cases)
        EXPECT_EQ(c.range.range.at(c.q), c.expected) << c.range.name << " at " << c.q;
}

TEST(RangesFile, ColumnsInTheFilesOrder)
{
    // The keys inside a range may come in any order, as inc shows, while the order of the
    // parameters fixes the order of the result.
    const auto ranges = read_ranges("r.toml", "pk = { from = 0.05, to = 0.8, scale = \"log\" }\n"
                                              "beta = { from = 0, to = 1 }\n"
                                              "inc = { to = 2, from = 1, scale = \"linear\" }\n");
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].name, "pk");
    EXPECT_EQ(ranges[0].range.scale, Scale::log);
    EXPECT_EQ(ranges[1].name, "beta");
    EXPECT_EQ(ranges[1].range.scale, Scale::linear);
    EXPECT_EQ(ranges[2].name, "inc");
    EXPECT_EQ(ranges[2].range.from, 1.0);
    EXPECT_EQ(ranges[2].range.to, 2.0);
}

struct BadRanges {
    const char* text;
    const char* message;
};

TEST(RangesFile, BadInputNamesTheLineAndWhatWasExpected)
{
    // Positions are line and column counted from 1. They point at the key when the key is wrong
    // (count at column 26) and at the value when the value is wrong (1e39 at column 23).
    const BadRanges cases[] = {
        {"pk = { from = 1, to = ", "r.toml:1:23: TOML syntax: "},
        {"pq = { from = 1, to = 2 }", "r.toml:1:1: unknown parameter \"pq\"; did you mean \"pk\"?"},
        {"\npk = { from = 0, to = 2, scale = \"log\" }",
         "r.toml:2:6: pk: a log range needs positive ends, not from = 0, to = 2"},
        {"pk = { from = 1 }", "r.toml:1:6: pk: the range needs \"to\""},
        {"pk = { from = 1, to = 2, count = 9 }", "r.toml:1:26: pk: the number of points is the option -n"},
        {"pk = { from = 1, too = 2 }", "r.toml:1:18: pk: unknown range key \"too\"; did you mean \"to\"?"},
        {"pk = { from = 1, to = 2, scale = \"logarithmic\" }", "r.toml:1:34: pk: scale must be \"linear\" or \"log\""},
        {"pk = { from = 1, to = 1e39 }", "r.toml:1:23: pk: to = 1e+39 is beyond what data.txt can hold"},
        {"pk = { from = \"1\", to = 2 }", "r.toml:1:15: pk: from must be a number"},
        {"pk = 0.5", "r.toml:1:6: pk: expected a range"},
        {"hp = { from = 1, to = 500 }", "r.toml:1:1: hp is the time course's cadence"},
        {"# nothing\n", "r.toml:1:1: no range"},
    };
    for (const BadRanges& c : cases) {
        try {
            read_ranges("r.toml", c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            // rfind(message, 0) can match only at position 0, so this is a prefix test: what
            // follows, such as the detail after "TOML syntax: ", is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace cellsim::study
