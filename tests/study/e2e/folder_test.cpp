// A study's folder that nothing corrupts: one writer at a time, the manifest
// first, no write through a planted link, a resume that checks what it
// finds, and signals that end a study as Ctrl-C does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "study/e2e/tool.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

nlohmann::json manifest_of(const fs::path& out) { return nlohmann::json::parse(read_file(out / "manifest.json")); }

std::size_t lines_in(const fs::path& csv)
{
    const std::string text = read_file(csv);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void wait_for(const std::function<bool()>& ready)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A study slow enough to be caught running: runs of hp 32767 take ten blocks
// of it (a twentieth of a second or more each) among fast ones.
const char* const slow_cell =
    "Slow cell\r\n140 5 120 20 1 10 140 40 0.00005 1.5 0.000001 0.00002 0.00001 0 0 0 5\r\nx\r\n";
const std::vector<std::string> slow_study{"run", "--base", "slow.txt", "--vary",
                                          "hp=5,32767,32767,32767,32767,32767,32767,5", "--vary",
                                          "beta=0.00005,0.0001", "--until", "rows", "--quiet", "-j", "2", "-o"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A quick study of every ending, with a time course of a few rows per run.
const std::vector<std::string> quick_study{"run", "--base", "data.txt", "--vary", "k0=0,1,5,20",
                                           "--vary", "pk=0,0.2", "--every", "300", "--until", "rows", "--quiet",
                                           "-o"};

class StudyFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir_ / "data.txt", example_data());
        write_file(dir_ / "slow.txt", slow_cell);
    }
    // The folder an uninterrupted run of `args` makes, in dir/name.
    std::vector<std::pair<std::string, std::string>> whole(const std::vector<std::string>& args,
                                                           const std::string& name)
    {
        const Outcome o = study(dir_.path(), with(args, {name}));
        EXPECT_EQ(o.status, 0) << o.err;
        return folder_bytes(dir_ / name);
    }
    ScratchDir dir_;
};

// ---------------------------------------------------------------------------
// One writer per folder: a second run, or --resume, into a folder another
// run holds ends at once with status 2 and one line, and writes nothing.

struct SecondWriter {
    const char* name;
    bool first_resumes;   // the first writer resumes an interrupted study
    bool second_resumes;
};

class OneWriter : public StudyFolder, public ::testing::WithParamInterface<SecondWriter> {};

TEST_P(OneWriter, TheSecondEndsAtOnceAndTheFolderIsOneRunThrough)
{
    const SecondWriter& c = GetParam();
    const auto straight = whole(slow_study, "straight");
    if (c.first_resumes) {
        const Outcome cut = study(dir_.path(), with(slow_study, {"out"}), [&](int pid) {
            wait_for([&] { return lines_in(dir_ / "out" / "summary.csv") >= 2; });
            ::kill(pid, SIGINT);
        });
        ASSERT_EQ(cut.status, 130) << cut.err;
    }
    std::optional<Outcome> second;
    std::string before;
    const std::vector<std::string> first_args = with(slow_study, c.first_resumes ? std::vector<std::string>{"out", "--resume"}
                                                                                 : std::vector<std::string>{"out"});
    const Outcome first = study(dir_.path(), first_args, [&](int) {
        // The manifest is written under the lock: once it says running,
        // the first writer holds the folder.
        wait_for([&] {
            std::error_code ec;
            return fs::exists(dir_ / "out" / "manifest.json", ec) &&
                   read_file(dir_ / "out" / "manifest.json").find("\"running\"") != std::string::npos;
        });
        before = read_file(dir_ / "out" / "summary.csv");
        second = study(dir_.path(), with(slow_study, c.second_resumes ? std::vector<std::string>{"out", "--resume"}
                                                                      : std::vector<std::string>{"out"}));
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 2);
    EXPECT_EQ(second->err, "cellsim-study: out is in use by another run\n");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
    EXPECT_EQ(manifest_of(dir_ / "out")["state"], "complete");
}

INSTANTIATE_TEST_SUITE_P(Folder, OneWriter,
                         ::testing::Values(SecondWriter{"run_then_run", false, false},
                                           SecondWriter{"run_then_resume", false, true},
                                           SecondWriter{"resume_then_run", true, false},
                                           SecondWriter{"resume_then_resume", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Two runs started together into a folder that does not exist: exactly one
// runs the study, the other is refused, and the folder is one run through.
TEST_F(StudyFolder, TwoRunsStartedTogetherWriteOneStudy)
{
    const auto straight = whole(quick_study, "straight");
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        fs::remove_all(dir_ / "out");
        std::optional<Outcome> second;
        std::thread other([&] { second = study(dir_.path(), with(quick_study, {"out"})); });
        const Outcome first = study(dir_.path(), with(quick_study, {"out"}));
        other.join();
        const int ran = (first.status == 0) + (second->status == 0);
        EXPECT_EQ(ran, 1) << first.err << second->err;
        const Outcome& refused = first.status == 0 ? *second : first;
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.err == "cellsim-study: out is in use by another run\n" ||
                    refused.err == "cellsim-study: out: holds results already; give --resume to continue the study "
                                   "there, or name another folder\n")
            << refused.err;
        EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
    }
}

// ---------------------------------------------------------------------------
// The manifest first: a study that fails in its first moment leaves a
// folder that run and --resume take up.

TEST_F(StudyFolder, AFolderThatFailedInItsFirstMomentIsResumable)
{
    const auto straight = whole(quick_study, "straight");
    // File-size limits in blocks of 512 or 1024 bytes: the manifest, the
    // headers or the first rows cannot be written.
    for (const char* blocks : {"1", "2", "3", "5", "8"}) {
        SCOPED_TRACE(std::string("ulimit -f ") + blocks);
        for (const bool resume : {false, true}) {
            fs::remove_all(dir_ / "out");
            std::vector<std::string> limited{"-c", std::string("ulimit -f ") + blocks + " && exec \"$0\" \"$@\"",
                                             study_binary};
            const auto args = with(quick_study, {"out"});
            limited.insert(limited.end(), args.begin(), args.end());
            const Outcome failed = run_in(dir_.path(), "/bin/sh", limited);
            EXPECT_EQ(failed.status, 1) << failed.err;
            EXPECT_NE(failed.err.find("cannot be written: File too large"), std::string::npos) << failed.err;
            if (fs::exists(dir_ / "out" / "manifest.json")) {
                EXPECT_EQ(manifest_of(dir_ / "out")["state"], "failed");
            }
            EXPECT_FALSE(fs::exists(dir_ / "out" / "manifest.json.new"));
            const bool has_rows = fs::exists(dir_ / "out" / "summary.csv");
            const Outcome again = study(dir_.path(), resume ? with(args, {"--resume"}) : args);
            if (!resume && has_rows) {
                // It holds rows: only --resume continues it.
                EXPECT_EQ(again.status, 2);
                const Outcome resumed = study(dir_.path(), with(args, {"--resume"}));
                EXPECT_EQ(resumed.status, 0) << resumed.err;
            } else {
                EXPECT_EQ(again.status, 0) << again.err;
            }
            EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
        }
    }
}

// Killed at any moment, however early: the folder (if there is one) is
// taken up by --resume.
TEST_F(StudyFolder, AKilledStudyIsResumableFromItsFirstMoment)
{
    const auto straight = whole(quick_study, "straight");
    const auto args = with(quick_study, {"out"});
    for (const int micros : {0, 200, 500, 1000, 2000, 4000, 8000, 16000}) {
        SCOPED_TRACE(std::to_string(micros) + " us");
        fs::remove_all(dir_ / "out");
        study(dir_.path(), args, [&](int pid) {
            std::this_thread::sleep_for(std::chrono::microseconds(micros));
            ::kill(pid, SIGKILL);
        });
        const Outcome resumed = study(dir_.path(), with(args, {"--resume"}));
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
    }
}

// A full disk: a tmpfs of a few kilobytes. The study ends with status 1 and
// the manifest says "failed"; on a larger disk --resume completes it.
TEST_F(StudyFolder, AFullDiskEndsTheStudyFailedAndResumable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs takes root";
    const fs::path disk = dir_ / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=24k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::vector<std::string> study_args{"run", "--base", "data.txt", "--vary", "pk=0.05:0.8:60:log",
                                              "--quiet", "-o"};
    const auto straight = whole(study_args, "straight");
    const Outcome failed = study(dir_.path(), with(study_args, {"disk/out"}));
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("No space left on device"), std::string::npos) << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_EQ(manifest_of(disk / "out")["state"], "failed");
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0) << std::strerror(errno);
    const Outcome resumed = study(dir_.path(), with(study_args, {"disk/out", "--resume"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(folder_bytes(disk / "out"), straight);
}

// A disk that fills up at the time course's first byte (a library preloaded
// into the tool makes every write fail from then on): the manifest cannot be
// rewritten either, and the line says so; --resume completes the study.
TEST_F(StudyFolder, WhenEvenTheManifestCannotBeWrittenTheMessageSaysSo)
{
    const auto straight = whole(quick_study, "straight");
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> command{"CELLSIM_SHIM_DISK_FULL_AT=timecourse.csv",
                                     std::string("LD_PRELOAD=") + CELLSIM_IO_SHIM,
                                     std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "") +
                                         "verify_asan_link_order=0",
                                     study_binary};
    const auto args = with(quick_study, {"out"});
    command.insert(command.end(), args.begin(), args.end());
    const Outcome full = run_in(dir_.path(), "/usr/bin/env", command);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "cellsim-study: out/timecourse.csv: cannot be written: No space left on device; and the "
                        "manifest cannot say so (out/manifest.json: cannot be written: No space left on device): it "
                        "still says \"running\"\n");
    EXPECT_EQ(manifest_of(dir_ / "out")["state"], "running");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "manifest.json.new"));
    const Outcome resumed = study(dir_.path(), with(args, {"--resume"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
}

// ---------------------------------------------------------------------------
// No write through a planted link: a link where a study file belongs is
// refused with status 2, and what it points at is left alone; a stale
// manifest.json.new, link or not, is replaced.

struct Planted {
    const char* name;
    const char* at;        // in out/
    bool keep_res;
    const char* message;   // empty: the study goes on
};

class PlantedLink : public StudyFolder, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedLink, IsNeverWrittenThrough)
{
    const Planted& c = GetParam();
    std::vector<std::string> form = quick_study;
    if (c.keep_res)
        form.insert(form.end() - 1, {"--keep", "res"});
    const auto straight = whole(form, "straight");
    // A study whose last run is to be computed again, a link in place of one
    // of its files.
    const auto args = with(form, {"out"});
    ASSERT_EQ(study(dir_.path(), args).status, 0);
    const std::string summary = read_file(dir_ / "out" / "summary.csv");
    write_file(dir_ / "out" / "summary.csv", summary.substr(0, summary.rfind('\n', summary.size() - 2) + 1));
    write_file(dir_ / "victim.txt", "not the tool's\n");
    const fs::path at = dir_ / "out" / c.at;
    fs::remove_all(at);
    fs::create_symlink(dir_ / "victim.txt", at);
    const Outcome o = study(dir_.path(), with(args, {"--resume"}));
    EXPECT_EQ(read_file(dir_ / "victim.txt"), "not the tool's\n");
    if (*c.message) {
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.message);
        EXPECT_TRUE(fs::is_symlink(at));
    } else {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
        EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folder, PlantedLink,
    ::testing::Values(
        Planted{"manifest_new", "manifest.json.new", false, ""},
        Planted{"manifest", "manifest.json", false,
                "cellsim-study: out/manifest.json: a symbolic link where a study file belongs; remove it or name "
                "another folder\n"},
        Planted{"summary", "summary.csv", false,
                "cellsim-study: out/summary.csv: a symbolic link where a study file belongs; remove it or name "
                "another folder\n"},
        Planted{"timecourse", "timecourse.csv", false,
                "cellsim-study: out/timecourse.csv: a symbolic link where a study file belongs; remove it or name "
                "another folder\n"},
        Planted{"lock", "study.lock", false,
                "cellsim-study: out/study.lock: a symbolic link where a study file belongs; remove it or name "
                "another folder\n"},
        Planted{"kept_run", "runs/000007/res.txt", true,
                "cellsim-study: out/runs/000007/res.txt: a symbolic link where a study file belongs; remove it or "
                "name another folder\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// A FIFO where a table belongs is refused, not waited on.
TEST_F(StudyFolder, AFifoWhereATableBelongsIsRefused)
{
    const auto args = with(quick_study, {"out"});
    ASSERT_EQ(study(dir_.path(), args).status, 0);
    fs::remove(dir_ / "out" / "timecourse.csv");
    ASSERT_EQ(::mkfifo((dir_ / "out" / "timecourse.csv").c_str(), 0600), 0);
    const Outcome o = study(dir_.path(), with(args, {"--resume"}));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "cellsim-study: out/timecourse.csv: not a regular file but something else where a study file "
                     "belongs; remove it or name another folder\n");
}

// ---------------------------------------------------------------------------
// --resume checks what it finds: the tail an interruption leaves is cut and
// computed again, and the files are those of one run through; anything else
// is refused with the file, the line and what is wrong, and left as it was.

struct Damage {
    const char* name;
    std::function<void(std::string& summary, std::string& course)> damage;
    const char* message;  // empty: repaired
};

// The bytes of the lines [first, last) of a text (from 0).
std::size_t line_start(const std::string& text, std::size_t line)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i)
        at = text.find('\n', at) + 1;
    return at;
}

void erase_lines(std::string& text, std::size_t first, std::size_t last)
{
    const std::size_t from = line_start(text, first);
    text.erase(from, line_start(text, last) - from);
}

std::string line(const std::string& text, std::size_t n)
{
    const std::size_t from = line_start(text, n);
    return text.substr(from, text.find('\n', from) + 1 - from);
}

// The first line of run `run` in the time course.
std::size_t course_line_of(const std::string& course, std::size_t run)
{
    const std::string key = "\n" + std::to_string(run) + ",";
    const std::size_t at = course.find(key);
    return static_cast<std::size_t>(std::count(course.begin(), course.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

const Damage damages[] = {
    {"torn_course_line_whose_summary_row_survived",
     [](std::string&, std::string& course) { course.resize(course.size() - 7); }, ""},
    {"last_runs_course_rows_cut_whole", [](std::string&, std::string& course) {
         erase_lines(course, course_line_of(course, 7) + 3, course_line_of(course, 7) + 6);
     }, ""},
    {"rows_deleted_from_the_last_runs_course", [](std::string&, std::string& course) {
         erase_lines(course, course_line_of(course, 7) + 1, course_line_of(course, 7) + 3);
     }, ""},
    {"rows_deleted_from_a_runs_course", [](std::string&, std::string& course) {
         erase_lines(course, course_line_of(course, 2) + 1, course_line_of(course, 2) + 2);
     }, "cellsim-study: out/timecourse.csv:18: run 2: its time course has a row at step 600 where the row of step "
        "300 belongs\n"},
    {"torn_summary_line", [](std::string& summary, std::string&) { summary.resize(summary.size() - 30); }, ""},
    {"course_rows_of_the_next_run", [](std::string& summary, std::string&) { erase_lines(summary, 8, 9); }, ""},
    {"rows_deleted_from_the_middle_of_the_summary", [](std::string& summary, std::string&) { erase_lines(summary, 3, 5); },
     "cellsim-study: out/summary.csv:4: run 4 where run 2 belongs; the rows of runs 2 to 3 are missing\n"},
    {"duplicated_last_summary_row", [](std::string& summary, std::string&) { summary += line(summary, 8); },
     "cellsim-study: out/summary.csv:10: run 7 again; each run has its rows once\n"},
    {"summary_row_twice_in_the_middle", [](std::string& summary, std::string&) {
         summary.insert(line_start(summary, 3), line(summary, 2));
     }, "cellsim-study: out/summary.csv:4: run 1 again; each run has its rows once\n"},
    {"summary_row_a_field_short", [](std::string& summary, std::string&) {
         const std::size_t end = line_start(summary, 3) - 2;
         summary.erase(summary.rfind(',', end), end - summary.rfind(',', end));
     }, "cellsim-study: out/summary.csv:3: {fields - 1} fields where the header has {fields}\n"},
    {"course_truncated_to_nothing", [](std::string&, std::string& course) { course.clear(); },
     "cellsim-study: out/timecourse.csv: at its end: run 0: its time-course rows are missing\n"},
    {"course_missing_a_whole_run", [](std::string&, std::string& course) {
         erase_lines(course, course_line_of(course, 3), course_line_of(course, 4));
     }, "cellsim-study: out/timecourse.csv:27: run 3: its time-course rows are missing\n"},
    {"course_run_cut_at_its_end", [](std::string&, std::string& course) {
         erase_lines(course, course_line_of(course, 4) - 1, course_line_of(course, 4));
     }, "cellsim-study: out/timecourse.csv:31: run 3: its time course ends at step 900, not at step 1000 as its "
        "summary says\n"},
    {"course_rows_out_of_order", [](std::string&, std::string& course) {
         course += line(course, course_line_of(course, 2));
         course += line(course, course_line_of(course, 7));
     }, "cellsim-study: out/timecourse.csv:64: a row of run 2 where the rows of run 7 belong; each run's rows come "
        "together, in run order\n"},
    {"course_header_of_another_table", [](std::string&, std::string& course) { course.replace(0, 3, "RUN"); },
     "cellsim-study: out/timecourse.csv: its header is not this tool's; not the folder of a study\n"},
};

class Resume : public StudyFolder, public ::testing::WithParamInterface<Damage> {};

TEST_P(Resume, CutsATornTailAndRefusesAnythingElse)
{
    const Damage& c = GetParam();
    const auto straight = whole(quick_study, "straight");
    const auto args = with(quick_study, {"out"});
    ASSERT_EQ(study(dir_.path(), args).status, 0);
    std::string summary = read_file(dir_ / "out" / "summary.csv");
    std::string course = read_file(dir_ / "out" / "timecourse.csv");
    c.damage(summary, course);
    write_file(dir_ / "out" / "summary.csv", summary);
    write_file(dir_ / "out" / "timecourse.csv", course);
    const Outcome o = study(dir_.path(), with(args, {"--resume"}));
    if (*c.message) {
        // {fields}: the summary's columns, however many the tool writes.
        std::string message = c.message;
        const std::string header = summary.substr(0, summary.find('\n'));
        const auto fields = static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
        for (const auto& [key, value] : {std::pair{std::string("{fields - 1}"), fields - 1}, std::pair{std::string("{fields}"), fields}})
            if (const auto at = message.find(key); at != std::string::npos)
                message.replace(at, key.size(), std::to_string(value));
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, message);
        EXPECT_EQ(read_file(dir_ / "out" / "summary.csv"), summary);
        EXPECT_EQ(read_file(dir_ / "out" / "timecourse.csv"), course);
    } else {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, Resume, ::testing::ValuesIn(damages),
                         [](const auto& test) { return std::string(test.param.name); });

// A study in stages: each run's rows are its stages in order, up to the last
// or to the first that did not complete (the protocol's run 1 loses its
// sodium in the second stage).
TEST_F(StudyFolder, ResumeChecksTheStagesOfEveryRun)
{
    const fs::path protocol = source_dir() / "tests" / "golden" / "study" / "protocol" / "study.toml";
    const std::vector<std::string> args{"run", protocol.string(), "--quiet", "-o", "out"};
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* message;  // empty: repaired
    } cases[] = {
        {"a stage row missing", [](std::string& s) { erase_lines(s, 2, 3); },
         "cellsim-study: out/summary.csv:3: stage \"hypotonic\" where stage \"pump x2\" belongs\n"},
        {"a run's last stage missing", [](std::string& s) { erase_lines(s, 3, 4); },
         "cellsim-study: out/summary.csv:4: run 1 begins before run 0 has its row of stage \"hypotonic\"\n"},
        {"a row after the run ended", [](std::string& s) { s += line(s, 5); },
         "cellsim-study: out/summary.csv:7: run 1 again; each run has its rows once\n"},
        {"the last run's last stage cut", [](std::string& s) { erase_lines(s, 5, 6); }, ""},
    };
    ASSERT_EQ(study(dir_.path(), args).status, 0);
    const auto made = folder_bytes(dir_ / "out");
    const std::string summary = read_file(dir_ / "out" / "summary.csv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = summary;
        c.damage(damaged);
        write_file(dir_ / "out" / "summary.csv", damaged);
        const Outcome o = study(dir_.path(), with(args, {"--resume"}));
        if (*c.message) {
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.err, c.message);
            EXPECT_EQ(read_file(dir_ / "out" / "summary.csv"), damaged);
        } else {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(folder_bytes(dir_ / "out"), made);
        }
        write_file(dir_ / "out" / "summary.csv", summary);
    }
}

// A finished study of every kind resumes as itself: nothing is cut, no run
// is computed again.
TEST_F(StudyFolder, EveryGoldenStudyResumesAsItself)
{
    const fs::path golden = source_dir() / "tests" / "golden" / "study";
    write_file(dir_ / "design.csv", read_file(golden / "endings" / "design.csv"));
    write_file(dir_ / "table_rows.toml", "base = \"data.txt\"\ndesign = \"design.csv\"\n");
    write_file(dir_ / "every_7.toml", "base = \"data.txt\"\ndesign = \"design.csv\"\n[output]\nevery = 7\n");
    write_file(dir_ / "until_rest.toml", "base = \"data.txt\"\ndesign = \"design.csv\"\n[run]\nuntil = \"rest\"\n");
    write_file(dir_ / "steady.toml", "base = \"data.txt\"\ndesign = \"design.csv\"\n[run]\nmethod = \"steady\"\n");
    // A cadence given as model time; CVODE's rows.
    write_file(dir_ / "interval.toml", "base = \"data.txt\"\ndesign = \"design.csv\"\n[output]\ninterval = 2.5\n");
    write_file(dir_ / "cvode.toml",
               "base = \"data.txt\"\ndesign = \"design.csv\"\n[run]\nmethod = \"cvode\"\n[output]\ninterval = 20\n");
    // Runs stopped unrested at t_max, between two rows of the table.
    for (const char* every : {"0", "3"})
        write_file(dir_ / (std::string("t_max_every_") + every + ".toml"),
                   std::string("base = \"slow.txt\"\n[[axis]]\nhp = [7, 250, 13]\n[run]\nt_max = 123.45\n[output]\nevery = ") +
                       every + "\n");
    std::vector<fs::path> studies{golden / "endings" / "study.toml", golden / "protocol" / "study.toml",
                                        source_dir() / "examples" / "k_dependence" / "study.toml",
                                        dir_ / "table_rows.toml", dir_ / "every_7.toml", dir_ / "until_rest.toml",
                                        dir_ / "steady.toml", dir_ / "t_max_every_0.toml", dir_ / "t_max_every_3.toml",
                                        dir_ / "interval.toml"};
#ifdef CELLSIM_STUDY_CVODE
    studies.push_back(dir_ / "cvode.toml");
#endif
    for (const fs::path& s : studies) {
        SCOPED_TRACE(s);
        fs::remove_all(dir_ / "out");
        const std::vector<std::string> args{"run", s.string(), "-o", "out", "--quiet"};
        ASSERT_EQ(study(dir_.path(), args).status, 0);
        const auto made = folder_bytes(dir_ / "out");
        const Outcome again = study(dir_.path(), with(args, {"--resume"}));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(folder_bytes(dir_ / "out"), made);
        EXPECT_EQ(manifest_of(dir_ / "out")["resumed_at_run"], manifest_of(dir_ / "out")["runs"]);
    }
}

// ---------------------------------------------------------------------------
// SIGTERM and SIGHUP end a study as Ctrl-C does: the runs begun are written,
// the manifest says "interrupted", the status is 128 + the signal's number,
// and --resume completes it.

struct Stop {
    const char* name;
    int signal;
    int status;
};

class Signal : public StudyFolder, public ::testing::WithParamInterface<Stop> {};

TEST_P(Signal, EndsTheStudyAsCtrlCDoes)
{
    const Stop& c = GetParam();
    const auto straight = whole(slow_study, "straight");
    const Outcome stopped = study(dir_.path(), with(slow_study, {"out"}), [&](int pid) {
        wait_for([&] { return lines_in(dir_ / "out" / "summary.csv") >= 2; });
        ::kill(pid, c.signal);
    });
    EXPECT_EQ(stopped.status, c.status) << stopped.err;
    const auto manifest = manifest_of(dir_ / "out");
    EXPECT_EQ(manifest["state"], "interrupted");
    EXPECT_EQ(manifest["stopped_by"], c.name);
    EXPECT_LT(manifest["runs_done"].get<int>(), 16);
    const Outcome resumed = study(dir_.path(), with(slow_study, {"out", "--resume"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(folder_bytes(dir_ / "out"), straight);
}

INSTANTIATE_TEST_SUITE_P(Interrupt, Signal,
                         ::testing::Values(Stop{"SIGINT", SIGINT, 130}, Stop{"SIGTERM", SIGTERM, 143},
                                           Stop{"SIGHUP", SIGHUP, 129}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// [output] timecourse = false and --no-timecourse: the summary alone, the
// same bytes; --resume takes it up.

TEST_F(StudyFolder, WithoutTimeCourseTheSummaryIsWrittenAlone)
{
    const auto full = whole(quick_study, "full");
    write_file(dir_ / "s.toml", "base = \"data.txt\"\n[[axis]]\nk0 = [0, 1, 5, 20]\n[[axis]]\npk = [0, 0.2]\n"
                                "[output]\nevery = 300\ntimecourse = false\n[run]\nuntil = \"rows\"\n");
    const std::vector<std::vector<std::string>> forms{with(quick_study, {"quick", "--no-timecourse"}),
                                                      {"run", "s.toml", "-o", "file", "--quiet"}};
    for (const auto& args : forms) {
        const std::string out = *(std::find(args.begin(), args.end(), "-o") + 1);
        SCOPED_TRACE(out);
        const Outcome o = study(dir_.path(), args);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto files = folder_bytes(dir_ / out);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], full[0]);  // summary.csv
        EXPECT_EQ(manifest_of(dir_ / out)["study"]["timecourse"], false);
        // Resumed from a torn summary.
        std::string summary = read_file(dir_ / out / "summary.csv");
        write_file(dir_ / out / "summary.csv", summary.substr(0, summary.size() / 2));
        const Outcome resumed = study(dir_.path(), with(args, {"--resume"}));
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(folder_bytes(dir_ / out), files);
    }
    // A study with its time course is another study.
    const Outcome other = study(dir_.path(), with(quick_study, {"quick", "--resume"}));
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "cellsim-study: quick/manifest.json: a different study (timecourse differs); resume the "
                         "study that made it, or name another folder\n");
}

}  // namespace
}  // namespace cellsim::study_e2e
