// The parameters of a run by name, in the order of data.txt (from the
// model's parameter_table), and the values a data.txt can hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <cellsim/cell_params.hpp>

#include "model/parameter_table.hpp"

namespace cellsim::study {

inline constexpr std::size_t param_count = parameter_count;
inline constexpr std::size_t hp_index = integer_parameter_index;

// The names, in the table's order.
inline constexpr std::array<std::string_view, param_count> param_names = [] {
    std::array<std::string_view, param_count> names{};
    for (std::size_t i = 0; i < param_count; ++i)
        names[i] = parameter_table[i].name;
    return names;
}();

// The index of a name, exact and case-sensitive.
std::optional<std::size_t> param_index(std::string_view name);

// The valid name nearest to a mistyped one (edit distance, ignoring case).
std::string_view nearest_name(std::string_view name, std::span<const std::string_view> names);

// One parameter as a double (hp too), and set from one; std::out_of_range
// for an index past the last.
double get_param(const CellParams& p, std::size_t index);
void set_param(CellParams& p, std::size_t index, double value);

// (2 - 2^-39) 2^126: the largest magnitude the reader takes; below 2^-128 it
// reads a value as 0.
extern const double largest_param;
extern const double smallest_param;

// A value as the reader would take it: the same double, or 0 below 2^-128
// (either sign); none beyond the reader's largest magnitude or not finite.
std::optional<double> admissible_real(double value);

// hp: an integer of -32768..32767.
bool admissible_hp(double value);

// Why a value of this parameter cannot be in a data.txt; empty when it can.
// value is taken as admissible_real would take it; `typed` is the value as
// the user wrote it, when there is such a text.
std::string inadmissible_reason(std::size_t index, double value, std::string_view typed = {});

// s without the blanks and tabs around it.
std::string_view trim_blanks(std::string_view s);

// A number typed by the user (a --vary or a design CSV field): the whole
// text, blanks around it allowed, as std::from_chars reads it; a leading +
// is accepted.
std::optional<double> parse_number(std::string_view text);

// Shortest text that reads back as the same double (std::to_chars); it fits
// the reader's grammar of a real whenever admissible_real holds.
void append_number(std::string& out, double value);
void append_integer(std::string& out, std::int64_t value);
// One parameter of p so: an integer in decimal digits, a real as append_number.
void append_param(std::string& out, const CellParams& p, std::size_t index);
std::string number_text(double value);

}  // namespace cellsim::study
