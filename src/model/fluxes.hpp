// The flux of every ion through every pathway, split into influx and efflux.
// A flux is positive into the cell; net = influx + efflux cell by cell.
#pragma once

#include <array>

#include "model/cell_params.hpp"
#include "model/cell_state.hpp"

namespace cellsim {

enum Ion { ion_na, ion_k, ion_cl };
enum Pathway { PUMPN, Channel, NC, KC, NKCC };
enum FluxTableKind { Net_flux, Influx, Efflux };

inline constexpr int ion_count = 3;
inline constexpr int pathway_count = 5;

using FluxTable = std::array<std::array<Real, pathway_count>, ion_count>;

struct FluxBreakdown {
    FluxTable Net_flux;
    FluxTable Influx;
    FluxTable Efflux;
};

inline constexpr FaultPlace place_cotransport = 0x0002'0001;
inline constexpr FaultPlace place_flux_cell = 0x0002'0002;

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
