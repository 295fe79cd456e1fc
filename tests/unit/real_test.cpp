#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "numerics/real.hpp"
#include "support/arithmetic_fault.hpp"

namespace cellsim {
namespace {

using testing::fault_of;

TEST(Real, EachOperationRaisesItsOwnFault)
{
    const Real big = DBL_MAX;
    const Real zero = 0.0;
    EXPECT_EQ(fault_of([&] { (void)(1.0 / zero); }), fault_division_by_zero);
    EXPECT_EQ(fault_of([&] { (void)(zero / zero); }), fault_division_by_zero);
    EXPECT_EQ(fault_of([&] { (void)(big + big); }), fault_overflow);
    EXPECT_EQ(fault_of([&] { (void)(-big - big); }), fault_overflow);
    EXPECT_EQ(fault_of([&] { (void)(big * 2.0); }), fault_overflow);
    EXPECT_EQ(fault_of([&] { (void)(big / 0.5); }), fault_overflow);
    EXPECT_EQ(fault_of([&] { (void)ln(zero); }), fault_invalid_operation);
    EXPECT_EQ(fault_of([&] { (void)ln(-1.0); }), fault_invalid_operation);
    EXPECT_EQ(fault_of([&] { (void)exp(Real(exp_limit)); }), fault_overflow);
    EXPECT_EQ(fault_of([&] { (void)exp(Real(-exp_limit)); }), fault_overflow);
}

TEST(Real, UnderflowAndOrdinaryResultsAreNoFault)
{
    EXPECT_EQ(fault_of([] { (void)(Real(DBL_MIN) * DBL_MIN); }), 0);
    EXPECT_EQ(fault_of([] { (void)exp(Real(std::nextafter(exp_limit, 0.0))); }), 0);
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
    EXPECT_EQ(current_fault_place(), 0x0001'0002u);
}

}  // namespace
}  // namespace cellsim
