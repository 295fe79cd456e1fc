/*
 * Turns the comma-separated text of a plot request into lists of names or run numbers, and a list
 * of runs back into short text. parse_runs takes its items from comma_list, so spaces around an
 * item and empty items are gone before it looks for a dash.
 */
#include "study/figures/request.hpp"

#include <set>

#include "study/figures/table_reader.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

std::vector<std::string> comma_list(std::string_view text)
{
    std::vector<std::string> items;
    for (const auto f : split_fields(text)) {
        std::string_view s = f;
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        if (!s.empty())
            items.emplace_back(s);
    }
    return items;
}

std::vector<std::uint64_t> parse_runs(std::string_view text)
{
    std::vector<std::uint64_t> runs;
    std::set<std::uint64_t> seen;
    // The set tells whether a run was already taken while the vector keeps the order of first
    // mention: 5-7,6,2 gives 5, 6, 7, 2.
    const auto add = [&](std::uint64_t r) {
        if (seen.insert(r).second)
            runs.push_back(r);
    };
    for (const std::string& item : comma_list(text)) {
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            const auto r = run_number(item);
            if (!r)
                fail("--runs: \"" + item + "\" is not a run number (give runs as 0,3,5-8)");
            add(*r);
            continue;
        }
        const auto a = run_number(std::string_view(item).substr(0, dash));
        const auto b = run_number(std::string_view(item).substr(dash + 1));
        if (!a || !b || *b < *a)
            fail("--runs: \"" + item + "\" is not a range of runs (first-last, as 5-8)");
        // The limit holds for one item, not the whole list: 0-999999, exactly a million runs,
        // passes and 0-1000000 does not. The check above rules out b < a, for which this unsigned
        // difference would wrap.
        if (*b - *a >= 1'000'000)
            fail("--runs: \"" + item + "\" names more than a million runs");
        for (std::uint64_t r = *a; r <= *b; ++r)
            add(r);
    }
    if (runs.empty())
        fail("--runs: no run named (give runs as 0,3,5-8)");
    return runs;
}

std::string runs_text(const std::vector<std::uint64_t>& runs)
{
    std::string t;
    for (std::size_t i = 0; i < runs.size() && i < 8; ++i) {
        if (i > 0)
            t += ", ";
        t += std::to_string(runs[i]);
    }
    // Eight runs are listed in full; nine show the first eight, then "... (9 runs)".
    if (runs.size() > 8)
        t += ", ... (" + std::to_string(runs.size()) + " runs)";
    return t;
}

}  // namespace cellsim::study
