// The parameters of a run, one entry each, in the order of data.txt: the
// reader takes its values in this order, and the study tool takes its names,
// its tables' parameter columns and its messages from here.
//
// Adding a parameter: a member of CellParams and one entry here, at its
// place in data.txt; the checks below fail to compile until both agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <cellsim/cell_params.hpp>

namespace cellsim {

enum class ParamKind { real, integer };

struct ParamEntry {
    std::string_view name;               // as studies and their tables name it
    int position;                        // its place among the values of data.txt, from 1
    ParamKind kind;
    Real CellParams::* real;             // the member, for a real
    std::int16_t CellParams::* integer;  // the member, for an integer
    bool initial_state;                  // used only to build the initial state
    std::string_view meaning;
};

namespace detail {

constexpr ParamEntry real_param(std::string_view name, int position, Real CellParams::* member,
                                std::string_view meaning, bool initial_state = false)
{
    return {name, position, ParamKind::real, member, nullptr, initial_state, meaning};
}

constexpr ParamEntry integer_param(std::string_view name, int position, std::int16_t CellParams::* member,
                                   std::string_view meaning)
{
    return {name, position, ParamKind::integer, nullptr, member, false, meaning};
}

}  // namespace detail

inline constexpr std::array parameter_table = {
    detail::real_param("na0", 1, &CellParams::na0, "external Na, mM"),
    detail::real_param("k0", 2, &CellParams::k0, "external K, mM"),
    detail::real_param("cl0", 3, &CellParams::cl0, "external Cl, mM"),
    detail::real_param("B0", 4, &CellParams::B0, "external impermeant solute, mM"),
    detail::real_param("kv", 5, &CellParams::kv, "factor applied to the three initial internal concentrations", true),
    detail::real_param("na_init", 6, &CellParams::na_init, "initial internal Na before kv, mM", true),
    detail::real_param("k_init", 7, &CellParams::k_init, "initial internal K before kv, mM", true),
    detail::real_param("cl_init", 8, &CellParams::cl_init, "initial internal Cl before kv, mM", true),
    detail::real_param("beta", 9, &CellParams::beta, "pump: beta na of Na out"),
    detail::real_param("gamma", 10, &CellParams::gamma, "pump Na:K ratio: beta na / gamma of K in"),
    detail::real_param("pna", 11, &CellParams::pna, "Na channel permeability"),
    detail::real_param("pk", 12, &CellParams::pk, "K channel permeability"),
    detail::real_param("pcl", 13, &CellParams::pcl, "Cl channel permeability"),
    detail::real_param("inc", 14, &CellParams::inc, "Na-Cl cotransport"),
    detail::real_param("ikc", 15, &CellParams::ikc, "K-Cl cotransport"),
    detail::real_param("inkcc", 16, &CellParams::inkcc, "Na-K-2Cl cotransport"),
    detail::integer_param("hp", 17, &CellParams::hp, "integration steps between two table rows"),
};

inline constexpr std::size_t parameter_count = parameter_table.size();

namespace detail {

constexpr std::size_t count_of(ParamKind kind)
{
    std::size_t n = 0;
    for (const ParamEntry& e : parameter_table)
        n += e.kind == kind ? 1 : 0;
    return n;
}

constexpr bool table_is_sound()
{
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const ParamEntry& e = parameter_table[i];
        if (e.position != static_cast<int>(i) + 1 || e.name.empty() || e.meaning.empty())
            return false;
        if ((e.kind == ParamKind::real) != (e.real != nullptr) || (e.kind == ParamKind::integer) != (e.integer != nullptr))
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const ParamEntry& f = parameter_table[j];
            if (f.name == e.name || (e.real != nullptr && f.real == e.real) ||
                (e.integer != nullptr && f.integer == e.integer))
                return false;
        }
    }
    return true;
}

}  // namespace detail

// In data.txt's order, without gaps; each name and member once.
static_assert(detail::table_is_sound(), "parameter_table: positions 1, 2, ... in order, each name and member once");
// Every member of CellParams has its entry: the reals fill it up to hp, the
// one integer.
static_assert(detail::count_of(ParamKind::real) * sizeof(Real) == offsetof(CellParams, hp) &&
                  detail::count_of(ParamKind::integer) == 1 && sizeof(CellParams) <= offsetof(CellParams, hp) + sizeof(Real),
              "parameter_table: every member of CellParams needs its entry");

// The entry at `index`; std::out_of_range past the last.
constexpr const ParamEntry& parameter_at(std::size_t index)
{
    if (index >= parameter_count)
        throw std::out_of_range("no parameter of that index");
    return parameter_table[index];
}

// The index of the one integer parameter.
inline constexpr std::size_t integer_parameter_index = [] {
    for (std::size_t i = 0; i < parameter_count; ++i)
        if (parameter_table[i].kind == ParamKind::integer)
            return i;
    return parameter_count;
}();

// A parameter's value as a double (an integer exactly).
constexpr double parameter_value(const CellParams& p, const ParamEntry& e)
{
    return e.kind == ParamKind::integer ? static_cast<double>(p.*e.integer) : (p.*e.real).value();
}

// Sets a parameter; an integer's value is taken as a whole number in its range.
constexpr void set_parameter_value(CellParams& p, const ParamEntry& e, double value)
{
    if (e.kind == ParamKind::integer)
        p.*e.integer = static_cast<std::int16_t>(value);
    else
        p.*e.real = Real(value);
}

}  // namespace cellsim
