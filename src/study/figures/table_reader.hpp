// The study's tables as plot reads them: summary.csv and timecourse.csv,
// line by line, a row a list of fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study {

// The fields of a line of a table, split at every comma.
std::vector<std::string_view> split_fields(std::string_view line);

// A run number: decimal digits only.
std::optional<std::uint64_t> run_number(std::string_view text);

// A field as a finite number; none for an empty field, a text or NaN.
std::optional<double> finite_number(std::string_view text);

// A table of the study read line by line; a last line without its line end
// (a study still running, or stopped mid-row) is not read.
class TableReader {
public:
    TableReader(const std::filesystem::path& path, std::string shown);

    bool next(std::string& line);

    // The next row; in a study of stages, the last row of the next run: its
    // state at the end of the protocol.
    bool next_final(std::string& line);

    [[nodiscard]] const std::vector<std::string>& header() const { return header_; }
    [[nodiscard]] const std::string& shown() const { return shown_; }
    [[nodiscard]] std::optional<std::size_t> column(std::string_view name) const;

private:
    std::ifstream in_;
    std::string shown_;
    std::vector<std::string> header_;
    std::string ahead_;
    bool have_ahead_ = false;
};

// The study's summary.csv and timecourse.csv, opened.
TableReader summary_table(const std::filesystem::path& out);
TableReader timecourse_table(const std::filesystem::path& out);

// The runs summary.csv holds, in its order.
std::vector<std::uint64_t> summary_run_list(const std::filesystem::path& out);

// The volume a figure draws unless told otherwise: in a study of stages
// relative to the end of the first stage, the control (v_rel_stage0); else
// relative to the run's start (v_rel); VA in a table without either.
std::string default_volume(const TableReader& table, bool staged);

// An InputError naming the column the table lacks and the nearest it has.
[[noreturn]] void unknown_column(const std::string& option, const std::string& name, const std::string& shown,
                                 std::span<const std::string_view> choices);

}  // namespace cellsim::study
