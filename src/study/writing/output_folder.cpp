#include "study/writing/output_folder.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "study/reading/base_file.hpp"
#include "study/reading/input_error.hpp"
#include "study/writing/columns.hpp"
#include "study/parameters.hpp"
#include "study/reading/bounded_read.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json values_identity(const Values& v)
{
    if (const auto* r = std::get_if<Range>(&v.of))
        return {{"from", number_text(r->from)},
                {"to", number_text(r->to)},
                {"count", r->count},
                {"scale", r->scale == Scale::log ? "log" : "linear"}};
    json list = json::array();
    for (const double x : std::get<std::vector<double>>(v.of))
        list.push_back(number_text(x));
    return list;
}

[[noreturn]] void io_failure(const fs::path& path, const std::string& what, int error)
{
    throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(error));
}

void write_all(int fd, std::string_view bytes, const fs::path& path)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            io_failure(path, "cannot be written", n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_new_file(const fs::path& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        io_failure(path, "cannot be created", errno);
    try {
        write_all(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR)
        io_failure(path, "cannot be written", errno);
}

int open_table(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        io_failure(path, "cannot be opened", errno);
    return fd;
}

// Reads a file's lines from its end backwards.
class BackwardLines {
public:
    BackwardLines(int fd, off_t end, fs::path path) : fd_(fd), end_(end), path_(std::move(path)) {}

    // The line that ends at the current end (its CR LF not included), and
    // the end moved to its start; none at the start of the file.
    std::optional<std::string> previous()
    {
        if (end_ == 0)
            return std::nullopt;
        std::string line;  // gathered back to front in blocks
        off_t pos = end_ - 1;  // the LF that ends the line
        for (;;) {
            const off_t from = std::max<off_t>(0, pos - static_cast<off_t>(sizeof block_));
            const auto n = static_cast<std::size_t>(pos - from);
            read_at(from, n);
            std::size_t i = n;
            while (i > 0 && block_[i - 1] != '\n')
                --i;
            line.insert(0, block_ + i, n - i);
            if (i > 0 || from == 0) {
                end_ = from + static_cast<off_t>(i);
                break;
            }
            pos = from;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    [[nodiscard]] off_t end() const { return end_; }

private:
    void read_at(off_t from, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_, block_ + got, n - got, from + static_cast<off_t>(got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                io_failure(path_, "cannot be read", r < 0 ? errno : EIO);
            got += static_cast<std::size_t>(r);
        }
    }

    int fd_;
    off_t end_;
    fs::path path_;
    char block_[65536];
};

// The offset after the last line end: a torn last line is cut there.
off_t cut_torn_line(int fd, const fs::path& path)
{
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        io_failure(path, "cannot be read", errno);
    off_t complete = size;
    char c = 0;
    while (complete > 0) {
        if (::pread(fd, &c, 1, complete - 1) != 1)
            io_failure(path, "cannot be read", errno);
        if (c == '\n')
            break;
        --complete;
    }
    if (complete != size && ::ftruncate(fd, complete) != 0)
        io_failure(path, "cannot be cut", errno);
    return complete;
}

void cut_at(int fd, off_t at, const fs::path& path)
{
    if (::ftruncate(fd, at) != 0)
        io_failure(path, "cannot be cut", errno);
    if (::lseek(fd, 0, SEEK_END) < 0)
        io_failure(path, "cannot be read", errno);
}

std::optional<std::uint64_t> leading_run(std::string_view line)
{
    std::uint64_t run = 0;
    const auto r = std::from_chars(line.data(), line.data() + line.size(), run);
    if (r.ec != std::errc() || r.ptr == line.data() + line.size() || *r.ptr != ',')
        return std::nullopt;
    return run;
}

// A table taken up again: its header checked (or written, when not even
// the header made it whole), a torn last line dropped; then, from the end,
// every row of a run from `from_run` on.
void take_up_table(int fd, const fs::path& path, const std::string& header, std::uint64_t from_run,
                   std::optional<std::uint64_t>* last_run, std::string* last_row = nullptr)
{
    const off_t complete = cut_torn_line(fd, path);
    const std::string head = header.substr(0, header.size() - 2);
    if (complete == 0) {
        cut_at(fd, 0, path);
        write_all(fd, header, path);
        return;
    }
    std::string first(header.size(), '\0');
    if (::pread(fd, first.data(), first.size(), 0) != static_cast<ssize_t>(first.size()) || first != header)
        throw InputError(path.string() + ": its header is not this tool's; not the folder of a study");
    BackwardLines lines(fd, complete, path);
    for (;;) {
        const std::optional<std::string> line = lines.previous();
        if (!line || *line == head)
            return;
        const auto run = leading_run(*line);
        if (!run)
            throw InputError(path.string() + ": a row that does not start with its run");
        if (last_run) {  // summary.csv: its last whole row says how far the study got
            *last_run = run;
            if (last_row)
                *last_row = *line;
            return;
        }
        if (*run < from_run)
            return;
        cut_at(fd, lines.end(), path);
    }
}

// Whether a summary row of a study in stages is the last its run has: a row
// of the last stage, or one whose ending is not complete. Stage names hold
// no commas, and no column before the ending holds one, so the fields split
// at every comma.
bool run_is_whole(std::string_view row, const std::vector<Stage>& stages)
{
    const auto& columns = summary_columns(true);
    static const std::size_t stage_at = *column_index<SummarySource>(columns, "stage");
    static const std::size_t ending_at = *column_index<SummarySource>(columns, "ending");
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; fields.size() <= ending_at;) {
        const std::size_t comma = row.find(',', start);
        fields.push_back(row.substr(start, comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() <= ending_at)
        return false;
    return fields[stage_at] == stages.back().name || fields[ending_at] != "complete";
}

}  // namespace

json study_identity(const Study& study)
{
    json id;
    json base = json::object();
    for (std::size_t i = 0; i < param_count; ++i)
        base[std::string(param_names[i])] = number_text(get_param(study.plan.base(), i));
    id["base"] = base;
    if (const auto& design = study.plan.design()) {
        json columns = json::array();
        for (const std::size_t c : design->columns)
            columns.push_back(std::string(param_names[c]));
        Fnv1a hash;
        for (const double v : design->values) {
            hash.add(number_text(v));
            hash.add(",");
        }
        id["design"] = {{"columns", columns}, {"rows", design->rows()}, {"fnv1a64", hash.hex()}};
    } else {
        json axes = json::array();
        for (const Axis& a : study.plan.axes()) {
            json axis = json::object();
            for (const AxisEntry& e : a.entries)
                axis[std::string(param_names[e.param])] = values_identity(e.values);
            axes.push_back(axis);
        }
        id["axes"] = axes;
    }
    if (!study.stages.empty())
        id["stages"] = stages_identity(study.stages);
    id["keep"] = study.output.keep_res ? "res" : "none";
    id["every"] = study.output.every;
    id["runs"] = study.plan.run_count();
    return id;
}

OutputFolder::OutputFolder(const fs::path& out, const Study& study, bool resume)
    : out_(out), keep_res_(study.output.keep_res)
{
    const bool staged = !study.stages.empty();
    std::error_code ec;
    const fs::file_status st = fs::status(out, ec);
    bool fresh = true;
    if (fs::exists(st)) {
        if (!fs::is_directory(st))
            fail(out.string() + ": not a folder");
        fresh = fs::directory_iterator(out, ec) == fs::directory_iterator();
        if (ec)
            fail(out.string() + ": cannot be read: " + ec.message());
        if (!fresh && !resume)
            fail(out.string() + ": holds results already; give --resume to continue the study there, or name "
                                "another folder");
    } else {
        fs::create_directories(out, ec);
        if (ec)
            fail(out.string() + ": cannot be created: " + ec.message());
    }

    const fs::path summary = out / "summary.csv";
    const fs::path timecourse = out / "timecourse.csv";
    if (fresh) {
        summary_fd_ = open_table(summary, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
        write_all(summary_fd_, summary_header(staged), summary);
        timecourse_fd_ = open_table(timecourse, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
        write_all(timecourse_fd_, timecourse_header(staged), timecourse);
        return;
    }

    const fs::path manifest_path = out / "manifest.json";
    if (!fs::exists(manifest_path))
        fail(manifest_path.string() + ": missing; " + out.string() + " is not the folder of a study");
    const std::string bytes = read_small_input(manifest_path, manifest_path.string(), "a manifest");
    json manifest;
    try {
        manifest = json::parse(bytes);
    } catch (const json::exception& e) {
        fail(manifest_path.string() + ": not a manifest (" + e.what() + ")");
    }
    const json id = study_identity(study);
    if (!manifest.is_object() || !manifest.contains("study"))
        fail(manifest_path.string() + ": not a manifest of this tool");
    const json& was = manifest["study"];
    if (was != id) {
        std::string what = "the study";
        for (const auto& [key, value] : id.items())
            if (!was.contains(key) || was[key] != value) {
                what = key == "runs" ? "the run count" : key == "base" ? "the base parameters" : key;
                break;
            }
        fail(manifest_path.string() + ": a different study (" + what +
             " differs); resume the study that made it, or name another folder");
    }

    for (const fs::path& p : {summary, timecourse})
        if (!fs::exists(p))
            fail(p.string() + ": missing; the folder is not whole");
    summary_fd_ = open_table(summary, O_RDWR | O_APPEND);
    timecourse_fd_ = open_table(timecourse, O_RDWR | O_APPEND);
    std::optional<std::uint64_t> last;
    std::string last_row;
    take_up_table(summary_fd_, summary, summary_header(staged), 0, &last, &last_row);
    done_ = last ? *last + 1 : 0;
    // A run in stages has a row per stage: it is whole when its last row is
    // of the last stage, or ended the run early (the later stages are not
    // run). Otherwise its rows are dropped and it runs again.
    if (last && staged && !run_is_whole(last_row, study.stages)) {
        done_ = *last;
        take_up_table(summary_fd_, summary, summary_header(staged), done_, nullptr);
    }
    if (done_ > study.plan.run_count())
        fail(summary.string() + ": more runs than the study has");
    take_up_table(timecourse_fd_, timecourse, timecourse_header(staged), done_, nullptr);
}

OutputFolder::~OutputFolder()
{
    if (summary_fd_ >= 0)
        ::close(summary_fd_);
    if (timecourse_fd_ >= 0)
        ::close(timecourse_fd_);
}

void OutputFolder::write(const RunRecord& record)
{
    if (record.kept) {
        const fs::path folder = out_ / "runs" / run_folder_name(record.run);
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            throw std::runtime_error(folder.string() + ": cannot be created: " + ec.message());
        write_new_file(folder / "data.txt", record.data_txt);
        write_new_file(folder / "res.txt", record.res_txt);
    }
    write_all(timecourse_fd_, record.timecourse, out_ / "timecourse.csv");
    write_all(summary_fd_, record.summary, out_ / "summary.csv");
    done_ = record.run + 1;
}

void OutputFolder::write_manifest(const json& manifest) const
{
    const fs::path path = out_ / "manifest.json";
    const fs::path temporary = out_ / "manifest.json.new";
    // Written beside it and renamed over it, so that the manifest is always
    // whole; a copy that could not be written whole is not left behind.
    std::error_code ec;
    try {
        write_new_file(temporary, manifest.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
    } catch (...) {
        if (fs::is_regular_file(temporary, ec))
            fs::remove(temporary, ec);
        throw;
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(temporary, ec);
        throw std::runtime_error(path.string() + ": cannot be written: " + why);
    }
}

}  // namespace cellsim::study
