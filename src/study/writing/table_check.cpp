#include "study/writing/table_check.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "study/reading/bounded_read.hpp"
#include "study/reading/input_error.hpp"
#include "study/writing/columns.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

template <typename Int>
std::optional<Int> integer_field(std::string_view text)
{
    Int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || text.front() == '+')
        return std::nullopt;
    return v;
}

std::size_t column_of(const std::vector<std::string_view>& header, std::string_view name)
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return i;
    return none;
}

// A table read front to back, a line at a time, its header checked.
class Table {
public:
    Table(int fd, const fs::path& shown, const std::string& header) : lines_(fd, shown), shown_(shown.string())
    {
        const std::string_view head = std::string_view(header).substr(0, header.size() - 2);  // without CR LF
        names_ = split_fields(head);
        if (!advance()) {
            header_whole_ = false;  // empty
            return;
        }
        if (whole_ && line_ == head) {
            header_whole_ = true;
            kept_ = lines_.end();
            advance();
            return;
        }
        if (!whole_ && std::string_view(header).substr(0, line_.size()) == line_) {
            header_whole_ = false;  // torn before its end
            has_line_ = false;
            return;
        }
        fail(shown_ + ": its header is not this tool's; not the folder of a study");
    }

    // Moves to the next line; false at the end.
    bool advance()
    {
        const auto line = lines_.next();
        has_line_ = line.has_value();
        if (has_line_) {
            line_.assign(*line);
            whole_ = lines_.whole();
            if (whole_ && !line_.empty() && line_.back() == '\r')
                line_.pop_back();
        }
        return has_line_;
    }

    [[nodiscard]] bool has_line() const { return has_line_; }
    [[nodiscard]] bool whole() const { return whole_; }  // the line has its LF
    [[nodiscard]] const std::string& line() const { return line_; }
    [[nodiscard]] std::uint64_t number() const { return lines_.number(); }
    [[nodiscard]] off_t start() const { return has_line_ ? lines_.start() : lines_.end(); }
    [[nodiscard]] bool header_whole() const { return header_whole_; }
    [[nodiscard]] off_t after_header() const { return kept_; }
    [[nodiscard]] const std::vector<std::string_view>& names() const { return names_; }

    [[noreturn]] void refuse(const std::string& what) const
    {
        fail(shown_ + ":" + std::to_string(number()) + ": " + what);
    }
    [[noreturn]] void refuse_at_end(const std::string& what) const
    {
        fail(shown_ + ": at its end: " + what);
    }

    // The fields of the current line, as many as the header names.
    std::vector<std::string_view> fields() const
    {
        std::vector<std::string_view> f = split_fields(line_);
        if (f.size() != names_.size())
            refuse(std::to_string(f.size()) + " fields where the header has " + std::to_string(names_.size()));
        return f;
    }
    std::uint64_t run_of(const std::vector<std::string_view>& f) const
    {
        const auto run = integer_field<std::uint64_t>(f[0]);
        if (!run)
            refuse("\"" + std::string(f[0]) + "\" where a run number belongs");
        return *run;
    }

private:
    LineReader lines_;
    std::string shown_;
    std::vector<std::string_view> names_;
    std::string line_;
    bool has_line_ = false;
    bool whole_ = true;
    bool header_whole_ = false;
    off_t kept_ = 0;
};

struct StageRow {
    std::string ending;
    std::int64_t steps = 0;
    std::int64_t hp = 0;
};

// What the summary rows of a run say its time course must be, in the
// Euler engine's steps: empty when the rows agree.
std::string judge(const TableShape& shape, const std::vector<StageRow>& stages, std::uint64_t rows,
                  std::int64_t first_step, std::int64_t last_step)
{
    std::int64_t before_last = 0;  // the steps of the stages before the last
    for (std::size_t i = 0; i + 1 < stages.size(); ++i)
        before_last += stages[i].steps;
    const StageRow& last = stages.back();
    const std::int64_t total = before_last + last.steps;
    const std::string& first_ending = stages.front().ending;
    if (rows == 0) {
        if (total > 0 || first_ending == "complete" || first_ending == "low_sodium")
            return "its time-course rows are missing";
        return {};
    }
    if (first_ending == "bad_initial_data")
        return "it has time-course rows, but its summary says it ended before its first";
    if (first_step != 0)
        return "its time course begins at step " + std::to_string(first_step) + ", not 0";
    // The step of its last row: the last step (a complete run, or a
    // cadence of `every`); after an early stop with the table's rows, the
    // end of the last whole block of hp steps, or the last step where the
    // run stops at rest or at t_max and writes the row it stopped at.
    const std::int64_t block_end = last.hp < 1 ? total : before_last + last.steps / last.hp * last.hp;
    const bool early = last.ending == "low_sodium" || last.ending == "range_not_found";
    if (last.ending == "complete" || early) {
        const bool at_end = last_step == total || (early && shape.every == 0 && last_step == block_end);
        if (!at_end)
            return "its time course ends at step " + std::to_string(last_step) + ", not at step " +
                   std::to_string(early && shape.every == 0 ? block_end : total) + " as its summary says";
    }
    return {};
}

}  // namespace

TablesTakenUp check_tables(const TableShape& shape, int summary_fd, const fs::path& summary_shown, int timecourse_fd,
                           const fs::path& timecourse_shown)
{
    const bool staged = !shape.stages.empty();
    const bool course = timecourse_fd >= 0;
    Table summary(summary_fd, summary_shown, shape.summary_header);
    std::optional<Table> timecourse;
    if (course)
        timecourse.emplace(timecourse_fd, timecourse_shown, shape.timecourse_header);

    TablesTakenUp r;
    r.summary_header_whole = summary.header_whole();
    r.summary_keep = summary.after_header();
    if (course) {
        r.timecourse_header_whole = timecourse->header_whole();
        r.timecourse_keep = timecourse->after_header();
    }
    const std::size_t ending_column = column_of(summary.names(), "ending");
    const std::size_t steps_column = column_of(summary.names(), "steps");
    const std::size_t hp_column = column_of(summary.names(), "hp");
    const std::size_t step_column = *column_index<TimecourseSource>(timecourse_columns(staged), "step");
    const auto stage_name = [&](std::size_t k) { return "\"" + shape.stages[k] + "\""; };

    // Run after run: its summary rows, then its time-course rows.
    std::uint64_t expected = 0;
    while (summary.has_line() && summary.whole()) {
        const off_t run_start = summary.start();
        std::vector<StageRow> stages;
        std::uint64_t run = 0;
        bool ended = false;  // the run has all the rows it will have
        while (summary.has_line() && summary.whole()) {
            const auto f = summary.fields();
            const std::uint64_t id = summary.run_of(f);
            if (stages.empty()) {
                if (id < expected)
                    summary.refuse("run " + std::to_string(id) + " again; each run has its rows once");
                if (id > expected)
                    summary.refuse("run " + std::to_string(id) + " where run " + std::to_string(expected) +
                                   " belongs; the rows of " +
                                   (id == expected + 1 ? "run " + std::to_string(expected) + " are"
                                                       : "runs " + std::to_string(expected) + " to " +
                                                             std::to_string(id - 1) + " are") +
                                   " missing");
                if (id >= shape.runs)
                    summary.refuse("run " + std::to_string(id) + ", but the study has " +
                                   std::to_string(shape.runs) + " runs");
                run = id;
            } else if (id != run) {
                if (!ended)
                    summary.refuse("run " + std::to_string(id) + " begins before run " + std::to_string(run) +
                                   " has its row of stage " + stage_name(stages.size()));
                break;
            } else if (ended) {
                summary.refuse("run " + std::to_string(id) + " again; each run has its rows once");
            }
            if (staged && f[1] != shape.stages[stages.size()])
                summary.refuse("stage \"" + std::string(f[1]) + "\" where stage " + stage_name(stages.size()) +
                               " belongs");
            StageRow row;
            if (ending_column != none)
                row.ending = f[ending_column];
            const auto number = [&](std::size_t column, std::int64_t& into) {
                if (column == none)
                    return false;
                const auto v = integer_field<std::int64_t>(f[column]);
                into = v.value_or(0);
                return v.has_value();
            };
            const bool counted = number(steps_column, row.steps) && number(hp_column, row.hp);
            if (shape.euler_steps && (!counted || row.steps < 0))
                summary.refuse("not a summary row of this tool (its steps or hp are not whole numbers)");
            stages.push_back(std::move(row));
            ended = !staged || stages.back().ending != "complete" || stages.size() == shape.stages.size();
            summary.advance();
        }
        if (!ended)
            break;  // the run being written when the study stopped: the tail
        const bool last_run = !summary.has_line() || !summary.whole();

        // Its time-course rows, which come before those of any later run.
        // Without stages each row's step is known: a multiple of the
        // cadence (every, or hp for the table's rows), but the last.
        std::uint64_t rows = 0;
        std::int64_t first_step = 0, last_step = 0;
        std::string misplaced;  // what is wrong with a row, and its line
        std::uint64_t misplaced_line = 0;
        const std::int64_t cadence = shape.every > 0 ? shape.every : std::max<std::int64_t>(0, stages.front().hp);
        bool partial = false;  // a row between two of the cadence: only the last may be
        const off_t course_start = course ? timecourse->start() : 0;
        while (course && timecourse->has_line() && timecourse->whole()) {
            const auto f = timecourse->fields();
            const std::uint64_t id = timecourse->run_of(f);
            if (id < run)
                timecourse->refuse("a row of run " + std::to_string(id) + " where the rows of run " +
                                   std::to_string(run) + " belong; each run's rows come together, in run order");
            if (id > run)
                break;
            const auto step = integer_field<std::int64_t>(f[step_column]);
            if (!step)
                timecourse->refuse("\"" + std::string(f[step_column]) + "\" where a step belongs");
            if (staged) {
                bool known = false;
                for (const std::string& name : shape.stages)
                    known = known || f[1] == name;
                if (!known)
                    timecourse->refuse("stage \"" + std::string(f[1]) + "\" is not one of the study's");
            }
            if (!staged && shape.euler_steps && misplaced.empty()) {
                // The last row may lie between two of the cadence: the last
                // step, where a cadence of `every` or a stop at t_max left it.
                const auto on_cadence = static_cast<std::int64_t>(rows) * cadence;
                const bool between = rows > 0 && *step > on_cadence - cadence && *step < on_cadence;
                if (partial)
                    misplaced = "its time course has a row after the row of its last step";
                else if (*step != on_cadence && !between)
                    misplaced = "its time course has a row at step " + std::to_string(*step) +
                                " where the row of step " + std::to_string(on_cadence) + " belongs";
                if (!misplaced.empty())
                    misplaced_line = timecourse->number();
                partial = between;
            }
            if (rows++ == 0)
                first_step = *step;
            last_step = *step;
            timecourse->advance();
        }
        if (course && shape.euler_steps) {
            std::string wrong = judge(shape, stages, rows, first_step, last_step);
            if (!misplaced.empty())
                wrong = misplaced;
            if (!wrong.empty()) {
                if (last_run) {
                    // The last run's rows cut short, as a write that failed
                    // leaves them: the run is computed again.
                    r.summary_keep = run_start;
                    r.timecourse_keep = course_start;
                    r.done = run;
                    return r;
                }
                const std::string what = "run " + std::to_string(run) + ": " + wrong;
                if (!misplaced.empty())
                    fail(timecourse_shown.string() + ":" + std::to_string(misplaced_line) + ": " + what);
                if (timecourse->has_line())
                    timecourse->refuse(what);
                timecourse->refuse_at_end(what);
            }
        }
        expected = run + 1;
        r.done = expected;
        r.summary_keep = summary.start();
        if (course)
            r.timecourse_keep = timecourse->start();
    }

    // After the whole runs: the rows of the run in progress (cut), and
    // none of an earlier run.
    while (course && timecourse->has_line() && timecourse->whole()) {
        const auto f = timecourse->fields();
        if (const std::uint64_t id = timecourse->run_of(f); id < r.done)
            timecourse->refuse("a row of run " + std::to_string(id) + " after the rows of run " +
                               std::to_string(r.done - 1) + "; each run's rows come together, in run order");
        timecourse->advance();
    }
    return r;
}

}  // namespace cellsim::study
