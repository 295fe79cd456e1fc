/*
 * Turns column and parameter names into the words a figure shows, by lookup in small constant
 * tables. A column is first reduced to its family; panels groups neighbouring columns by that
 * family, and axis_label then maps the family to a quantity with its unit. A name the tables lack
 * falls back to itself, so a new column still gets a label, though without a unit. Nothing here
 * keeps state between calls.
 */
#include "study/figures/labels.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cellsim::study {

namespace {

// Both views point at string literals in the tables below, so they stay valid for the whole
// program.
struct Label {
    std::string_view name;
    std::string_view label;
};

constexpr Label parameter_labels[] = {
    {"na0", "external Na, na0 (mM)"},
    {"k0", "external K, k0 (mM)"},
    {"cl0", "external Cl, cl0 (mM)"},
    {"B0", "external impermeant solute, B0 (mM)"},
    {"kv", "initial concentration factor kv"},
    {"na_init", "initial internal Na, na_init (mM)"},
    {"k_init", "initial internal K, k_init (mM)"},
    {"cl_init", "initial internal Cl, cl_init (mM)"},
    {"beta", "pump rate beta (1/model time)"},
    {"gamma", "pump Na:K ratio gamma"},
    {"pna", "Na permeability pna (1/model time)"},
    {"pk", "K permeability pk (1/model time)"},
    {"pcl", "Cl permeability pcl (1/model time)"},
    {"inc", "Na-Cl cotransport inc (1/(mM model time))"},
    {"ikc", "K-Cl cotransport ikc (1/(mM model time))"},
    {"inkcc", "Na-K-2Cl cotransport inkcc (1/(mM³ model time))"},
    {"hp", "steps between table rows hp"},
};

// The keys are what family returns: a shared family such as "mu", or the column's own name when it
// stands alone, such as "U".
constexpr Label family_labels[] = {
    {"U", "potential U (mV)"},
    {"u", "u = U / 26.7 mV"},
    {"concentration", "inside conc. (mM)"},
    {"rate", "d/dt (mM / model time)"},
    {"mu", "Δμ/F (mV)"},
    {"VA", "volume V/A (L/mmol)"},
    {"v_rel", "volume V/V₀"},
    {"v_rel_stage0", "volume V/V₀ (first stage)"},
    {"AV", "A/V (mM)"},
    {"z", "charge z of A"},
    {"t", "time (model time)"},
    {"t_rest", "time to rest (model time)"},
    {"steps", "steps"},
    {"flux", "flux (mM / model time, inward +)"},
    {"balance", "net flux sum (mM / model time)"},
    {"osor", "OSOR (pump / other K influx)"},
    {"tau", "tau (model time)"},
};

// substr stops at the end of s, so a text shorter than the prefix compares unequal and does not
// throw.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string parameter_label(std::string_view name)
{
    for (const Label& l : parameter_labels)
        if (l.name == name)
            return std::string(l.label);
    return std::string(name);
}

// For a column outside the groups the result is a view of the argument itself, so it must not
// outlive the caller's string.
std::string_view family(std::string_view column)
{
    if (column == "na" || column == "k" || column == "cl")
        return "concentration";
    if (column == "prna" || column == "prk" || column == "prcl")
        return "rate";
    if (column == "mun" || column == "muk" || column == "mucl")
        return "mu";
    // The underscore is part of the prefix: "in_Na_pump" is a flux, while the parameters "inc" and
    // "inkcc" are not.
    if (starts_with(column, "net_") || starts_with(column, "in_") || starts_with(column, "out_"))
        return "flux";
    if (starts_with(column, "balance_"))
        return "balance";
    return column;
}

std::string axis_label(std::string_view family_name, const std::vector<std::string>& columns)
{
    for (const Label& l : family_labels)
        if (l.name == family_name)
            return std::string(l.label);
    // An unknown family is labelled by its columns, as "a, b" for the two columns a and b.
    std::string label;
    for (const std::string& c : columns)
        label += (label.empty() ? "" : ", ") + c;
    return label;
}

std::string column_title(std::string_view column)
{
    constexpr Label titles[] = {{"na", "Na"},       {"k", "K"},         {"cl", "Cl"},         {"prna", "Na"},
                                {"prk", "K"},       {"prcl", "Cl"},     {"mun", "Na"},        {"muk", "K"},
                                {"mucl", "Cl"},     {"balance_Na", "Na"}, {"balance_K", "K"}, {"balance_Cl", "Cl"}};
    for (const Label& l : titles)
        if (l.name == column)
            return std::string(l.label);
    return std::string(column);
}

std::vector<std::vector<std::string>> panels(const std::vector<std::string>& columns)
{
    std::vector<std::vector<std::string>> p;
    for (const std::string& c : columns) {
        // Only the last panel is compared, so order counts: na, k, U, cl gives three panels, {na,
        // k}, {U} and {cl}. The empty test must come first, as back() needs an element.
        if (p.empty() || family(p.back().front()) != family(c))
            p.emplace_back();
        p.back().push_back(c);
    }
    return p;
}

std::string short_number(std::string_view text)
{
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Text that is not wholly a finite number is returned unchanged, so a word or "inf" passes
    // through.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return std::string(text);
    char buffer[32];
    // Four significant digits, with an exponent when needed: "3.14159" becomes "3.142" and
    // "123456" becomes "1.235e+05".
    std::snprintf(buffer, sizeof buffer, "%.4g", v);
    return buffer;
}

}  // namespace cellsim::study
