// Fixed text of res.txt that tests look for.
#pragma once

#include <string>

namespace cellsim::testing {

// The time-course table's header: the line of column titles (83 + 29
// characters, blanks at its end included) and the empty line after it.
inline const std::string table_titles = "     t   U      na    k       cl        V/A      mun     muk     mucl        prna  "
                                        "       prk          prcl     \r\n";
inline const std::string table_header = table_titles + "\r\n";

}  // namespace cellsim::testing
