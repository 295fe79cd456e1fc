// The end of one potential solve, plain or fast, as bits: the fault and its
// place, or whether a bracket was found, the bracket and the root.
#pragma once

#include <bit>
#include <cstdint>
#include <ostream>

#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "support/arithmetic_fault.hpp"

namespace cellsim::testing {

// Bounds and root are compared as bit patterns, so equality is exact: 0.0 and -0.0 differ, while
// two NaNs with the same bits are equal.
struct Outcome {
    int fault = 0;
    FaultPlace place = 0;
    bool found = false;
    std::uint64_t unach = 0, ukon = 0, u = 0;  // bits

    bool operator==(const Outcome&) const = default;
};

// The bits print as doubles at the stream's own precision, so two unequal outcomes can look the
// same in a failure message.
inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "fault " << o.fault << " place " << std::hex << o.place << std::dec << " found " << o.found
              << " unach " << std::bit_cast<double>(o.unach) << " ukon " << std::bit_cast<double>(o.ukon)
              << " u " << std::bit_cast<double>(o.u);
}

template <class Bracket, class Solve>
Outcome outcome_of(Bracket bracket, Solve solve)
{
    // Fields are filled as the solve proceeds, so a fault leaves the later ones at zero: one
    // thrown by bracket leaves found false, one thrown by solve keeps found true and both bounds,
    // with u at 0.
    Outcome o;
    try {
        Real unach = window_low, ukon = window_high;
        o.found = bracket(unach, ukon);
        o.unach = std::bit_cast<std::uint64_t>(unach.value());
        o.ukon = std::bit_cast<std::uint64_t>(ukon.value());
        if (o.found)
            o.u = std::bit_cast<std::uint64_t>(solve(unach, ukon).value());
    } catch (const Fault& fault) {
        o.fault = fault.number;
        o.place = fault.place;
    }
    return o;
}

inline Outcome plain(const CellParams& p, const CellState& s)
{
    return outcome_of([&](Real& lo, Real& hi) { return find_potential_bracket(p, s, lo, hi); },
                      [&](Real lo, Real hi) { return solve_potential(p, s, lo, hi); });
}

// solve is given neither p nor s, so it must follow find_bracket on the same solver; outcome_of
// keeps that order.
inline Outcome fast(FastPotential& solver, const CellParams& p, const CellState& s)
{
    return outcome_of([&](Real& lo, Real& hi) { return solver.find_bracket(p, s, lo, hi); },
                      [&](Real lo, Real hi) { return solver.solve(lo, hi); });
}

}  // namespace cellsim::testing
