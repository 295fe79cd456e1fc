/*
 * Checks the path a parameter value takes between its text, the double a run computes with and the
 * data.txt given to the program's reader. A table first pins down admissible_real, which then
 * gives the expected values for two random round trips, one number at a time and as whole data
 * files. Both compare bit patterns and use fixed seeds, so a failure repeats. The remaining tests
 * cover hp's range, the suggestion for a misspelt name and the parsing of typed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <cellsim/parameter_file.hpp>

#include "study/parameters.hpp"
#include "study/running/run_record.hpp"

namespace cellsim::study {
namespace {

// Stricter than ==, which holds -0.0 and 0.0 equal: the cases that must give +0 depend on the
// difference.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The values a data.txt can hold, as the reader takes them.
struct AdmissibleCase {
    double value;
    // Empty where the value is refused; a value too small to hold is taken, as 0.0.
    std::optional<double> taken;
};

// nextafter gives the very next double past a limit: one above the largest is refused, one below
// the smallest becomes 0.
const AdmissibleCase admissible_cases[] = {
    {0.0, 0.0},
    {-0.0, 0.0},  // the reader gives +0 for "-0"
    {1.5, 1.5},
    {-140.0, -140.0},
    {largest_parameter, largest_parameter},
    {-largest_parameter, -largest_parameter},
    {std::nextafter(largest_parameter, INFINITY), std::nullopt},
    {1e39, std::nullopt},
    {smallest_parameter, smallest_parameter},
    {std::nextafter(smallest_parameter, 0.0), 0.0},
    {-1e-45, 0.0},
    {INFINITY, std::nullopt},
    {NAN, std::nullopt},
};

TEST(Parameters, AdmissibleRealIsWhatTheReaderTakes)
{
    for (const AdmissibleCase& c : admissible_cases) {
        SCOPED_TRACE(c.value);
        const auto taken = admissible_real(c.value);
        ASSERT_EQ(taken.has_value(), c.taken.has_value());
        if (taken) {
            EXPECT_TRUE(same_bits(*taken, *c.taken));
        }
    }
}

// Every binade the reader can hold, random mantissas and both signs: the
// shortest text reads back through the program's own reader as the very
// same double, or as 0 exactly where admissible_real says 0.
TEST(Parameters, ShortestTextReadsBackThroughTheReader)
{
    std::mt19937_64 random(9);
    for (int e = -140; e <= 127; ++e)
        for (int i = 0; i < 40; ++i) {
            // The shift leaves 53 random bits, so the fraction added to 1 is below 1. Exponents
            // start at -140 to reach values that read as 0.
            const double mantissa = 1.0 + std::ldexp(static_cast<double>(random() >> 11), -53);
            const double v = std::ldexp(i % 2 ? -mantissa : mantissa, e);
            const std::string text = number_text(v);
            const auto read = parse_real(text);
            const auto expected = admissible_real(v);
            ASSERT_EQ(read.has_value(), expected.has_value()) << text;
            if (read) {
                ASSERT_TRUE(same_bits(*read, *expected)) << text;
            }
        }
}

// A run's data.txt gives the program's reader exactly the run's parameters.
TEST(Parameters, DataFileGivesTheSameParameters)
{
    std::mt19937_64 random(17);
    // 1e39 is refused, so exponents stay within 38 either way: admissible_real's result is
    // dereferenced below without a check.
    std::uniform_real_distribution<double> exponent(-38.0, 38.0);
    for (int trial = 0; trial < 500; ++trial) {
        CellParams p;
        for (std::size_t i = 0; i < hp_index; ++i) {
            double v = std::pow(10.0, exponent(random)) * (random() % 2 ? -1.0 : 1.0);
            // Every fifth trial takes sevenths from 0 to 299/7, which brings in exact zeros and
            // fractions without a finite decimal form.
            if (trial % 5 == 0)
                v = static_cast<double>(random() % 300) / 7.0;
            set_param(p, i, *admissible_real(v));
        }
        // 0..65535 less 32768 covers the whole 16-bit range, both ends included.
        p.hp = static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
        const std::string text = data_file_text(p, static_cast<std::uint64_t>(trial));
        ParamSource in(text);
        const ReadResult r = read_params(in);
        ASSERT_EQ(r.status, ReadStatus::ok) << text;
        for (std::size_t i = 0; i < param_count; ++i)
            ASSERT_TRUE(same_bits(get_param(r.params, i), get_param(p, i))) << param_names[i] << " in " << text;
    }
}

struct NearestCase {
    const char* typed;
    const char* nearest;
};

// "b0" must give B0 although k0 is also one character away.
const NearestCase nearest_cases[] = {
    {"pkk", "pk"}, {"b0", "B0"}, {"Na0", "na0"}, {"gama", "gamma"}, {"nainit", "na_init"},
    {"inkccc", "inkcc"}, {"betta", "beta"}, {"HP", "hp"}, {"kcl", "pcl"},
};

TEST(Parameters, NearestName)
{
    for (const NearestCase& c : nearest_cases)
        EXPECT_EQ(nearest_name(c.typed, param_names), c.nearest) << c.typed;
}

TEST(Parameters, HpMustBeASixteenBitInteger)
{
    EXPECT_TRUE(admissible_hp(-32768.0));
    EXPECT_TRUE(admissible_hp(32767.0));
    EXPECT_TRUE(admissible_hp(0.0));
    EXPECT_FALSE(admissible_hp(32768.0));
    EXPECT_FALSE(admissible_hp(-32769.0));
    EXPECT_FALSE(admissible_hp(2.5));
    EXPECT_FALSE(admissible_hp(NAN));
}

TEST(Parameters, TypedNumbers)
{
    EXPECT_EQ(parse_number(" 1.5 "), 1.5);
    EXPECT_EQ(parse_number("+2e3"), 2000.0);
    // Overflow gives infinity, not a parse failure; admissible_real is what refuses it.
    EXPECT_EQ(parse_number("1e400"), INFINITY);
    EXPECT_EQ(parse_number("1e-400"), 0.0);
    EXPECT_EQ(parse_number("1,5"), std::nullopt);
    EXPECT_EQ(parse_number(""), std::nullopt);
    EXPECT_EQ(parse_number("x"), std::nullopt);
}

}  // namespace
}  // namespace cellsim::study
