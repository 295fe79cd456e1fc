// An input or usage error: one line that names the file, line and column or
// the option, and says what was expected. The tool prints it and exits 2.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "study/printable.hpp"

namespace cellsim::study {

// Its text is printable: control characters of the file or path it quotes
// are escaped (a NUL would end what() there).
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& what) : std::runtime_error(printable(what)) {}
};

// "file:line:column: ", the start of every message about a place in a file.
inline std::string place_prefix(std::string_view file, std::uint64_t line, std::uint64_t column)
{
    return std::string(file) + ':' + std::to_string(line) + ':' + std::to_string(column) + ": ";
}

// "file:line:column: what"
[[noreturn]] inline void fail_at(std::string_view file, std::uint64_t line, std::uint64_t column, std::string_view what)
{
    throw InputError(place_prefix(file, line, column) + std::string(what));
}

[[noreturn]] inline void fail(std::string_view what) { throw InputError(std::string(what)); }

// "\"name\"; did you mean \"nearest\"?"

inline std::string unknown_name_message(std::string_view kind, std::string_view name, std::string_view nearest)
{
    return "unknown " + std::string(kind) + " \"" + std::string(name) + "\"; did you mean \"" + std::string(nearest) +
           "\"?";
}

}  // namespace cellsim::study
