#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/fluxes.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/busy_cell.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

using testing::busy_params;
using testing::busy_state;

using testing::fault_raised_by;

CellParams closed(CellParams p)
{
    p.beta = p.pna = p.pk = p.pcl = p.inc = p.ikc = p.inkcc = 0.0;
    return p;
}

double osmolarity(const CellParams& p) { return ((p.na0 + p.k0) + p.cl0 + p.B0).value(); }

// The rates an independent reading of the model gives: the row sums of the
// net flux table, less each ion's share of the water that follows them.
struct Expected {
    double prna, prk, prcl;
    double total;  // JNa + JK + JCl
    double scale;  // the sum of |influx| and |efflux| over the tables
};

Expected from_flux_table(const CellParams& p, const CellState& s)
{
    const FluxBreakdown f = compute_fluxes(p, s);
    double J[3] = {0.0, 0.0, 0.0};
    double scale = 0.0;
    using enum FluxTableKind;
    for (const Ion i : ions)
        for (const Pathway j : pathways) {
            J[static_cast<int>(i)] += f(Net_flux, i, j).value();
            scale += std::fabs(f(Influx, i, j).value()) + std::fabs(f(Efflux, i, j).value());
        }
    const double total = J[0] + J[1] + J[2];
    const double S = osmolarity(p);
    return {J[0] - s.na.value() * total / S, J[1] - s.k.value() * total / S, J[2] - s.cl.value() * total / S,
            total, scale};
}

void expect_rates(const CellState& s, const Expected& e, double rel = 1e-12)
{
    const double tol = rel * e.scale;
    EXPECT_NEAR(s.prna.value(), e.prna, tol);
    EXPECT_NEAR(s.prk.value(), e.prk, tol);
    EXPECT_NEAR(s.prcl.value(), e.prcl, tol);
}

TEST(Rates, AreTheNetFluxesLessTheirShareOfTheWater)
{
    testing::Random random(7321);
    const auto draw = [&random](double lo, double hi) { return random.uniform(lo, hi); };
    for (int i = 0; i < 30; ++i) {
        CellParams p;
        p.na0 = draw(50.0, 200.0);
        p.k0 = draw(1.0, 20.0);
        p.cl0 = draw(50.0, 200.0);
        p.B0 = draw(0.0, 50.0);
        p.beta = draw(0.0, 0.1);
        p.gamma = draw(1.0, 2.0);
        p.pna = draw(0.0, 0.05);
        p.pk = draw(0.0, 1.0);
        p.pcl = draw(0.0, 1.0);
        p.inc = draw(0.0, 1e-3);
        p.ikc = draw(0.0, 1e-3);
        p.inkcc = draw(0.0, 1e-7);
        CellState s;
        s.u = i % 3 == 0 ? draw(0.01, 0.2) : draw(-5.5, -0.01);
        s.na = draw(1.0, 100.0);
        s.k = draw(1.0, 200.0);
        s.cl = draw(1.0, 100.0);
        SCOPED_TRACE(::testing::Message() << "cell " << i << ", u=" << s.u.value());
        cell_rates(p, s);
        const Expected e = from_flux_table(p, s);
        expect_rates(s, e);

        // Water keeps the cell isotonic: the total rate is the total solute
        // flux times the impermeant share (S - na - k - cl) / S.
        const double S = osmolarity(p);
        const double sum = (s.prna + s.prk + s.prcl).value();
        EXPECT_NEAR(sum, e.total * (S - (s.na + s.k + s.cl).value()) / S, 1e-12 * e.scale);
    }
}

TEST(Rates, ClosedMembraneGivesZeroRates)
{
    const CellParams p = closed(busy_params());
    for (double u : {-3.0, -1e-6, 0.15}) {
        CellState s = busy_state(u);
        cell_rates(p, s);
        EXPECT_EQ(s.prna.value(), 0.0) << u;
        EXPECT_EQ(s.prk.value(), 0.0) << u;
        EXPECT_EQ(s.prcl.value(), 0.0) << u;
    }
}

TEST(Rates, ChannelsAtEquilibriumGiveZeroRates)
{
    CellParams p = closed(busy_params());
    p.pna = 0.01;
    p.pk = 0.1;
    p.pcl = 0.2;
    for (double u : {-4.0, -1.2, -0.05, 0.1}) {
        CellState s = busy_state(u);
        s.na = 140.0 * std::exp(-u);
        s.k = 5.0 * std::exp(-u);
        s.cl = 120.0 * std::exp(u);
        cell_rates(p, s);
        const double scale = from_flux_table(p, s).scale;
        EXPECT_NEAR(s.prna.value(), 0.0, 1e-13 * scale) << u;
        EXPECT_NEAR(s.prk.value(), 0.0, 1e-13 * scale) << u;
        EXPECT_NEAR(s.prcl.value(), 0.0, 1e-13 * scale) << u;
    }
}

TEST(Rates, PumpAloneMovesThreeNaForTwoK)
{
    CellParams p = closed(busy_params());
    p.beta = 0.04;
    p.gamma = 1.5;
    CellState s = busy_state();
    cell_rates(p, s);
    const double na = 10.0, k = 140.0, cl = 40.0, S = 285.0;
    const double JNa = -0.04 * na, JK = 0.04 * na / 1.5;
    EXPECT_NEAR((s.prna + s.prk + s.prcl).value(), (JNa + JK) * (1.0 - (na + k + cl) / S), 1e-15);
    EXPECT_NEAR(s.prna.value(), JNa - na * (JNa + JK) / S, 1e-15);
    EXPECT_NEAR(s.prk.value(), JK - k * (JNa + JK) / S, 1e-15);
    EXPECT_NEAR(s.prcl.value(), -cl * (JNa + JK) / S, 1e-15);
    EXPECT_LT(s.prna.value(), 0.0);
    EXPECT_GT(s.prk.value(), 0.0);
}

TEST(Rates, WriteTheThreeRatesAndNothingElse)
{
    const CellParams p = busy_params();
    CellState s = busy_state();
    s.t = 12.3;
    s.av = 95.0;
    s.va = 1.0 / 95.0;
    s.z = -1.1;
    cell_rates(p, s);
    EXPECT_EQ(s.t.value(), 12.3);
    EXPECT_EQ(s.u.value(), -2.5);
    EXPECT_EQ(s.na.value(), 10.0);
    EXPECT_EQ(s.k.value(), 140.0);
    EXPECT_EQ(s.cl.value(), 40.0);
    EXPECT_EQ(s.av.value(), 95.0);
    EXPECT_EQ(s.va.value(), 1.0 / 95.0);
    EXPECT_EQ(s.z.value(), -1.1);
    EXPECT_NE(s.prna.value(), 0.0);
}

TEST(Rates, KeepTheImpermeantChargeAtTheSolvedPotential)
{
    // At the zero-current potential the continuous model conserves the
    // charge z A of the impermeant solute: with A/V = S - na - k - cl and
    // z A/V = cl - na - k, dz/dt = 0 means
    //   (prcl - prna - prk) A/V + (cl - na - k)(prna + prk + prcl) = 0.
    const CellParams p = busy_params();
    for (double na : {10.0, 30.0, 60.0}) {
        CellState s = busy_state();
        s.na = na;
        Real unach = window_low, ukon = window_high;
        ASSERT_TRUE(find_potential_bracket(p, s, unach, ukon));
        s.u = solve_potential(p, s, unach, ukon);
        cell_rates(p, s);
        const double av = osmolarity(p) - (s.na + s.k + s.cl).value();
        const double charge = (s.cl - s.na - s.k).value();
        const double change = (s.prcl - s.prna - s.prk).value() * av + charge * (s.prna + s.prk + s.prcl).value();
        EXPECT_NEAR(change, 0.0, 1e-9 * from_flux_table(p, s).scale * av) << na;
    }
}

// The cotransport laws are evaluated in every medium: where na0, k0 or cl0
// is 0 they reduce to their effluxes and still act on the cell, so the
// rates agree with the final report's flux tables.
TEST(Rates, CotransportActsInAMediumLackingAnIon)
{
    struct Row {
        std::string name;
        double na0, k0, cl0;
    };
    const Row rows[] = {
        {"no K outside", 140.0, 0.0, 120.0},
        {"no Na outside", 0.0, 5.0, 120.0},
        {"no Cl outside", 140.0, 5.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CellParams p = closed(busy_params());
        p.na0 = r.na0;
        p.k0 = r.k0;
        p.cl0 = r.cl0;
        p.inc = 1e-4;
        p.ikc = 2e-4;
        p.inkcc = 1e-6;
        CellState s = busy_state();
        cell_rates(p, s);
        expect_rates(s, from_flux_table(p, s));

        // The same medium with the cotransporters off: the rates must differ.
        CellState off = busy_state();
        cell_rates(closed(p), off);
        EXPECT_EQ(off.prk.value(), 0.0);
        EXPECT_NE(s.prk.value(), off.prk.value());
    }

    // With no K outside, KC and NKCC only carry K out.
    CellParams p = closed(busy_params());
    p.k0 = 0.0;
    p.ikc = 2e-4;
    p.inkcc = 1e-6;
    CellState s = busy_state();
    cell_rates(p, s);
    const double na = 10.0, k = 140.0, cl = 40.0, S = 280.0;
    const double JKC = -k * cl * 2e-4, JNKCC = -na * k * cl * cl * 1e-6;
    const double JNa = JNKCC, JK = JNKCC + JKC, JCl = 2.0 * JNKCC + JKC;
    EXPECT_NEAR(s.prna.value(), JNa - na * (JNa + JK + JCl) / S, 1e-12 * std::fabs(JNa));
    EXPECT_NEAR(s.prk.value(), JK - k * (JNa + JK + JCl) / S, 1e-12 * std::fabs(JK));
    EXPECT_NEAR(s.prcl.value(), JCl - cl * (JNa + JK + JCl) / S, 1e-12 * std::fabs(JCl));
    // K leaves, but the water leaves faster: 2.24 = -3.36 + 140 * 11.2 / 280.
    EXPECT_NEAR(s.prk.value(), 2.24, 1e-12);
}

TEST(Rates, ArithmeticFaults)
{
    // The rates' own arithmetic faults at the rates' place; the cotransport
    // laws they call name their own.
    struct Row {
        std::string name;
        Fault fault;
        void (*change)(CellParams&, CellState&);
    };
    const Row rows[] = {
        {"u = 0: 1 - exp(u) = 0 divides the Na channel term", {fault_division_by_zero, place_cell_rates},
         [](CellParams&, CellState& s) { s.u = 0.0; }},
        {"gamma = 0", {fault_division_by_zero, place_cell_rates}, [](CellParams& p, CellState&) { p.gamma = 0.0; }},
        {"S = 0", {fault_division_by_zero, place_cell_rates},
         [](CellParams& p, CellState&) { p.na0 = p.k0 = p.cl0 = p.B0 = 0.0; }},
        {"NKCC product overflows", {fault_overflow, place_cotransport},
         [](CellParams& p, CellState&) { p.na0 = p.k0 = p.cl0 = 1e100; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CellParams p = busy_params();
        CellState s = busy_state();
        r.change(p, s);
        EXPECT_EQ(fault_raised_by([&] { cell_rates(p, s); }), r.fault);
    }
}

}  // namespace
}  // namespace cellsim
