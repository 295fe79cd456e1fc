#include "numerics/real.hpp"

#include <cstdlib>

namespace cellsim {

namespace {
ArithmeticFaultHandler fault_handler = nullptr;
}

void set_arithmetic_fault_handler(ArithmeticFaultHandler handler) { fault_handler = handler; }

void arithmetic_fault(int number)
{
    if (fault_handler != nullptr)
        fault_handler(number, detail::fault_place);
    std::abort();  // no handler, or one that returned: there is no way on
}

}  // namespace cellsim
