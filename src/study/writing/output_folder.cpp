/*
 * Keeps the folder of one study: makes it or takes it up again, then adds each run's output. The
 * constructor locks the folder before it looks inside. Results already there need --resume and a
 * manifest with the same study identity; the tables are then checked, cut to the part worth
 * keeping and left open for appending. For a new folder the constructor returns before there are
 * tables, so open_tables() must run before write(). The descriptors are shared by these methods
 * and closed by the destructor, and done_ holds the number of the next run.
 */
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
#include "study/parameters.hpp"
#include "study/reading/bounded_read.hpp"
#include "study/writing/folder_files.hpp"
#include "study/writing/table_check.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A range is recorded by its definition and a list by its values, so a range and a list of the
// same points count as different studies.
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

}  // namespace

// Builds what must be equal for a study to be resumed: starting_manifest() stores it and the
// constructor compares it with a fresh one. Numbers go in as number_text() gives them, so equality
// is that of the texts. A new key written without a condition would make every existing manifest
// differ.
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
        // A design is represented by its columns, its row count and a hash of its values, which
        // keeps the manifest short.
        Fnv1a hash;
        for (const double v : design->values) {
            // The comma keeps values apart: without it, 1 and 23 would hash like 12 and 3.
            hash.add(number_text(v));
            hash.add(",");
        }
        id["design"] = {{"columns", columns}, {"rows", design->rows()}, {"fnv1a64", hash.hex()}};
    } else {
        // The axes form an array, so their order is part of the identity. The entries of one axis
        // are keyed by parameter name, so theirs is not.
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
    if (!study.output.timecourse)
        id["timecourse"] = false;  // named only when off, so that older manifests still match
    id["method"] = method_name(study.output.method);
    id["until"] = until_name(study.output.until);
    id["t_max"] = number_text(study.output.t_max);
    if (study.output.method == Method::cvode) {  // named only for CVODE, so that other manifests still match
        id["rtol"] = number_text(study.output.rtol);
        // An atol of 0 or less is recorded as this fixed text instead of a number.
        id["atol"] = study.output.atol > 0.0 ? number_text(study.output.atol) : "1e-3 rtol S";
    }
    if (study.output.interval > 0.0)
        id["interval"] = number_text(study.output.interval);
    id["runs"] = study.plan.run_count();
    return id;
}

namespace {

constexpr const char* manifest_name = "manifest.json";
constexpr const char* summary_name = "summary.csv";
constexpr const char* timecourse_name = "timecourse.csv";

// The names a folder may hold and still be new: what a run that ended in
// its first moment leaves (its lock, a manifest it could not finish).
bool leaves_folder_new(const std::string& name)
{
    // The second name is the temporary copy that replace_in_folder() leaves when the process is
    // killed before its rename.
    return name == lock_file_name || name == std::string(manifest_name) + ".new";
}

void cut_to(int fd, off_t keep, const fs::path& shown)
{
    if (::ftruncate(fd, keep) != 0)
        throw std::runtime_error(shown.string() + ": cannot be cut: " + std::strerror(errno));
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& out, const Study& study, bool resume, std::vector<NamedInput> inputs)
    : out_(out), inputs_(std::move(inputs)), keep_res_(study.output.keep_res), staged_(!study.stages.empty()),
      timecourse_(study.output.timecourse)
{
    std::error_code ec;
    // A link counts as existing even when it points nowhere; open_folder() then follows it or
    // reports the failure.
    if (!fs::exists(fs::symlink_status(out, ec))) {
        fs::create_directories(out, ec);
        if (ec)
            fail(out.string() + ": cannot be created: " + ec.message());
    }
    folder_fd_ = open_folder(out);
    // Taken before the listing, so that no other run holding this lock can fill the folder between
    // the check and the first write. It also creates the lock file, which leaves_folder_new() has
    // to allow for.
    lock_.emplace(folder_fd_, out);

    bool fresh = true;
    for (const auto& entry : fs::directory_iterator(out, ec))
        if (!leaves_folder_new(entry.path().filename().string()))
            fresh = false;
    // A folder that cannot be listed gives no entries and would pass as fresh, so the error is
    // looked at before that answer is used.
    if (ec)
        fail(out.string() + ": cannot be read: " + ec.message());
    if (!fresh && !resume)
        fail(out.string() + ": holds results already; give --resume to continue the study there, or name "
                            "another folder");
    // With --resume too, a folder without results starts as a new one.
    if (fresh)
        return;

    const fs::path manifest_path = out / manifest_name;
    if (!exists_in_folder(folder_fd_, manifest_name))
        fail(manifest_path.string() + ": missing; " + out.string() + " is not the folder of a study");
    std::string bytes;
    {
        const int fd = open_in_folder(folder_fd_, out, manifest_name, O_RDONLY);
        try {
            bytes = read_small_input(fd, manifest_path.string(), "a manifest");
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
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
    // Any difference refuses the resume; what follows only finds a name for it.
    if (was != id) {
        std::string what = "the study";
        // Sets the name of the first key of a that b lacks or holds with another value. One pass
        // cannot see keys that only b has: if just the old study had "interval", the first call
        // finds nothing and the second, with the sides swapped, names it.
        const auto differs = [&](const json& a, const json& b) {
            for (const auto& [key, value] : a.items())
                if (!b.contains(key) || b[key] != value) {
                    what = key == "runs" ? "the run count" : key == "base" ? "the base parameters" : key;
                    return true;
                }
            return false;
        };
        if (!differs(id, was) && was.is_object())
            differs(was, id);
        fail(manifest_path.string() + ": a different study (" + what +
             " differs); resume the study that made it, or name another folder");
    }

    // The tables as the study left them, checked (one that is missing
    // reads as empty: the study stopped before it was made), then their
    // torn tails cut and the missing ones made.
    const auto open_existing = [&](const char* name) {
        // -1 stands for a missing table, which open_tables() makes later. O_APPEND puts each write
        // at the end of the file, wherever reading has left the position.
        return exists_in_folder(folder_fd_, name) ? open_file(name, O_RDWR | O_APPEND) : -1;
    };
    summary_fd_ = open_existing(summary_name);
    if (timecourse_)
        timecourse_fd_ = open_existing(timecourse_name);
    TableShape shape;
    shape.summary_header = summary_header(staged_);
    if (timecourse_)
        shape.timecourse_header = timecourse_header(staged_);
    for (const Stage& s : study.stages)
        shape.stages.push_back(s.name);
    shape.runs = study.plan.run_count();
    shape.every = study.output.every_steps();
    // The steps of the rows are checked where the program's Euler steps made them.
    shape.euler_steps = study.output.method == Method::euler;
    TablesTakenUp taken;
    {
        // Reading /dev/null ends at once, so a missing table looks empty to the check. One
        // descriptor serves both tables.
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const auto or_nothing = [&](int fd) { return fd >= 0 ? fd : nothing; };
        try {
            // Runs before anything is cut, so a check that throws leaves the tables as they were.
            // The -1 marks a study without a time course.
            taken = check_tables(shape, or_nothing(summary_fd_), out / summary_name,
                                 timecourse_ ? or_nothing(timecourse_fd_) : -1, out / timecourse_name);
        } catch (...) {
            ::close(nothing);
            throw;
        }
        ::close(nothing);
    }
    done_ = taken.done;
    const auto take_up = [&](int fd, off_t keep, bool header_whole, const char* name, const std::string& header) {
        if (fd < 0)
            return;  // made below, with its header
        // The cut comes before the header: the descriptor appends, so the header lands at the new
        // end.
        cut_to(fd, keep, out / name);
        if (!header_whole)
            write_all(fd, header, out / name);
    };
    take_up(summary_fd_, taken.summary_keep, taken.summary_header_whole, summary_name, shape.summary_header);
    if (timecourse_)
        take_up(timecourse_fd_, taken.timecourse_keep, taken.timecourse_header_whole, timecourse_name,
                shape.timecourse_header);
    // Makes only the tables still missing; those taken up above are already open.
    open_tables();
}

OutputFolder::~OutputFolder()
{
    // The lock is a member and is released after this body, so the tables are closed while the
    // folder is still held.
    for (const int fd : {summary_fd_, timecourse_fd_, folder_fd_})
        if (fd >= 0)
            ::close(fd);
}

int OutputFolder::open_file(const char* name, int flags) const
{
    const int fd = open_in_folder(folder_fd_, out_, name, flags);
    // Compared by device and inode, which also catches a hard link to an input; refusing symbolic
    // links would not. The check comes before the caller writes anything.
    const std::optional<FileId> id = file_id(fd);
    for (const NamedInput& in : inputs_)
        if (id && in.id && *id == *in.id) {
            ::close(fd);
            fail((out_ / name).string() + ": is an input of this study (" + in.shown + "); name another folder");
        }
    return fd;
}

void OutputFolder::open_tables()
{
    const auto open_table = [&](int& fd, const char* name, const std::string& header) {
        if (fd >= 0)
            return;
        // Asked before the open, because O_CREAT makes the name exist. The header goes only into a
        // table made here; one that was already there is left as it is.
        const bool made = !exists_in_folder(folder_fd_, name);
        fd = open_file(name, O_RDWR | O_CREAT | O_APPEND);
        if (made)
            write_all(fd, header, out_ / name);
    };
    open_table(summary_fd_, summary_name, summary_header(staged_));
    if (timecourse_)
        open_table(timecourse_fd_, timecourse_name, timecourse_header(staged_));
}

// Writes the kept files first, then the time course, and the summary row last, so a run's summary
// row is written only after its other output. An exception on the way leaves done_ unchanged,
// though part of the output may already be on disk.
void OutputFolder::write(const RunRecord& record)
{
    if (record.kept) {
        const int runs = open_subfolder(folder_fd_, out_, "runs");
        const std::string name = run_folder_name(record.run);
        const fs::path shown = out_ / "runs" / name;
        int folder = -1;
        try {
            // Opened relative to the "runs" descriptor, so each level of the path is checked for
            // links by itself.
            folder = open_subfolder(runs, out_ / "runs", name);
            // O_TRUNC lets a run that is done again replace the files of its earlier attempt, even
            // when the new ones are shorter.
            for (const auto& [file, bytes] : {std::pair{"data.txt", &record.data_txt}, std::pair{"res.txt", &record.res_txt}}) {
                const int fd = open_in_folder(folder, shown, file, O_WRONLY | O_CREAT | O_TRUNC);
                try {
                    write_all(fd, *bytes, shown / file);
                } catch (...) {
                    ::close(fd);
                    throw;
                }
                if (::close(fd) != 0 && errno != EINTR)
                    throw std::runtime_error((shown / file).string() + ": cannot be written: " + std::strerror(errno));
            }
        } catch (...) {
            // Still -1 when opening the run's own folder is what failed.
            if (folder >= 0)
                ::close(folder);
            ::close(runs);
            throw;
        }
        ::close(folder);
        ::close(runs);
    }
    if (timecourse_)
        write_all(timecourse_fd_, record.timecourse, out_ / timecourse_name);
    write_all(summary_fd_, record.summary, out_ / summary_name);
    // Runs count from 0: after run 4, done_ is 5. The number is set and not added up, so records
    // must come in run order.
    done_ = record.run + 1;
}

void OutputFolder::write_manifest(const json& manifest) const
{
    // The replace handler puts a substitute character where a string is not valid UTF-8, as a path
    // or an input's text may be; the default handler would throw and leave no manifest.
    const std::string text = manifest.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    try {
        // Written beside it and renamed over it, so that it is always whole.
        replace_in_folder(folder_fd_, out_, manifest_name, text);
    } catch (const SystemFailure& e) {
        // A full disk has no room for a second copy; the blocks the last
        // one holds take the new one when it fits in them.
        if ((e.error() != ENOSPC && e.error() != EDQUOT) || !rewrite_in_place(folder_fd_, manifest_name, text))
            throw;
    }
}

}  // namespace cellsim::study
