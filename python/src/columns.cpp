#include "columns.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace cellsim::python {

namespace {

std::string_view without_line_end(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The whole field as a double, or false.
bool number_of(std::string_view field, double& value)
{
    const char* end = field.data() + field.size();
    const auto r = std::from_chars(field.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// A column that turns out to hold texts: its numbers so far back as the
// texts they were read from (the writer's shortest form reads back and
// prints again as the same text), an empty field as an empty text.
void make_textual(Column& c)
{
    c.texts.reserve(c.numbers.size() + 1);
    for (const double v : c.numbers) {
        if (std::isnan(v)) {
            c.texts.emplace_back();
            continue;
        }
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, v);
        c.texts.emplace_back(text, r.ptr);
    }
    c.numbers.clear();
    c.numeric = false;
}

}  // namespace

ColumnTable::ColumnTable(std::string_view header)
{
    header = without_line_end(header);
    for (std::size_t start = 0;;) {
        const std::size_t comma = header.find(',', start);
        Column& c = columns_.emplace_back();
        c.name = header.substr(start, comma - start);
        c.numeric = c.name != "stage";
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

void ColumnTable::add_rows(std::string_view rows)
{
    while (!rows.empty()) {
        const std::size_t end = rows.find('\n');
        const std::string_view line = without_line_end(rows.substr(0, end));
        rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
        if (line.empty())
            continue;
        std::size_t start = 0;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const std::size_t comma = line.find(',', start);
            const bool last = i + 1 == columns_.size();
            if ((comma == std::string_view::npos) != last)
                throw std::runtime_error("a row of another number of fields than the header: " + std::string(line));
            const std::string_view field = line.substr(start, last ? std::string_view::npos : comma - start);
            start = comma + 1;
            Column& c = columns_[i];
            double v = std::numeric_limits<double>::quiet_NaN();
            if (c.numeric && !field.empty() && !number_of(field, v))
                make_textual(c);
            if (c.numeric)
                c.numbers.push_back(v);
            else
                c.texts.emplace_back(field);
        }
        ++rows_;
    }
}

}  // namespace cellsim::python
