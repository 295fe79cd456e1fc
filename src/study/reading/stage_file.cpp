/*
 * Turns a study's stage tables into a vector of Stage, in file order. read_stages settles each
 * stage's name and passes its table to read_stage, which calls read_changes for the set table,
 * then for the scale table, and last reads the duration. Both calls append to one list of changes,
 * which is how a parameter given in both is caught. Nothing is applied here: a factor stays a
 * factor until stage_params uses it. A fault throws, so a caller gets all the stages or none.
 */
#include "study/reading/stage_file.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"
#include "study/reading/values.hpp"
#include "study/reading/toml_file.hpp"

namespace cellsim::study {

namespace {

constexpr std::string_view stage_keys[] = {"name", "set", "scale", "duration"};

using StageReader = TomlFile;  // labelled "stage N"

// A stage name goes into the CSV files as it is: it must need no quoting.
bool plain_name(std::string_view name)
{
    // The cast matters where char is signed: the bytes of UTF-8 letters would be negative, thus
    // below 0x20, and "é" would be refused as a control character. An empty name is refused too.
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

void read_changes(const StageReader& r, const toml::node& node, StageChange::Kind kind, bool first_stage,
                  std::vector<StageChange>& changes)
{
    const char* const what = kind == StageChange::Kind::set ? "set" : "scale";
    const auto* table = node.as_table();
    if (table == nullptr)
        r.fail_at(node.source(), std::string(what) + " must be a table of parameters, as " + what +
                                     " = { beta = 0.5 }");
    for (const auto& [key, value] : keys_in_file_order(*table)) {
        const std::string name(key->str());
        const auto param = param_index(name);
        if (!param)
            r.fail_at(key->source(),
                      unknown_name_message("parameter", name, nearest_name(name, param_names)));
        if (!first_stage && is_initial_state_param(*param))
            r.fail_at(key->source(), name + " builds the initial state: only the first stage may change it");
        if (kind == StageChange::Kind::scale && *param == hp_index)
            r.fail_at(key->source(), "hp is a count of steps: set it, do not scale it");
        // One table cannot hold a key twice, so a match can only come from the earlier call for
        // the other table: set = { pk = 0.4 } with scale = { pk = 2 } fails here, at the pk of
        // scale.
        const auto same = std::find_if(changes.begin(), changes.end(),
                                       [&](const StageChange& c) { return c.param == *param; });
        if (same != changes.end())
            r.fail_at(key->source(), name + " is both set and scaled; give one or the other");
        const auto number = toml_number(*value);
        if (!number)
            r.fail_at(value->source(), name + ": the " + (kind == StageChange::Kind::set ? "value" : "factor") +
                                           " must be a number");
        double v = *number;
        // A set value is one a data.txt could hold, as a varied one is; a
        // factor is held to the same limits.
        if (kind == StageChange::Kind::set) {
            v = checked_value(*param, v, r.prefix(value->source()));
        } else {
            // A factor is no value of the parameter, so it goes through admissible_real, which
            // knows nothing of the parameter, and not through checked_value.
            const auto factor = admissible_real(v);
            if (!factor)
                r.fail_at(value->source(), name + ": the factor " + number_text(v) +
                                               " is beyond what data.txt can hold (a magnitude of at most " +
                                               number_text(largest_param) + ")");
            v = *factor;
        }
        changes.push_back({*param, kind, v});
    }
}

Stage read_stage(const StageReader& r, const toml::table& t, bool first_stage)
{
    Stage stage;
    for (const auto& [key, value] : t)
        if (std::find(std::begin(stage_keys), std::end(stage_keys), key.str()) == std::end(stage_keys))
            r.fail_at(key.source(), unknown_name_message("stage key", key.str(), nearest_name(key.str(), stage_keys)));

    // set is read before scale whatever their order in the file; this gives the order that Stage
    // promises for its changes.
    if (const toml::node* set = t.get("set"))
        read_changes(r, *set, StageChange::Kind::set, first_stage, stage.changes);
    if (const toml::node* scale = t.get("scale"))
        read_changes(r, *scale, StageChange::Kind::scale, first_stage, stage.changes);

    const toml::node* duration = t.get("duration");
    if (duration == nullptr)
        r.fail_at(t.source(), "needs a duration: \"rest\" or a model time, as duration = 600");
    const std::string expected = "duration must be \"rest\" or a positive model time";
    if (const auto* text = duration->as_string()) {
        if (text->get() != "rest")
            r.fail_at(duration->source(), expected + ", not \"" + text->get() + "\"");
        // A new Stage already runs until rest, so the text "rest" leaves its fields as they are.
        return stage;
    }
    const auto number = toml_number(*duration);
    if (!number)
        r.fail_at(duration->source(), expected);
    const double d = *number;
    // For messages only: an integer is shown with its own digits, not by way of the double.
    const std::string shown =
        duration->as_integer() != nullptr ? std::to_string(duration->as_integer()->get()) : number_text(d);
    // Written as a negation so that NaN, which is not greater than 0, is refused as well; infinity
    // passes that test and needs the second one.
    if (!(d > 0.0) || !std::isfinite(d))
        r.fail_at(duration->source(), expected + ", not " + shown);
    // The count is the duration over 0.1, rounded: 600 gives 6000 steps, while 0.04 rounds to 0
    // and is refused below. No count at all means it is too large.
    const auto steps = steps_of_duration(d);
    if (!steps)
        r.fail_at(duration->source(), "duration " + shown + " is more steps of 0.1 than a stage can take");
    if (*steps == 0)
        r.fail_at(duration->source(), "duration " + shown + " is less than one step of 0.1");
    // These three change together: length() takes steps only once until_rest is false.
    stage.until_rest = false;
    stage.duration = d;
    stage.steps = *steps;
    return stage;
}

}  // namespace

std::vector<Stage> read_stages(const std::string& shown, const toml::node& node)
{
    const TomlFile file{shown};
    const auto* array = node.as_array();
    // Asked before the test for tables, so that an empty list gets a message of its own.
    if (array != nullptr && array->empty())
        file.fail_at(node.source(), "an empty list of stages: give one [[stage]] per stage, or none for a study of one stage");
    if (array == nullptr || !array->is_array_of_tables())
        file.fail_at(node.source(), "stage must be tables: one [[stage]] per stage, in order");
    std::vector<Stage> stages;
    for (const toml::node& item : *array) {
        const toml::table& t = *item.as_table();
        const std::size_t number = stages.size() + 1;
        StageReader r{shown, "stage " + std::to_string(number)};
        // A stage without a name is called by its number, counted from 1. The label starts with
        // the number alone and gains the name once that has been accepted, so later messages show
        // both.
        std::string name = std::to_string(number);
        if (const toml::node* n = t.get("name")) {
            const auto* text = n->as_string();
            if (text == nullptr || !plain_name(text->get()))
                r.fail_at(n->source(), "name must be a text without commas, quotes or control characters");
            name = text->get();
            r.label += " (\"" + name + "\")";
        }
        Stage stage = read_stage(r, t, number == 1);
        stage.name = std::move(name);
        // Default names take part: a first stage named "2" clashes with an unnamed second one.
        // That stage has no name key to point at, so the error then points at its table.
        for (const Stage& before : stages)
            if (before.name == stage.name)
                r.fail_at(t.get("name") ? t.get("name")->source() : t.source(),
                          "another stage is named \"" + stage.name + "\"; stage names must differ");
        stages.push_back(std::move(stage));
    }
    return stages;
}

}  // namespace cellsim::study
