// A stage of a run integrated by CVODE (method = "cvode"), in the terms the
// summary and the time course read a run in. Built when the study tool is
// built with cellsim_ode (CELLSIM_STUDY_CVODE).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <cellsim/cell_params.hpp>
#include <cellsim/result.hpp>

#include "model/cell_state.hpp"

namespace cellsim::study {

struct CvodeOptions {
    double rtol = 0.0;
    double atol = 0.0;      // 0: the default, 1e-3 rtol S
    double interval = 0.0;  // a time-course row every interval of model time; 0: the start and end rows only
};

struct CvodeStage {
    // complete at rest or at the end of the stage's duration (or t_max);
    // low_sodium, swelling, no_potential, bad_initial_data, fault; or
    // solver_failure, named in ending_text.
    RunResult result;
    std::string ending_text;  // "cvode_<flag>" after a failure of CVODE, else empty
    std::optional<double> t_rest;
    std::int64_t rhs_evaluations = 0;  // CVODE's steps are result.steps
};

// Called with every time-course row of the stage and the CVODE steps taken
// in the stage up to it.
using CvodeRow = std::function<void(const CellState& s, std::int64_t steps)>;

// The first stage (first: from the initial state params give) or a later
// one (from `carried`, which a stage under `before` left, across the
// boundary), until rest within `duration` or for `duration` of model time.
// One CVODE integrator per thread serves every stage the thread runs.
CvodeStage run_cvode_stage(bool first, const CellParams& before, const CellParams& params, const CellState& carried,
                           bool until_rest, double duration, const CvodeOptions& options, const CvodeRow& row);

}  // namespace cellsim::study
