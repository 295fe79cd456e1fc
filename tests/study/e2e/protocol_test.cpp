// Studies in stages end to end: the golden protocol, the same bytes for any
// number of threads, a first stage that changes nothing is the study without
// stages, a cut folder resumed, and every bad stage definition refused with
// one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "study/e2e/tool.hpp"
#include "support/csv.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

// Both the input study.toml and the expected files of GoldenStudy come from here, and that test
// also writes here when CELLSIM_UPDATE_GOLDEN is set.
const fs::path golden_dir = source_dir() / "tests" / "golden" / "study" / "protocol";

// `err`: what stderr says (the runs that cannot describe a cell, when some cannot).
void run_ok(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& err = "")
{
    // ASSERT_EQ returns from this helper only, so after a failed run the calling test still goes
    // on to read the output folder. The text of stderr is shown with a wrong status, as it usually
    // holds the reason.
    const Outcome o = study(dir.path(), args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    // Compared whole: with the default empty `err`, a single warning on stderr fails the run.
    EXPECT_EQ(o.err, err);
}

// The rows of a CSV of this tool, each without its CR LF; with `drop_stage`,
// the second field (the stage) of every row taken out.
std::vector<std::string> rows_of(const std::string& text, bool drop_stage = false)
{
    std::vector<std::string> rows = testing::csv_lines(text);
    if (drop_stage)
        for (std::string& row : rows) {
            // Removes the comma before the stage and the stage itself, and leaves the second comma
            // as the separator: in "0,only,5" a is 1 and b is 6, so five characters go and "0,5"
            // is left. A plain search for commas is enough because a stage name may not contain
            // one (see name_with_comma below). Every row needs at least one comma, or erase
            // throws.
            const std::size_t a = row.find(','), b = row.find(',', a + 1);
            row.erase(a, b - a);
        }
    return rows;
}

TEST(Protocol, GoldenStudy)
{
    // tests/golden/study/protocol/README.md says what was checked by hand.
    ScratchDir dir;
    run_ok(dir, {"run", (golden_dir / "study.toml").string(), "-o", "out", "-j", "2"});
    for (const char* file : {"summary.csv", "timecourse.csv"}) {
        const std::string got = read_file(dir / "out" / file);
        // Any value of the variable counts, even an empty one. The golden file is replaced before
        // the comparison below, which then compares the new file with itself; only a run without
        // the variable tests anything.
        if (std::getenv("CELLSIM_UPDATE_GOLDEN"))
            write_file(golden_dir / file, got);
        EXPECT_EQ(got, read_file(golden_dir / file)) << file;
    }
}

// Six cells through four stages, two of which lose their sodium on the way,
// with a time-course row every 70 steps of each stage.
constexpr const char* busy_protocol = R"(base = "data.txt"
[[axis]]
pna = [0.01, 0.0002, 0.005]
[[axis]]
ikc = [0, 0.0001]
[output]
every = 70
[[stage]]
name = "rest"
duration = "rest"
[[stage]]
name = "ouabain"
set = { beta = 0, hp = 400 }
duration = 250
[[stage]]
name = "hypotonic"
scale = { na0 = 0.7, cl0 = 0.7, B0 = 0.7 }
set = { beta = 1 }
duration = "rest"
[[stage]]
name = "washout"
set = { na0 = 140, cl0 = 120, B0 = 20 }
duration = 33.3
)";

// The two runs differ in the thread count and the folder name, so the files may depend on neither:
// rows have to come out in run order, not in the order the threads finish.
TEST(Protocol, AnyNumberOfThreadsGivesTheSameBytes)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml", busy_protocol);
    std::vector<std::vector<std::pair<std::string, std::string>>> results;
    for (const char* threads : {"1", "4"}) {
        // Each thread count gets a folder of its own, so the second run starts fresh and leaves
        // the first result alone.
        const std::string out = std::string("out") + threads;
        run_ok(dir, {"run", "study.toml", "-o", out, "-j", threads});
        results.push_back(folder_bytes(dir / out));
    }
    EXPECT_EQ(results[0], results[1]);
    // A row per run and stage but for the two runs that lose their sodium
    // in the third stage and have no fourth.
    EXPECT_EQ(results[0][0].first, "summary.csv");
    // The header, plus 3 pna values times 2 ikc values times 4 stages, less the 2 missing fourth
    // stages: 1 + 24 - 2 = 23 rows.
    EXPECT_EQ(rows_of(results[0][0].second).size(), 1 + 6 * 4u - 2);
}

// The staged output may differ from the plain one in two columns only: the stage name, which the
// plain files do not have, and v_rel_stage0, which they leave empty. Both are taken out before the
// comparison.
TEST(Protocol, AFirstStageThatChangesNothingIsTheStudyWithoutStages)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    // The last axis varies fastest: runs 0, 1 and 2 have k0 = 1 with hp = 0, 60 and 250. That is
    // why the runs with hp = 0 are 0, 3 and 6 in the message expected below.
    const std::string axes = "base = \"data.txt\"\n[[axis]]\nk0 = [1, 5, 20]\n[[axis]]\nhp = [0, 60, 250]\n";
    for (const char* every : {"0", "90"}) {
        // Failures inside run_ok are reported at its own lines, so the trace is what tells the two
        // passes apart.
        SCOPED_TRACE(std::string("every = ") + every);
        const std::string output = std::string("[output]\nevery = ") + every + "\n";
        write_file(dir / "plain.toml", axes + output);
        write_file(dir / "staged.toml", axes + output + "[[stage]]\nname = \"only\"\nduration = \"rest\"\n");
        const std::string plain = std::string("plain") + every, staged = std::string("staged") + every;
        const std::string hp_zero = "cellsim-study: 3 of 9 runs cannot describe a cell: run 0 (hp = 0, no steps "
                                    "between rows), run 3 (hp = 0, no steps between rows), run 6 (hp = 0, no steps "
                                    "between rows); they ran as cellsim runs them\n";
        // The warning must be the same for both studies and both values of `every`: it counts
        // runs, not stages, and an output interval of 90 does not silence it.
        run_ok(dir, {"run", "plain.toml", "-o", plain}, hp_zero);
        run_ok(dir, {"run", "staged.toml", "-o", staged}, hp_zero);
        // v_rel_stage0 is relative to the end of a first stage: the study
        // without stages leaves it empty.
        const auto but_stage0 = [](std::vector<std::string> rows) {
            // A copy, since the loop below rewrites the header row along with the others. The
            // column is looked up by name because its position differs between the two layouts
            // unless the stage has been dropped first; it must be present, as erase needs a valid
            // position.
            const std::vector<std::string> header = testing::csv_fields(rows.at(0));
            const auto column = std::find(header.begin(), header.end(), "v_rel_stage0") - header.begin();
            for (std::string& row : rows) {
                std::vector<std::string> f = testing::csv_fields(row);
                f.erase(f.begin() + column);
                row.clear();
                for (std::size_t i = 0; i < f.size(); ++i)
                    row += (i > 0 ? "," : "") + f[i];
            }
            return rows;
        };
        for (const char* file : {"summary.csv", "timecourse.csv"}) {
            const std::vector<std::string> with_stage = rows_of(read_file(dir / staged / file));
            EXPECT_NE(with_stage[0].find(",v_rel_stage0"), std::string::npos);
            // Only the staged rows have their second field dropped. In the plain files there is no
            // stage column, and dropping there would remove real data.
            EXPECT_EQ(but_stage0(rows_of(read_file(dir / staged / file), true)),
                      but_stage0(rows_of(read_file(dir / plain / file))))
                << file;
            // Without a data row the loop below would check nothing and pass.
            ASSERT_GT(with_stage.size(), 1u);
            EXPECT_EQ(with_stage[0].substr(0, 10), "run,stage,");
            // Six characters from the first comma on are the whole stage field with both its
            // commas, so a longer name such as "only2" would not match.
            for (std::size_t i = 1; i < with_stage.size(); ++i)
                EXPECT_EQ(with_stage[i].substr(with_stage[i].find(','), 6), ",only,");
        }
    }
}

// A study in stages cut at any line, even between the stage rows of one
// run, is repaired by --resume into the whole one.
TEST(Protocol, ResumeRepairsAFolderCutBetweenTheStagesOfARun)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "study.toml", busy_protocol);
    run_ok(dir, {"run", "study.toml", "-o", "out", "-j", "3"});
    // The reference for every cut. Each pass cuts again from the texts read here, not from what
    // the previous resume left, so the cuts do not build on one another.
    const auto whole = folder_bytes(dir / "out");
    const std::string summary = read_file(dir / "out" / "summary.csv");
    const std::string course = read_file(dir / "out" / "timecourse.csv");
    const std::vector<std::string> rows = rows_of(summary);

    // Keep the first n summary rows (and a torn part of the next), and the
    // time course up to the end of the last run those rows begin.
    for (std::size_t n = 1; n <= rows.size(); ++n) {
        // rows[0] is the header: n = 1 keeps nothing but the header and a torn first row, and n =
        // rows.size() is a complete folder, which a resume must leave as it is.
        SCOPED_TRACE("summary rows kept: " + std::to_string(n));
        std::size_t s_bytes = 0;
        // The 2 is the CR LF that rows_of took off each row; without it the cut would drift
        // further from the row ends with each row.
        for (std::size_t i = 0; i < n; ++i)
            s_bytes += rows[i].size() + 2;
        // Half a row without a line end, as a write broken off midway would leave it. The last
        // pass has no next row to tear.
        const std::string torn = n < rows.size() ? rows[n].substr(0, rows[n].size() / 2) : "";
        std::size_t c_bytes = course.size();
        if (n < rows.size()) {
            // The torn row is never the header, so it starts with its run number. If that is 2,
            // the search is for CR LF and "3,": the line end ties the match to the start of a row,
            // and the comma keeps 1 from matching 10.
            const std::string next_run = "\r\n" + std::to_string(std::stoul(rows[n]) + 1) + ",";
            const std::size_t at = course.find(next_run);
            // The 2 keeps the line end of the last row before the next run. For the last run there
            // is no next one, and the time course stays whole. The time course can thus be ahead
            // of the summary, holding rows of stages whose summary row is torn or gone.
            c_bytes = at == std::string::npos ? course.size() : at + 2;
        }
        write_file(dir / "out" / "summary.csv", summary.substr(0, s_bytes) + torn);
        write_file(dir / "out" / "timecourse.csv", course.substr(0, c_bytes));
        // The thread count differs from that of the first run, so a resume may not depend on it
        // either.
        const Outcome o = study(dir.path(), {"run", "study.toml", "-o", "out", "--resume", "-j", "2"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(folder_bytes(dir / "out"), whole);
    }
}

// A study with one mistake and the exact complaint it must cause. The name becomes part of the
// test name, so it must be unique and made of letters, digits and underscores.
struct BadStage {
    const char* name;
    const char* study;    // after base = "data.txt"
    const char* message;  // stderr, whole
};

// Positions point at the culprit: the key for a wrong parameter name (3:9 for bta), the value for
// a wrong value (3:14 for hp = 2.5), and the [[stage]] header when the duration is missing. Stages
// count from 1, and a valid name given to the stage follows in brackets. Changing the text before
// a mistake moves its line or column, so `study` and `message` must be edited together.
const BadStage bad_stages[] = {
    {"unknown_parameter", "[[stage]]\nset = { bta = 0 }\nduration = 1\n",
     "cellsim-study: study.toml:3:9: stage 1: unknown parameter \"bta\"; did you mean \"beta\"?\n"},
    {"unknown_parameter_scaled", "[[stage]]\nname = \"a\"\nduration = 1\n[[stage]]\nname = \"b\"\nscale = { Na0 = 0.7 }\nduration = 1\n",
     "cellsim-study: study.toml:7:11: stage 2 (\"b\"): unknown parameter \"Na0\"; did you mean \"na0\"?\n"},
    {"initial_parameter_later", "[[stage]]\nset = { kv = 2 }\nduration = \"rest\"\n[[stage]]\nname = \"swell\"\nset = { na_init = 20 }\nduration = 1\n",
     "cellsim-study: study.toml:7:9: stage 2 (\"swell\"): na_init builds the initial state: only the first stage may "
     "change it\n"},
    {"initial_parameter_scaled_later", "[[stage]]\nduration = 1\n[[stage]]\nscale = { kv = 2 }\nduration = 1\n",
     "cellsim-study: study.toml:5:11: stage 2: kv builds the initial state: only the first stage may change it\n"},
    {"duration_zero", "[[stage]]\nduration = 0\n",
     "cellsim-study: study.toml:3:12: stage 1: duration must be \"rest\" or a positive model time, not 0\n"},
    {"duration_negative", "[[stage]]\nduration = -5.5\n",
     "cellsim-study: study.toml:3:12: stage 1: duration must be \"rest\" or a positive model time, not -5.5\n"},
    {"duration_text", "[[stage]]\nduration = \"forever\"\n",
     "cellsim-study: study.toml:3:12: stage 1: duration must be \"rest\" or a positive model time, not "
     "\"forever\"\n"},
    {"duration_not_a_number", "[[stage]]\nduration = [1]\n",
     "cellsim-study: study.toml:3:12: stage 1: duration must be \"rest\" or a positive model time\n"},
    {"duration_infinite", "[[stage]]\nduration = inf\n",
     "cellsim-study: study.toml:3:12: stage 1: duration must be \"rest\" or a positive model time, not inf\n"},
    {"duration_below_a_step", "[[stage]]\nduration = 0.04\n",
     "cellsim-study: study.toml:3:12: stage 1: duration 0.04 is less than one step of 0.1\n"},
    {"duration_missing", "[[stage]]\nname = \"x\"\n",
     "cellsim-study: study.toml:2:1: stage 1 (\"x\"): needs a duration: \"rest\" or a model time, as duration = "
     "600\n"},
    {"empty_stage_list", "stage = []\n",
     "cellsim-study: study.toml:2:9: an empty list of stages: give one [[stage]] per stage, or none for a study "
     "of one stage\n"},
    {"stage_not_tables", "stage = 3\n",
     "cellsim-study: study.toml:2:9: stage must be tables: one [[stage]] per stage, in order\n"},
    {"unknown_stage_key", "[[stage]]\ndurations = 1\n",
     "cellsim-study: study.toml:3:1: stage 1: unknown stage key \"durations\"; did you mean \"duration\"?\n"},
    {"hp_scaled", "[[stage]]\nscale = { hp = 2 }\nduration = 1\n",
     "cellsim-study: study.toml:3:11: stage 1: hp is a count of steps: set it, do not scale it\n"},
    {"hp_not_integer", "[[stage]]\nset = { hp = 2.5 }\nduration = 1\n",
     "cellsim-study: study.toml:3:14: stage 1: hp must be an integer of -32768..32767, not 2.5\n"},
    {"set_and_scaled", "[[stage]]\nset = { beta = 1 }\nscale = { beta = 2 }\nduration = 1\n",
     "cellsim-study: study.toml:4:11: stage 1: beta is both set and scaled; give one or the other\n"},
    {"value_beyond", "[[stage]]\nset = { pk = 1e39 }\nduration = 1\n",
     "cellsim-study: study.toml:3:14: stage 1: pk = 1e+39 is beyond what data.txt can hold (a magnitude of at "
     "most 1.7014118346031449e+38)\n"},
    {"value_not_number", "[[stage]]\nset = { pk = \"high\" }\nduration = 1\n",
     "cellsim-study: study.toml:3:14: stage 1: pk: the value must be a number\n"},
    {"set_not_table", "[[stage]]\nset = 1\nduration = 1\n",
     "cellsim-study: study.toml:3:7: stage 1: set must be a table of parameters, as set = { beta = 0.5 }\n"},
    {"same_name", "[[stage]]\nname = \"a\"\nduration = 1\n[[stage]]\nname = \"a\"\nduration = 1\n",
     "cellsim-study: study.toml:6:8: stage 2 (\"a\"): another stage is named \"a\"; stage names must differ\n"},
    {"name_with_comma", "[[stage]]\nname = \"a,b\"\nduration = 1\n",
     "cellsim-study: study.toml:3:8: stage 1: name must be a text without commas, quotes or control characters\n"},
    {"keep_res", "[output]\nkeep = \"res\"\n[[stage]]\nduration = 1\n",
     "cellsim-study: study.toml:3:8: keep = \"res\" cannot be used with stages: a later stage starts from a "
     "carried-over state that no data.txt expresses\n"},
};

// Found by GoogleTest through the namespace of BadStage, so it has to stay in the same one.
// Without it a failure would print the raw bytes of the struct, which are only pointers.
void PrintTo(const BadStage& c, std::ostream* os) { *os << c.name; }

class BadStages : public ::testing::TestWithParam<BadStage> {};

// Both plan and run must refuse the study with the same line, so the check may not depend on
// whether anything is going to be computed.
TEST_P(BadStages, OneLineAndStatusTwo)
{
    const BadStage& c = GetParam();
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    // The base key has to come first: in TOML a key after a table header belongs to that table. It
    // also leaves `stage = 3` and `stage = []` at the top level, where those two cases need them.
    write_file(dir / "study.toml", std::string("base = \"data.txt\"\n") + c.study);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"plan", "study.toml"}, std::vector<std::string>{"run", "study.toml", "-o", "out"}}) {
        const Outcome o = study(dir.path(), args);
        EXPECT_EQ(o.err, c.message) << args[0];
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.status, 2);
        // A refused run must stop before it creates its output folder; plan is given none and must
        // not make one either.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// Naming the cases by `name` instead of by index keeps a test filter valid when rows are added to
// or moved within the table.
INSTANTIATE_TEST_SUITE_P(Table, BadStages, ::testing::ValuesIn(bad_stages),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace cellsim::study_e2e
