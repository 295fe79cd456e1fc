// How a run ends, and the name of each ending (the study tool's `ending`
// column). A fault names its number and place (cellsim/fault_places.hpp).
#pragma once

#include <string_view>

namespace cellsim {

enum class Ending {
    complete,          // the time course ended at rest or after row 10; the report is written
    bad_initial_data,  // "BAD INITIAL DATA"
    range_not_found,   // "RANGE NOT FOUND": no bracket of the potential
    low_sodium,        // "LOW SODIUM": na fell to 0.1 or below
    fault,             // a fault ended the run; see RunResult::fault
    // Endings of the steady-state solve (steady_state.hpp):
    swelling,       // the trajectory runs to A/V -> 0: no finite steady state, the cell swells without bound
    no_potential,   // the zero-current condition has no root (e.g. every permeability 0)
    not_converged,  // neither Newton nor the continuation settled
    // Of the time course by CVODE (cellsim_ode): the integrator gave up; the
    // study tool's column names CVODE's flag, e.g. cvode_too_much_work.
    solver_failure,
};

constexpr std::string_view ending_name(Ending e)
{
    switch (e) {
    case Ending::complete: return "complete";
    case Ending::bad_initial_data: return "bad_initial_data";
    case Ending::range_not_found: return "range_not_found";
    case Ending::low_sodium: return "low_sodium";
    case Ending::fault: return "fault";
    case Ending::swelling: return "swelling";
    case Ending::no_potential: return "no_potential";
    case Ending::not_converged: return "not_converged";
    case Ending::solver_failure: return "solver_failure";
    }
    return "fault";
}

}  // namespace cellsim
