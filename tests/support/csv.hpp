// The tables the study tool writes, read back: every line ended by CR LF,
// fields split at every comma (the tool never quotes a field).
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace cellsim::testing {

// The fields of one line (without its line end).
inline std::vector<std::string> csv_fields(std::string_view line)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.emplace_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

// The lines of a text, each without its CR LF, which every line must have;
// with `torn_end`, the last may lack it (a fault leaves the line in progress).
inline std::vector<std::string> csv_lines(std::string_view text, bool torn_end = false)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            EXPECT_TRUE(torn_end) << "a line without its CR LF: " << text.substr(start);
            lines.emplace_back(text.substr(start));
            break;
        }
        const std::string_view line = text.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string_view::npos) << "a line ended by LF alone: " << line;
        lines.emplace_back(line);
        start = end + 2;
    }
    return lines;
}

// Every line's fields.
inline std::vector<std::vector<std::string>> csv_rows(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : csv_lines(text))
        rows.push_back(csv_fields(line));
    return rows;
}

// A table: its header's names and its rows, each as many fields as the header.
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    [[nodiscard]] std::size_t column(std::string_view name) const
    {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name)
                return i;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    [[nodiscard]] const std::string& at(std::size_t row, std::string_view name) const
    {
        return rows.at(row).at(column(name));
    }
    [[nodiscard]] double number(std::size_t row, std::string_view name) const
    {
        const std::string& text = at(row, name);
        double v = 0.0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << name << " = '" << text << "'";
        return v;
    }
};

inline CsvTable csv_table(std::string_view text)
{
    CsvTable t;
    std::vector<std::vector<std::string>> rows = csv_rows(text);
    if (rows.empty()) {
        ADD_FAILURE() << "a table without its header";
        return t;
    }
    t.header = rows.front();
    t.rows.assign(rows.begin() + 1, rows.end());
    for (std::size_t i = 0; i < t.rows.size(); ++i)
        EXPECT_EQ(t.rows[i].size(), t.header.size()) << "line " << i + 2;
    return t;
}

}  // namespace cellsim::testing
