// The flux of every ion through every pathway, split into influx and efflux
// (the tables of cellsim/fluxes.hpp). A flux is positive into the cell; net =
// influx + efflux cell by cell.
#pragma once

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

}  // namespace cellsim
