#include "numerics/zeroin.hpp"

namespace cellsim::detail {

double probe_machine_eps()
{
    // The sum is stored in a double before it is compared; on a machine that
    // evaluated it in a wider format the probe would halve too far.
    double eps = 1.0;
    volatile double sum = 0.0;
    do {
        eps = eps * 0.5;
        sum = 1.0 + eps;
    } while (sum > 1.0);
    return eps;
}

}  // namespace cellsim::detail
