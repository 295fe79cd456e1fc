// What the axes and legends of a figure say: each quantity with its unit.
// Concentrations are in mM, potentials in mV, time in the unit the rates
// are given in ("model time").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study {

// A parameter on an axis: "external K, k0 (mM)".
std::string parameter_label(std::string_view name);

// Columns that share a panel: the three ions, their rates, their
// potentials, the flux columns, the balances; any other column alone.
std::string_view family(std::string_view column);

// The y label of a panel of columns of one family: "membrane potential U (mV)".
std::string axis_label(std::string_view family_name, const std::vector<std::string>& columns);

// What a column of a panel of several is, in a legend: "Na" for na.
std::string column_title(std::string_view column);

// Consecutive columns of one family make one panel.
std::vector<std::vector<std::string>> panels(const std::vector<std::string>& columns);

// A value for a legend or title, to 4 significant digits: "3.42".
std::string short_number(std::string_view text);

}  // namespace cellsim::study
