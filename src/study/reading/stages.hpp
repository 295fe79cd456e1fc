// The stages of a protocol, as a study file gives them: each sets or scales
// some parameters and runs for a model time or until rest. The stages apply
// in order to every run of the study, a change lasting into the later stages
// until changed again; the first stage's changes apply before the initial
// state is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <cellsim/cell_params.hpp>

#include "engine/stage.hpp"

namespace cellsim::study {

struct StageChange {
    enum class Kind { set, scale };
    std::size_t param = 0;
    Kind kind = Kind::set;
    double value = 0.0;  // the new value, or the factor
};

struct Stage {
    std::string name;
    std::vector<StageChange> changes;  // the sets, then the scales, each in the file's order
    bool until_rest = true;
    double duration = 0.0;    // model time, unless until_rest
    std::int64_t steps = 0;   // round(duration / 0.1), unless until_rest

    [[nodiscard]] StageLength length() const
    {
        return until_rest ? StageLength::rest() : StageLength::steps(steps);
    }
};

// kv, na_init, k_init and cl_init: they build the initial state and mean
// nothing once the cell exists, so only the first stage may change them.
bool is_initial_state_param(std::size_t param);

// The parameters of a stage: `current` (those of the stage before, or the
// run's own for the first stage) with the stage's values set and its
// factors applied.
CellParams stage_params(const CellParams& current, const Stage& stage);

// What makes two protocols the same for --resume.
nlohmann::json stages_identity(const std::vector<Stage>& stages);

}  // namespace cellsim::study
