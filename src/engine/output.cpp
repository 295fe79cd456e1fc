#include "engine/output.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace cellsim {

namespace {

constexpr int sig_digits = 12;  // digits taken from x before rounding
constexpr int max_width = 64;   // the widest field a primitive pads to
constexpr int max_decimals = 11;

std::size_t field_width(int w) { return static_cast<std::size_t>(std::clamp(w, 0, max_width)); }
constexpr int max_shown = 11;   // significant digits ever shown

// The first 12 significant decimal digits of |x| > 0, unrounded, and the
// decimal exponent X of the first: |x| = D0.D1...D11 x 10^X. They are cut
// from the shortest decimal that reads back as x, so a double that stands for
// a short decimal (0.35, 0.05) rounds as that decimal does.
int leading_digits(double x, std::array<char, sig_digits>& digits)
{
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
    const char* p = text;
    std::size_t i = 0;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.' && i < digits.size())
            digits[i++] = *p;
    for (; i < digits.size(); ++i)
        digits[i] = '0';
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
    return exponent;
}

}  // namespace

std::size_t format_fixed(char* buf, double x, int w, int decimals)
{
    const int d = std::clamp(decimals, 0, max_decimals);
    std::array<char, sig_digits> D;
    D.fill('0');
    int X = x == 0.0 ? 0 : leading_digits(x, D);

    // Round half away from zero at the d-th decimal, keeping n digits.
    const int n = std::min(d + X + 1, max_shown);
    if (n < 0) {
        D.fill('0');
        X = 0;
    } else {
        const bool up = D[static_cast<std::size_t>(n)] >= '5';
        for (int i = n; i < sig_digits; ++i)
            D[static_cast<std::size_t>(i)] = '0';
        if (up) {
            int i = n - 1;
            for (; i >= 0 && D[static_cast<std::size_t>(i)] == '9'; --i)
                D[static_cast<std::size_t>(i)] = '0';
            if (i >= 0) {
                ++D[static_cast<std::size_t>(i)];
            } else {  // carry out of D0: the digits become "1"
                D[0] = '1';
                ++X;
            }
        }
    }
    const auto digit = [&D](int pos) {
        return pos >= 0 && pos < sig_digits ? D[static_cast<std::size_t>(pos)] : '0';
    };

    char text[max_fixed_text];
    std::size_t len = 0;
    if (x < 0.0)
        text[len++] = '-';
    if (X < 0)
        text[len++] = '0';
    for (int i = 0; i <= X; ++i)
        text[len++] = digit(i);
    if (d > 0) {
        text[len++] = '.';
        for (int j = 1; j <= d; ++j)
            text[len++] = digit(X + j);
    }

    const std::size_t pad = field_width(w) > len ? field_width(w) - len : 0;
    std::memset(buf, ' ', pad);
    std::memcpy(buf + pad, text, len);
    return pad + len;
}

void write_text(Output& out, std::string_view s) { out.put(s); }

void write_char(Output& out, char c) { out.put(std::string_view(&c, 1)); }

void write_int(Output& out, long n, int w)
{
    if (!out.formats())
        return;
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, n);
    const auto len = static_cast<std::size_t>(res.ptr - digits);
    char field[96];
    const std::size_t pad = field_width(w) > len ? field_width(w) - len : 0;
    std::memset(field, ' ', pad);
    std::memcpy(field + pad, digits, len);
    out.put(std::string_view(field, pad + len));
}

void write_fixed(Output& out, Real x, int w, int d)
{
    if (!out.formats())
        return;
    char field[max_fixed_text];
    out.put(std::string_view(field, format_fixed(field, x.value(), w, d)));
}

void end_line(Output& out) { out.put("\r\n"); }

}  // namespace cellsim
