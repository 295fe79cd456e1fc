// Ranges as files give them: a range of a study's axis, { from, to, count,
// scale } in the study file, and the ranges of a sampled design, one line
// per parameter of RANGES.toml, { from, to, scale }, the count being -n.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "study/range.hpp"
#include "study/reading/toml_file.hpp"

namespace cellsim::study {

enum class RangeForm {
    axis,     // from, to, count, scale; every point checked as a value of the parameter
    sampled,  // from, to, scale; the ends within what data.txt can hold
};

// Reads a range table of parameter `param`; an InputError names the file,
// line and column.
Range read_toml_range(const TomlFile& f, std::size_t param, const toml::table& t, RangeForm form);

// A parameter's range in a sampled design.
struct SampleRange {
    std::string name;  // a parameter name, as a design table's header takes it
    Range range;       // its count unused
};

// Reads RANGES.toml: one key per parameter, in the file's order. An
// InputError names the file, line and column.
std::vector<SampleRange> read_ranges(const std::string& shown, std::string_view bytes);

}  // namespace cellsim::study
