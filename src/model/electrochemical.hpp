// The electrochemical potential difference of an ion across the membrane:
// the potential less the ion's equilibrium potential, in mV.
#pragma once

#include <cmath>

#include "numerics/real.hpp"

namespace cellsim {

inline constexpr double mv_per_u = 26.7;  // u is the potential in mV / 26.7

namespace detail {
inline Real log_of(Real x) { return ln(x); }
inline double log_of(double x) { return std::log(x); }
}  // namespace detail

// (u - ln(outside / inside)) mv_per_u, with u signed for the ion's charge
// (-u for Cl). Undefined where the medium lacks the ion (outside 0), which
// the caller tests first. On Reals an undefined value faults as any Real
// operation does; on plain doubles (a caller that must never fault) it comes
// out infinite or NaN.
template <class Number>
Number mu(Number u, Number outside, Number inside)
{
    return (u - detail::log_of(outside / inside)) * mv_per_u;
}

}  // namespace cellsim
