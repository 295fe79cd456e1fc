/*
 * Loads the rows of summary.csv that a figure needs and answers questions about them.
 * read_summary_rows settles all column positions against the header first, then passes each line
 * through one filter that keeps the wanted fields. Callers look fields up by column name through
 * the list stored beside the rows, so a row makes sense only with the SummaryRows it came from.
 * The remaining functions build titles and legends from those rows and check stage names against
 * the manifest.
 */
#include "study/figures/summary_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "study/figures/labels.hpp"
#include "study/figures/table_reader.hpp"
#include "study/parameters.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;

namespace {

// VALUE as a number when both are numbers (so that k0=5 finds 5.0), else
// as a text.
bool matches(std::string_view field, std::string_view value)
{
    const auto a = finite_number(field);
    const auto b = finite_number(value);
    if (a && b)
        return *a == *b;
    return field == value;
}

}  // namespace

// The view points into the row, which must outlive it. An empty result can mean an empty field or
// a column the table lacks; has() tells which.
std::string_view SummaryRows::field(const SummaryRow& row, std::string_view column) const
{
    const auto it = std::find(columns.begin(), columns.end(), column);
    if (it == columns.end())
        return {};
    return row.fields[static_cast<std::size_t>(it - columns.begin())];
}

bool SummaryRows::has(std::string_view column) const
{
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

SummaryRows read_summary_rows(const fs::path& out, std::vector<std::string> columns,
                              const std::optional<std::string>& stage, const std::vector<Where>& where,
                              const std::set<std::uint64_t>* only)
{
    TableReader table = summary_table(out);
    SummaryRows rows;
    rows.shown = table.shown();
    rows.header = table.header();
    const auto run_at = table.column("run");
    // The run must come first, not just exist: TableReader::next_final takes the text before the
    // first comma as the run.
    if (!run_at || *run_at != 0)
        fail(table.shown() + ": not the summary of a study (no run column)");
    const auto stage_at = table.column("stage");
    if (stage && !stage_at)
        fail("--stage: the study has no stages");
    std::vector<std::string_view> header_names(rows.header.begin(), rows.header.end());
    std::vector<std::size_t> where_at;
    for (const Where& w : where) {
        const auto at = table.column(w.column);
        if (!at)
            fail("--where: " + table.shown() + " has no column \"" + w.column + "\"; did you mean \"" +
                 std::string(nearest_name(w.column, header_names)) + "\"?");
        where_at.push_back(*at);
    }
    std::vector<std::size_t> at;
    // Both lists grow together, so fields[i] of a row belongs to columns[i] even when a requested
    // column is skipped.
    for (const std::string& c : columns)
        if (const auto a = table.column(c)) {
            rows.columns.push_back(c);
            at.push_back(*a);
        }

    std::string line;
    const auto take = [&](std::string_view l) {
        const auto f = split_fields(l);
        // A line with another number of fields is passed over without an error, and its run is not
        // recorded.
        if (f.size() != rows.header.size())
            return;
        const auto run = run_number(f[*run_at]);
        if (!run)
            return;
        // Recorded before the filters below, so that a caller can tell a run that was filtered out
        // from one the table does not have.
        rows.all_runs.insert(*run);
        if (only && !only->count(*run))
            return;
        for (std::size_t i = 0; i < where.size(); ++i)
            if (!matches(f[where_at[i]], where[i].value))
                return;
        SummaryRow row{*run, {}};
        for (const std::size_t a : at)
            row.fields.emplace_back(f[a]);
        rows.rows.push_back(std::move(row));
    };
    // Reads each line, since next_final would give just the last row of a run. Rows of other
    // stages still record their run: one that stopped before the chosen stage is in all_runs but
    // has no entry in rows.
    if (stage) {
        while (table.next(line)) {
            const auto f = split_fields(line);
            if (f.size() == rows.header.size() && f[*stage_at] == *stage)
                take(line);
            else if (f.size() == rows.header.size())
                if (const auto run = run_number(f[*run_at]))
                    rows.all_runs.insert(*run);
        }
    } else {
        while (table.next_final(line))
            take(line);
    }
    return rows;
}

void check_stage(const StudyShape& shape, const std::string& option, const std::string& name)
{
    if (shape.stages.empty())
        fail(option + ": the study has no stages");
    if (std::find(shape.stages.begin(), shape.stages.end(), name) != shape.stages.end())
        return;
    std::string names;
    for (const std::string& s : shape.stages)
        names += (names.empty() ? "" : ", ") + s;
    fail(option + ": the study has no stage \"" + name + "\"; its stages are " + names);
}

std::string values_text(const SummaryRows& rows, const SummaryRow& row, const std::vector<std::string>& names)
{
    std::string t;
    for (const std::string& n : names)
        t += (t.empty() ? "" : ", ") + n + " = " + short_number(rows.field(row, n));
    return t;
}

VariedSplit split_varied(const StudyShape& shape, const SummaryRows& rows)
{
    VariedSplit split;
    for (const Varied& v : shape.varied) {
        // A parameter without a column in the table goes into neither list.
        if (!rows.has(v.name))
            continue;
        // Values are compared as text, so 5 and 5.0 count as two. With no rows the set stays empty
        // and the parameter lands in same.
        std::set<std::string_view> values;
        for (const SummaryRow& r : rows.rows)
            values.insert(rows.field(r, v.name));
        (values.size() > 1 ? split.differ : split.same).push_back(v.name);
    }
    return split;
}

// False also when the table has no at_rest column or the field holds anything but no, so an
// unknown state is not marked.
bool not_at_rest(const SummaryRows& rows, const SummaryRow& row) { return rows.field(row, "at_rest") == "no"; }

}  // namespace cellsim::study
