// The keys of a TOML table in the order the file gives them: toml++ keeps a
// table's keys sorted, but a study's columns and axes follow the file.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace cellsim::study {

inline std::vector<std::pair<const toml::key*, const toml::node*>> keys_in_file_order(const toml::table& t)
{
    std::vector<std::pair<const toml::key*, const toml::node*>> keys;
    for (const auto& [key, value] : t)
        keys.emplace_back(&key, &value);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return keys;
}

}  // namespace cellsim::study
