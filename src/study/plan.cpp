/*
 * Computes the parameters of any run from its number, without storing a list of runs. A Plan is
 * either a grid of axes or a Design table; params() starts from the base and overwrites what the
 * plan varies. The constructors fix the run count, and run numbers given to params() must lie
 * below it, as they are not checked there. The functions at the end write the runs as CSV with
 * CRLF line ends.
 */
#include "study/plan.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "study/parameters.hpp"

namespace cellsim::study {

std::uint64_t Values::size() const
{
    if (const auto* r = std::get_if<Range>(&of))
        return r->count;
    return std::get<std::vector<double>>(of).size();
}

double Values::at(std::uint64_t i) const
{
    double v = 0.0;
    if (const auto* r = std::get_if<Range>(&of))
        v = r->point(i);
    else
        v = std::get<std::vector<double>>(of)[i];
    // The study's checks keep every point within the reader's limits; what
    // remains is that it takes a magnitude below 2^-128 as 0.
    return admissible_real(v).value_or(v);
}

std::optional<std::uint64_t> Plan::grid_size(const std::vector<Axis>& axes)
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    std::uint64_t n = 1;
    for (const Axis& a : axes) {
        const std::uint64_t len = a.length();
        // An axis without values leaves no runs at all. With no axes the loop is skipped and the
        // size is 1: the base alone.
        if (len == 0)
            return 0;
        // Dividing first avoids overflow. With n = 2^62, a length of 2 passes and gives exactly
        // 2^63, while a length of 3 is refused.
        if (n > limit / len)
            return std::nullopt;
        n *= len;
    }
    return n;
}

Plan::Plan(const CellParams& base, std::vector<Axis> axes) : base_(base), axes_(std::move(axes))
{
    // Must use the member axes_: the parameter axes has already been moved from.
    const auto n = grid_size(axes_);
    if (!n)
        throw std::length_error("more than 2^63 runs");
    run_count_ = *n;
}

Plan::Plan(const CellParams& base, Design design) : base_(base), design_(std::move(design))
{
    run_count_ = design_->rows();
}

CellParams Plan::params(std::uint64_t run) const
{
    CellParams p = base_;
    if (design_) {
        const std::size_t width = design_->columns.size();
        const double* row = design_->values.data() + run * width;
        for (std::size_t c = 0; c < width; ++c)
            set_param(p, design_->columns[c], row[c]);
        return p;
    }
    // Mixed radix, the last axis fastest.
    for (auto a = axes_.rbegin(); a != axes_.rend(); ++a) {
        // With axes of lengths 2 and 3, run 4 takes point 4 % 3 = 1 of the last axis, then 4 / 3 =
        // 1 leaves point 1 of the first. The length is that of the axis's first entry, so its
        // other entries need at least as many values.
        const std::uint64_t len = a->length();
        const std::uint64_t i = run % len;
        run /= len;
        for (const AxisEntry& e : a->entries)
            set_param(p, e.param, e.values.at(i));
    }
    return p;
}

std::string plan_header()
{
    std::string h = "run";
    for (const auto name : param_names) {
        h += ',';
        h += name;
    }
    h += "\r\n";
    return h;
}

void append_param_fields(std::string& out, const CellParams& p)
{
    for (std::size_t i = 0; i < param_count; ++i) {
        out += ',';
        append_param(out, p, i);
    }
}

void append_plan_row(std::string& out, std::uint64_t run, const CellParams& p)
{
    append_integer(out, static_cast<std::int64_t>(run));
    append_param_fields(out, p);
    out += "\r\n";
}

}  // namespace cellsim::study
