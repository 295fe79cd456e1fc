/*
 * Computes ion fluxes from the state's concentrations and potential, filling a net, an influx and
 * an efflux table. compute_fluxes asks flux for one cell at a time, and flux hands it to the
 * formula set of the chosen table. The potential s.u must already be solved for the same na, k and
 * cl, since nothing here recomputes it.
 */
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

// One transport cycle, with Cl squared because two Cl take part. Callers count it once for Na and
// for K and double it for Cl.
Real JNKCC(const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_cotransport);
    return (p.na0 * p.k0 * p.cl0 * p.cl0 - s.na * s.k * s.cl * s.cl) * p.inkcc;
}

namespace {

// Gives each ion and pathway pair its own number, so one switch can cover the table. With five
// pathways, ion 1 and path 2 give 1 * 5 + 2 = 7.
constexpr int cell(Ion ion, Pathway path)
{
    return static_cast<int>(ion) * static_cast<int>(std::size(pathways)) + static_cast<int>(path);
}

using enum Ion;
using enum Pathway;

// The channel laws are constant-field (Goldman-Hodgkin-Katz) fluxes in the
// dimensionless potential u, with E = exp(u) and D = 1 - E: for the cations
// the efflux carries E, for the anion Cl the influx does. The pump moves
// beta na of Na out and beta na / gamma of K in; NKCC moves two Cl per Na.

Real net_flux(const CellParams& p, const CellState& s, Ion ion, Pathway path)
{
    const Real E = exp(s.u);
    // D is 0 at u = 0, where the channel quotients are undefined, so u must be non-zero. For any
    // other u, u / D is negative, which fixes the signs of the channel terms.
    const Real D = 1.0 - E;
    switch (cell(ion, path)) {
    case cell(na, PUMPN):   return (-p.beta) * s.na;
    case cell(na, Channel): return (p.pna * s.u) * (E * s.na - p.na0) / D;
    case cell(na, NC):      return JNC(p, s);
    case cell(na, NKCC):    return JNKCC(p, s);
    case cell(k, PUMPN):    return (p.beta / p.gamma) * s.na;
    case cell(k, Channel):  return (p.pk * s.u) * (E * s.k - p.k0) / D;
    case cell(k, KC):       return JKC(p, s);
    case cell(k, NKCC):     return JNKCC(p, s);
    case cell(cl, Channel): return (p.pcl * s.u) * (s.cl - E * p.cl0) / D;
    case cell(cl, NC):      return JNC(p, s);
    case cell(cl, KC):      return JKC(p, s);
    case cell(cl, NKCC):    return 2.0 * JNKCC(p, s);
    default:                    return 0.0;
    }
}

// The leading minus on the channel terms cancels the negative u / D, so inward parts come out
// positive. At u = -1 and na0 = 140, Na enters at about 221.5 pna.
Real influx(const CellParams& p, const CellState& s, Ion ion, Pathway path)
{
    const Real E = exp(s.u);
    const Real D = 1.0 - E;
    switch (cell(ion, path)) {
    case cell(na, Channel): return ((-p.pna) * s.u * p.na0) / D;
    case cell(na, NC):      return p.inc * p.na0 * p.cl0;
    case cell(na, NKCC):    return p.inkcc * p.na0 * p.k0 * p.cl0 * p.cl0;
    case cell(k, PUMPN):    return (p.beta / p.gamma) * s.na;
    case cell(k, Channel):  return (p.pk * s.u) * (-p.k0) / D;
    case cell(k, KC):       return p.ikc * p.k0 * p.cl0;
    case cell(k, NKCC):     return p.inkcc * p.na0 * p.k0 * p.cl0 * p.cl0;
    case cell(cl, Channel): return (p.pcl * s.u) * ((-p.cl0) * E) / D;
    case cell(cl, NC):      return p.inc * p.na0 * p.cl0;
    case cell(cl, KC):      return p.ikc * p.k0 * p.cl0;
    case cell(cl, NKCC):    return 2.0 * p.inkcc * p.na0 * p.k0 * p.cl0 * p.cl0;
    default:                    return 0.0;
    }
}

// Channel terms need no minus here, as u / D is already negative. At u = -1 and na = 10 the Na
// part is about -5.8 pna, which with the influx of 221.5 pna gives the net 215.7 pna.
Real efflux(const CellParams& p, const CellState& s, Ion ion, Pathway path)
{
    const Real E = exp(s.u);
    const Real D = 1.0 - E;
    switch (cell(ion, path)) {
    case cell(na, PUMPN):   return (-p.beta) * s.na;
    case cell(na, Channel): return (p.pna * s.u * s.na * E) / D;
    case cell(na, NC):      return (-s.na) * s.cl * p.inc;
    case cell(na, NKCC):    return (-s.na) * s.k * s.cl * s.cl * p.inkcc;
    case cell(k, Channel):  return (p.pk * s.u * s.k * E) / D;
    case cell(k, KC):       return (-s.k) * s.cl * p.ikc;
    case cell(k, NKCC):     return (-s.na) * s.k * s.cl * s.cl * p.inkcc;
    case cell(cl, Channel): return (p.pcl * s.u * s.cl) / D;
    case cell(cl, NC):      return (-s.na) * s.cl * p.inc;
    case cell(cl, KC):      return (-s.k) * s.cl * p.ikc;
    case cell(cl, NKCC):    return 2.0 * ((-s.na) * s.k * s.cl * s.cl * p.inkcc);
    default:                    return 0.0;
    }
}

}  // namespace

Real flux(const CellParams& p, const CellState& s, FluxTableKind table, Ion ion, Pathway path)
{
    // Net cotransport cells open their own place_cotransport scope inside this one, while their
    // influx and efflux cells stay under place_flux_cell.
    const PlaceScope place(place_flux_cell);
    switch (table) {
    case FluxTableKind::Net_flux: return net_flux(p, s, ion, path);
    case FluxTableKind::Influx:   return influx(p, s, ion, path);
    case FluxTableKind::Efflux:   return efflux(p, s, ion, path);
    }
    return 0.0;
}

FluxBreakdown compute_fluxes(const CellParams& p, const CellState& s)
{
    FluxBreakdown f;
    for (const FluxTableKind table : flux_tables)
        for (const Ion ion : ions)
            for (const Pathway path : pathways)
                f(table, ion, path) = flux(p, s, table, ion, path);
    return f;
}

}  // namespace cellsim
