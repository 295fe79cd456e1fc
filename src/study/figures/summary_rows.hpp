// The runs a figure draws, as summary.csv describes them: a row per run
// (the end of its protocol, or of a chosen stage), only those that pass
// the request's --where tests, and the text of the legend that tells them
// apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "study/figures/figure.hpp"
#include "study/figures/study_shape.hpp"

namespace cellsim::study {

struct SummaryRow {
    std::uint64_t run = 0;
    std::vector<std::string> fields;  // of the columns asked for, in their order
};

struct SummaryRows {
    std::string shown;                 // the table's path, for messages
    std::vector<std::string> header;   // of the whole table
    std::vector<std::string> columns;  // asked for, in the order of each row's fields
    std::vector<SummaryRow> rows;      // in run order
    std::set<std::uint64_t> all_runs;  // every run the table has, passing or not

    // The field of `column` (one of those asked for); empty when it is not.
    [[nodiscard]] std::string_view field(const SummaryRow& row, std::string_view column) const;
    [[nodiscard]] bool has(std::string_view column) const;
};

// summary.csv's row of each run: of `stage` when it is given (a run that
// did not reach it has none), else the run's last; only the runs for which
// every `where` holds, and of `only` when it is given. The columns asked
// for that the table lacks are left out (`has` says which are there); a
// --where column it lacks is an InputError with the nearest name.
SummaryRows read_summary_rows(const std::filesystem::path& out, std::vector<std::string> columns,
                              const std::optional<std::string>& stage, const std::vector<Where>& where,
                              const std::set<std::uint64_t>* only = nullptr);

// An InputError unless the study has the stage `name` (option names the
// option); the study's stages come from its manifest.
void check_stage(const StudyShape& shape, const std::string& option, const std::string& name);

// The varied parameters, name = value, of the names given: "pk = 0.2, beta = 0.5".
std::string values_text(const SummaryRows& rows, const SummaryRow& row, const std::vector<std::string>& names);

// The varied parameters of the shape that take more than one value among
// the rows (they tell the runs apart), and those that take one (they are
// the same for all: a title).
struct VariedSplit {
    std::vector<std::string> differ;
    std::vector<std::string> same;
};
VariedSplit split_varied(const StudyShape& shape, const SummaryRows& rows);

// Whether the row's run is known not to be at rest (at_rest = no).
bool not_at_rest(const SummaryRows& rows, const SummaryRow& row);

}  // namespace cellsim::study
