/*
 * Gives messages about a TOML document one form: place, optional label, then the complaint, thrown
 * as an InputError. The free functions help callers walk a table once it is parsed.
 */
#include "study/reading/toml_file.hpp"

#include <algorithm>

#include "study/reading/input_error.hpp"

namespace cellsim::study {

std::string TomlFile::prefix(const toml::source_region& at) const
{
    std::string p = place_prefix(shown, at.begin.line, at.begin.column);
    if (!label.empty())
        p += label + ": ";
    return p;
}

void TomlFile::fail_at(const toml::source_region& at, std::string_view what) const
{
    throw InputError(prefix(at) + std::string(what));
}

toml::table TomlFile::parse(std::string_view bytes) const
{
    try {
        return toml::parse(bytes, shown);
    } catch (const toml::parse_error& e) {
        fail_at(e.source(), "TOML syntax: " + std::string(e.description()));
    }
}

std::vector<std::pair<const toml::key*, const toml::node*>> keys_in_file_order(const toml::table& t)
{
    std::vector<std::pair<const toml::key*, const toml::node*>> keys;
    // The pairs hold addresses inside t, so the table must outlive the list and stay unmodified
    // while it is used.
    for (const auto& [key, value] : t)
        keys.emplace_back(&key, &value);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        // The column decides between keys on one line: in { b = 1, a = 2 }, b comes first.
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return keys;
}

std::optional<double> toml_number(const toml::node& node)
{
    // Integers beyond 2^53 in magnitude may be rounded by the conversion.
    if (const auto* i = node.as_integer())
        return static_cast<double>(i->get());
    if (const auto* d = node.as_floating_point())
        return d->get();
    return std::nullopt;
}

}  // namespace cellsim::study
