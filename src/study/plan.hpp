// A study's runs, indexed: run i's parameters are computed from i when asked
// for, so that a plan of any length costs the memory of its definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <cellsim/cell_params.hpp>

#include "study/range.hpp"

namespace cellsim::study {

// The values one parameter takes along its axis.
struct Values {
    std::variant<Range, std::vector<double>> of;

    [[nodiscard]] std::uint64_t size() const;
    [[nodiscard]] double at(std::uint64_t i) const;  // as the reader would take it
};

struct AxisEntry {
    std::size_t param = 0;
    Values values;
};

// One dimension of the grid: its parameters move together.
struct Axis {
    std::vector<AxisEntry> entries;
    [[nodiscard]] std::uint64_t length() const { return entries.empty() ? 0 : entries.front().values.size(); }
};

// A table of runs: the named parameters of every row; the others from the base.
struct Design {
    std::vector<std::size_t> columns;  // parameter indices
    std::vector<double> values;        // row after row
    [[nodiscard]] std::uint64_t rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
};

class Plan {
public:
    Plan() = default;
    // The grid of the axes over the base; the first axis varies slowest.
    Plan(const CellParams& base, std::vector<Axis> axes);
    Plan(const CellParams& base, Design design);

    // At most 2^63; the constructors refuse more (InputError from the caller's check).
    [[nodiscard]] std::uint64_t run_count() const { return run_count_; }
    [[nodiscard]] CellParams params(std::uint64_t run) const;

    [[nodiscard]] const CellParams& base() const { return base_; }
    [[nodiscard]] const std::vector<Axis>& axes() const { return axes_; }
    [[nodiscard]] const std::optional<Design>& design() const { return design_; }

    // The product of the axis lengths, none when it passes 2^63.
    static std::optional<std::uint64_t> grid_size(const std::vector<Axis>& axes);

private:
    CellParams base_{};
    std::vector<Axis> axes_;
    std::optional<Design> design_;
    std::uint64_t run_count_ = 1;
};

// The run table of `plan`: "run" and the 17 parameters.
std::string plan_header();
void append_plan_row(std::string& out, std::uint64_t run, const CellParams& p);

// The 17 parameters of a run as CSV fields, each preceded by a comma.
void append_param_fields(std::string& out, const CellParams& p);

}  // namespace cellsim::study
