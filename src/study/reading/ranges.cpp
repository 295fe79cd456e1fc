/*
 * Turns TOML tables into Range values, for the axes of a study and for the parameters of a sampled
 * design. read_toml_range serves both: it refuses unknown keys, reads the two ends, then the count
 * if the range is an axis, then the optional scale, and last checks the range as a whole.
 * read_ranges parses a whole document, looks up each key as a parameter and passes its table on in
 * the sampled form. Faults throw an InputError with a position.
 */
#include "study/reading/ranges.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "study/parameters.hpp"
#include "study/reading/input_error.hpp"
#include "study/reading/values.hpp"

namespace cellsim::study {

namespace {

constexpr std::string_view axis_keys[] = {"from", "to", "count", "scale"};
constexpr std::string_view sampled_keys[] = {"from", "to", "scale"};

}  // namespace

Range read_toml_range(const TomlFile& f, std::size_t param, const toml::table& t, RangeForm form)
{
    const bool axis = form == RangeForm::axis;
    const std::string name(param_names[param]);
    // The two key lists are arrays of different lengths, so both branches need converting to a
    // span before they share a type. The same span limits the names suggested for a misspelt key.
    const std::span<const std::string_view> keys = axis ? std::span<const std::string_view>(axis_keys)
                                                        : std::span<const std::string_view>(sampled_keys);
    for (const auto& [key, value] : t) {
        if (std::find(keys.begin(), keys.end(), key.str()) != keys.end())
            continue;
        // count is a real key of the other form, so it gets its own message instead of a
        // suggestion of the nearest key.
        if (!axis && key.str() == "count")
            f.fail_at(key.source(), name + ": the number of points is the option -n, not a key");
        f.fail_at(key.source(),
                  name + ": " + unknown_name_message("range key", key.str(), nearest_name(key.str(), keys)));
    }
    const auto required = [&](std::string_view key) -> const toml::node& {
        const toml::node* n = t.get(key);
        if (!n)
            f.fail_at(t.source(), name + ": the range needs \"" + std::string(key) + "\" " +
                                      (axis ? "(from, to, count, scale)" : "(from, to, and scale = \"linear\" or \"log\")"));
        return *n;
    };
    const auto end = [&](std::string_view key) {
        const toml::node& n = required(key);
        const auto v = toml_number(n);
        if (!v)
            f.fail_at(n.source(), name + ": " + std::string(key) + " must be a number");
        if (axis)
            return checked_value(param, *v, f.prefix(n.source()));
        // The finite test is needed for NaN, which compares false with the limit and would pass
        // the magnitude test alone.
        if (!std::isfinite(*v) || std::fabs(*v) > largest_param)
            f.fail_at(n.source(), name + ": " + std::string(key) + " = " + number_text(*v) +
                                      " is beyond what data.txt can hold (a magnitude of at most " +
                                      number_text(largest_param) + ")");
        return *v;
    };
    Range r;
    r.from = end("from");
    r.to = end("to");
    if (axis) {
        const toml::node& count = required("count");
        const auto* c = count.as_integer();
        if (!c)
            f.fail_at(count.source(), name + ": count must be an integer");
        // Checked while still signed: -1 cast to an unsigned count would become 2^64 - 1.
        if (c->get() < 1)
            f.fail_at(count.source(), name + ": count must be at least 1, not " + std::to_string(c->get()));
        r.count = static_cast<std::uint64_t>(c->get());
    }
    // scale may be left out, in both forms; the Range then keeps the scale it was built with.
    if (const toml::node* s = t.get("scale")) {
        const auto* text = s->as_string();
        if (!text || (text->get() != "linear" && text->get() != "log"))
            f.fail_at(s->source(), name + ": scale must be \"linear\" or \"log\"");
        r.scale = text->get() == "log" ? Scale::log : Scale::linear;
    }
    // Comes last because it needs both ends and the scale together, and for an axis the count as
    // well. The position given is the table's, since the fault may lie in a combination of keys.
    if (axis)
        check_range(param, r, f.prefix(t.source()));
    else
        check_log_ends(param, r, f.prefix(t.source()));
    return r;
}

std::vector<SampleRange> read_ranges(const std::string& shown, std::string_view bytes)
{
    const TomlFile f{shown};
    const toml::table doc = f.parse(bytes);
    // The table keeps its keys sorted; the design's columns follow the file.
    const auto keys = keys_in_file_order(doc);
    if (keys.empty())
        fail_at(shown, 1, 1, "no range: give one line per parameter, pk = { from = 0.05, to = 0.8, scale = \"log\" }");
    std::vector<SampleRange> ranges;
    // TOML forbids the same key twice in a table, so a repeated parameter needs no check here. The
    // order of this loop becomes the order of the returned ranges.
    for (const auto& [key, value] : keys) {
        const std::string name(key->str());
        const auto param = param_index(name);
        if (!param)
            f.fail_at(key->source(), unknown_name_message("parameter", name, nearest_name(name, param_names)));
        if (*param == hp_index)
            f.fail_at(key->source(),
                      "hp is the time course's cadence, an integer; it cannot be sampled (set it in the base file)");
        const auto* t = value->as_table();
        if (!t)
            f.fail_at(value->source(), name + ": expected a range { from = ..., to = ..., scale = \"log\" }");
        ranges.push_back({name, read_toml_range(f, *param, *t, RangeForm::sampled)});
    }
    return ranges;
}

}  // namespace cellsim::study
