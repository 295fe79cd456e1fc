// Fault places as the program and the study tool print them, and by name.
#include <gtest/gtest.h>

#include <string>

#include <cellsim/fault_places.hpp>

namespace cellsim {
namespace {

TEST(FaultPlaces, PrintAsTheProgramPrintsThem)
{
    struct Case {
        FaultPlace place;
        const char* text;
    };
    // A place is 32 bits, printed as two groups of four upper-case hex digits, high half first,
    // with leading zeros kept.
    const Case cases[] = {
        {0, "0000:0000"},
        {place_final_report, "0014:0001"},
        {place_rest_test, "0013:0002"},
        {0xABCD'EF09, "ABCD:EF09"},
        {0xFFFF'FFFF, "FFFF:FFFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_text(c.place), c.text);
}

TEST(FaultPlaces, EveryPlaceOfTheTableHasANameAndNoOtherNumberHasOne)
{
    // Looking each place up again also catches two entries that share a number under different
    // names, since one lookup cannot return both.
    for (const FaultPlaceName& p : fault_places) {
        EXPECT_FALSE(p.name.empty()) << place_text(p.place);
        EXPECT_EQ(place_name(p.place), p.name);
    }
    EXPECT_TRUE(place_name(0).empty());
    EXPECT_TRUE(place_name(0x0013'0009).empty());
}

}  // namespace
}  // namespace cellsim
