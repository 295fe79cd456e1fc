// A study: the base parameters, the runs to vary over them and what to keep.
// Read from a study file (TOML) or built from the options of the quick form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/reading/base_file.hpp"
#include "study/plan.hpp"
#include "study/reading/stages.hpp"

namespace cellsim::study {

// How each run is computed: [run] in a study file, --method, --until,
// --t_max, --rtol and --atol in the quick form.
enum class Method {
    euler,   // the program's Euler steps and potential solve
    steady,  // the steady state solved (cellsim/steady_state.hpp); no time course
    cvode,   // the time course integrated by SUNDIALS CVODE with error control (cellsim/ode.hpp)
};
enum class Until {
    rest,  // Euler steps until the rest test passes, at most t_max of model time
    rows,  // the program's ten blocks of hp steps, exactly
};

// Model time every bundled example and the pump block reach rest in (the
// slowest, the unpumped cell, takes 9,500), with room to spare.
inline constexpr double default_t_max = 20000.0;

// The relative tolerances method = "cvode" takes.
inline constexpr double min_rtol = 1e-14, max_rtol = 1e-2;

struct OutputOptions {
    bool keep_res = false;    // runs/NNNNNN/{data.txt,res.txt}; needs until = rows
    std::int64_t every = 0;   // time-course cadence in steps; 0: the table's rows
    bool timecourse = true;   // timecourse.csv is written
    Method method = Method::euler;
    Until until = Until::rest;
    double t_max = default_t_max;  // until = rest: the model time at which a run stops unrested
    double rtol = 1e-8;            // method = cvode: the relative tolerance
    double atol = 0.0;             // method = cvode: the absolute tolerance; 0: 1e-3 rtol S
    double interval = 0.0;         // time-course rows every interval of model time; 0: none asked

    // The Euler steps between time-course rows: every, or round(interval / 0.1).
    [[nodiscard]] std::int64_t every_steps() const;

    // The stage length "rest" stands for.
    [[nodiscard]] StageLength rest_length() const;
};

const char* method_name(Method m);
const char* until_name(Until u);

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

// "euler" / "steady" / "cvode", "rest" / "rows"; none for anything else.
std::optional<Method> parse_method(std::string_view text);
std::optional<Until> parse_until(std::string_view text);

// What a study may not combine: keep = "res" without until = "rows";
// method = "steady" with kept files, a time-course cadence or a stage of a
// given duration; method = "cvode" with kept files, until = "rows" or a
// cadence in steps; every with interval; method = "cvode" in a tool built
// without CVODE. Throws InputError saying why.
void check_run_options(const OutputOptions& o, const std::vector<Stage>& stages);

// Reads STUDY.toml; relative paths in it are relative to its folder.
Study load_study_file(const std::string& shown);

// The quick form: a base file and one axis per --vary.
Study quick_study(const std::string& base, const std::vector<std::string>& varies, const OutputOptions& output);

// One --vary: name=from:to:count[:linear|log] or name=v1,v2,...
Axis parse_vary(std::string_view text);

}  // namespace cellsim::study
