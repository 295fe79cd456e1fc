// The report after the time course: the parameters with the final z and A/V,
// the net, influx and efflux tables of every ion and pathway, and OSOR.
#pragma once

#include <optional>

#include <cellsim/cell_params.hpp>

#include "engine/output.hpp"
#include "model/cell_state.hpp"
#include "model/fluxes.hpp"

namespace cellsim {

// Each line's label is written before its values are computed, and each value
// as soon as it is computed, so a fault leaves the line in progress in res.txt.
// Returns the values it wrote.
struct FinalReport {
    FluxBreakdown fluxes;
    std::optional<double> osor;  // none where the ratio is undefined
};
FinalReport write_final_report(Output& out, const CellParams& p, const CellState& s);

}  // namespace cellsim
