/*
 * Checks that arithmetic on Real throws a Fault carrying the kind of error and the place set by
 * the innermost live PlaceScope. Underflow must pass silently, and ordinary results must equal
 * plain double arithmetic exactly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "numerics/real.hpp"
#include "support/arithmetic_fault.hpp"

namespace cellsim {
namespace {

using testing::fault_raised_by;

// A place for the faults below, as a routine of the program would set it.
constexpr FaultPlace place_here = 0x0007'0003;

TEST(Real, EachOperationRaisesItsOwnFaultAtThePlaceThatIsRunning)
{
    const PlaceScope place(place_here);
    const Real big = DBL_MAX;
    const Real zero = 0.0;
    const Fault division{fault_division_by_zero, place_here};
    const Fault overflow{fault_overflow, place_here};
    const Fault invalid{fault_invalid_operation, place_here};
    EXPECT_EQ(fault_raised_by([&] { (void)(1.0 / zero); }), division);
    // A zero divisor decides the kind, so 0/0 is a division by zero and not an invalid operation.
    EXPECT_EQ(fault_raised_by([&] { (void)(zero / zero); }), division);
    EXPECT_EQ(fault_raised_by([&] { (void)(big + big); }), overflow);
    EXPECT_EQ(fault_raised_by([&] { (void)(-big - big); }), overflow);
    EXPECT_EQ(fault_raised_by([&] { (void)(big * 2.0); }), overflow);
    EXPECT_EQ(fault_raised_by([&] { (void)(big / 0.5); }), overflow);
    EXPECT_EQ(fault_raised_by([&] { (void)ln(zero); }), invalid);
    EXPECT_EQ(fault_raised_by([&] { (void)ln(-1.0); }), invalid);
    EXPECT_EQ(fault_raised_by([&] { (void)exp(Real(exp_limit)); }), overflow);
    // The negative end of the range reports overflow too, rather than a result near zero.
    EXPECT_EQ(fault_raised_by([&] { (void)exp(Real(-exp_limit)); }), overflow);
}

TEST(Real, UnderflowAndOrdinaryResultsAreNoFault)
{
    // The product, about 5e-616, rounds to zero; an empty Fault means nothing was thrown.
    EXPECT_EQ(fault_raised_by([] { (void)(Real(DBL_MIN) * DBL_MIN); }), Fault{});
    // The limit itself faults, but the next double towards zero must not.
    EXPECT_EQ(fault_raised_by([] { (void)exp(Real(std::nextafter(exp_limit, 0.0))); }), Fault{});
    EXPECT_EQ((Real(1.0) / 3.0).value(), 1.0 / 3.0);
    EXPECT_EQ(exp(Real(0.5)).value(), std::exp(0.5));
    EXPECT_EQ(ln(Real(2.0)).value(), std::log(2.0));
}

TEST(Real, FaultNamesThePlaceOfTheInnermostScope)
{
    const PlaceScope outer(0x0001'0002);
    {
        const PlaceScope inner(0x0003'0004);
        try {
            (void)(Real(1.0) / 0.0);
            FAIL();
        } catch (const Fault& fault) {
            EXPECT_EQ(fault.place, 0x0003'0004u);
        }
    }
    // Leaving the inner block must restore the outer place, even after a throw inside it.
    EXPECT_EQ(current_fault_place(), 0x0001'0002u);
}

}  // namespace
}  // namespace cellsim
