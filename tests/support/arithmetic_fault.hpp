// A fault in the code under test reaches the test as the thrown Fault.
#pragma once

#include "numerics/real.hpp"

namespace cellsim::testing {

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

}  // namespace cellsim::testing
