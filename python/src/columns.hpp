// The columns of a table the study tool writes (summary.csv, timecourse.csv),
// read back from its text: a column of numbers as the doubles their shortest
// texts denote (std::from_chars, correctly rounded: the very doubles the runs
// computed), any other column as its texts. Rows are added as the runs
// deliver them, so that a study's rows are never all held as text at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::python {

struct Column {
    std::string name;
    bool numeric = true;        // every field so far empty or a number
    std::vector<double> numbers;  // while numeric; NaN for an empty field
    std::vector<std::string> texts;  // once not
};

class ColumnTable {
public:
    // The header line, with or without its line end. A column named
    // `stage` holds texts whatever they look like.
    explicit ColumnTable(std::string_view header);

    // Rows ended by CR LF (or LF); a row of another number of fields than
    // the header throws std::runtime_error.
    void add_rows(std::string_view rows);

    [[nodiscard]] std::vector<Column>& columns() { return columns_; }
    [[nodiscard]] const std::vector<Column>& columns() const { return columns_; }
    [[nodiscard]] std::size_t row_count() const { return rows_; }

private:
    std::vector<Column> columns_;
    std::size_t rows_ = 0;
};

}  // namespace cellsim::python
