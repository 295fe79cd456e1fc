// What a study varies, as its manifest records it: the parameters along
// its axes (with their scales) or the columns of its design table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study {

// A parameter the study varies: along an axis (with the axis's number) or as
// a column of its design table.
struct Varied {
    std::string name;
    std::size_t axis = 0;  // 1, 2, ...; 0 for a design column
    bool log = false;      // a range with scale = "log"
};

struct StudyShape {
    bool design = false;
    std::vector<Varied> varied;
    std::vector<std::string> stages;  // the protocol's stage names, in order
    long long every = 0;              // the time course's cadence in steps; 0: the table's rows
    bool timecourse = true;           // false: the study wrote no timecourse.csv
    std::string method = "euler";     // how the runs were computed: euler, steady, cvode

    [[nodiscard]] const Varied* find(std::string_view name) const;
    [[nodiscard]] std::vector<std::string_view> names() const;
};

// Reads OUT/manifest.json; an InputError when it is missing or not this
// tool's.
StudyShape read_shape(const std::filesystem::path& out);

}  // namespace cellsim::study
