/*
 * Throws faults; arithmetic ones take the place currently set by PlaceScope.
 */
#include "numerics/real.hpp"

namespace cellsim {

void raise_fault(int number, FaultPlace place) { throw Fault{number, place}; }

void arithmetic_fault(int number) { raise_fault(number, detail::fault_place); }

}  // namespace cellsim
