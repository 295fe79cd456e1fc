// The flux of every ion through every pathway, split into influx and efflux
// (the tables of cellsim/fluxes.hpp). A flux is positive into the cell; net =
// influx + efflux cell by cell.
#pragma once

#include <optional>
#include <type_traits>

#include <cellsim/cell_params.hpp>
#include <cellsim/fluxes.hpp>

#include "model/cell_state.hpp"

namespace cellsim {

// Net cotransport fluxes: mass-action differences of the ion products.
Real JNC(const CellParams& p, const CellState& s);
Real JKC(const CellParams& p, const CellState& s);
Real JNKCC(const CellParams& p, const CellState& s);

// One cell of one table at the state's na, k, cl and u. Cells that a pathway
// does not touch (the pump's Cl, NC's K, KC's Na) are 0.
Real flux(const CellParams& p, const CellState& s, FluxTableKind table, Ion ion, Pathway path);

// Every cell of the three tables, table by table, row by row.
FluxBreakdown compute_fluxes(const CellParams& p, const CellState& s);

// OSOR from the influx table: the pump's K influx over the K influxes of KC,
// NKCC and the channel, ((KC + NKCC) + channel); none where those sum to 0
// (no K uptake but the pump). On Reals a sum or the ratio beyond the double
// range faults; on plain doubles (a caller that must never fault) nothing
// does.
template <class Number>
std::optional<Number> osor(const FluxBreakdown& f)
{
    const auto in = [&f](Pathway path) {
        const Real v = f(FluxTableKind::Influx, Ion::k, path);
        if constexpr (std::is_same_v<Number, Real>)
            return v;
        else
            return v.value();
    };
    const Number other = (in(Pathway::KC) + in(Pathway::NKCC)) + in(Pathway::Channel);
    if (other == 0.0)
        return std::nullopt;
    return in(Pathway::PUMPN) / other;
}

}  // namespace cellsim
