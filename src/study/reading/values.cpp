/*
 * Refuses values and ranges before they enter a study, with a message that starts with the
 * caller's `where`. A range is tested in stages: its count, its log ends, its two ends as typed
 * values, then the points computed from it.
 */
#include "study/reading/values.hpp"

#include "study/parameters.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

double checked_value(std::size_t param, double value, const std::string& where, std::string_view typed)
{
    const std::string why = inadmissible_reason(param, value, typed);
    if (!why.empty())
        fail(where + why);
    // The dereference relies on the test above having found no reason to refuse the value; hp
    // bypasses this conversion and comes back unchanged.
    return param == hp_index ? value : *admissible_real(value);
}

void check_log_ends(std::size_t param, const Range& r, const std::string& where)
{
    // Negating the whole condition also refuses NaN ends, since NaN > 0.0 is false.
    if (r.scale == Scale::log && !(r.from > 0.0 && r.to > 0.0))
        fail(where + std::string(param_names[param]) + ": a log range needs positive ends, not from = " +
             number_text(r.from) + ", to = " + number_text(r.to));
}

void check_range(std::size_t param, const Range& r, const std::string& where)
{
    const std::string_view name = param_names[param];
    if (r.count < 1)
        fail(where + std::string(name) + ": count must be at least 1");
    check_log_ends(param, r, where);
    checked_value(param, r.from, where);
    checked_value(param, r.to, where);
    // Points lie between the ends; each is checked while that costs little,
    // and the two ends as computed always (rounding could carry one past).
    constexpr std::uint64_t checked_points = std::uint64_t{1} << 20;
    // 65536 is below checked_points, so an hp range that passes here has each of its points tested
    // below.
    if (param == hp_index && r.count > 65536)
        fail(where + "hp: a range of more than 65536 points cannot keep hp an integer; give a list");
    const auto check_point = [&](std::uint64_t i) {
        const double v = r.point(i);
        const std::string why = inadmissible_reason(param, v);
        if (!why.empty())
            fail(where + "point " + std::to_string(i) + " of the range: " + why);
    };
    if (r.count <= checked_points) {
        for (std::uint64_t i = 0; i < r.count; ++i)
            check_point(i);
    } else {
        // A range of 2,000,000 points has only points 0 and 1,999,999 computed here.
        check_point(0);
        check_point(r.count - 1);
    }
}

}  // namespace cellsim::study
