// Text from outside (a path, a token of a file) as it may be shown on a
// terminal: control characters escaped, so that a CR cannot overwrite the
// line, an escape sequence cannot drive the terminal and a NUL cannot cut
// the message short.
#pragma once

#include <string>
#include <string_view>

namespace cellsim::study {

// \t \n \r \0 as such, other bytes below 32, DEL and the C1 controls as
// \xHH; bytes that are not UTF-8 as \xHH too. Everything else, backslashes
// included, unchanged: printable(printable(s)) == printable(s).
std::string printable(std::string_view text);

}  // namespace cellsim::study
