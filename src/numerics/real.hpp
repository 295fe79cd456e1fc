// The model's reals (cellsim/real.hpp) and the place of the routine that is
// running, which a fault reports: each routine of the model names its place
// from cellsim/fault_places.hpp with a PlaceScope.
#pragma once

#include <cellsim/fault_places.hpp>
#include <cellsim/real.hpp>

namespace cellsim {

namespace detail {
inline thread_local FaultPlace fault_place = 0;  // the place of the routine now running
}

inline FaultPlace current_fault_place() { return detail::fault_place; }

// Names the routine that is running for the fault report. Scopes nest: the
// place of the caller comes back when the callee returns.
class PlaceScope {
public:
    explicit PlaceScope(FaultPlace place) : saved_(detail::fault_place) { detail::fault_place = place; }
    ~PlaceScope() { detail::fault_place = saved_; }
    PlaceScope(const PlaceScope&) = delete;
    PlaceScope& operator=(const PlaceScope&) = delete;

private:
    FaultPlace saved_;
};

}  // namespace cellsim
