/*
 * Reads a study's comma-separated tables one line at a time, without quoting rules. Constructing a
 * TableReader consumes the header line, and column() then turns names into positions for the
 * fields that split_fields cuts from each row. next gives every complete line, while next_final
 * gives one row per run by holding one line ahead. The two share a stream but next does not return
 * the held line, so a caller should keep to one of them.
 */
#include "study/figures/table_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;

// The views point into the caller's line and end with it. Empty fields are kept: "3,,x" gives
// three fields, and an empty line gives one empty field.
std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

std::optional<std::uint64_t> run_number(std::string_view text)
{
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end must be compared too, or
    // "12x" would pass as 12. A sign, a leading space or a number beyond 64 bits gives none.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::optional<double> finite_number(std::string_view text)
{
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also accepts the texts nan and inf, which is why isfinite is needed.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

TableReader::TableReader(const fs::path& path, std::string shown)
    : in_(path, std::ios::binary), shown_(std::move(shown))
{
    if (!in_)
        fail(shown_ + ": cannot be read (" + std::strerror(errno) + "); is this the folder of a study?");
    std::string line;
    if (!next(line))
        fail(shown_ + ": no header; is this the folder of a study?");
    for (const auto f : split_fields(line))
        header_.emplace_back(f);
}

bool TableReader::next(std::string& line)
{
    // The end of the file is flagged only when getline meets it before a line end, so a complete
    // last row is still returned and an unfinished one is dropped.
    if (!std::getline(in_, line) || in_.eof())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool TableReader::next_final(std::string& line)
{
    if (!column("stage"))
        return next(line);
    // Starts from the row that ended the previous call, or reads one on the first call; false once
    // neither exists.
    if (!have_ahead_ && !(have_ahead_ = next(ahead_)))
        return false;
    line = std::move(ahead_);
    have_ahead_ = false;
    const auto run_of = [](const std::string& l) { return std::string_view(l).substr(0, l.find(',')); };
    // Rows of a run must be adjacent. For rows 0,a then 0,b then 1,a the first call returns 0,b
    // and holds 1,a, which the second call returns when the file ends.
    for (std::string n; next(n);) {
        if (run_of(n) != run_of(line)) {
            ahead_ = std::move(n);
            have_ahead_ = true;
            break;
        }
        line = std::move(n);
    }
    return true;
}

std::optional<std::size_t> TableReader::column(std::string_view name) const
{
    const auto it = std::find(header_.begin(), header_.end(), name);
    if (it == header_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - header_.begin());
}

std::string default_volume(const TableReader& table, bool staged)
{
    // A study with stages whose table lacks this column falls through to the choices for one
    // without.
    if (staged && table.column("v_rel_stage0"))
        return "v_rel_stage0";
    return table.column("v_rel") ? "v_rel" : "VA";
}

TableReader summary_table(const fs::path& out) { return {out / "summary.csv", (out / "summary.csv").string()}; }

TableReader timecourse_table(const fs::path& out)
{
    return {out / "timecourse.csv", (out / "timecourse.csv").string()};
}

std::vector<std::uint64_t> summary_run_list(const fs::path& out)
{
    TableReader table = summary_table(out);
    const auto run_at = table.column("run");
    if (!run_at || *run_at != 0)
        fail(table.shown() + ": not the summary of a study (no run column)");
    std::vector<std::uint64_t> runs;
    std::string line;
    // next_final makes this one entry per run even when each stage has its own row.
    while (table.next_final(line)) {
        const auto comma = line.find(',');
        if (const auto r = run_number(std::string_view(line).substr(0, comma)))
            runs.push_back(*r);
    }
    return runs;
}

void unknown_column(const std::string& option, const std::string& name, const std::string& shown,
                    std::span<const std::string_view> choices)
{
    fail(option + ": " + shown + " has no column \"" + name + "\" to draw; did you mean \"" +
         std::string(nearest_name(name, choices)) + "\"?");
}

}  // namespace cellsim::study
