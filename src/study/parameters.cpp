/*
 * Looks parameters up by name or table index, and converts their values to and from text. Reading
 * a typed number and judging it are separate steps: parse_number can return an infinity, and
 * admissible_real or admissible_hp then decides whether a data.txt can hold the value.
 * inadmissible_reason turns that decision into a message. Everything here is indexed in the order
 * of the model's table, and the functions keep no state between calls.
 */
#include "study/parameters.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <cellsim/parameter_file.hpp>

namespace cellsim::study {

// A namespace-scope const has internal linkage by default; the extern declarations in the header,
// included above, are what make these two visible to other files.
const double largest_param = largest_parameter;
const double smallest_param = smallest_parameter;

std::optional<std::size_t> param_index(std::string_view name)
{
    for (std::size_t i = 0; i < param_count; ++i)
        if (param_names[i] == name)
            return i;
    return std::nullopt;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Levenshtein distance, letters compared without case.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    // One row of the distance table, updated in place: after round i, row[j] is the distance from
    // the first i letters of a to the first j of b. For "ab" against "Abc" it goes 0 1 2 3, then 1
    // 0 1 2, then 2 1 0 1, so the result is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Save the previous round's value before it is overwritten; the next column needs it
            // as its diagonal.
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string_view nearest_name(std::string_view name, std::span<const std::string_view> names)
{
    std::string_view best;
    std::size_t best_distance = SIZE_MAX;
    for (const std::string_view candidate : names) {
        const std::size_t d = edit_distance(name, candidate);
        // Strictly less, so the earliest of equally near names wins. With no names the result is
        // an empty view.
        if (d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best;
}

double get_param(const CellParams& p, std::size_t index) { return parameter_value(p, parameter_at(index)); }

void set_param(CellParams& p, std::size_t index, double value) { set_parameter_value(p, parameter_at(index), value); }

std::optional<double> admissible_real(double value)
{
    // The finite test is needed for NaN, which would pass both magnitude comparisons and be
    // returned as a value.
    if (!std::isfinite(value) || std::fabs(value) > largest_param)
        return std::nullopt;
    if (std::fabs(value) < smallest_param)
        return 0.0;  // -0 too: the reader gives +0 for "-0"
    return value;
}

bool admissible_hp(double value)
{
    // NaN fails the first comparison, so it is refused too.
    return value >= -32768.0 && value <= 32767.0 && value == std::floor(value);
}

std::string inadmissible_reason(std::size_t index, double value, std::string_view typed)
{
    // Quoting the typed text keeps the message recognisable: 1e400 is shown as such, not as inf.
    const std::string shown = typed.empty() ? number_text(value) : std::string(typed);
    if (parameter_at(index).kind == ParamKind::integer) {
        if (!admissible_hp(value))
            return std::string(param_names[index]) + " must be an integer of -32768..32767, not " + shown;
        return {};
    }
    if (!admissible_real(value))
        return std::string(param_names[index]) + " = " + shown +
               " is beyond what data.txt can hold (a magnitude of at most " + number_text(largest_param) + ")";
    return {};
}

void append_number(std::string& out, double value)
{
    char text[32];
    // to_chars writes no terminating NUL, so the end of the text is known only from r.ptr.
    const auto r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

void append_integer(std::string& out, std::int64_t value)
{
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

void append_param(std::string& out, const CellParams& p, std::size_t index)
{
    const ParamEntry& e = parameter_at(index);
    if (e.kind == ParamKind::integer)
        append_integer(out, p.*e.integer);
    else
        append_number(out, (p.*e.real).value());
}

std::string number_text(double value)
{
    std::string s;
    append_number(s, value);
    return s;
}

std::string_view trim_blanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<double> parse_number(std::string_view text)
{
    text = trim_blanks(text);
    // from_chars itself accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Checked before the range error, so "1e999x" is refused for its tail and not taken as
    // infinity.
    if (text.empty() || r.ptr != text.data() + text.size())
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range)
        return std::strtod(std::string(text).c_str(), nullptr);  // beyond the doubles: +-inf, or 0 below
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

}  // namespace cellsim::study
