#include "study/implausible.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "study/parameters.hpp"

namespace cellsim::study {

namespace {

constexpr std::size_t examples = 3;

// What a value of one parameter cannot be.
const char* value_fault(std::size_t param, double v)
{
    const std::string_view name = param_names[param];
    if (param == hp_index)
        return v <= 0 ? "no steps between rows" : nullptr;
    if (!(v < 0))
        return nullptr;
    if (name == "pna" || name == "pk" || name == "pcl")
        return "a negative permeability";
    if (name == "beta" || name == "gamma" || name == "inc" || name == "ikc" || name == "inkcc")
        return "a negative rate";
    if (name == "kv")
        return "a negative factor of the concentrations";
    return "a negative concentration";
}

// One parameter from the run's value through the stages: why not, or empty.
std::string param_reason(std::size_t param, double v, const std::vector<Stage>& stages)
{
    const auto said = [&](double value, const Stage* stage, const char* fault) {
        std::string why(param_names[param]);
        why += " = " + number_text(value);
        if (stage != nullptr)
            why += " in stage " + stage->name;
        return why + ", " + fault;
    };
    if (const char* fault = value_fault(param, v))
        return said(v, nullptr, fault);
    for (const Stage& s : stages) {
        for (const StageChange& c : s.changes)
            if (c.param == param)
                v = c.kind == StageChange::Kind::set ? c.value : v * c.value;
        if (const char* fault = value_fault(param, v))
            return said(v, &s, fault);
    }
    return {};
}

}  // namespace

std::string implausible_reason(const CellParams& p, const std::vector<Stage>& stages)
{
    for (std::size_t i = 0; i < param_count; ++i)
        if (std::string why = param_reason(i, get_param(p, i), stages); !why.empty())
            return why;
    return {};
}

std::string ImplausibleRuns::sentence(std::uint64_t total) const
{
    if (count == 0)
        return {};
    std::string s = std::to_string(count) + " of " + std::to_string(total) + (total == 1 ? " run" : " runs") +
                    " cannot describe a cell: ";
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i > 0)
            s += ", ";
        s += "run " + std::to_string(first[i].first) + " (" + first[i].second + ")";
    }
    if (count > first.size())
        s += ", ...";
    return s;
}

ImplausibleRuns implausible_runs(const Study& study)
{
    const Plan& plan = study.plan;
    const std::uint64_t total = plan.run_count();
    ImplausibleRuns found;
    std::vector<std::uint64_t> candidates;  // runs that may be among the first few

    if (plan.design()) {
        for (std::uint64_t run = 0; run < total; ++run)
            if (!implausible_reason(plan.params(run), study.stages).empty() && ++found.count <= examples)
                candidates.push_back(run);
    } else {
        // A run is implausible when a fixed parameter is, or the values of
        // some axis at its index are: the plausible runs are the product of
        // each axis's plausible indices.
        const std::vector<Axis>& axes = plan.axes();
        std::vector<bool> on_axis(param_count, false);
        for (const Axis& a : axes)
            for (const AxisEntry& e : a.entries)
                on_axis[e.param] = true;
        bool fixed_fault = false;
        for (std::size_t i = 0; i < param_count; ++i)
            if (!on_axis[i] && !param_reason(i, get_param(plan.base(), i), study.stages).empty())
                fixed_fault = true;
        if (fixed_fault) {
            found.count = total;
        } else {
            std::uint64_t plausible = 1;
            std::uint64_t stride = total;
            for (const Axis& a : axes) {
                const std::uint64_t n = a.length();
                stride /= n;
                // Apart from hp (whose ranges are short), whether a value
                // can describe a cell depends on its sign alone.
                const auto bad_at = [&](std::uint64_t i) {
                    for (const AxisEntry& e : a.entries)
                        if (!param_reason(e.param, e.values.at(i), study.stages).empty())
                            return true;
                    return false;
                };
                std::uint64_t good = 0;
                std::optional<std::uint64_t> first_bad;
                constexpr std::uint64_t enumerated = std::uint64_t{1} << 24;
                if (n <= enumerated) {
                    for (std::uint64_t i = 0; i < n; ++i) {
                        if (!bad_at(i))
                            ++good;
                        else if (!first_bad)
                            first_bad = i;
                    }
                } else {
                    // A long range (never of hp): whether a value can describe
                    // a cell depends on its sign alone, and each range's points
                    // run one way, so the verdict is the same between the
                    // indices where some range's sign changes.
                    std::vector<std::uint64_t> cuts{0, n};
                    for (const AxisEntry& e : a.entries) {
                        const bool rising = e.values.at(n - 1) >= e.values.at(0);
                        for (const auto beyond : {+0.0, -0.0}) {
                            // the first index past 0 (rising) or below it (falling), or at it
                            std::uint64_t lo = 0, hi = n;
                            while (lo < hi) {
                                const std::uint64_t mid = lo + (hi - lo) / 2;
                                const double v = e.values.at(mid);
                                const bool past = std::signbit(beyond) ? (rising ? v >= 0 : v <= 0)
                                                                       : (rising ? v > 0 : v < 0);
                                if (past)
                                    hi = mid;
                                else
                                    lo = mid + 1;
                            }
                            cuts.push_back(lo);
                        }
                    }
                    std::sort(cuts.begin(), cuts.end());
                    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                        if (cuts[c] == cuts[c + 1])
                            continue;
                        if (!bad_at(cuts[c]))
                            good += cuts[c + 1] - cuts[c];
                        else if (!first_bad)
                            first_bad = cuts[c];
                    }
                }
                plausible *= good;
                if (first_bad)
                    candidates.push_back(*first_bad * stride);
            }
            found.count = total - plausible;
        }
        // The first runs of the plan, and the first of every axis's faults.
        const std::uint64_t scanned = std::min<std::uint64_t>(total, std::uint64_t{1} << 16);
        for (std::uint64_t run = 0; run < scanned && found.count > 0; ++run)
            if (!implausible_reason(plan.params(run), study.stages).empty()) {
                candidates.push_back(run);
                if (candidates.size() > 2 * examples + axes.size())
                    break;
            }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const std::uint64_t run : candidates) {
        if (found.first.size() == examples)
            break;
        found.first.emplace_back(run, implausible_reason(plan.params(run), study.stages));
    }
    return found;
}

}  // namespace cellsim::study
