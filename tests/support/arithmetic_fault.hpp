// In the unit tests an arithmetic fault does not end the process: the
// handler installed by the test main throws it to the test instead.
#pragma once

#include "numerics/real.hpp"

namespace cellsim::testing {

struct ArithmeticFault {
    int number;
    FaultPlace place;
};

// The fault number raised by f(), or 0 when it completes.
template <class F>
int fault_of(F f)
{
    try {
        f();
    } catch (const ArithmeticFault& fault) {
        return fault.number;
    }
    return 0;
}

}  // namespace cellsim::testing
