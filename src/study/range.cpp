/*
 * Interpolates between the two ends of a range, by point number or by unit coordinate.
 */
#include "study/range.hpp"

#include <algorithm>
#include <cmath>

#include <cellsim/parameter_file.hpp>

namespace cellsim::study {

double Range::point(std::uint64_t i) const
{
    // A single point would make the divisor below zero.
    if (count <= 1)
        return from;
    const auto last = static_cast<double>(count - 1);
    const auto di = static_cast<double>(i);
    if (scale == Scale::linear)
        return (from * (last - di) + to * di) / last;
    return from * std::pow(to / from, di / last);
}

double Range::at(double q) const
{
    double v = scale == Scale::linear ? from * (1.0 - q) + to * q : from * std::pow(to / from, q);
    // A range may run downwards, and clamp needs its lower bound first.
    v = std::clamp(v, std::min(from, to), std::max(from, to));
    return std::fabs(v) < smallest_parameter ? 0.0 : v;
}

}  // namespace cellsim::study
