/*
 * Checks, byte for byte, the text written for numbers, characters and line ends, and what happens
 * when a sink refuses it. Fixed notation is held to a table of written-out results and to a
 * second, slower computation, which must itself agree with the table before its verdict on other
 * values means much. The rule under test takes the shortest decimal that reads back as the double,
 * cuts it to twelve digits, and rounds half away from zero at the d-th decimal or the eleventh
 * significant digit, whichever comes first. Random values come from fixed seeds, so a failure
 * repeats.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "engine/output.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/capture.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

using testing::capture_output;

std::string fixed(double x, int w, int d)
{
    // The longest text asked for here is -DBL_MAX with 11 decimals: a sign, 309 digits, a point
    // and 11 decimals, 322 characters in all. The extent of the string comes from what
    // format_fixed returns, not from a terminating zero.
    char buf[max_fixed_text];
    return std::string(buf, format_fixed(buf, x, w, d));
}

struct FixedCase {
    double x;
    int w;
    int d;
    std::string_view text;
};

// value, width, decimals, text
constexpr FixedCase fixed_cases[] = {
    {0.0, 13, 5, "      0.00000"},
    {-1.25, 8, 4, " -1.2500"},
    {2.5, 6, 0, "     3"},
    {0.25, 6, 1, "   0.3"},
    {-0.25, 6, 1, "  -0.3"},
    {0.05, 6, 1, "   0.1"},
    {123456.789, 7, 1, "123456.8"},  // longer than its field: written whole
    {1.0E12, 8, 4, "1000000000000.0000"},
    {-0.00001, 8, 4, " -0.0000"},
    {-0.4, 6, 0, "    -0"},
    {9.96, 6, 1, "  10.0"},
    {999.999, 6, 2, "1000.00"},
    {1234567890123.0, 6, 0, "1234567890100"},  // 11 significant digits at most
    {-26.7, 9, 1, "    -26.7"},
    {1.0 / 3.0, 11, 8, " 0.33333333"},
    // Ties round as the short decimal the double stands for, away from zero.
    {0.35, 0, 1, "0.4"},
    {21.5, 0, 0, "22"},
    {10.25, 0, 1, "10.3"},
    {140.125, 0, 2, "140.13"},
    {-0.35, 0, 1, "-0.4"},
    {-21.5, 0, 0, "-22"},
    {1.005, 0, 2, "1.01"},
    {2.675, 0, 2, "2.68"},
    {0.5, 0, 0, "1"},    // D0 alone decides
    {0.49, 0, 0, "0"},
    {0.95, 0, 1, "1.0"},  // carry out of D0 from below 1
    {0.049, 0, 1, "0.0"},
    {0.0049, 0, 1, "0.0"},  // n < 0
    {-0.0049, 0, 1, "-0.0"},
    {-0.0, 6, 2, "  0.00"},  // negative zero has no sign
    {-0.0, 0, 0, "0"},
    {0.0, 0, 0, "0"},
    {0.0, 0, 11, "0.00000000000"},
    {1.0E-11, 0, 11, "0.00000000001"},
    {5.0E-12, 0, 11, "0.00000000001"},
    {4.9E-12, 0, 11, "0.00000000000"},
    {-1.0E-300, 0, 11, "-0.00000000000"},
    {5.0E-324, 0, 11, "0.00000000000"},
    // The twelve digits are cut, not rounded, before the rounding at d.
    {0.14499999999999, 0, 2, "0.14"},
    {0.44999999999999, 0, 1, "0.4"},
    // The eleven-digit cap.
    {99999999999.5, 0, 0, "100000000000"},
    {123456789012.5, 0, 0, "123456789010"},
    {0.123456789012345, 0, 11, "0.12345678901"},
    {1.23456789012345, 0, 11, "1.23456789010"},
    {12.3456789015, 0, 11, "12.34567890200"},
    {99999999999.95, 0, 1, "100000000000.0"},
    // Fixed notation at every magnitude.
    {1.0E20, 0, 0, "100000000000000000000"},
    {1.0E22, 3, 2, "10000000000000000000000.00"},
    {-1.5E15, 0, 1, "-1500000000000000.0"},
    // Field widths.
    {7.0, 1, 0, "7"},
    {7.0, 2, 0, " 7"},
    {-7.0, 2, 0, "-7"},
    {-7.0, 3, 0, " -7"},
    {140.0, 10, 3, "   140.000"},
    {0.123, 0, 3, "0.123"},
    {0.000123, 12, 5, "     0.00012"},
    {1.0E-5, 12, 11, "0.00001000000"},
};

TEST(OutputFixed, PrintsEachTableRow)
{
    for (const FixedCase& c : fixed_cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " w=" << c.w << " d=" << c.d);
        EXPECT_EQ(fixed(c.x, c.w, c.d), c.text);
        EXPECT_EQ(capture_output([&](Output& out) { write_fixed(out, c.x, c.w, c.d); }), c.text);
    }
}

TEST(OutputFixed, PadsToTheWidestField)
{
    // "1.5" takes 3 of the 64 columns and leaves 61 blanks; "-1.50000000000" takes 14 and leaves
    // 50.
    EXPECT_EQ(fixed(1.5, 64, 1), std::string(61, ' ') + "1.5");
    EXPECT_EQ(fixed(-1.5, 64, 11), std::string(50, ' ') + "-1.50000000000");
}

TEST(OutputFixed, PrintsTheLargestDoubleWhole)
{
    // 1.7976931348623157e308: eleven digits kept, rounded up at the twelfth.
    const std::string digits = "17976931349" + std::string(298, '0');
    EXPECT_EQ(fixed(DBL_MAX, 0, 0), digits);
    EXPECT_EQ(fixed(-DBL_MAX, 0, 11), "-" + digits + ".00000000000");
}

// ---------------------------------------------------------------------------
// A second computation of the same rule, built another way: the shortest
// round-trip digits found by trying printf precisions one by one, and the
// rounding done as integer arithmetic on the twelve-digit mantissa.

struct Decimal {
    // 140.125 is held as mantissa 140125000000 with exponent 2. Zero has no non-zero digit and is
    // passed as {0, 0}.
    std::int64_t mantissa;  // 12 digits, the first non-zero
    int exponent;           // |x| = mantissa x 10^(exponent - 11)
};

// The first twelve digits of the shortest decimal that reads back as |x|.
Decimal twelve_digits(double x)
{
    // x must be finite and not zero: the text of an infinity has no 'e' to stop the scan below,
    // and zero cannot give a non-zero first digit.
    const double a = std::fabs(x);
    char text[64];
    // Seventeen significant digits are enough to read any double back, so the loop ends with a
    // text that does, and the first precision to succeed is the shortest.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, a);
        if (std::strtod(text, nullptr) == a)
            break;
    }
    // text is "D.DDDDe[+-]XX" or "De[+-]XX".
    std::string digits;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exponent = std::atoi(p + 1);
    // Pads a short decimal with zeros and cuts a long one without rounding. 0.14499999999999
    // becomes 144999999999 and prints as 0.14 at two decimals; rounding here would make it
    // 145000000000 and then 0.15.
    digits.resize(12, '0');
    return {std::stoll(digits), exponent};
}

std::string expected_fixed(double x, const Decimal& dec, int w, int d)
{
    std::int64_t kept = 0;  // |x| rounded to a multiple of 10^q, in units of 10^q
    int q = -d;
    if (x != 0.0) {
        // The last digit shown is the d-th decimal, or the eleventh
        // significant digit when that comes first.
        q = std::max(-d, dec.exponent - 10);
        // For 140.125 at d = 2, q is max(-2, -8) = -2 and drop is -2 - (2 - 11) = 7, so kept
        // becomes (140125000000 + 5000000) / 10^7 = 14013, shown as 140.13.
        const int drop = q - (dec.exponent - 11);  // digits of the mantissa below 10^q, >= 1
        // At 12 the whole mantissa is dropped but can still round up to 1, as 0.5 does at d = 0.
        // Beyond that it is less than half a unit, so kept stays 0, and stopping here keeps unit
        // from overflowing for values such as 1e-300.
        if (drop <= 12) {
            std::int64_t unit = 1;
            for (int i = 0; i < drop; ++i)
                unit *= 10;
            kept = (dec.mantissa + unit / 2) / unit;  // half away from zero
        }
    }
    std::string text = std::to_string(kept);
    // No kept digit lies behind the point: q zeros restore the magnitude, and the decimals are
    // zeros too. 123456789012.5 has q = 1 and kept 12345678901, which gives 123456789010.
    if (q >= 0) {
        text += std::string(static_cast<std::size_t>(q), '0');
        if (d > 0) {
            text += '.';
            text.append(static_cast<std::size_t>(d), '0');
        }
    } else {
        const auto frac = static_cast<std::size_t>(-q);
        // Ensures at least one digit before the point: kept 1 with two decimals becomes 001 and
        // then 0.01.
        if (text.size() <= frac)
            text = std::string(frac + 1 - text.size(), '0') + text;
        // The d + q zeros fill the decimals past the eleventh significant digit. 12.3456789015 at
        // d = 11 has q = -9, so two zeros follow 12.345678902.
        text = text.substr(0, text.size() - frac) + "." + text.substr(text.size() - frac) +
               std::string(static_cast<std::size_t>(d + q), '0');
    }
    std::string field;
    // The sign comes from x and not from the rounded digits, so -0.00001 at four decimals is
    // -0.0000, while a negative zero prints bare.
    if (std::signbit(x) && x != 0.0)
        field += '-';
    field += text;
    if (field.size() < static_cast<std::size_t>(w))
        field = std::string(static_cast<std::size_t>(w) - field.size(), ' ') + field;
    return field;
}

std::string expected_fixed(double x, int w, int d)
{
    return expected_fixed(x, x == 0.0 ? Decimal{0, 0} : twelve_digits(x), w, d);
}

// format_fixed against the second computation at every d.
void expect_fixed_agrees(double x, int w)
{
    // The digits do not depend on d, so the search for them runs once for the twelve roundings
    // below.
    const Decimal dec = x == 0.0 ? Decimal{0, 0} : twelve_digits(x);
    for (int d = 0; d <= 11; ++d)
        ASSERT_EQ(fixed(x, w, d), expected_fixed(x, dec, w, d)) << x << " d=" << d;
}

TEST(OutputFixed, SecondComputationAgreesWithTheTable)
{
    for (const FixedCase& c : fixed_cases)
        EXPECT_EQ(expected_fixed(c.x, c.w, c.d), c.text) << c.x << " w=" << c.w << " d=" << c.d;
}

TEST(OutputFixed, EveryPowerOfTenAndItsNeighbours)
{
    for (int e = -324; e <= 308; ++e) {
        const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        // 1e-324 is less than half the smallest subnormal and reads as 0.
        if (p == 0.0)
            continue;
        // The neighbours differ from the power in the last bit, where the shortest decimal is
        // long; 5p and 9.5p probe ties and carries into a new digit. 5 x 1e308 overflows to
        // infinity, hence the finiteness test.
        for (const double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 5 * p, 9.5 * p, -p}) {
            if (std::isfinite(x))
                expect_fixed_agrees(x, 14);
            // A fatal assertion leaves only the function it stands in, so this loop has to ask
            // whether the helper failed.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(OutputFixed, RandomDoublesOfEveryMagnitude)
{
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        double x;
        // Random bit patterns spread over the exponents, subnormals included. Infinities and NaNs
        // have no digits to compare and are drawn again.
        do {
            const std::uint64_t bits = rng();
            std::memcpy(&x, &bits, sizeof x);
        } while (!std::isfinite(x));
        const int d = static_cast<int>(rng() % 12);
        ASSERT_EQ(fixed(x, 20, d), expected_fixed(x, 20, d)) << x << " d=" << d;
    }
}

TEST(OutputFixed, RandomDoublesOfTheSizesPrinted)
{
    testing::Random random(7);
    for (int i = 0; i < 5000; ++i) {
        const double x = (random.bits() % 2 ? -1.0 : 1.0) * random.log_uniform(-14.0, 16.0);
        ASSERT_NO_FATAL_FAILURE(expect_fixed_agrees(x, 13));
    }
}

TEST(OutputFixed, RandomShortDecimalsAtTheirTies)
{
    // m / 10^j printed with j - 1 decimals: a decimal tie whenever m ends in 5.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const int j = 1 + static_cast<int>(rng() % 11);
        // m ends in 5 and has at most 8 digits, so the cut at twelve never reaches it. With m = 25
        // and j = 2, 0.25 at one decimal must give 0.3.
        const std::uint64_t m = rng() % 10'000'000 * 10 + 5;
        const std::string text = std::to_string(m) + "e-" + std::to_string(j);
        // The double itself is often slightly off the tie; its shortest decimal is what lies on
        // it, and that decides the rounding.
        const double x = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(fixed(x, 0, j - 1), expected_fixed(x, 0, j - 1)) << text;
    }
}

// ---------------------------------------------------------------------------

TEST(OutputInt, PrintsDecimalBehindBlanks)
{
    struct IntCase {
        long n;
        int w;
        std::string_view text;
    };
    constexpr IntCase cases[] = {
        {250, 5, "  250"}, {-1, 5, "   -1"},         {0, 1, "0"},          {0, 0, "0"},
        {0, 3, "  0"},     {7, 0, "7"},              {123456, 3, "123456"}, {-32768, 6, "-32768"},
        {32767, 8, "   32767"}, {-2147483648L, 0, "-2147483648"}, {10, 2, "10"},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(capture_output([&](Output& out) { write_int(out, c.n, c.w); }), c.text)
            << c.n << " w=" << c.w;
}

TEST(OutputText, WritesExactlyTheBytesGiven)
{
    EXPECT_EQ(capture_output([](Output& out) { write_char(out, '0'); }), "0");
    // The expected string is built with a length, because a literal "\0" would convert to an empty
    // string.
    EXPECT_EQ(capture_output([](Output& out) { write_char(out, '\0'); }), std::string(1, '\0'));
    EXPECT_EQ(capture_output([](Output& out) { write_text(out, "BAD INITIAL DATA"); }), "BAD INITIAL DATA");
    EXPECT_EQ(capture_output([](Output& out) { write_text(out, "  a b  "); }), "  a b  ");
    EXPECT_EQ(capture_output([](Output& out) { write_text(out, ""); }), "");
    EXPECT_EQ(capture_output([](Output& out) { end_line(out); }), "\r\n");
}

TEST(OutputText, FieldsFollowEachOtherWithNothingBetween)
{
    const std::string bytes = capture_output([](Output& out) {
        write_text(out, "t=");
        write_fixed(out, -26.7, 9, 1);
        write_fixed(out, 1.0 / 3.0, 11, 8);
        write_int(out, 250, 5);
        write_char(out, '|');
        write_fixed(out, 123456.789, 3, 1);
        end_line(out);
        write_text(out, "LOW SODIUM  ");
        end_line(out);
    });
    EXPECT_EQ(bytes, "t=    -26.7 0.33333333  250|123456.8\r\nLOW SODIUM  \r\n");
}

TEST(Output, ASinkThatCannotKeepTheBytesRaisesFault101)
{
    // On Linux this device opens for writing, but each write fails as if the disk were full.
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    FileSink full(fd);
    Output out(full);
    // Only write_text runs inside the probe, so the fault must come out of that very call, even
    // for one byte, and not wait for a later write.
    const Fault fault = testing::fault_raised_by([&] { write_text(out, "x"); });
    ::close(fd);
    EXPECT_EQ(fault, (Fault{fault_write_error, place_write_result}));
}

TEST(Output, ANullSinkIsNeverWrittenTo)
{
    // Formatting is skipped, and nothing reaches the sink.
    struct Refusing final : ResultSink {
        // put answers false, so a call to it would count as a refused write; wants_bytes declines
        // output beforehand, and the four writes below must end without a fault.
        bool put(std::string_view) override { return false; }
        [[nodiscard]] bool wants_bytes() const override { return false; }
    } sink;
    Output out(sink);
    EXPECT_EQ(testing::fault_raised_by([&] {
                  write_text(out, "x");
                  write_fixed(out, 1.5, 8, 2);
                  write_int(out, 3, 5);
                  end_line(out);
              }),
              Fault{});
}

}  // namespace
}  // namespace cellsim
