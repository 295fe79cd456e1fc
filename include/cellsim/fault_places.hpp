// The places a fault is reported at, "Runtime error NNN at XXXX:XXXX.": the
// high half names the part of the program, the low half the routine in it.
// Every place of the program is in the table below, and only there.
#pragma once

#include <string>
#include <string_view>

#include <cellsim/real.hpp>

namespace cellsim {

// The cell (model)
inline constexpr FaultPlace place_initial_state = 0x0001'0001;
inline constexpr FaultPlace place_refresh_balance = 0x0001'0002;
inline constexpr FaultPlace place_cotransport = 0x0002'0001;
inline constexpr FaultPlace place_flux_cell = 0x0002'0002;
inline constexpr FaultPlace place_cell_rates = 0x0003'0001;
inline constexpr FaultPlace place_residual = 0x0004'0001;
inline constexpr FaultPlace place_bracket_scan = 0x0004'0002;
inline constexpr FaultPlace place_refinement = 0x0004'0003;
inline constexpr FaultPlace place_zeroin = 0x0005'0001;
// The files (program and engine)
inline constexpr FaultPlace place_open_data = 0x0010'0001;
inline constexpr FaultPlace place_create_result = 0x0010'0002;
inline constexpr FaultPlace place_read_params = 0x0010'0003;
inline constexpr FaultPlace place_write_result = 0x0010'0004;
inline constexpr FaultPlace place_close_result = 0x0010'0005;
// The run (engine)
inline constexpr FaultPlace place_table_row = 0x0012'0001;
inline constexpr FaultPlace place_time_step = 0x0013'0001;
inline constexpr FaultPlace place_rest_test = 0x0013'0002;
inline constexpr FaultPlace place_stage_boundary = 0x0013'0003;
inline constexpr FaultPlace place_final_report = 0x0014'0001;

struct FaultPlaceName {
    FaultPlace place;
    std::string_view name;  // what runs there
};

inline constexpr FaultPlaceName fault_places[] = {
    {place_initial_state, "initial state"},
    {place_refresh_balance, "osmotic and charge balance"},
    {place_cotransport, "cotransport flux"},
    {place_flux_cell, "flux table cell"},
    {place_cell_rates, "rates of na, k, cl"},
    {place_residual, "zero-current residual"},
    {place_bracket_scan, "scan for a bracket of the potential"},
    {place_refinement, "refinement of the potential"},
    {place_zeroin, "zeroin"},
    {place_open_data, "opening data.txt"},
    {place_create_result, "creating res.txt"},
    {place_read_params, "reading the parameters"},
    {place_write_result, "writing res.txt"},
    {place_close_result, "closing res.txt"},
    {place_table_row, "table row"},
    {place_time_step, "integration step"},
    {place_rest_test, "rest test"},
    {place_stage_boundary, "stage boundary"},
    {place_final_report, "final report"},
};

namespace detail {
constexpr bool places_ascend()
{
    for (std::size_t i = 1; i < std::size(fault_places); ++i)
        if (!(fault_places[i - 1].place < fault_places[i].place))
            return false;
    return true;
}
static_assert(places_ascend(), "each place once, in ascending order");
}  // namespace detail

// What runs at a place; empty for 0 (no fault) and for a number that is no
// place of the program.
constexpr std::string_view place_name(FaultPlace place)
{
    for (const FaultPlaceName& p : fault_places)
        if (p.place == place)
            return p.name;
    return {};
}

// Writes the place as the program prints it, XXXX:XXXX in upper-case
// hexadecimal, into the 9 characters at out.
constexpr void write_place_text(FaultPlace place, char* out)
{
    constexpr char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i)
        out[i + (i >= 4)] = hex[(place >> (28 - 4 * i)) & 0xFu];
    out[4] = ':';
}

inline std::string place_text(FaultPlace place)
{
    std::string text(9, ' ');
    write_place_text(place, text.data());
    return text;
}

}  // namespace cellsim
