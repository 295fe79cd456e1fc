// The study tool end to end: the real binary in a scratch folder, its output
// files compared byte for byte, and checked against what cellsim itself
// writes for the same parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "engine/output.hpp"
#include "study/e2e/tool.hpp"
#include "support/csv.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

using testing::csv_lines;
using testing::csv_table;
using testing::CsvTable;

std::string fixed(double x, int w, int d)
{
    char buf[max_fixed_text];
    return std::string(buf, format_fixed(buf, x, w, d));
}

const fs::path golden_dir = source_dir() / "tests" / "golden" / "study";

// A study of the source tree run into dir/out; stdout must stay empty (not
// a terminal), stderr say `err` (the runs that cannot describe a cell, when
// some cannot, and the end-of-run notes) and the status be 0.
void run_study_ok(const ScratchDir& dir, const fs::path& study, const std::vector<std::string>& more = {},
                  const std::string& err = "")
{
    std::vector<std::string> args{"run", study.string(), "-o", "out"};
    args.insert(args.end(), more.begin(), more.end());
    const Outcome o = study_e2e::study(dir.path(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, err);
}

// A text as a JSON string writes it (the notes have quotes, no control characters).
std::string json_quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The study file `study` copied into dir with its base as an absolute path
// and [run] until = "rows" added: the program's ten blocks, as studies ran
// before until = "rest" was the default.
fs::path with_program_rows(const ScratchDir& dir, const fs::path& study)
{
    std::string text = read_file(study);
    const std::string key = "base = \"";
    const auto at = text.find(key);
    EXPECT_NE(at, std::string::npos);
    const auto end = text.find('"', at + key.size());
    const fs::path base = fs::absolute(study.parent_path() / text.substr(at + key.size(), end - at - key.size()));
    text.replace(at + key.size(), end - at - key.size(), base.string());
    EXPECT_EQ(text.find("[run]"), std::string::npos);
    text += "\n[run]\nuntil = \"rows\"\n";
    const fs::path copy = dir / "rows.toml";
    write_file(copy, text);
    return copy;
}

// ---------------------------------------------------------------------------
// Golden studies: the worked example of the README, and one run of every
// ending. tests/golden/study/README.md says what was checked by hand.

// The study of every ending has a run of hp = 0.
const char* const endings_err = "cellsim-study: 1 of 8 runs cannot describe a cell: run 7 (hp = 0, no steps between "
                                "rows); they ran as cellsim runs them\n";

struct GoldenStudy {
    const char* name;
    fs::path study;
    bool program_rows;  // run with until = "rows" added (see with_program_rows)
};

void PrintTo(const GoldenStudy& g, std::ostream* os) { *os << g.name; }

class Golden : public ::testing::TestWithParam<GoldenStudy> {};

TEST_P(Golden, SummaryAndTimeCourse)
{
    const GoldenStudy& g = GetParam();
    ScratchDir dir;
    const fs::path study_file = g.program_rows ? with_program_rows(dir, g.study) : g.study;
    const Outcome o = study_e2e::study(dir.path(), {"run", study_file.string(), "-o", "out", "-j", "2"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    // The end-of-run notes on stderr, and in the manifest.
    const fs::path expected_notes = golden_dir / g.name / "notes.txt";
    if (std::getenv("CELLSIM_UPDATE_GOLDEN"))
        write_file(expected_notes, o.err);
    EXPECT_EQ(o.err, read_file(expected_notes));
    const std::string manifest = read_file(dir / "out" / "manifest.json");
    std::size_t notes = 0;
    for (std::size_t at = 0, end; (end = o.err.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = o.err.substr(at, end - at).substr(std::string("cellsim-study: ").size());
        if (line.find("cannot describe a cell") != std::string::npos)
            continue;  // said before the study starts, not a note of its runs
        EXPECT_NE(manifest.find(json_quoted(line)), std::string::npos) << line;
        ++notes;
    }
    EXPECT_EQ(notes > 0, manifest.find("\"notes\"") != std::string::npos);
    for (const char* file : {"summary.csv", "timecourse.csv"}) {
        const fs::path expected = golden_dir / g.name / file;
        const std::string got = read_file(dir / "out" / file);
        if (std::getenv("CELLSIM_UPDATE_GOLDEN"))
            write_file(expected, got);
        EXPECT_EQ(got, read_file(expected)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Studies, Golden,
                         ::testing::Values(GoldenStudy{"k_dependence", source_dir() / "examples" / "k_dependence" / "study.toml", true},
                                           GoldenStudy{"endings", golden_dir / "endings" / "study.toml", false},
                                           GoldenStudy{"settling", golden_dir / "settling" / "study.toml", false},
                                           GoldenStudy{"settling_steady", golden_dir / "settling_steady" / "study.toml", false}
#if defined(CELLSIM_STUDY_CVODE)
                                           ,
                                           GoldenStudy{"settling_cvode", golden_dir / "settling_cvode" / "study.toml", false}
#endif
                                           ),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// The same bytes whatever the number of threads.

TEST(Parallel, AnyNumberOfThreadsGivesTheSameBytes)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const std::vector<std::string> study{"run", "--base", "data.txt", "--vary", "pk=0.05:0.8:7:log",
                                         "--vary", "beta=0.1:1:5", "--vary", "hp=50,250", "--every", "100",
                                         "--keep", "res", "--until", "rows", "--quiet"};
    std::vector<std::vector<std::pair<std::string, std::string>>> results;
    for (const char* threads : {"1", "4", "3"}) {
        std::vector<std::string> args = study;
        args.insert(args.end(), {"-j", threads, "-o", std::string("out") + threads});
        const Outcome o = study_e2e::study(dir.path(), args);
        ASSERT_EQ(o.status, 0) << o.err;
        results.push_back(folder_bytes(dir / (std::string("out") + threads)));
    }
    ASSERT_EQ(results[0].size(), 2 + 2 * 70u);  // the two tables and runs/*/{data,res}.txt
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

#if defined(CELLSIM_STUDY_CVODE)
// CVODE's runs, one integrator per thread reused run after run, and stages
// of model time: the same bytes whatever the number of threads.
TEST(Parallel, CvodeGivesTheSameBytesInAnyNumberOfThreads)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml",
               "base = \"data.txt\"\n[[axis]]\npk = {from = 0.05, to = 0.8, count = 6, scale = \"log\"}\n[[axis]]\n"
               "beta = {from = 0.1, to = 20, count = 4, scale = \"log\"}\n[run]\nmethod = \"cvode\"\n[output]\n"
               "interval = 7.5\n[[stage]]\nname = \"rest\"\nduration = \"rest\"\n[[stage]]\nname = \"ouabain\"\n"
               "set = {beta = 0}\nduration = 33.3\n");
    std::vector<std::vector<std::pair<std::string, std::string>>> results;
    for (const char* threads : {"1", "4"}) {
        const Outcome o = study_e2e::study(dir.path(), {"run", "study.toml", "--quiet", "-j", threads, "-o",
                                                        std::string("out") + threads});
        ASSERT_EQ(o.status, 0) << o.err;
        results.push_back(folder_bytes(dir / (std::string("out") + threads)));
    }
    ASSERT_EQ(results[0].size(), 2u);
    EXPECT_EQ(results[0], results[1]);
    const CsvTable summary = csv_table(results[0][1].first == "summary.csv" ? results[0][1].second
                                                                             : results[0][0].second);
    ASSERT_EQ(summary.rows.size(), 48u);  // two stages of 24 runs
    for (std::size_t i = 0; i < summary.rows.size(); ++i)
        EXPECT_NE(summary.at(i, "cvode_steps"), "") << i;
}

// interval = T gives the Euler steps a row every round(T / 0.1) steps.
TEST(Interval, IsEveryForTheEulerSteps)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    std::vector<std::string> courses;
    for (const std::vector<std::string> cadence : {std::vector<std::string>{"--interval", "2.5"},
                                                   std::vector<std::string>{"--every", "25"}}) {
        std::vector<std::string> args{"run", "--base", "data.txt", "--vary", "pk=0.1,0.4", "--quiet", "-o",
                                      "out" + std::to_string(courses.size())};
        args.insert(args.end(), cadence.begin(), cadence.end());
        const Outcome o = study_e2e::study(dir.path(), args);
        ASSERT_EQ(o.status, 0) << o.err;
        courses.push_back(read_file(dir / ("out" + std::to_string(courses.size())) / "timecourse.csv"));
    }
    EXPECT_EQ(courses[0], courses[1]);
}
#endif

// ---------------------------------------------------------------------------
// keep = "res": every run's data.txt gives, run by cellsim, that res.txt, and
// the console and status its summary row names. The time course and the
// fluxes of the summary, printed at the table's widths, are cellsim's rows.

TEST(KeptRuns, AreWhatCellsimWrites)
{
    ScratchDir dir;
    fs::copy(golden_dir / "endings" / "design.csv", dir / "design.csv");
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml",
               "base = \"data.txt\"\ndesign = \"design.csv\"\n[output]\nkeep = \"res\"\n[run]\nuntil = \"rows\"\n");
    run_study_ok(dir, dir / "study.toml", {"-j", "3"},
                 std::string(endings_err) +
                     "cellsim-study: 1 run ended range_not_found (a potential outside -146.9 .. +5.3 mV): method = "
                     "\"steady\" solves the potential without that window\n");

    const CsvTable summary = csv_table(read_file(dir / "out" / "summary.csv"));
    const CsvTable course = csv_table(read_file(dir / "out" / "timecourse.csv"));
    ASSERT_EQ(summary.rows.size(), 8u);
    std::size_t course_row = 0;
    for (std::size_t run = 0; run < summary.rows.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const fs::path kept = dir / "out" / "runs" / (std::string("00000") + std::to_string(run));
        ScratchDir again;
        fs::copy(kept / "data.txt", again / "data.txt");
        const Outcome o = run_in(again.path(), cellsim_binary, {});
        const std::string res = read_file(kept / "res.txt");
        EXPECT_EQ(read_file(again / "res.txt"), res);
        const std::string& fault = summary.at(run, "fault");
        if (summary.at(run, "ending") == "fault") {
            EXPECT_EQ(o.status, std::stoi(fault));
            EXPECT_EQ(o.out, "Runtime error " + fault + " at " + summary.at(run, "place") + ".\r\n");
        } else {
            EXPECT_EQ(fault, "");
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, "");
        }

        // The table's rows: header, empty line, then one per time-course row.
        const std::vector<std::string> lines = csv_lines(res, !fault.empty());
        std::size_t line = 2;
        for (; course_row < course.rows.size() && course.at(course_row, "run") == std::to_string(run); ++course_row) {
            ASSERT_LT(line, lines.size());
            const std::string& row = lines[line++];
            const std::string head = fixed(course.number(course_row, "t"), 6, 0) +
                                     fixed(course.number(course_row, "U"), 6, 1) +
                                     fixed(course.number(course_row, "na"), 7, 1) +
                                     fixed(course.number(course_row, "k"), 7, 1) +
                                     fixed(course.number(course_row, "cl"), 7, 1) +
                                     fixed(course.number(course_row, "VA") * 1000.0, 11, 2);
            const std::string tail = fixed(course.number(course_row, "prna"), 13, 5) +
                                     fixed(course.number(course_row, "prk"), 13, 5) +
                                     fixed(course.number(course_row, "prcl"), 13, 5);
            EXPECT_EQ(row.substr(0, head.size()), head);
            ASSERT_GE(row.size(), tail.size());
            EXPECT_EQ(row.substr(row.size() - tail.size()), tail);
        }
        if (summary.at(run, "ending") != "complete")
            continue;

        // The report's flux tables: Net_flux, Influx, Efflux, three ions each.
        ASSERT_GE(lines.size(), line + 18);
        const char* tables[] = {"net", "in", "out"};
        const char* ions[] = {"Na", "K", "Cl"};
        const char* paths[] = {"pump", "channel", "nc", "kc", "nkcc"};
        for (int t = 0; t < 3; ++t)
            for (int i = 0; i < 3; ++i) {
                std::string expected = lines[line + 6 + static_cast<std::size_t>(4 * t + i)].substr(0, 16);
                for (const char* p : paths)
                    expected += fixed(summary.number(run, std::string(tables[t]) + "_" + ions[i] + "_" + p), 8, 4);
                EXPECT_EQ(lines[line + 6 + static_cast<std::size_t>(4 * t + i)], expected);
            }
        const std::string& osor = lines[line + 17];
        if (summary.at(run, "osor").empty())
            EXPECT_EQ(osor, "*            OSOR 0");
        else
            EXPECT_EQ(osor, "*            OSOR " + fixed(summary.number(run, "osor"), 8, 2));
        // The echo line's z and A/V are the summary's final z and AV.
        EXPECT_NE(lines[line + 2].find(fixed(summary.number(run, "z"), 6, 2) + fixed(summary.number(run, "AV"), 6, 2)),
                  std::string::npos)
            << lines[line + 2];
    }
    EXPECT_EQ(course_row, course.rows.size());
}

// ---------------------------------------------------------------------------
// Nothing lost: an interrupted study keeps every finished run, and --resume
// makes it byte for byte the uninterrupted one.

// A slow cell: the runs of hp 32767 take all ten blocks, 327,670 steps (a
// twentieth of a second or more each); the fast runs around them take 50.
const char* const slow_cell =
    "Slow cell\r\n140 5 120 20 1 10 140 40 0.00005 1.5 0.000001 0.00002 0.00001 0 0 0 5\r\nx\r\n";
const std::vector<std::string> slow_study{"run", "--base", "slow.txt", "--vary",
                                          "hp=5,5,5,5,32767,32767,32767,32767,32767,32767,5,5,5,5",
                                          "--vary", "beta=0.00005,0.0001", "--until", "rows", "--quiet", "-j", "2"};

std::size_t rows_in(const fs::path& csv)
{
    const std::string text = read_file(csv);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Interrupt, KeepsFinishedRunsAndResumeCompletesThem)
{
    ScratchDir dir;
    write_file(dir / "slow.txt", slow_cell);

    std::vector<std::string> whole = slow_study;
    whole.insert(whole.end(), {"-o", "whole"});
    ASSERT_EQ(study(dir.path(), whole).status, 0);

    std::vector<std::string> cut = slow_study;
    cut.insert(cut.end(), {"-o", "cut"});
    const Outcome stopped = study(dir.path(), cut, [&](int pid) {
        // Once the first run is in, the slow ones are under way.
        while (rows_in(dir / "cut" / "summary.csv") < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(pid, SIGINT);
    });
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_EQ(stopped.err, "");  // --quiet
    const std::size_t kept = rows_in(dir / "cut" / "summary.csv") - 1;
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 28u);
    // What is kept is a prefix of the whole study's files.
    const std::string summary = read_file(dir / "cut" / "summary.csv");
    EXPECT_EQ(read_file(dir / "whole" / "summary.csv").substr(0, summary.size()), summary);
    EXPECT_NE(read_file(dir / "cut" / "manifest.json").find("\"state\": \"interrupted\""), std::string::npos);

    cut.push_back("--resume");
    const Outcome resumed = study(dir.path(), cut);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(folder_bytes(dir / "cut"), folder_bytes(dir / "whole"));
    EXPECT_NE(read_file(dir / "cut" / "manifest.json").find("\"state\": \"complete\""), std::string::npos);
}

// A study cut at any byte (a torn last line, a run's time course without its
// summary row) is repaired by --resume into the whole one.
TEST(Resume, RepairsAFolderCutAnywhere)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const std::vector<std::string> study_args{"run", "--base", "data.txt", "--vary", "k0=1:20:6", "--every", "300",
                                              "--keep", "res", "--until", "rows", "--quiet", "-o", "out"};
    ASSERT_EQ(study(dir.path(), study_args).status, 0);
    const auto whole = folder_bytes(dir / "out");
    const std::string summary = read_file(dir / "out" / "summary.csv");
    const std::string course = read_file(dir / "out" / "timecourse.csv");

    // (bytes of summary.csv kept, bytes of timecourse.csv kept), as fractions.
    const std::pair<double, double> cuts[] = {{0.0, 0.0}, {0.02, 0.01}, {0.5, 0.6}, {0.55, 0.5}, {0.99, 0.999}, {1.0, 1.0}};
    for (const auto& [s, c] : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(s) + ", " + std::to_string(c));
        const auto s_bytes = static_cast<std::size_t>(s * static_cast<double>(summary.size()));
        // The time course of a run is written before its summary row: never
        // cut it before the rows of the runs summary.csv holds.
        const std::size_t s_runs = static_cast<std::size_t>(std::count(summary.begin(), summary.begin() + static_cast<std::ptrdiff_t>(s_bytes), '\n'));
        std::size_t c_min = 0;
        if (s_runs > 1) {
            const std::string next_run = "\r\n" + std::to_string(s_runs - 1) + ",";
            const auto at = course.find(next_run);
            c_min = at == std::string::npos ? course.size() : at + 2;
        }
        const std::size_t c_bytes = std::max(c_min, static_cast<std::size_t>(c * static_cast<double>(course.size())));
        write_file(dir / "out" / "summary.csv", summary.substr(0, s_bytes));
        write_file(dir / "out" / "timecourse.csv", course.substr(0, c_bytes));
        std::vector<std::string> args = study_args;
        args.push_back("--resume");
        const Outcome o = study(dir.path(), args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(folder_bytes(dir / "out"), whole);
    }
}

// A write that fails (here past a file-size limit, as batch schedulers set
// one) ends the study with status 1 and one line naming the file, the
// manifest saying so; what was written is a prefix that --resume completes.
TEST(OutputFailure, FileSizeLimitEndsWithStatus1AndResumeCompletesTheStudy)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const std::vector<std::string> study_args{"run", "--base", "data.txt", "--vary", "pk=0.05:0.8:60:log",
                                              "--quiet", "-o", "out"};
    std::vector<std::string> whole = study_args;
    whole.back() = "whole";
    ASSERT_EQ(study(dir.path(), whole).status, 0);
    ASSERT_GT(fs::file_size(dir / "whole" / "timecourse.csv"), 20u * 1024);

    // 20 blocks of 512 or 1024 bytes, as the shell counts them.
    std::vector<std::string> limited{"-c", "ulimit -f 20 && exec \"$0\" \"$@\"", study_binary};
    limited.insert(limited.end(), study_args.begin(), study_args.end());
    const Outcome failed = run_in(dir.path(), "/bin/sh", limited);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(failed.err, "cellsim-study: out/timecourse.csv: cannot be written: File too large\n");
    for (const char* table : {"summary.csv", "timecourse.csv"}) {
        const std::string kept = read_file(dir / "out" / table);
        EXPECT_EQ(read_file(dir / "whole" / table).substr(0, kept.size()), kept) << table;
    }
    EXPECT_LT(fs::file_size(dir / "out" / "timecourse.csv"), fs::file_size(dir / "whole" / "timecourse.csv"));
    EXPECT_NE(read_file(dir / "out" / "manifest.json").find("\"state\": \"failed\""), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out" / "manifest.json.new"));

    std::vector<std::string> resume = study_args;
    resume.push_back("--resume");
    const Outcome resumed = study(dir.path(), resume);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(folder_bytes(dir / "out"), folder_bytes(dir / "whole"));
}

// ---------------------------------------------------------------------------
// Progress goes to stderr when it is a terminal, never with --quiet; the
// results are the same bytes either way.

TEST(Progress, OnATerminalOnlyAndNotWithQuiet)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const std::vector<std::string> args{"run", "--base", "data.txt", "--vary", "pk=0.05:0.8:30", "-j", "2"};
    std::vector<std::string> shown = args, quiet = args, piped = args;
    shown.insert(shown.end(), {"-o", "shown"});
    quiet.insert(quiet.end(), {"-o", "quiet", "--quiet"});
    piped.insert(piped.end(), {"-o", "piped"});
    const Outcome on_terminal = run_in(dir.path(), study_binary, shown, {}, true);
    const Outcome quiet_terminal = run_in(dir.path(), study_binary, quiet, {}, true);
    const Outcome in_pipe = run_in(dir.path(), study_binary, piped);
    EXPECT_EQ(on_terminal.status, 0);
    EXPECT_NE(on_terminal.err.find("30 of 30 runs"), std::string::npos) << on_terminal.err;
    EXPECT_EQ(quiet_terminal.err, "");
    EXPECT_EQ(in_pipe.err, "");
    EXPECT_EQ(folder_bytes(dir / "shown"), folder_bytes(dir / "piped"));
    EXPECT_EQ(folder_bytes(dir / "quiet"), folder_bytes(dir / "piped"));
}

// ---------------------------------------------------------------------------
// Scale: the plan is indexed, never materialised.

TEST(Scale, PlanCountsABillionRuns)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml", "base = \"data.txt\"\n"
                                   "[[axis]]\npk = { from = 0.01, to = 1, count = 1000, scale = \"log\" }\n"
                                   "[[axis]]\nbeta = { from = 0.1, to = 1, count = 1000 }\n"
                                   "[[axis]]\nk0 = { from = 1, to = 50, count = 1000 }\n");
    const Outcome o = study(dir.path(), {"plan", "study.toml"});
    EXPECT_EQ(o.out, "1000000000 runs\n");
    EXPECT_EQ(o.status, 0);
}

TEST(Scale, TenMillionRunsStartAtOnce)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const Outcome o = study(dir.path(), {"run", "--base", "data.txt", "--vary", "pk=0.05:0.8:10000000", "-o", "out",
                                         "-j", "2", "--quiet"},
                            [&](int pid) {
                                while (rows_in(dir / "out" / "summary.csv") < 2)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                ::kill(pid, SIGINT);
                            });
    EXPECT_EQ(o.status, 130);
    const std::string manifest = read_file(dir / "out" / "manifest.json");
    EXPECT_NE(manifest.find("\"runs\": 10000000"), std::string::npos);
}

TEST(Plan, WritesTheRunTable)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml", "base = \"data.txt\"\n[[axis]]\nk0 = [1, 2]\nna0 = [144, 143]\n"
                                   "[[axis]]\npk = { from = 0, to = 1, count = 3 }\n");
    const Outcome o = study(dir.path(), {"plan", "study.toml", "-o", "plan.csv"});
    EXPECT_EQ(o.out, "6 runs\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "plan.csv"),
              "run,na0,k0,cl0,B0,kv,na_init,k_init,cl_init,beta,gamma,pna,pk,pcl,inc,ikc,inkcc,hp\r\n"
              "0,144,1,120,20,1,10,140,40,0.5,1.5,0.01,0,0.1,0,0,0,250\r\n"
              "1,144,1,120,20,1,10,140,40,0.5,1.5,0.01,0.5,0.1,0,0,0,250\r\n"
              "2,144,1,120,20,1,10,140,40,0.5,1.5,0.01,1,0.1,0,0,0,250\r\n"
              "3,143,2,120,20,1,10,140,40,0.5,1.5,0.01,0,0.1,0,0,0,250\r\n"
              "4,143,2,120,20,1,10,140,40,0.5,1.5,0.01,0.5,0.1,0,0,0,250\r\n"
              "5,143,2,120,20,1,10,140,40,0.5,1.5,0.01,1,0.1,0,0,0,250\r\n");
    // The run table is a design: the same runs again.
    write_file(dir / "again.toml", "base = \"data.txt\"\ndesign = \"plan.csv\"\n");
    const Outcome again = study(dir.path(), {"plan", "again.toml", "-o", "again.csv"});
    EXPECT_EQ(again.out, "6 runs\n");
    EXPECT_EQ(read_file(dir / "again.csv"), read_file(dir / "plan.csv"));
}

// plan takes the quick form as run does: the same runs as the study file
// that spells the same axes; and the quick form's faults are said as plan's.
TEST(Plan, QuickFormIsTheStudyFilesRunTable)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml", "base = \"data.txt\"\n[[axis]]\nk0 = [1, 2]\n"
                                   "[[axis]]\npk = { from = 0.05, to = 0.8, count = 3, scale = \"log\" }\n");
    ASSERT_EQ(study(dir.path(), {"plan", "study.toml", "--output", "file.csv"}).status, 0);
    const Outcome quick =
        study(dir.path(), {"plan", "--base", "data.txt", "--vary", "k0=1,2", "--vary", "pk=0.05:0.8:3:log", "-o", "quick.csv"});
    EXPECT_EQ(quick.out, "6 runs\n");
    EXPECT_EQ(quick.status, 0);
    EXPECT_EQ(read_file(dir / "quick.csv"), read_file(dir / "file.csv"));

    const struct {
        std::vector<std::string> args;
        std::string err;
    } faults[] = {
        {{"plan"}, "cellsim-study: plan: give a study file, or --base data.txt with --vary\n"},
        {{"plan", "study.toml", "--base", "data.txt"},
         "cellsim-study: plan: --base is for the quick form; the study file names its base\n"},
        {{"plan", "study.toml", "--vary", "pk=1,2"},
         "cellsim-study: --vary is for the quick form; put the axes in the study file\n"},
    };
    for (const auto& f : faults) {
        const Outcome o = study(dir.path(), f.args);
        EXPECT_EQ(o.status, 2) << f.err;
        EXPECT_EQ(o.err, f.err);
    }
}

// Every verb that writes takes its output as -o or --output.
TEST(Verbs, SpellTheirOutputBothWays)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "ranges.toml", "pk = { from = 0.05, to = 0.8 }\n");
    const std::vector<std::string> quick = {"--base", "data.txt", "--vary", "pk=0.1,0.2"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    for (const std::string option : {"-o", "--output"}) {
        const std::string tag = option.size() == 2 ? "short" : "long";
        EXPECT_EQ(study(dir.path(), with(with({"plan"}, quick), {option, "plan_" + tag + ".csv"})).status, 0);
        EXPECT_EQ(study(dir.path(), with(with({"run"}, quick), {option, "out_" + tag, "--quiet"})).status, 0);
        EXPECT_EQ(study(dir.path(), {"sample", "lhs", "--ranges", "ranges.toml", "-n", "3", option, "d_" + tag + ".csv"})
                      .status,
                  0);
        EXPECT_TRUE(std::filesystem::exists(dir / ("plan_" + tag + ".csv")));
        EXPECT_TRUE(std::filesystem::exists(dir / ("out_" + tag) / "summary.csv"));
        EXPECT_TRUE(std::filesystem::exists(dir / ("d_" + tag + ".csv")));
        EXPECT_EQ(study(dir.path(), {"plot", "out_short", "--runs", "0", option, "f_" + tag + ".svg"}).status, 0);
        EXPECT_TRUE(std::filesystem::exists(dir / ("f_" + tag + ".svg")));
    }
    EXPECT_EQ(read_file(dir / "plan_short.csv"), read_file(dir / "plan_long.csv"));
    EXPECT_EQ(read_file(dir / "d_short.csv"), read_file(dir / "d_long.csv"));
}

// The tool says the project's version (CMakeLists.txt) when asked, and the
// manifest of every study names it.
TEST(Version, IsTheProjectVersion)
{
    ScratchDir dir;
    const Outcome asked = study(dir.path(), {"--version"});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.out, std::string("cellsim-study ") + CELLSIM_PROJECT_VERSION + "\n");
    write_file(dir / "data.txt", example_data());
    const Outcome o = study(dir.path(), {"run", "--base", "data.txt", "--vary", "pk=0.1,0.2", "-o", "out"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(read_file(dir / "out" / "manifest.json").find(std::string("\"version\": \"") + CELLSIM_PROJECT_VERSION + "\""),
              std::string::npos);
}

}  // namespace
}  // namespace cellsim::study_e2e
