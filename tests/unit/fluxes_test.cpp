/*
 * Checks the flux laws of a cell by table kind, ion and pathway, through compute_fluxes for the
 * whole breakdown and through flux for one cell at a time. Expected values come from closed forms
 * worked out by hand, from relations between cells, such as net against influx plus efflux, or
 * from the faults that a zero divisor or an overflow must raise. Many tests start from busy_params
 * and busy_state and change just the quantity under study, so literals such as 0.04, 1.5 and 140
 * repeat values of those fixtures and must follow them. Equality is exact where two results must
 * be the same double; elsewhere the tolerance allows for rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/fluxes.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/busy_cell.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

using testing::busy_params;
using testing::busy_state;

using testing::fault_raised_by;

using enum FluxTableKind;
using enum Pathway;

double cell(const FluxBreakdown& f, FluxTableKind kind, Ion ion, Pathway path) { return f(kind, ion, path).value(); }

// Label for failure messages. The enumerators serve as array indices, so the three name lists must
// follow the order of the enums, from 0: a reordered enum would mislabel cells, and an added
// enumerator would read past the end of its array.
std::string cell_name(FluxTableKind kind, Ion ion, Pathway path)
{
    static const char* const table_names[] = {"net", "influx", "efflux"};
    static const char* const ion_names[] = {"Na", "K", "Cl"};
    static const char* const path_names[] = {"PUMPN", "Channel", "NC", "KC", "NKCC"};
    return std::string(table_names[static_cast<int>(kind)]) + " " + ion_names[static_cast<int>(ion)] + " "
           + path_names[static_cast<int>(path)];
}

// Cells, with coefficients and concentrations drawn from a fixed seed.
struct RandomCell {
    CellParams p;
    CellState s;
};

// The cells are drawn one after another from a generator made anew at each call, so
// random_cells(6) gives the first six cells of random_cells(40). Moving, adding or removing a draw
// changes the values that follow it.
std::vector<RandomCell> random_cells(int count)
{
    testing::Random random(20240611);
    const auto draw = [&random](double lo, double hi) { return random.uniform(lo, hi); };
    std::vector<RandomCell> cells;
    for (int i = 0; i < count; ++i) {
        RandomCell c;
        c.p.na0 = draw(50.0, 200.0);
        c.p.k0 = draw(1.0, 20.0);
        c.p.cl0 = draw(50.0, 200.0);
        c.p.B0 = draw(0.0, 50.0);
        c.p.beta = draw(0.0, 0.1);
        // From 1 up, because gamma is a divisor in the pump's K cells.
        c.p.gamma = draw(1.0, 2.0);
        c.p.pna = draw(0.0, 0.05);
        c.p.pk = draw(0.0, 1.0);
        c.p.pcl = draw(0.0, 1.0);
        c.p.inc = draw(0.0, 1e-3);
        c.p.ikc = draw(0.0, 1e-3);
        c.p.inkcc = draw(0.0, 1e-7);
        // Even cells get a negative potential and odd ones a positive one. Both ranges stay 0.01
        // or more away from 0, where the channel law divides by zero.
        c.s.u = i % 2 == 0 ? draw(-5.5, -0.01) : draw(0.01, 0.2);
        c.s.na = draw(1.0, 100.0);
        c.s.k = draw(1.0, 200.0);
        c.s.cl = draw(1.0, 100.0);
        cells.push_back(c);
    }
    return cells;
}

TEST(Fluxes, NetIsInfluxPlusEffluxInEveryCell)
{
    for (const RandomCell& c : random_cells(40)) {
        const FluxBreakdown f = compute_fluxes(c.p, c.s);
        for (Ion ion : ions)
            for (Pathway path : pathways) {
                SCOPED_TRACE(cell_name(Net_flux, ion, path) + ", u=" + std::to_string(c.s.u.value()));
                const double in = cell(f, Influx, ion, path);
                const double out = cell(f, Efflux, ion, path);
                // The tolerance scales with the two parts and not with the net, which can be far
                // smaller than the rounding errors it inherits from them. With in = 5 and out = -5
                // the net is 0 and the bound is still 1e-12.
                EXPECT_NEAR(cell(f, Net_flux, ion, path), in + out, 1e-13 * (std::fabs(in) + std::fabs(out)));
                // Non-negative coefficients: influxes in, effluxes out.
                EXPECT_GE(in, 0.0);
                EXPECT_LE(out, 0.0);
            }
    }
}

TEST(Fluxes, TheBreakdownHoldsFluxCellByCell)
{
    for (const RandomCell& c : random_cells(6)) {
        const FluxBreakdown f = compute_fluxes(c.p, c.s);
        for (FluxTableKind kind : flux_tables)
            for (Ion ion : ions)
                for (Pathway path : pathways) {
                    SCOPED_TRACE(cell_name(kind, ion, path));
                    // One cell computed alone must give the same double as its entry in the table,
                    // so there is no tolerance: the two routes may not drift apart even in the
                    // last bit.
                    EXPECT_EQ(cell(f, kind, ion, path), flux(c.p, c.s, kind, ion, path).value());
                }
    }
}

TEST(Fluxes, ZeroCoefficientsGiveZeroEverywhere)
{
    CellParams p = busy_params();
    // gamma keeps its value: it is a divisor in the pump's K cells, not a coefficient that can be
    // switched off.
    p.beta = p.pna = p.pk = p.pcl = p.inc = p.ikc = p.inkcc = 0.0;
    for (double u : {-5.0, -1e-6, 1e-6, 0.2}) {
        const FluxBreakdown f = compute_fluxes(p, busy_state(u));
        for (FluxTableKind kind : flux_tables)
            for (Ion ion : ions)
                for (Pathway path : pathways) {
                    SCOPED_TRACE(cell_name(kind, ion, path) + ", u=" + std::to_string(u));
                    // The comparison takes -0.0 as equal to 0.0, so an efflux that negates a zero
                    // still passes.
                    EXPECT_EQ(cell(f, kind, ion, path), 0.0);
                }
    }
}

TEST(Fluxes, NaChannelAtTheOneTwentySecondPotential)
{
    // u = ln(1/22): E = 1/22 and D = 21/22.
    CellParams p;
    p.na0 = 140.0;
    p.pna = 0.01;
    CellState s;
    s.na = 10.0;
    s.u = std::log(1.0 / 22.0);
    const double ln22 = std::log(22.0);
    // With -u = ln 22 the influx is pna (-u) na0 / D, about 4.534, and the efflux is pna u na E /
    // D, about -0.01472. Dividing by D is the factor 22/21 in both lines.
    const double in = 0.01 * ln22 * 140.0 * 22.0 / 21.0;
    const double out = -0.01 * ln22 * 10.0 * (1.0 / 22.0) * 22.0 / 21.0;
    EXPECT_NEAR(flux(p, s, Influx, Ion::na, Channel).value(), in, 1e-14 * in);
    // The efflux is negative, so the bound is built from -out; a negative bound would reject even
    // an exact match.
    EXPECT_NEAR(flux(p, s, Efflux, Ion::na, Channel).value(), out, 1e-14 * -out);
    EXPECT_NEAR(flux(p, s, Net_flux, Ion::na, Channel).value(), in + out, 1e-14 * in);
}

TEST(Fluxes, EachChannelIsAtRestAtItsEquilibriumConcentration)
{
    // Nernst: na = na0 e^-u, k = k0 e^-u, cl = cl0 e^u.
    const CellParams p = busy_params();
    for (double u : {-4.0, -1.0, -0.05, 0.1}) {
        CellState s = busy_state(u);
        // Solves the Nernst relations for the inside concentrations, with the medium 140/5/120
        // written out. Cl has the opposite charge and so the opposite sign in the exponent: at u =
        // -1 the cell holds about 380.6 Na, 13.6 K and 44.1 Cl.
        s.na = 140.0 * std::exp(-u);
        s.k = 5.0 * std::exp(-u);
        s.cl = 120.0 * std::exp(u);
        const FluxBreakdown f = compute_fluxes(p, s);
        for (Ion ion : ions) {
            SCOPED_TRACE(cell_name(Net_flux, ion, Channel) + ", u=" + std::to_string(u));
            const double in = cell(f, Influx, ion, Channel);
            // Without this check a channel that carries nothing would pass as being at rest, since
            // its net flux and the tolerance below would both be 0.
            EXPECT_GT(in, 0.0);
            EXPECT_NEAR(cell(f, Net_flux, ion, Channel), 0.0, 1e-13 * in);
        }
    }
}

TEST(Fluxes, CotransportNetFluxesAreMassActionDifferences)
{
    // Each expected flux is a coefficient times the outside product less the inside one. In the
    // typical cell NC has 140 x 120 - 10 x 40, KC has 5 x 120 - 140 x 40, and NKCC, with Cl
    // squared, has 140 x 5 x 120^2 - 10 x 140 x 40^2. The balanced row halves Na and K and doubles
    // Cl, which leaves all three products as they are in the medium.
    struct Row {
        std::string name;
        double na, k, cl, jnc, jkc, jnkcc;
    };
    // Medium 140/5/120; inc = 1e-3, ikc = 1e-2, inkcc = 1e-6.
    const Row rows[] = {
        {"typical cell", 10.0, 140.0, 40.0, (16800.0 - 400.0) * 1e-3, (600.0 - 5600.0) * 1e-2,
         (10080000.0 - 2240000.0) * 1e-6},
        {"balanced products", 70.0, 2.5, 240.0, 0.0, 0.0, (10080000.0 - 10080000.0) * 1e-6},
        {"empty cell", 0.0, 0.0, 0.0, 16.8, 6.0, 10.08},
    };
    CellParams p = busy_params();
    p.inc = 1e-3;
    p.ikc = 1e-2;
    p.inkcc = 1e-6;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CellState s = busy_state();
        s.na = r.na;
        s.k = r.k;
        s.cl = r.cl;
        // The added 1.0 keeps the bound above zero in the balanced row, where the expected flux is
        // 0 and a purely relative bound would allow no rounding at all.
        EXPECT_NEAR(JNC(p, s).value(), r.jnc, 1e-13 * (std::fabs(r.jnc) + 1.0));
        EXPECT_NEAR(JKC(p, s).value(), r.jkc, 1e-13 * (std::fabs(r.jkc) + 1.0));
        EXPECT_NEAR(JNKCC(p, s).value(), r.jnkcc, 1e-13 * (std::fabs(r.jnkcc) + 1.0));
    }
}

TEST(Fluxes, CotransportCellsCarryTheirNetFluxAndTwoClPerNKCC)
{
    const CellParams p = busy_params();
    const CellState s = busy_state();
    const FluxBreakdown f = compute_fluxes(p, s);
    const double jnc = JNC(p, s).value(), jkc = JKC(p, s).value(), jnkcc = JNKCC(p, s).value();
    EXPECT_EQ(cell(f, Net_flux, Ion::na, NC), jnc);
    EXPECT_EQ(cell(f, Net_flux, Ion::cl, NC), jnc);
    EXPECT_EQ(cell(f, Net_flux, Ion::k, KC), jkc);
    EXPECT_EQ(cell(f, Net_flux, Ion::cl, KC), jkc);
    EXPECT_EQ(cell(f, Net_flux, Ion::na, NKCC), jnkcc);
    EXPECT_EQ(cell(f, Net_flux, Ion::k, NKCC), jnkcc);
    // Doubling a double changes only its exponent, so the factor of two is exact and equality can
    // be asked for.
    EXPECT_EQ(cell(f, Net_flux, Ion::cl, NKCC), 2.0 * jnkcc);
    for (FluxTableKind kind : flux_tables) {
        SCOPED_TRACE(cell_name(kind, Ion::cl, NKCC));
        EXPECT_EQ(cell(f, kind, Ion::k, NKCC), cell(f, kind, Ion::na, NKCC));
        EXPECT_EQ(cell(f, kind, Ion::cl, NKCC), 2.0 * cell(f, kind, Ion::na, NKCC));
        EXPECT_EQ(cell(f, kind, Ion::cl, NC), cell(f, kind, Ion::na, NC));
        EXPECT_EQ(cell(f, kind, Ion::cl, KC), cell(f, kind, Ion::k, KC));
    }
    // With a zero flux the factor of two above would be compared on zeros alone and prove nothing.
    EXPECT_NE(jnkcc, 0.0);
}

TEST(Fluxes, PumpMovesBetaNaOutAndBetaNaOverGammaIn)
{
    const CellParams p = busy_params();
    const CellState s = busy_state();
    const FluxBreakdown f = compute_fluxes(p, s);
    // About -0.4 and 0.2667. The division by gamma comes before the product with na; the other
    // order may round to a neighbouring double, and the comparisons below are exact.
    const double out = -0.04 * 10.0, in = (0.04 / 1.5) * 10.0;
    EXPECT_EQ(cell(f, Net_flux, Ion::na, PUMPN), out);
    EXPECT_EQ(cell(f, Efflux, Ion::na, PUMPN), out);
    EXPECT_EQ(cell(f, Influx, Ion::na, PUMPN), 0.0);
    EXPECT_EQ(cell(f, Net_flux, Ion::k, PUMPN), in);
    EXPECT_EQ(cell(f, Influx, Ion::k, PUMPN), in);
    EXPECT_EQ(cell(f, Efflux, Ion::k, PUMPN), 0.0);
}

TEST(Fluxes, CellsAPathwayDoesNotTouchAreZero)
{
    // Every coefficient and concentration non-zero, so only the missing
    // laws can give the zeros: the pump's Cl, NC's K, KC's Na.
    const CellParams p = busy_params();
    for (double u : {-2.5, 0.1}) {
        const FluxBreakdown f = compute_fluxes(p, busy_state(u));
        for (FluxTableKind kind : flux_tables) {
            EXPECT_EQ(cell(f, kind, Ion::cl, PUMPN), 0.0) << cell_name(kind, Ion::cl, PUMPN);
            EXPECT_EQ(cell(f, kind, Ion::k, NC), 0.0) << cell_name(kind, Ion::k, NC);
            EXPECT_EQ(cell(f, kind, Ion::na, KC), 0.0) << cell_name(kind, Ion::na, KC);
        }
    }
}

TEST(Fluxes, NaFreeMediumStopsOnlyTheNaDrivenInfluxes)
{
    const CellParams with_na = busy_params();
    CellParams no_na = with_na;
    no_na.na0 = 0.0;
    const CellState s = busy_state();
    const FluxBreakdown a = compute_fluxes(with_na, s);
    const FluxBreakdown b = compute_fluxes(no_na, s);
    for (Ion ion : ions)
        for (Pathway path : pathways) {
            SCOPED_TRACE(cell_name(Influx, ion, path));
            EXPECT_EQ(cell(b, Efflux, ion, path), cell(a, Efflux, ion, path));
            // Na drives its own channel, the Na and Cl cells of NC, and the whole of NKCC, whose
            // outside product contains na0, so that K and Cl stop along with Na. NC's K cell is
            // left out because it is zero in either medium and belongs with the unchanged cells.
            const bool na_driven = path == NKCC || (path == NC && ion != Ion::k) || (path == Channel && ion == Ion::na);
            if (na_driven) {
                EXPECT_EQ(cell(b, Influx, ion, path), 0.0);
                const double out = cell(b, Efflux, ion, path);
                EXPECT_NEAR(cell(b, Net_flux, ion, path), out, 1e-14 * std::fabs(out));
            } else {
                EXPECT_EQ(cell(b, Influx, ion, path), cell(a, Influx, ion, path));
            }
        }
    // Shows that the medium with Na did drive these influxes; otherwise the zeros found above
    // could have been there from the start.
    EXPECT_GT(cell(a, Influx, Ion::na, NC), 0.0);
    EXPECT_GT(cell(a, Influx, Ion::cl, NKCC), 0.0);
}

TEST(Fluxes, ZeroPotentialIsADivisionFaultInEveryChannelCell)
{
    const CellParams p = busy_params();
    const CellState s = busy_state(0.0);
    const Fault expected{fault_division_by_zero, place_flux_cell};
    EXPECT_EQ(fault_raised_by([&] { (void)compute_fluxes(p, s); }), expected);
    // The channel law divides by 1 - exp(u), which is exactly 0 at u = 0. The net, influx and
    // efflux cells must each fault when asked for alone, not just the first one that the whole
    // table reaches.
    for (FluxTableKind kind : flux_tables)
        for (Ion ion : ions)
            EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, kind, ion, Channel); }), expected)
                << cell_name(kind, ion, Channel);
}

TEST(Fluxes, ZeroGammaIsADivisionFaultInThePumpsKCells)
{
    CellParams p = busy_params();
    p.gamma = 0.0;
    const CellState s = busy_state();
    const Fault expected{fault_division_by_zero, place_flux_cell};
    EXPECT_EQ(fault_raised_by([&] { (void)compute_fluxes(p, s); }), expected);
    EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, Net_flux, Ion::k, PUMPN); }), expected);
    EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, Influx, Ion::k, PUMPN); }), expected);
    // The pump's Na cell does not use gamma, so it still gives -0.4 with the same parameters that
    // make the K cells fault.
    EXPECT_EQ(flux(p, s, Net_flux, Ion::na, PUMPN).value(), -0.04 * 10.0);
}

TEST(Fluxes, ANetCotransportCellFaultsInTheLawItsUnidirectionalCellsInTheCell)
{
    // na0 k0 cl0 cl0 = 1e400 overflows. The net NKCC cells evaluate the
    // cotransport law, which names its own place; the influx cells compute
    // their product where they stand. The first cell to fault in table order
    // is the net Na NKCC cell: the net NC product na0 cl0 = 1e200 still fits.
    CellParams p = busy_params();
    p.na0 = p.k0 = p.cl0 = 1e100;
    const CellState s = busy_state();
    // Faults compare by number and place together, so the same overflow raised in the law and in
    // the cell makes two distinct expectations.
    const Fault in_law{fault_overflow, place_cotransport};
    const Fault in_cell{fault_overflow, place_flux_cell};
    EXPECT_EQ(fault_raised_by([&] { (void)compute_fluxes(p, s); }), in_law);
    EXPECT_EQ(fault_raised_by([&] { (void)JNKCC(p, s); }), in_law);
    for (Ion ion : ions) {
        EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, Net_flux, ion, NKCC); }), in_law) << cell_name(Net_flux, ion, NKCC);
        EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, Influx, ion, NKCC); }), in_cell) << cell_name(Influx, ion, NKCC);
        // The efflux carries only the inside concentrations.
        EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, Efflux, ion, NKCC); }), Fault{}) << cell_name(Efflux, ion, NKCC);
    }
    // Fault{} is the answer when nothing was raised. This cell has to pass for the NKCC cell to be
    // the first to fault in the whole table.
    EXPECT_EQ(fault_raised_by([&] { (void)flux(p, s, Net_flux, Ion::na, NC); }), Fault{});
}

}  // namespace
}  // namespace cellsim
