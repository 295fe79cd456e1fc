// What a run gives back: how it ended, the state it left, the rows of its
// table, the flux breakdown and OSOR of its final report; and the hooks that
// see its steps and rows as it goes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "model/cell_state.hpp"
#include "model/fluxes.hpp"
#include "model/time_step.hpp"
#include "numerics/real.hpp"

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

enum class Ending {
    complete,          // the time course ended at rest or after row 10; the report is written
    bad_initial_data,  // "BAD INITIAL DATA"
    range_not_found,   // "RANGE NOT FOUND": no bracket of the potential
    low_sodium,        // "LOW SODIUM": na fell to 0.1 or below
    fault,             // a fault ended the run; see RunResult::fault
    // Endings of the steady-state solve (steady_state.hpp):
    swelling,       // the trajectory runs to A/V -> 0: no finite steady state, the cell swells without bound
    no_potential,   // the zero-current condition has no root (e.g. every permeability 0)
    not_converged,  // neither Newton nor the continuation settled
};

// Called after every integration step that completed, with the state after
// it: the new na, k, cl, A/V, V/A, z and t, the rates of the step and the
// potential u solved at its start. step counts the run's (or the stage's)
// steps from 1.
class StepObserver {
public:
    virtual ~StepObserver() = default;
    virtual void after_step(const CellState& s, std::int64_t step) = 0;

    // Called after every table row written whole, row 0 (the first row of a
    // stage) included, with the state it shows. A stage of many steps writes
    // more rows than RunResult keeps; this sees them all.
    virtual void after_row(const CellState& /*s*/) {}
};

struct EngineOptions {
    PotentialPath path = PotentialPath::fast;
    StepObserver* observer = nullptr;  // none: no cost at all
};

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
