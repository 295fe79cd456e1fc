// Outside text shown on a terminal: control characters escaped, UTF-8 kept.
#include <gtest/gtest.h>

#include <string>

#include "study/printable.hpp"

namespace cellsim::study {
namespace {

TEST(Printable, EscapesControlsAndKeepsText)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text, with \\ and \"quotes\"", "plain text, with \\ and \"quotes\""},
        {"a\rb", "a\\rb"},
        {"a\nb\tc", "a\\nb\\tc"},
        {std::string("nul\0cut", 7), "nul\\0cut"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
        {"K\xc3\xa9li \xe2\x86\x92 \xf0\x9f\x90\x9f", "K\xc3\xa9li \xe2\x86\x92 \xf0\x9f\x90\x9f"},  // é, →, a fish
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                     // CSI as a C1 control
        {"\x9b" "31m", "\\x9b31m"},                              // and as one byte
        {"\xc3", "\\xc3"},                                       // a sequence cut short
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                     // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},            // beyond U+10FFFF
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},                     // an overlong form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.in), c.out) << c.out;
        EXPECT_EQ(printable(printable(c.in)), printable(c.in)) << c.out;
    }
}

}  // namespace
}  // namespace cellsim::study
