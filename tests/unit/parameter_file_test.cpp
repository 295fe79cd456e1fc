#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cellsim/parameter_file.hpp>

#include "support/param_reals.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

// The largest magnitude a parameter may have, and the magnitude below which
// a real reads as 0.
constexpr double largest = largest_parameter;
constexpr double smallest = smallest_parameter;

std::string shortest(double x)
{
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, x);
    return std::string(text, res.ptr);
}

// ---------------------------------------------------------------------------
// Reals

struct RealCase {
    std::string_view token;
    std::optional<double> value;  // nullopt: invalid
};

const RealCase real_cases[] = {
    {"0", 0.0},
    {"5", 5.0},
    {"+5", 5.0},
    {"-5", -5.0},
    {"5.", 5.0},
    {".5", 0.5},
    {"-.5", -0.5},
    {"+.5", 0.5},
    {".", 0.0},
    {"-.", 0.0},
    {".E5", 0.0},
    {"5.E1", 50.0},
    {"140.125", 140.125},
    {"0.1", 0.1},
    {"1E5", 1e5},
    {"1e5", 1e5},
    {"1E+5", 1e5},
    {"1E-5", 1e-5},
    {"-1.5E2", -150.0},
    {"2.5e-3", 0.0025},
    {"1E$A", 1e10},  // a hexadecimal exponent
    {"1e$a", 1e10},
    {"1E-$A", 1e-10},
    {"1E+$a", 1e10},
    {"1E$FFFFFFFF", 0.1},  // $FFFFFFFF is -1
    {"1E0063", std::nullopt},
    {"1E38", 1e38},
    {"1.7E38", 1.7e38},
    {"-1.7E38", -1.7e38},
    {"1.71E38", std::nullopt},
    {"2E38", std::nullopt},
    {"-2E38", std::nullopt},
    {"1E63", std::nullopt},
    {"1E$3F", std::nullopt},
    {"1E64", std::nullopt},  // exponent beyond 63
    {"0E64", std::nullopt},
    {"0E63", 0.0},
    {"1E-64", std::nullopt},
    {"0.001E-60", 0.0},
    {"1E-45", 0.0},
    {"-1E-45", 0.0},
    {"1E-63", 0.0},
    {"1E-38", 1e-38},
    {"2.9E-39", 0.0},
    {"3E-39", 3e-39},
    {"1000000000000000000000E-60", 0.0},  // 1e-39, below 2^-128
    // Correctly rounded: every digit counts.
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740993.00000000000000000000000000000000000000000000001", 9007199254740994.0},
    {"9007199254740995", 9007199254740996.0},
    {"123456789012345678901234567890", 1.2345678901234568e29},
    {"0000000000000000000000000000000000000000000000000000000000000001", 1.0},
    {"0.00000000000000000000000000000000000000000000000000000000001E59", 1.0},  // 64 characters
    {"0.000000000000000000000000000000000000000000000000000000000001E60", std::nullopt},  // 65: longer than a token
    // Malformed.
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"+-1", std::nullopt},
    {"--1", std::nullopt},
    {"E5", std::nullopt},
    {"e5", std::nullopt},
    {"1E", std::nullopt},
    {"1E+", std::nullopt},
    {"1E-", std::nullopt},
    {"1E$", std::nullopt},
    {"1EE5", std::nullopt},
    {"1E5.0", std::nullopt},
    {"1E1.5", std::nullopt},
    {"1,5", std::nullopt},
    {"1e5x", std::nullopt},
    {"1.2.3", std::nullopt},
    {"1..", std::nullopt},
    {"..5", std::nullopt},
    {"$A", std::nullopt},
    {"0x10", std::nullopt},
    {"1D5", std::nullopt},
    {"5-", std::nullopt},
    {"1E5+", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"1\x7f", std::nullopt},
    {"1\xa0", std::nullopt},
};

TEST(ParamReal, ReadsEachTableRow)
{
    for (const RealCase& c : real_cases) {
        SCOPED_TRACE(std::string(c.token));
        const std::optional<double> value = parse_real(c.token);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.value);
        }
    }
}

TEST(ParamReal, LimitsAreExactDoubles)
{
    // (2 - 2^-39) 2^126 and 2^-128.
    EXPECT_EQ(largest, std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
    EXPECT_EQ(smallest, std::ldexp(1.0, -128));
    // The limits themselves are read, the next doubles outward are not.
    EXPECT_EQ(parse_real(shortest(largest)), largest);
    EXPECT_EQ(parse_real(shortest(-largest)), -largest);
    EXPECT_EQ(parse_real(shortest(std::nextafter(largest, HUGE_VAL))), std::nullopt);
    EXPECT_EQ(parse_real(shortest(-std::nextafter(largest, HUGE_VAL))), std::nullopt);
    EXPECT_EQ(parse_real(shortest(smallest)), smallest);
    EXPECT_EQ(parse_real(shortest(-smallest)), -smallest);
    EXPECT_EQ(parse_real(shortest(std::nextafter(smallest, 0.0))), 0.0);
    EXPECT_EQ(parse_real(shortest(-std::nextafter(smallest, 0.0))), 0.0);
}

// A real token of the grammar, and the same number as strtod reads it.
struct RealToken {
    std::string token;
    std::string plain;
};

RealToken random_real_token(std::mt19937_64& rng)
{
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + pick(10));
        return s;
    };
    RealToken t;
    const std::string sign[] = {"", "+", "-"};
    t.token = sign[pick(3)];
    std::string mantissa = digits(pick(22));
    if (mantissa.empty() || pick(3) != 0)
        mantissa += "." + digits(pick(22));
    if (mantissa == ".")
        mantissa = ".0";
    t.token += mantissa;
    t.plain = t.token;
    if (pick(4) != 0) {
        const int e = pick(127) - 63;
        const std::string letter = pick(2) ? "E" : "e";
        if (pick(4) == 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%s$%X", e < 0 ? "-" : "", static_cast<unsigned>(std::abs(e)));
            t.token += letter + hex;
        } else {
            t.token += letter + std::to_string(e);
        }
        t.plain += "e" + std::to_string(e);
    }
    return t;
}

TEST(ParamReal, RandomTokensReadAsCorrectlyRoundedDoubles)
{
    std::mt19937_64 rng(3);
    for (int i = 0; i < 20000; ++i) {
        const RealToken t = random_real_token(rng);
        ASSERT_LE(t.token.size(), max_real_token);
        const double read = std::strtod(t.plain.c_str(), nullptr);
        std::optional<double> expected = read;
        if (std::fabs(read) > largest)
            expected = std::nullopt;
        else if (std::fabs(read) < smallest)
            expected = 0.0;
        ASSERT_EQ(parse_real(t.token), expected) << t.token;
    }
}

TEST(ParamReal, RandomDoublesReadBackFromTheirShortestText)
{
    testing::Random random(5);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::exp2(random.uniform(-128.0, 127.0)) * (random.bits() % 2 ? -1.0 : 1.0);
        std::string text(shortest(x));
        if (random.bits() % 2)  // the same number as "digits E exponent"
            for (char& c : text)
                if (c == 'e')
                    c = 'E';
        const std::optional<double> expected =
            std::fabs(x) > largest ? std::nullopt : std::optional<double>(std::fabs(x) < smallest ? 0.0 : x);
        ASSERT_EQ(parse_real(text), expected) << text;
    }
}

// ---------------------------------------------------------------------------
// Integers

struct IntCase {
    std::string_view token;
    std::optional<std::int64_t> value;
};

constexpr IntCase int_cases[] = {
    {"0", 0},
    {"-0", 0},
    {"+7", 7},
    {"-7", -7},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483648LL},
    {"00000000000000000000002147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$0", 0},
    {"$A", 10},
    {"$a", 10},
    {"$aBc", 0xABC},
    {"$1E2", 0x1E2},
    {"-$A", -10},
    {"+$A", 10},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", -2147483648LL},
    {"$FFFFFFFF", -1},
    {"$ffffffff", -1},
    {"$0000000000FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"$", std::nullopt},
    {"-$", std::nullopt},
    {"$G", std::nullopt},
    {"$-1", std::nullopt},
    {"$$1", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"10.0", std::nullopt},
    {"10.", std::nullopt},
    {".5", std::nullopt},
    {"1E2", std::nullopt},
    {"1e2", std::nullopt},
    {"12a", std::nullopt},
    {"A", std::nullopt},
    {"1 2", std::nullopt},
    {"--1", std::nullopt},
};

TEST(ParamInt, ReadsEachTableRow)
{
    for (const IntCase& c : int_cases)
        EXPECT_EQ(parse_int(c.token), c.value) << c.token;
}

TEST(ParamInt, RandomValuesInDecimalAndHex)
{
    std::mt19937_64 rng(9);
    for (int i = 0; i < 20000; ++i) {
        const auto bits = static_cast<std::uint32_t>(rng());
        const auto value = static_cast<std::int32_t>(bits);
        ASSERT_EQ(parse_int(std::to_string(value)), value);
        char hex[16];
        std::snprintf(hex, sizeof hex, rng() % 2 ? "$%X" : "$%x", bits);
        ASSERT_EQ(parse_int(hex), value) << hex;
        // One more decimal digit than the range allows.
        const std::int64_t wide = static_cast<std::int64_t>(value) * 10 + (value < 0 ? -9 : 9);
        if (wide > 2147483647 || wide < -2147483648LL) {
            ASSERT_EQ(parse_int(std::to_string(wide)), std::nullopt) << wide;
        }
    }
}

// ---------------------------------------------------------------------------
// The parameter file

using testing::Reals;
using testing::reals_of;

struct Read {
    Reals reals;
    int hp;
    ReadStatus status;
    int next;  // the first byte after what was read, or ParamSource::end
};

Read read(std::string_view text)
{
    ParamSource in(text);
    const ReadResult r = read_params(in);
    return {reals_of(r.params), r.params.hp, r.status, in.peek()};
}

// The same reading from a file, which comes in blocks of 4096 bytes.
Read read_file(std::string_view text)
{
    const int fd = ::memfd_create("data", 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
    ParamSource in(fd);
    const ReadResult r = read_params(in);
    const Read result{reals_of(r.params), r.params.hp, r.status, in.peek()};
    ::close(fd);
    return result;
}

constexpr Reals typical = {140, 5, 120, 20, 1, 10, 140, 40, 0.039, 1.5, 0.00782, 0.0428, 0.0676, 0, 0, 2.0e-7};
constexpr std::string_view typical_numbers = "140 5 120 20 1 10 140 40 0.039 1.5 0.00782 0.0428 0.0676 0 0 2.0E-7 250";
constexpr Reals zeros = {};

TEST(ParamFile, ReadsTheTypicalFile)
{
    const Read r = read("Standard cell\r\n" + std::string(typical_numbers) + "\r\ncomment\r\nNOT READ");
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.reals, typical);
    EXPECT_EQ(r.hp, 250);
    EXPECT_EQ(r.next, 'N');
}

TEST(ParamFile, LineEndsOfEveryKindReadAlike)
{
    // A title full of numbers, the 17 numbers over three lines with text
    // after the last one, a comment line of invalid tokens, then more.
    const std::vector<std::string> lines = {
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
        "140 5 120 20 1 10",
        "140 40 0.039 1.5 0.00782",
        "0.0428 0.0676 0 0 2.0E-7 250 and 1,5 x $ 1e5x",
        "comment: 1,5 1e5x .. $G",
        "AFTER",
    };
    for (const std::string_view eol : {"\r\n", "\r", "\n"}) {
        std::string text;
        for (const std::string& line : lines)
            text += line + std::string(eol);
        SCOPED_TRACE(eol == "\n" ? "LF" : eol == "\r" ? "CR" : "CR LF");
        const Read r = read(text);
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(r.reals, typical);
        EXPECT_EQ(r.hp, 250);
        EXPECT_EQ(r.next, 'A');
    }
}

TEST(ParamFile, SkipsTheRestOfTheLastNumbersLineAndOneMore)
{
    struct Case {
        std::string_view after;  // what follows the 17th number
        int next;
    };
    const Case cases[] = {
        {"\r\nc\r\nX", 'X'},
        {" rest 1,5\r\nc 1,5\r\nX", 'X'},
        {"\r\n\r\nX\r\n", 'X'},           // an empty comment line
        {"\r\n\r\n\r\nX", '\r'},          // only one line after the numbers' line
        {"\r\r\nX", 'X'},                 // a lone CR, then a CR LF line
        {"\n\r\nX", 'X'},
        {"\r\n\n\nX", '\n'},
        {"\r\nc", ParamSource::end},       // the file ends in the comment line
        {"", ParamSource::end},
        {"\r\nc\r\n\x1aX", 0x1a},             // nothing after the comment line is read
        {" \x1a 1,5\x1a\r\nc\x1a\x1a\r\nX", 'X'},  // a Ctrl-Z in either line is skipped with it
    };
    for (const Case& c : cases) {
        const Read r = read("title\r\n" + std::string(typical_numbers) + std::string(c.after));
        SCOPED_TRACE(::testing::PrintToString(std::string(c.after)));
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(r.reals, typical);
        EXPECT_EQ(r.hp, 250);
        EXPECT_EQ(r.next, c.next);
    }
}

TEST(ParamFile, NumbersOnePerLineOrAllOnOneLineReadAlike)
{
    std::string one_per_line = "title\r\n";
    std::string spread = "title\r\n\r\n  \t\r\n";
    std::string numbers(typical_numbers);
    std::size_t count = 0;
    for (std::size_t start = 0; start < numbers.size();) {
        std::size_t stop = numbers.find(' ', start);
        if (stop == std::string::npos)
            stop = numbers.size();
        const std::string token = numbers.substr(start, stop - start);
        one_per_line += token + "\r\n";
        spread += token + (++count % 4 == 0 ? "\r\n\r\n" : "\t \t");
        start = stop + 1;
    }
    for (const std::string& text : {one_per_line, spread}) {
        const Read r = read(text + "\r\ncomment\r\n");
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(r.reals, typical);
        EXPECT_EQ(r.hp, 250);
    }
}

TEST(ParamFile, EveryCodeUpTo32SeparatesExceptCtrlZ)
{
    for (int c = 0; c <= 32; ++c) {
        if (c == 26)
            continue;
        std::string text = "title\r\n";
        for (const char ch : typical_numbers)
            text += ch == ' ' ? std::string(2, static_cast<char>(c)) : std::string(1, ch);
        const Read r = read(text + "\r\n\r\n");
        EXPECT_EQ(r.status, ReadStatus::ok) << c;
        EXPECT_EQ(r.reals, typical) << c;
        EXPECT_EQ(r.hp, 250) << c;
    }
}

TEST(ParamFile, CodesAbove32BelongToTheToken)
{
    for (const std::string_view token : {"5\x7f", "\x80", "5\xff", "1\xa0", "5!"}) {
        const Read r = read("title\r\n1 " + std::string(token) + " 3\r\n");
        EXPECT_EQ(r.status, ReadStatus::invalid_number) << ::testing::PrintToString(std::string(token));
    }
}

// A Ctrl-Z is no separator: inside or at the end of a token it is a
// character of the token, which it makes invalid; in the title and in the two
// lines after the numbers it is skipped with its line. Only where a token
// would start does it end the text: that number and every later one read as
// 0, without an error, and nothing after it is read.
TEST(ParamFile, CtrlZEndsTheTextOnlyWhereATokenWouldStart)
{
    const std::string n16 = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    const Reals r16 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        std::string text;
        ReadStatus status;
        Reals reals;  // as far as they are read
        int hp;
        int next;
    };
    const ReadStatus ok = ReadStatus::ok;
    const ReadStatus invalid = ReadStatus::invalid_number;
    const int end = ParamSource::end;
    const Case cases[] = {
        // Where a token would start: after a separator of any kind, or first.
        {"title\r\n1 2 3 \x1a" "4 5\r\n", ok, {1, 2, 3}, 0, end},
        {"title\r\n1 2 3\r\n\x1a\r\n$G 1,5", ok, {1, 2, 3}, 0, end},  // invalid text after it is never read
        {"title\r\n1\t\x1a", ok, {1}, 0, end},
        {"title\r\n\x1a", ok, zeros, 0, end},
        {"title\r\n" + n16 + " \x1a" "17\r\nc\r\nX", ok, r16, 0, end},  // hp too
        // Where a long token is cut: its remainder would start the next one.
        {"title\r\n" + std::string(63, '0') + "7\x1a" "5 3", ok, {7}, 0, end},
        // Inside a token, or ending it: a character of the token.
        {"title\r\n158.992\x1a" "767 1\r\n", invalid, zeros, 0, ' '},  // one token, read whole
        {"title\r\n1 2 3\x1a 4 5", invalid, {1, 2}, 0, ' '},
        {"title\r\n1 2 3\x1a", invalid, {1, 2}, 0, end},
        {"title\r\n" + n16 + " 17\x1a" "9\r\n", invalid, r16, 0, '\r'},
        // In the title line: skipped to its line end like any character.
        {"ti\x1atle\r\n1 2 3", ok, {1, 2, 3}, 0, end},
        {"\x1a\r\n1 2 3\r\n", ok, {1, 2, 3}, 0, end},
        {"\x1a\x1a\x1a\n1 2 3 \x1a", ok, {1, 2, 3}, 0, end},
        // In the rest of the hp line and the line after it: skipped likewise.
        {"title\r\n" + n16 + " 17 \x1a 1,5\r\n\x1a\r\nX", ok, r16, 17, 'X'},
        {"title\r\n" + n16 + " 17\r\nc\x1a" "c\r\nX", ok, r16, 17, 'X'},
        // Only a Ctrl-Z: the title line holds it.
        {"\x1a", ok, zeros, 0, end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const Read r = read(c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reals, c.reals);
        EXPECT_EQ(r.hp, c.hp);
        EXPECT_EQ(r.next, c.next);
        // From a file too, its first Ctrl-Z just before, at and just after
        // the first block boundary (letters put before the title move it).
        const std::size_t z = c.text.find('\x1a');
        for (std::size_t at = 4095; at <= 4097; ++at) {
            const Read f = read_file(std::string(at - z, 'T') + c.text);
            EXPECT_EQ(f.status, c.status) << at;
            EXPECT_EQ(f.reals, c.reals) << at;
            EXPECT_EQ(f.hp, c.hp) << at;
            EXPECT_EQ(f.next, c.next) << at;
        }
    }
}

TEST(ParamFile, MissingTrailingNumbersReadAsZero)
{
    struct Case {
        std::string_view text;
        Reals reals;
    };
    const Case cases[] = {
        {"", zeros},
        {"title", zeros},
        {"title\r\n", zeros},
        {"title\r\n\r\n\r\n   \r\n", zeros},
        {"title\r\n140 5 120 20 1", {140, 5, 120, 20, 1}},
        {"title\r\n140 5 120 20 1\r\n", {140, 5, 120, 20, 1}},
        {"title\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const Read r = read(c.text);
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(r.reals, c.reals);
        EXPECT_EQ(r.hp, 0);
    }
}

TEST(ParamFile, LongTitleIsSkippedWhole)
{
    std::string title;
    while (title.size() < 300)
        title += "9 1,5 ";  // numbers and invalid tokens: none of it is read
    title.resize(300);
    for (const std::string_view eol : {"\r\n", "\r", "\n"}) {
        const Read r = read(title + std::string(eol) + std::string(typical_numbers) + std::string(eol));
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(r.reals, typical);
        EXPECT_EQ(r.hp, 250);
    }
}

TEST(ParamFile, RealTokensAreCutAt64Characters)
{
    // Every length up to the cut and past it: a run of zeros ending in 7.
    for (std::size_t len = 1; len <= 80; ++len) {
        const std::string token = std::string(len - 1, '0') + "7";
        const Read r = read("title\r\n" + token + " 3\r\n");
        SCOPED_TRACE(len);
        EXPECT_EQ(r.status, ReadStatus::ok);
        if (len <= max_real_token)
            EXPECT_EQ(r.reals, (Reals{7, 3}));
        else
            EXPECT_EQ(r.reals, (Reals{0, 7, 3}));  // the remainder "0...07" is the next number
    }
    // A cut that splits a number makes two numbers, or an invalid one.
    const std::string fraction = "0." + std::string(62, '1');
    const Read split = read("title\r\n" + fraction + "234\r\n");
    EXPECT_EQ(split.status, ReadStatus::ok);
    EXPECT_EQ(split.reals, (Reals{std::strtod(fraction.c_str(), nullptr), 234}));
    const Read whole = read("title\r\n" + std::string(61, '0') + "1E5 2\r\n");
    EXPECT_EQ(whole.status, ReadStatus::ok);
    EXPECT_EQ(whole.reals, (Reals{1e5, 2}));
    // Cut after the "E": "0...01E" has no exponent.
    EXPECT_EQ(read("title\r\n" + std::string(62, '0') + "1E5 2\r\n").status, ReadStatus::invalid_number);
}

TEST(ParamFile, IntegerTokensAreCutAt32Characters)
{
    const std::string reals = "title\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ";
    for (std::size_t len = 1; len <= 40; ++len) {
        const Read r = read(reals + std::string(len - 1, '0') + "9\r\nc\r\nX");
        SCOPED_TRACE(len);
        EXPECT_EQ(r.status, ReadStatus::ok);
        // Past the cut the remainder is the rest of the line: skipped, not read.
        EXPECT_EQ(r.hp, len <= max_int_token ? 9 : 0);
        EXPECT_EQ(r.next, 'X');
    }
    const Read rest = read(reals + std::string(31, '0') + "5" + "garbage\r\nc\r\nX");
    EXPECT_EQ(rest.status, ReadStatus::ok);
    EXPECT_EQ(rest.hp, 5);
    EXPECT_EQ(rest.next, 'X');
}

TEST(ParamFile, HpKeepsItsValueModulo65536)
{
    struct Case {
        std::string_view token;
        int hp;
    };
    constexpr Case cases[] = {
        {"250", 250},          {"-1", -1},         {"32767", 32767},    {"32768", -32768}, {"65535", -1},
        {"65536", 0},          {"65546", 10},      {"-32768", -32768},  {"-32769", 32767}, {"2147483647", -1},
        {"-2147483648", 0},    {"$FFFFFFFF", -1},  {"$ffff", -1},       {"$8000", -32768}, {"$1000A", 10},
        {"$7FFFFFFF", -1},     {"$80000000", 0},   {"+$A", 10},         {"-$A", -10},
    };
    const std::string reals = "title\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ";
    for (const Case& c : cases) {
        const Read r = read(reals + std::string(c.token) + "\r\n");
        EXPECT_EQ(r.status, ReadStatus::ok) << c.token;
        EXPECT_EQ(r.hp, c.hp) << c.token;
    }
}

TEST(ParamFile, InvalidTokenAtAnyPlaceIsAnInvalidNumber)
{
    struct Case {
        std::string_view text;
        ReadStatus status;
    };
    constexpr Case cases[] = {
        {"t\r\n1,5 2 3", ReadStatus::invalid_number},
        {"t\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 1e5x 250", ReadStatus::invalid_number},
        {"t\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 10.0", ReadStatus::invalid_number},
        {"t\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 1E2", ReadStatus::invalid_number},
        {"t\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 2147483648", ReadStatus::invalid_number},
        {"t\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 $100000000", ReadStatus::invalid_number},
        {"t\r\n1E64", ReadStatus::invalid_number},
        {"t\r\n2E38", ReadStatus::invalid_number},
        {"t\r\n1E$A 1E-45", ReadStatus::ok},
        {"t\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 1,5 1e5x\r\n1,5\r\n1,5", ReadStatus::ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.text).status, c.status) << ::testing::PrintToString(std::string(c.text));
    const Read r = read("t\r\n1E$A 1E-45");
    EXPECT_EQ(r.reals, (Reals{1e10, 0}));
}

TEST(ParamFile, TokensAndLineEndsAcrossBlocksOfTheFile)
{
    // Titles that put the numbers' line, its CR LF and its first token on
    // both sides of the first block boundary.
    for (std::size_t len = 4080; len <= 4100; ++len) {
        const std::string text = std::string(len, 'T') + "\r\n" + std::string(typical_numbers) + "\r\nc\r\nX";
        const Read r = read_file(text);
        SCOPED_TRACE(len);
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(r.reals, typical);
        EXPECT_EQ(r.hp, 250);
        EXPECT_EQ(r.next, 'X');
    }
    // And a file of several blocks, the numbers spread thinly over it.
    std::string text = "title\r\n";
    for (const char c : typical_numbers)
        text += c == ' ' ? std::string(700, ' ') : std::string(1, c);
    const Read r = read_file(text + "\r\nc\r\nX");
    EXPECT_EQ(r.reals, typical);
    EXPECT_EQ(r.hp, 250);
    EXPECT_EQ(r.next, 'X');
}

TEST(ParamFile, FailedReadIsAReadError)
{
    const int fd = ::open("/dev/null", O_WRONLY);  // open, but not for reading
    ASSERT_GE(fd, 0);
    ParamSource in(fd);
    EXPECT_EQ(read_params(in).status, ReadStatus::read_error);
    EXPECT_TRUE(in.failed());
    ::close(fd);
}

}  // namespace
}  // namespace cellsim
