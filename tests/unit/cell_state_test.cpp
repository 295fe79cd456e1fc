#include <gtest/gtest.h>

#include <cmath>

#include "model/cell_state.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/busy_cell.hpp"
#include "support/random.hpp"

namespace cellsim {
namespace {

using testing::fault_raised_by;

// The reference medium and cell: A/V = 265 + 20 - 190 = 95.
using testing::reference_cell;

TEST(CellStateInitial, ReferenceCell)
{
    const CellState s = make_initial_state(reference_cell());
    EXPECT_EQ(s.na.value(), 10.0);
    EXPECT_EQ(s.k.value(), 140.0);
    EXPECT_EQ(s.cl.value(), 40.0);
    EXPECT_EQ(s.av.value(), 95.0);
    EXPECT_EQ(s.va.value(), 1.0 / 95.0);
    // z = ((cl - na) - k) * V/A / V, in that order.
    EXPECT_EQ(s.z.value(), -110.0 * (1.0 / 95.0) / 1.0);
    EXPECT_NEAR(s.z.value(), -110.0 / 95.0, 1e-15);
    EXPECT_EQ(s.t.value(), 0.0);
    EXPECT_EQ(s.u.value(), 0.0);
    EXPECT_EQ(s.prna.value(), 0.0);
    EXPECT_EQ(s.prk.value(), 0.0);
    EXPECT_EQ(s.prcl.value(), 0.0);
    EXPECT_TRUE(state_is_valid(s));
}

TEST(CellStateInitial, HalfVolumeFactor)
{
    CellParams p = reference_cell();
    p.kv = 0.5;
    const CellState s = make_initial_state(p);
    EXPECT_EQ(s.na.value(), 5.0);
    EXPECT_EQ(s.k.value(), 70.0);
    EXPECT_EQ(s.cl.value(), 20.0);
    EXPECT_EQ(s.av.value(), 190.0);
    EXPECT_EQ(s.va.value(), 1.0 / 190.0);
    EXPECT_EQ(s.z.value(), -55.0 * (1.0 / 190.0));
    EXPECT_TRUE(state_is_valid(s));
}

TEST(CellStateInitial, ChargeMultipliesByVOverAWhereTheRefreshDividesByAOverV)
{
    // The start computes z = ((cl - na) - k) * V/A / V with V/A = 1 / A/V;
    // the refresh after a step divides by A/V instead. With kv = 0.9 the
    // two round apart: na, k, cl = 9, 126, 36 exactly, A/V = 114 and the
    // excess charge -99, and -99 * (1 / 114) is one ulp from -99 / 114.
    CellParams p = reference_cell();
    p.kv = 0.9;
    const CellState s = make_initial_state(p);
    ASSERT_EQ(s.na.value(), 9.0);
    ASSERT_EQ(s.k.value(), 126.0);
    ASSERT_EQ(s.cl.value(), 36.0);
    ASSERT_EQ(s.av.value(), 114.0);
    const double times_va = -99.0 * (1.0 / 114.0) / 1.0;
    const double over_av = -99.0 / 114.0;
    ASSERT_NE(times_va, over_av) << "the cell does not tell the two orders apart";
    EXPECT_EQ(s.va.value(), 1.0 / 114.0);
    EXPECT_EQ(s.z.value(), times_va);

    CellState refreshed = s;
    refresh_balance(p, refreshed);
    EXPECT_EQ(refreshed.z.value(), over_av);
    EXPECT_EQ(refreshed.va.value(), s.va.value());
}

TEST(CellStateInitial, ImpermeantSoluteIsSummedInItsOwnOrder)
{
    // ((((k0 + na0) + cl0) + B0) - k) - na - cl. Near 1e16 the spacing of
    // doubles is 2, so each unit step rounds away and the order shows: this
    // order gives -1, (S - na) - k - cl gives -2 and S - (na + k + cl) gives 0.
    CellParams p;
    p.k0 = 1;
    p.na0 = 1e16;
    p.cl0 = 1;
    p.B0 = 1;
    p.kv = 1;
    p.na_init = 1e16;
    p.k_init = 1;
    p.cl_init = 1;
    const CellState s = make_initial_state(p);
    EXPECT_EQ(s.av.value(), -1.0);
    EXPECT_EQ(s.va.value(), -1.0);
    EXPECT_FALSE(state_is_valid(s));
}

TEST(CellStateInitial, InadmissibleCells)
{
    struct Case {
        const char* what;
        double kv, na_init, k_init, cl_init;
    };
    const Case cases[] = {
        {"cl above na + k: z > 0", 1, 10, 20, 60},
        {"cl equal to na + k: z = 0", 1, 10, 30, 40},
        {"more inside than outside: A/V < 0", 1, 100, 140, 80},
        {"kv = 0: nothing inside", 0, 10, 140, 40},
        {"kv < 0", -1, 10, 140, 40},
        {"no Na", 1, 0, 140, 40},
        {"no K", 1, 10, 0, 40},
        {"no Cl", 1, 10, 140, 0},
        {"negative Na", 1, -1, 140, 40},
    };
    for (const Case& c : cases) {
        CellParams p = reference_cell();
        p.kv = c.kv;
        p.na_init = c.na_init;
        p.k_init = c.k_init;
        p.cl_init = c.cl_init;
        EXPECT_FALSE(state_is_valid(make_initial_state(p))) << c.what;
    }
}

TEST(CellStateInitial, NoImpermeantSoluteIsADivisionByZero)
{
    // A/V = 0 faults before validity can be judged: all zeros, as from a
    // parameter file with only its title, and a cell that fills the medium.
    const Fault expected{fault_division_by_zero, place_initial_state};
    EXPECT_EQ(fault_raised_by([] { (void)make_initial_state(CellParams{}); }), expected);
    CellParams p = reference_cell();
    p.B0 = 0;
    p.na_init = 140;
    p.k_init = 5;
    p.cl_init = 120;
    EXPECT_EQ(fault_raised_by([&] { (void)make_initial_state(p); }), expected);
}

TEST(CellStateValidity, EachConditionIsStrict)
{
    CellState good;
    good.na = 10;
    good.k = 140;
    good.cl = 40;
    good.av = 95;
    good.va = 1.0 / 95.0;
    good.z = -1.1;
    ASSERT_TRUE(state_is_valid(good));
    struct Case {
        const char* what;
        Real CellState::*field;
        double value;
        bool valid;
    };
    const Case cases[] = {
        {"na", &CellState::na, 0.0, false},     {"na", &CellState::na, -0.0, false},
        {"na", &CellState::na, -1.0, false},    {"na", &CellState::na, 1e-300, true},
        {"k", &CellState::k, 0.0, false},       {"k", &CellState::k, 5e-324, true},
        {"cl", &CellState::cl, 0.0, false},     {"cl", &CellState::cl, -40.0, false},
        {"va", &CellState::va, 0.0, false},     {"va", &CellState::va, -1.0 / 95.0, false},
        {"z", &CellState::z, 0.0, false},       {"z", &CellState::z, -0.0, false},
        {"z", &CellState::z, 1e-300, false},    {"z", &CellState::z, -5e-324, true},
        // A/V itself is not judged: V/A carries its sign.
        {"av", &CellState::av, -95.0, true},
    };
    for (const Case& c : cases) {
        CellState s = good;
        s.*c.field = c.value;
        EXPECT_EQ(state_is_valid(s), c.valid) << c.what << " = " << c.value;
    }
}

TEST(CellStateBalance, RefreshAgreesWithTheInitialState)
{
    for (const double kv : {1.0, 0.5, 0.8, 1.3}) {
        CellParams p = reference_cell();
        p.kv = kv;
        const CellState initial = make_initial_state(p);
        CellState s = initial;
        s.av = 0;
        s.va = 0;
        s.z = 0;
        refresh_balance(p, s);
        EXPECT_EQ(s.av.value(), initial.av.value()) << kv;
        EXPECT_EQ(s.va.value(), initial.va.value()) << kv;
        // The refresh divides by A/V where the start multiplies by V/A.
        EXPECT_EQ(s.z.value(), ((initial.cl - initial.na) - initial.k).value() / initial.av.value()) << kv;
        EXPECT_DOUBLE_EQ(s.z.value(), initial.z.value()) << kv;
        EXPECT_EQ(s.na, initial.na);
        EXPECT_EQ(s.k, initial.k);
        EXPECT_EQ(s.cl, initial.cl);
    }
}

TEST(CellStateBalance, RefreshTouchesOnlyTheBalance)
{
    const CellParams p = reference_cell();
    CellState s = make_initial_state(p);
    s.t = 12.5;
    s.u = -3.2;
    s.prna = 1;
    s.prk = 2;
    s.prcl = 3;
    s.na = 20;  // na went up by 10: A/V = 85, z = (40 - 20 - 140) / 85
    refresh_balance(p, s);
    EXPECT_EQ(s.av.value(), 85.0);
    EXPECT_EQ(s.z.value(), -120.0 / 85.0);
    EXPECT_EQ(s.va.value(), 1.0 / 85.0);
    EXPECT_EQ(s.t.value(), 12.5);
    EXPECT_EQ(s.u.value(), -3.2);
    EXPECT_EQ(s.prna.value(), 1.0);
    EXPECT_EQ(s.prk.value(), 2.0);
    EXPECT_EQ(s.prcl.value(), 3.0);
}

TEST(CellStateBalance, RefreshWithNoImpermeantSoluteIsADivisionByZero)
{
    const CellParams p = reference_cell();
    CellState s = make_initial_state(p);
    s.na = 140;
    s.k = 5;
    s.cl = 140;  // A/V = 285 - 285 = 0 and z's numerator is -5
    const Fault expected{fault_division_by_zero, place_refresh_balance};
    EXPECT_EQ(fault_raised_by([&] { refresh_balance(p, s); }), expected);
    s.na = 100;
    s.k = 42.5;
    s.cl = 142.5;  // A/V = 0 and z's numerator 0 too: 0 / 0
    EXPECT_EQ(fault_raised_by([&] { refresh_balance(p, s); }), expected);
}

TEST(CellStateBalance, OsmoticAndChargeBalanceHold)
{
    testing::Random random(1);
    const auto conc = [&random] { return random.uniform(0.1, 200.0); };
    const auto factor = [&random] { return random.uniform(0.2, 2.0); };
    for (int i = 0; i < 2000; ++i) {
        CellParams p;
        p.na0 = conc();
        p.k0 = conc();
        p.cl0 = conc();
        p.B0 = conc();
        p.kv = factor();
        p.na_init = conc();
        p.k_init = conc();
        p.cl_init = conc();
        const double S = p.na0.value() + p.k0.value() + p.cl0.value() + p.B0.value();
        const CellState s0 = make_initial_state(p);
        CellState s1 = s0;
        s1.na = conc();
        s1.k = conc();
        s1.cl = conc();
        refresh_balance(p, s1);
        for (const CellState& s : {s0, s1}) {
            const double na = s.na.value(), k = s.k.value(), cl = s.cl.value(), av = s.av.value();
            const double scale = S + na + k + cl;
            // osmotic: na + k + cl + A/V = S
            EXPECT_NEAR(na + k + cl + av, S, 1e-13 * scale);
            // charge: na + k - cl + z A/V = 0
            EXPECT_NEAR(na + k - cl + s.z.value() * av, 0.0, 1e-13 * scale);
            // V/A A/V = V
            EXPECT_NEAR(s.va.value() * av, unit_volume, 1e-15);
            // valid exactly when every rule holds
            EXPECT_EQ(state_is_valid(s), na > 0 && k > 0 && cl > 0 && av > 0 && cl < na + k);
        }
    }
}

}  // namespace
}  // namespace cellsim
