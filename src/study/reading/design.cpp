/*
 * Turns the CSV text of a design into a Design: the parameter index of each column and the runs'
 * numbers, row after row in one flat vector. Both entry points feed a DesignParser one line at a
 * time and then call finish(), which hands the result over; one cuts the lines from memory, the
 * other takes them from an open file through a LineReader. The first line that is not blank is the
 * header and fixes how the later rows are read. Bad input throws an InputError, so no half-read
 * design is returned.
 */
#include "study/reading/design.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

#include "study/parameters.hpp"
#include "study/reading/bounded_read.hpp"
#include "study/reading/input_error.hpp"
#include "study/reading/values.hpp"

namespace cellsim::study {

namespace {

struct Field {
    std::string text;
    std::size_t column = 1;  // of its first character, from 1
};

// One line's fields (RFC 4180: a quoted field may hold commas and "").
std::vector<Field> split_line(const std::string& shown, std::size_t line_number, std::string_view line)
{
    // Each pass reads one field and stops on the comma or at the line's end. The line "a,""b""",2
    // gives the texts a,"b" and 2, at columns 1 and 11. A quote opens a quoted field only as its
    // first character; blanks are kept here and trimmed by the callers.
    std::vector<Field> fields;
    std::size_t i = 0;
    for (;;) {
        Field f;
        f.column = i + 1;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                // Lines are cut before fields are, so a quoted field cannot run on into the next
                // line. The column reported is that of the opening quote.
                if (i >= line.size())
                    fail_at(shown, line_number, f.column, "a quoted field without its closing quote");
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        f.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f.text += line[i++];
            }
            if (i < line.size() && line[i] != ',')
                fail_at(shown, line_number, i + 1, "a comma or the line end must follow a quoted field");
        } else {
            const std::size_t comma = line.find(',', i);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            f.text.assign(line.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(f));
        if (i >= line.size())
            return fields;
        // If that comma was the last character, the next pass adds an empty field, so 1,2, has
        // three fields. Starting substr at the line's very end is allowed.
        ++i;  // the comma
    }
}

// The lines of a design, one at a time.
class DesignParser {
public:
    explicit DesignParser(const std::string& shown) : shown_(shown) {}

    void line(std::size_t line_number, std::string_view line)
    {
        // Left in, the mark would become part of the first column's name and its lookup would
        // fail.
        if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);  // a byte-order mark, as spreadsheets write
        // read_design cuts at LF alone, so the CR of a CR LF ending is still here; after a closing
        // quote split_line would refuse it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trim_blanks(line).empty())
            return;
        const std::vector<Field> fields = split_line(shown_, line_number, line);
        if (!header_read_) {
            header(line_number, fields);
            return;
        }
        // The ignored column counts too: under the header run,pk,beta a row needs three fields,
        // though it stores two numbers.
        if (fields.size() != column_param_.size())
            fail_at(shown_, line_number, 1,
                    "a row of " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                        "; the header has " + std::to_string(column_param_.size()));
        // Tested before the row is stored, so the vector does not grow past the limit.
        if (design_.values.size() + design_.columns.size() > max_design_values)
            fail_at(shown_, line_number, 1,
                    "more than " + std::to_string(max_design_values) +
                        " numbers (rows times columns); split the design into studies of fewer runs");
        // Values go in by column order without the run column, so parameter column k of run r lies
        // at r * columns.size() + k, both counted from 0.
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (!column_param_[c])
                continue;
            const std::size_t param = *column_param_[c];
            const std::string where = place_prefix(shown_, line_number, fields[c].column);
            const auto v = parse_number(fields[c].text);
            if (!v)
                fail(where + std::string(param_names[param]) + ": \"" + std::string(trim_blanks(fields[c].text)) +
                     "\" is not a number");
            design_.values.push_back(checked_value(param, *v, where, trim_blanks(fields[c].text)));
        }
    }

    // Call it once, after the last line: the design is moved out of the parser.
    Design finish()
    {
        if (!header_read_)
            fail(shown_ + ": empty; the first line names the parameters, each further line is a run");
        if (design_.values.empty())
            fail(shown_ + ": no runs; each line after the header is a run");
        design_.values.shrink_to_fit();
        return std::move(design_);
    }

private:
    void header(std::size_t line_number, const std::vector<Field>& fields)
    {
        header_read_ = true;
        std::vector<bool> seen(param_count, false);
        for (const Field& f : fields) {
            const std::string_view name = trim_blanks(f.text);
            // run is skipped only as the first column; further on it is looked up as a parameter
            // name like the others.
            if (name == "run" && column_param_.empty()) {
                column_param_.push_back(std::nullopt);
                continue;
            }
            const auto param = param_index(name);
            if (!param)
                fail_at(shown_, line_number, f.column,
                        "header: " + unknown_name_message("parameter", name, nearest_name(name, param_names)));
            if (seen[*param])
                fail_at(shown_, line_number, f.column, "header: " + std::string(name) + " named twice");
            seen[*param] = true;
            column_param_.push_back(*param);
            design_.columns.push_back(*param);
        }
        if (design_.columns.empty())
            fail_at(shown_, line_number, 1, "header: names no parameter");
    }

    // A reference, not a copy: the caller's string must outlive the parser.
    const std::string& shown_;
    Design design_;
    std::vector<std::optional<std::size_t>> column_param_;  // none: the ignored "run"
    bool header_read_ = false;
};

}  // namespace

Design read_design(const std::string& shown, std::string_view bytes)
{
    DesignParser parser(shown);
    std::size_t line_number = 0;
    // Blank lines are counted as well, so line numbers in messages match the file. A final LF
    // starts no further line.
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t nl = bytes.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        parser.line(++line_number, bytes.substr(pos, end - pos));
        pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
    }
    return parser.finish();
}

DesignFile read_design_file(const std::filesystem::path& path, const std::string& shown)
{
    const int fd = open_regular_input(path);
    if (fd < 0) {
        // errno still holds the reason open_regular_input gave; ESPIPE is taken to mean a path
        // that is no regular file.
        if (errno == ENOENT)
            fail(shown + ": no such file");
        if (errno == EISDIR)
            fail(shown + ": a folder, not a file");
        if (errno == ESPIPE)
            fail(shown + ": not a regular file (a FIFO, a device or a socket); name a file");
        fail(shown + ": cannot be read: " + std::strerror(errno));
    }
    DesignFile file;
    // The descriptor is closed by hand, so a throw from the reader or the parser has to pass
    // through the catch. Both objects are destroyed before the close on either path.
    try {
        DesignParser parser(shown);
        LineReader lines(fd, shown);
        while (const auto line = lines.next())
            parser.line(lines.number(), *line);
        file.design = parser.finish();
        // Size and fingerprint are asked for after the loop has taken the last line, not while
        // reading is under way.
        file.size = lines.bytes_read();
        file.fnv1a64 = lines.fingerprint().hex();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return file;
}

}  // namespace cellsim::study
