// A study: the base parameters, the runs to vary over them and what to keep.
// Read from a study file (TOML) or built from the options of the quick form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "study/reading/base_file.hpp"
#include "study/plan.hpp"
#include "study/reading/stages.hpp"

namespace cellsim::study {

struct OutputOptions {
    bool keep_res = false;    // runs/NNNNNN/{data.txt,res.txt}
    std::int64_t every = 0;   // time-course cadence in steps; 0: the table's rows
    bool timecourse = true;   // timecourse.csv is written
};

struct SourceFile {
    std::string shown;  // the path as given; empty when there is none
    std::string bytes;  // as read (a study file; a design is not kept)
    std::uint64_t size = 0;
    std::string fnv1a64;  // the fingerprint of its bytes
};

struct Study {
    Plan plan;
    OutputOptions output;
    SourceFile study_file;  // empty for the quick form
    BaseFile base;
    SourceFile design_file;
    std::vector<Stage> stages;  // none: one stage until rest, as the program runs
};

// Reads STUDY.toml; relative paths in it are relative to its folder.
Study load_study_file(const std::string& shown);

// The quick form: a base file and one axis per --vary.
Study quick_study(const std::string& base, const std::vector<std::string>& varies, const OutputOptions& output);

// One --vary: name=from:to:count[:linear|log] or name=v1,v2,...
Axis parse_vary(std::string_view text);

}  // namespace cellsim::study
