#include "engine/stage.hpp"

#include <cmath>

#include "model/time_step.hpp"

namespace cellsim {

std::optional<std::int64_t> steps_of_duration(double duration)
{
    if (!(duration > 0.0) || !std::isfinite(duration))
        return std::nullopt;
    const double n = std::round(duration / dt);
    if (!(n <= static_cast<double>(max_stage_steps)))
        return std::nullopt;
    return static_cast<std::int64_t>(n);
}

Real external_osmolarity(const CellParams& p)
{
    return ((p.na0 + p.k0) + p.cl0) + p.B0;  // S = na0 + k0 + cl0 + B0
}

void apply_boundary_law(const CellParams& before, const CellParams& after, CellState& s)
{
    // Water crosses the membrane far faster than any ion: on the time scale
    // of the model it is always at osmotic balance, na + k + cl + A/V = S.
    // A medium that changes at once from osmolarity S to S' therefore moves
    // water at once, before any ion has time to cross: the amounts of Na, K,
    // Cl and of the impermeant solute in the cell stay, and only the volume
    // changes, by S/S', which scales every internal concentration by S'/S.
    // The balance refresh then gives A/V scaled by S'/S (the solute's amount
    // is unchanged, its volume is not) and z as it was (charge balance is
    // homogeneous in the concentrations), both to rounding.
    //
    // A boundary that keeps S (a change of the transporters, or one ion
    // exchanged for another at equal osmolarity) moves no water: the state
    // is left exactly as it is, so that a stage that changes nothing
    // continues the cell bit for bit.
    const PlaceScope place(place_stage_boundary);
    const Real s_before = external_osmolarity(before);
    const Real s_after = external_osmolarity(after);
    if (s_after == s_before)
        return;
    const Real ratio = s_after / s_before;  // S'/S; S = 0 is a division by zero
    // A volume scaled by a factor that is not positive is no volume: a medium
    // of osmolarity 0 or of the opposite sign cannot be balanced.
    if (!(ratio > 0.0))
        raise_fault(fault_invalid_operation, place_stage_boundary);
    s.na = s.na * ratio;
    s.k = s.k * ratio;
    s.cl = s.cl * ratio;
    refresh_balance(after, s);  // A/V = S' - na - k - cl, z, V/A
}

}  // namespace cellsim
