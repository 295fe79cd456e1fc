#include "study/reading/design.hpp"

#include <optional>
#include <vector>

#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"
#include "study/reading/study_file.hpp"

namespace cellsim::study {

namespace {

struct Field {
    std::string text;
    std::size_t column = 1;  // of its first character, from 1
};

// One line's fields (RFC 4180: a quoted field may hold commas and "").
std::vector<Field> split_line(const std::string& shown, std::size_t line_number, std::string_view line)
{
    std::vector<Field> fields;
    std::size_t i = 0;
    for (;;) {
        Field f;
        f.column = i + 1;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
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
        ++i;  // the comma
    }
}

}  // namespace

Design read_design(const std::string& shown, std::string_view bytes)
{
    Design design;
    std::vector<std::optional<std::size_t>> column_param;  // none: the ignored "run"
    bool header_read = false;
    std::size_t line_number = 0;
    std::size_t pos = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;  // a byte-order mark, as spreadsheets write
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trim_blanks(line).empty())
            continue;
        const std::vector<Field> fields = split_line(shown, line_number, line);

        if (!header_read) {
            header_read = true;
            std::vector<bool> seen(param_count, false);
            for (const Field& f : fields) {
                const std::string_view name = trim_blanks(f.text);
                if (name == "run" && column_param.empty()) {
                    column_param.push_back(std::nullopt);
                    continue;
                }
                const auto param = param_index(name);
                if (!param)
                    fail_at(shown, line_number, f.column,
                            "header: " + unknown_name_message("parameter", name, nearest_name(name, param_names)));
                if (seen[*param])
                    fail_at(shown, line_number, f.column, "header: " + std::string(name) + " named twice");
                seen[*param] = true;
                column_param.push_back(*param);
                design.columns.push_back(*param);
            }
            if (design.columns.empty())
                fail_at(shown, line_number, 1, "header: names no parameter");
            continue;
        }

        if (fields.size() != column_param.size())
            fail_at(shown, line_number, 1,
                    "a row of " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                        "; the header has " + std::to_string(column_param.size()));
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (!column_param[c])
                continue;
            const std::size_t param = *column_param[c];
            const std::string where =
                shown + ':' + std::to_string(line_number) + ':' + std::to_string(fields[c].column) + ": ";
            const auto v = parse_number(fields[c].text);
            if (!v)
                fail(where + std::string(param_names[param]) + ": \"" + std::string(trim_blanks(fields[c].text)) +
                     "\" is not a number");
            design.values.push_back(checked_value(param, *v, where, trim_blanks(fields[c].text)));
        }
    }
    if (!header_read)
        fail(shown + ": empty; the first line names the parameters, each further line is a run");
    if (design.values.empty())
        fail(shown + ": no runs; each line after the header is a run");
    return design;
}

}  // namespace cellsim::study
