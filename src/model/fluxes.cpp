#include "model/fluxes.hpp"

namespace cellsim {

Real JNC(const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_cotransport);
    return (p.na0 * p.cl0 - s.na * s.cl) * p.inc;
}

Real JKC(const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_cotransport);
    return (p.k0 * p.cl0 - s.k * s.cl) * p.ikc;
}

Real JNKCC(const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_cotransport);
    return (p.na0 * p.k0 * p.cl0 * p.cl0 - s.na * s.k * s.cl * s.cl) * p.inkcc;
}

namespace {

constexpr int cell(Ion ion, Pathway path) { return ion * pathway_count + path; }

// The channel laws are constant-field (Goldman-Hodgkin-Katz) fluxes in the
// dimensionless potential u, with E = exp(u) and D = 1 - E: for the cations
// the efflux carries E, for the anion Cl the influx does. The pump moves
// beta na of Na out and beta na / gamma of K in; NKCC moves two Cl per Na.

Real net_flux(const CellParams& p, const CellState& s, Ion ion, Pathway path)
{
    const Real E = exp(s.u);
    const Real D = 1.0 - E;
    switch (cell(ion, path)) {
    case cell(ion_na, PUMPN):   return (-p.beta) * s.na;
    case cell(ion_na, Channel): return (p.pna * s.u) * (E * s.na - p.na0) / D;
    case cell(ion_na, NC):      return JNC(p, s);
    case cell(ion_na, NKCC):    return JNKCC(p, s);
    case cell(ion_k, PUMPN):    return (p.beta / p.gamma) * s.na;
    case cell(ion_k, Channel):  return (p.pk * s.u) * (E * s.k - p.k0) / D;
    case cell(ion_k, KC):       return JKC(p, s);
    case cell(ion_k, NKCC):     return JNKCC(p, s);
    case cell(ion_cl, Channel): return (p.pcl * s.u) * (s.cl - E * p.cl0) / D;
    case cell(ion_cl, NC):      return JNC(p, s);
    case cell(ion_cl, KC):      return JKC(p, s);
    case cell(ion_cl, NKCC):    return 2.0 * JNKCC(p, s);
    default:                    return 0.0;
    }
}

Real influx(const CellParams& p, const CellState& s, Ion ion, Pathway path)
{
    const Real E = exp(s.u);
    const Real D = 1.0 - E;
    switch (cell(ion, path)) {
    case cell(ion_na, Channel): return ((-p.pna) * s.u * p.na0) / D;
    case cell(ion_na, NC):      return p.inc * p.na0 * p.cl0;
    case cell(ion_na, NKCC):    return p.inkcc * p.na0 * p.k0 * p.cl0 * p.cl0;
    case cell(ion_k, PUMPN):    return (p.beta / p.gamma) * s.na;
    case cell(ion_k, Channel):  return (p.pk * s.u) * (-p.k0) / D;
    case cell(ion_k, KC):       return p.ikc * p.k0 * p.cl0;
    case cell(ion_k, NKCC):     return p.inkcc * p.na0 * p.k0 * p.cl0 * p.cl0;
    case cell(ion_cl, Channel): return (p.pcl * s.u) * ((-p.cl0) * E) / D;
    case cell(ion_cl, NC):      return p.inc * p.na0 * p.cl0;
    case cell(ion_cl, KC):      return p.ikc * p.k0 * p.cl0;
    case cell(ion_cl, NKCC):    return 2.0 * p.inkcc * p.na0 * p.k0 * p.cl0 * p.cl0;
    default:                    return 0.0;
    }
}

Real efflux(const CellParams& p, const CellState& s, Ion ion, Pathway path)
{
    const Real E = exp(s.u);
    const Real D = 1.0 - E;
    switch (cell(ion, path)) {
    case cell(ion_na, PUMPN):   return (-p.beta) * s.na;
    case cell(ion_na, Channel): return (p.pna * s.u * s.na * E) / D;
    case cell(ion_na, NC):      return (-s.na) * s.cl * p.inc;
    case cell(ion_na, NKCC):    return (-s.na) * s.k * s.cl * s.cl * p.inkcc;
    case cell(ion_k, Channel):  return (p.pk * s.u * s.k * E) / D;
    case cell(ion_k, KC):       return (-s.k) * s.cl * p.ikc;
    case cell(ion_k, NKCC):     return (-s.na) * s.k * s.cl * s.cl * p.inkcc;
    case cell(ion_cl, Channel): return (p.pcl * s.u * s.cl) / D;
    case cell(ion_cl, NC):      return (-s.na) * s.cl * p.inc;
    case cell(ion_cl, KC):      return (-s.k) * s.cl * p.ikc;
    case cell(ion_cl, NKCC):    return 2.0 * ((-s.na) * s.k * s.cl * s.cl * p.inkcc);
    default:                    return 0.0;
    }
}

}  // namespace

Real flux(const CellParams& p, const CellState& s, FluxTableKind table, Ion ion, Pathway path)
{
    const PlaceScope place(place_flux_cell);
    switch (table) {
    case Net_flux: return net_flux(p, s, ion, path);
    case Influx:   return influx(p, s, ion, path);
    case Efflux:   return efflux(p, s, ion, path);
    }
    return 0.0;
}

FluxBreakdown compute_fluxes(const CellParams& p, const CellState& s)
{
    FluxBreakdown f;
    FluxTable* tables[] = {&f.Net_flux, &f.Influx, &f.Efflux};
    for (int t = Net_flux; t <= Efflux; ++t)
        for (int i = ion_na; i <= ion_cl; ++i)
            for (int j = PUMPN; j <= NKCC; ++j)
                (*tables[t])[i][j] = flux(p, s, FluxTableKind(t), Ion(i), Pathway(j));
    return f;
}

}  // namespace cellsim
