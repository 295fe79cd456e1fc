// A fault in the code under test reaches the test as the thrown Fault.
#pragma once

#include <cstdio>
#include <ostream>

#include "numerics/real.hpp"

namespace cellsim {

// As the program reports it: "fault 200 at 0001:0001".
inline void PrintTo(const Fault& fault, std::ostream* os)
{
    char place[16];
    std::snprintf(place, sizeof place, "%04X:%04X", static_cast<unsigned>(fault.place >> 16),
                  static_cast<unsigned>(fault.place & 0xFFFFu));
    *os << "fault " << fault.number << " at " << place;
}

namespace testing {

// The fault raised by f(), or Fault{} (number 0) when it completes.
template <class F>
Fault fault_raised_by(F f)
{
    try {
        f();
    } catch (const Fault& fault) {
        return fault;
    }
    return {};
}

// The fault number raised by f(), or 0 when it completes.
template <class F>
int fault_of(F f)
{
    return fault_raised_by(f).number;
}

}  // namespace testing
}  // namespace cellsim
