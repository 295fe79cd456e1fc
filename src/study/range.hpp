// A range of values of one parameter, linear or logarithmic: the axes of a
// study take points of it, a sampled design values anywhere within it.
#pragma once

#include <cstdint>

namespace cellsim::study {

enum class Scale { linear, log };

// count points from `from` to `to`. Point i of a linear range is
// (from (count-1-i) + to i) / (count-1), so that a decimal grid between
// integers comes out as typed (0 to 1 in 11 points gives the doubles of 0.1,
// 0.2, ..., where adding 0.1 ten times would not); of a log
// range from (to/from)^(i/(count-1)). A range of one point is `from`.
struct Range {
    double from = 0.0;
    double to = 0.0;
    std::uint64_t count = 1;  // the points of an axis; a sampled range has -n instead
    Scale scale = Scale::linear;

    [[nodiscard]] double point(std::uint64_t i) const;

    // The value at unit coordinate q in [0, 1): linear from (1 - q) + to q,
    // log from (to/from)^q; kept within the two ends (rounding could carry
    // it past one), and a magnitude below 2^-128 given as 0, as the
    // parameter file's reader takes it.
    [[nodiscard]] double at(double q) const;
};

}  // namespace cellsim::study
