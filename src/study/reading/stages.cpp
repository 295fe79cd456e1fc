/*
 * Applies a stage's changes to a set of parameters and writes a list of stages as JSON that can be
 * compared.
 */
#include "study/reading/stages.hpp"

#include "study/parameters.hpp"

namespace cellsim::study {

bool is_initial_state_param(std::size_t param)
{
    return parameter_at(param).initial_state;
}

CellParams stage_params(const CellParams& current, const Stage& stage)
{
    // Works on a copy; pass the result on as the next stage's current. With pk = 0.8, two stages
    // that each scale it by 0.5 give 0.4, then 0.2.
    CellParams p = current;
    for (const StageChange& c : stage.changes) {
        if (c.kind == StageChange::Kind::set)
            set_param(p, c.param, c.value);
        else  // hp is never scaled (the reading of the stages refuses it)
            set_param(p, c.param, get_param(p, c.param) * c.value);
    }
    return p;
}

nlohmann::json stages_identity(const std::vector<Stage>& stages)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Stage& s : stages) {
        nlohmann::json set = nlohmann::json::object(), scale = nlohmann::json::object();
        // JSON objects sort their keys, so the order within set or scale makes no difference.
        for (const StageChange& c : s.changes)
            (c.kind == StageChange::Kind::set ? set : scale)[std::string(param_names[c.param])] = number_text(c.value);
        list.push_back({{"name", s.name},
                        {"set", set},
                        {"scale", scale},
                        {"duration", s.until_rest ? std::string("rest") : number_text(s.duration)}});
    }
    return list;
}

}  // namespace cellsim::study
