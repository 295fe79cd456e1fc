// Reading a TOML file (a study file, a ranges file): its keys in the file's
// order, its numbers, and messages that name the file, line and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace cellsim::study {

// A TOML file being read, as messages name it.
struct TomlFile {
    explicit TomlFile(std::string shown_as, std::string label_first = {})
        : shown(std::move(shown_as)), label(std::move(label_first))
    {
    }

    std::string shown;
    std::string label;  // said first in every message when not empty ("stage 2")

    // "shown:line:column: " (and "label: ")
    [[nodiscard]] std::string prefix(const toml::source_region& at) const;
    [[noreturn]] void fail_at(const toml::source_region& at, std::string_view what) const;

    // The document; a syntax error is an InputError at its place.
    [[nodiscard]] toml::table parse(std::string_view bytes) const;
};

// The keys of a table in the order the file gives them: toml++ keeps a
// table's keys sorted, but a study's columns and axes follow the file.
std::vector<std::pair<const toml::key*, const toml::node*>> keys_in_file_order(const toml::table& t);

// A number of the file, an integer or a floating-point value, as a double;
// none for any other value.
std::optional<double> toml_number(const toml::node& node);

}  // namespace cellsim::study
