#include "app/output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace cellsim {

void Output::put(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fatal_fault(fault_write_error, place_write_result);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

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
    char field[max_fixed_text];
    out.put(std::string_view(field, format_fixed(field, x.value(), w, d)));
}

void end_line(Output& out) { out.put("\r\n"); }

RunFiles& run_files()
{
    static RunFiles files;
    return files;
}

namespace {

// Closes both files; false when res.txt could not be closed cleanly, so
// that what it holds may not be all that was written.
bool close_run_files()
{
    RunFiles& files = run_files();
    if (files.data >= 0)
        ::close(files.data);
    files.data = -1;
    bool ok = true;
    if (files.res.fd() >= 0)
        ok = ::close(files.res.fd()) == 0 || errno == EINTR;
    files.res = Output();
    return ok;
}

[[noreturn]] void report_and_exit(int number, FaultPlace place)
{
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    constexpr char hex[] = "0123456789ABCDEF";
    line[14] = static_cast<char>('0' + number / 100 % 10);
    line[15] = static_cast<char>('0' + number / 10 % 10);
    line[16] = static_cast<char>('0' + number % 10);
    for (int i = 0; i < 8; ++i) {
        const auto nibble = (place >> (28 - 4 * i)) & 0xFu;
        line[21 + i + (i >= 4)] = hex[nibble];
    }
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line, sizeof line - 1);
    std::exit(number);
}

[[noreturn]] void on_arithmetic_fault(int number, FaultPlace place) { fatal_fault(number, place); }

// Ctrl-Break: the run ends at once, with no message. Every byte written so
// far is already in res.txt, so there is nothing to flush and _exit, which
// is async-signal-safe, is all there is to do.
extern "C" void on_break(int) { ::_exit(255); }

}  // namespace

void install_endings()
{
    set_arithmetic_fault_handler(on_arithmetic_fault);
    struct sigaction action {};
    action.sa_handler = on_break;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#ifdef SIGBREAK
    sigaction(SIGBREAK, &action, nullptr);
#endif
    // A write past the file-size limit, or into a pipe whose reader has gone,
    // fails like a write to a full disk and ends the run with fault 101 (a
    // console line that cannot be written is simply lost), where these
    // signals would kill the program without a word.
    action.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &action, nullptr);
    sigaction(SIGPIPE, &action, nullptr);
}

void stop_run()
{
    if (!close_run_files())
        report_and_exit(fault_write_error, place_close_result);
    std::exit(0);
}

void fatal_fault(int number, FaultPlace place)
{
    close_run_files();
    report_and_exit(number, place);
}

}  // namespace cellsim
