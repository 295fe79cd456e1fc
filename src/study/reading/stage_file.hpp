// The [[stage]] tables of a study file.
#pragma once

#include <string>
#include <vector>

#include <toml++/toml.h>

#include "study/reading/stages.hpp"

namespace cellsim::study {

// Reads the value of the key "stage": an array of tables, one per stage, in
// order. Every fault is an InputError naming the file, line and column:
// an empty list, an unknown key or parameter (with the nearest name), an
// initial-state parameter in a later stage, hp scaled or set to a
// non-integer, a parameter both set and scaled, a value a data.txt could not
// hold, a duration that is neither "rest" nor a positive model time of at
// least one step, two stages of one name.
std::vector<Stage> read_stages(const std::string& shown, const toml::node& node);

}  // namespace cellsim::study
