#include <cellsim/parameter_file.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "model/parameter_table.hpp"

namespace cellsim {

ParamSource::ParamSource(std::string_view bytes)
    : buf_(reinterpret_cast<const unsigned char*>(bytes.data())), len_(bytes.size())
{
}

bool ParamSource::refill()
{
    if (fd_ < 0)
        return false;  // memory: nothing more
    for (;;) {
        const ssize_t n = ::read(fd_, block_, sizeof block_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed_ = true;
        if (n <= 0) {
            fd_ = -1;  // end of file, or a failure: nothing more either way
            return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return true;
    }
}

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int64_t> parse_int(std::string_view token)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    std::int64_t value = 0;
    if (i < token.size() && token[i] == '$') {
        ++i;
        std::uint64_t bits = 0;
        const std::size_t first = i;
        for (; i < token.size() && hex_value(token[i]) >= 0; ++i) {
            bits = bits * 16 + static_cast<std::uint64_t>(hex_value(token[i]));
            if (bits > 0xFFFF'FFFFu)
                return std::nullopt;
        }
        if (i == first)
            return std::nullopt;
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    } else {
        const std::size_t first = i;
        for (; i < token.size() && is_digit(token[i]); ++i) {
            value = value * 10 + (token[i] - '0');
            if (value > (std::int64_t{1} << 31))
                return std::nullopt;
        }
        if (i == first)
            return std::nullopt;
        if (!negative && value > (std::int64_t{1} << 31) - 1)
            return std::nullopt;
    }
    if (i != token.size())
        return std::nullopt;  // a '.', an 'E' or anything else left over
    return negative ? -value : value;
}

std::optional<double> parse_real(std::string_view token)
{
    if (token.size() > max_real_token)
        return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    const std::size_t int_first = i;
    while (i < token.size() && is_digit(token[i]))
        ++i;
    const std::string_view int_digits = token.substr(int_first, i - int_first);
    std::string_view frac_digits;
    bool point = false;
    if (i < token.size() && token[i] == '.') {
        point = true;
        const std::size_t frac_first = ++i;
        while (i < token.size() && is_digit(token[i]))
            ++i;
        frac_digits = token.substr(frac_first, i - frac_first);
    }
    if (int_digits.empty() && !point)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
        const auto e = parse_int(token.substr(i + 1));
        if (!e || *e < -63 || *e > 63)
            return std::nullopt;
        exponent = *e;
    } else if (i != token.size()) {
        return std::nullopt;
    }

    // digits "." digits "e" exponent, read back correctly rounded.
    std::array<char, max_real_token + 16> text;
    std::size_t len = 0;
    const auto append = [&](std::string_view s) {
        std::memcpy(text.data() + len, s.data(), s.size());
        len += s.size();
    };
    append(int_digits.empty() ? "0" : int_digits);
    append(".");
    append(frac_digits.empty() ? "0" : frac_digits);
    append("e");
    len = static_cast<std::size_t>(std::to_chars(text.data() + len, text.data() + text.size(), exponent).ptr - text.data());
    double value = 0.0;
    std::from_chars(text.data(), text.data() + len, value);

    if (value > largest_parameter)
        return std::nullopt;
    if (value < smallest_parameter)
        return 0.0;
    return negative ? -value : value;
}

namespace {

constexpr int ctrl_z = 26;

// Codes 32 and below separate tokens, except Ctrl-Z, which is a character
// like any other.
constexpr bool is_separator(int c) { return c >= 0 && c <= 32 && c != ctrl_z; }

// The next token, at most max_len characters; empty at the end of the text.
// A Ctrl-Z where the token would start ends the text there, so this token
// and every later one are empty and nothing after it is read; anywhere else
// a Ctrl-Z belongs to the token.
std::string_view next_token(ParamSource& in, std::size_t max_len, std::array<char, max_real_token>& buf)
{
    while (is_separator(in.peek()))
        in.advance();
    if (in.peek() == ctrl_z)
        in.end_here();
    std::size_t len = 0;
    for (int c = in.peek(); len < max_len && c != ParamSource::end && !is_separator(c); c = in.peek()) {
        buf[len++] = static_cast<char>(c);
        in.advance();
    }
    return std::string_view(buf.data(), len);
}

// A line ends at CR (with one LF after it) or at a lone LF; a Ctrl-Z in it
// is skipped with the rest.
void skip_line(ParamSource& in)
{
    for (int c = in.peek(); c != ParamSource::end; c = in.peek()) {
        in.advance();
        if (c == '\n')
            return;
        if (c == '\r') {
            if (in.peek() == '\n')
                in.advance();
            return;
        }
    }
}

}  // namespace

ReadResult read_params(ParamSource& in)
{
    ReadResult result;
    CellParams& p = result.params;
    std::array<char, max_real_token> buf;
    const auto fail = [&](ReadStatus status) {
        result.status = in.failed() ? ReadStatus::read_error : status;
        return result;
    };
    const auto refuse = [&](std::string_view token, int param) {
        result.refused_at = in.consumed() - token.size();
        result.refused_param = param;
        return fail(ReadStatus::invalid_number);
    };

    skip_line(in);  // the title
    // The values in the table's order; a missing one (the end of the text or
    // a Ctrl-Z) stays 0.
    int param = 0;
    for (const ParamEntry& entry : parameter_table) {
        const int index = param++;
        const bool real = entry.kind == ParamKind::real;
        const std::string_view token = next_token(in, real ? max_real_token : max_int_token, buf);
        if (token.empty())
            continue;
        if (real) {
            const auto value = parse_real(token);
            if (!value)
                return refuse(token, index);
            p.*entry.real = *value;
        } else {
            const auto value = parse_int(token);
            if (!value)
                return refuse(token, index);
            p.*entry.integer = static_cast<std::int16_t>(static_cast<std::uint16_t>(*value & 0xFFFF));  // modulo 2^16
        }
    }
    skip_line(in);  // the rest of the line of the last value
    skip_line(in);  // and one more
    return in.failed() ? fail(ReadStatus::read_error) : result;
}

}  // namespace cellsim
