/*
 * Derives A/V, V/A and z from na, k and cl, at the start and after the ions change, and tests a
 * state's signs.
 */
#include "model/cell_state.hpp"

namespace cellsim {

CellState make_initial_state(const CellParams& p)
{
    const PlaceScope place(place_initial_state);
    CellState s;
    s.na = p.na_init * p.kv;
    s.k = p.k_init * p.kv;
    s.cl = p.cl_init * p.kv;
    s.av = ((((p.k0 + p.na0) + p.cl0) + p.B0) - s.k) - s.na - s.cl;  // A/V = S - na - k - cl
    s.va = unit_volume / s.av;
    s.z = ((s.cl - s.na) - s.k) * s.va / unit_volume;
    return s;  // t and the rates start at 0
}

void refresh_balance(const CellParams& p, CellState& s)
{
    const PlaceScope place(place_refresh_balance);
    // A/V must come first: z and V/A both divide by it.
    s.av = ((((p.k0 + p.na0) + p.cl0) + p.B0) - s.k) - s.na - s.cl;
    s.z = ((s.cl - s.na) - s.k) / s.av;
    s.va = unit_volume / s.av;
}

bool state_is_valid(const CellState& s)
{
    // With V/A positive, z < 0 means na + k exceeds cl.
    return s.na > 0.0 && s.k > 0.0 && s.cl > 0.0 && s.va > 0.0 && s.z < 0.0;
}

}  // namespace cellsim
