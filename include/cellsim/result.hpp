// What a run gives back: how it ended, the state it left, the rows of its
// table, the flux breakdown and OSOR of its final report.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include <cellsim/cell_state.hpp>
#include <cellsim/endings.hpp>
#include <cellsim/fluxes.hpp>
#include <cellsim/real.hpp>

namespace cellsim {

inline constexpr int max_rows = 11;  // row 0 and rows 1 to 10

// The rest test on the rates of a step: |prna| + |prk| + |prcl|, summed left
// to right, below rest_threshold. On Reals a sum beyond the double range
// faults; on plain doubles (a caller that must never fault) nothing does.
inline constexpr double rest_threshold = 1e-8;
template <class Number>
bool rates_at_rest(Number prna, Number prk, Number prcl)
{
    using std::abs;
    return (abs(prna) + abs(prk)) + abs(prcl) < rest_threshold;
}

struct RunResult {
    Ending ending = Ending::complete;
    Fault fault;  // number 0 unless ending is Ending::fault

    // The state as the run left it: after a complete run the one the final
    // report describes; after an early stop as the stop found it (for low
    // sodium: na advanced, k, cl and t not yet). After a fault it is only
    // as far as the run got.
    CellState state;
    bool potential_solved = false;  // state.u holds a solved potential
    std::int64_t steps = 0;         // integration steps completed (the stage's own)

    // The state of the table rows written whole, row 0 first: every row of a
    // run, the first max_rows rows of a stage of many (StepObserver::after_row
    // sees them all).
    std::array<CellState, max_rows> rows{};
    int row_count = 0;
    [[nodiscard]] std::span<const CellState> table_rows() const
    {
        return {rows.data(), static_cast<std::size_t>(row_count)};
    }

    // Written by a complete run only.
    FluxBreakdown fluxes{};
    std::optional<double> osor;  // none when undefined (no K uptake but the pump)

    // For Ending::range_not_found: the last interval the scan probed.
    Real unach, ukon;
};

}  // namespace cellsim
