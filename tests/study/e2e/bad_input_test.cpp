// Every input or usage error gives one line on stderr naming the file, line
// and column or the option, nothing on stdout, exit status 2, and no results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/e2e/tool.hpp"

namespace cellsim::study_e2e {
namespace {

// Runs the cellsim-study tool on wrong input and compares what comes back with texts written out
// in full. A table row supplies the files and arguments; one parameterized test lays the files out
// in a scratch folder, calls study() there and checks the Outcome's streams and status. Three
// further tests cover an output folder that already holds something: they prepare it by hand or
// with a real first run, then call the tool on it again. A row depends on no other row, so rows
// can be added or moved freely, but a reworded message has to be changed here too.
struct BadInput {
    // Becomes the last part of the GoogleTest test name, so it must be unique in the table and
    // made only of letters, digits and underscores. It is also what PrintTo shows for the row.
    const char* name;
    const char* study;   // study.toml; "" for none
    const char* extra;   // a second file: "name\n" then its bytes; "" for none
    // What follows the program's name on the command line; {} calls the tool with nothing at all.
    // File names are relative to the scratch folder. The escapes in a row such as
    // unknown_verb_controls are real control bytes here, while its message holds them as the
    // visible text \r and \x1b.
    std::vector<std::string> args;
    // Includes the "cellsim-study: " prefix and the closing newline. Columns count from 1: in
    // count_zero the text "pk = { from = 0.1, to = 1, count = " is 35 characters long, so the
    // offending 0 is at 3:36. Options appear by their long name even when the short one was typed,
    // as --jobs for -j 0.
    const char* message;  // stderr, whole
};

const BadInput cases[] = {
    {"toml_syntax", "base = \"data.txt\"\n[[axis]\npk = [1]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:2:8: TOML syntax: Error while parsing table header: expected ']', saw '\\n'\n"},
    {"unknown_parameter", "base = \"data.txt\"\n[[axis]]\npkk = [1, 2]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:1: unknown parameter \"pkk\"; did you mean \"pk\"?\n"},
    {"unknown_parameter_case", "base = \"data.txt\"\n[[axis]]\nb0 = [1, 2]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:1: unknown parameter \"b0\"; did you mean \"B0\"?\n"},
    {"count_zero", "base = \"data.txt\"\n[[axis]]\npk = { from = 0.1, to = 1, count = 0 }\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:36: pk: count must be at least 1, not 0\n"},
    {"log_not_positive", "base = \"data.txt\"\n[[axis]]\npk = { from = 0, to = 1, count = 3, scale = \"log\" }\n", "",
     {"plan", "study.toml"},
     "cellsim-study: study.toml:3:6: pk: a log range needs positive ends, not from = 0, to = 1\n"},
    {"log_negative", "base = \"data.txt\"\n[[axis]]\npk = { from = -1, to = -2, count = 3, scale = \"log\" }\n", "",
     {"plan", "study.toml"},
     "cellsim-study: study.toml:3:6: pk: a log range needs positive ends, not from = -1, to = -2\n"},
    {"unequal_axis", "base = \"data.txt\"\n[[axis]]\nna0 = [140, 120, 100]\ncl0 = [120, 100]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:4:1: axis 1: cl0 has 2 values but na0 has 3 (the parameters of one axis move "
     "together)\n"},
    {"too_large", "base = \"data.txt\"\n[[axis]]\nna0 = [140, 2e38]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:13: na0 = 2e+38 is beyond what data.txt can hold (a magnitude of at most "
     "1.7014118346031449e+38)\n"},
    {"range_end_too_large", "base = \"data.txt\"\n[[axis]]\nB0 = { from = 1, to = -1e39, count = 2 }\n", "",
     {"plan", "study.toml"},
     "cellsim-study: study.toml:3:23: B0 = -1e+39 is beyond what data.txt can hold (a magnitude of at most "
     "1.7014118346031449e+38)\n"},
    {"hp_fraction", "base = \"data.txt\"\n[[axis]]\nhp = [10, 2.5]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:11: hp must be an integer of -32768..32767, not 2.5\n"},
    {"hp_beyond", "base = \"data.txt\"\n[[axis]]\nhp = [40000]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:7: hp must be an integer of -32768..32767, not 40000\n"},
    {"hp_range_fraction", "base = \"data.txt\"\n[[axis]]\nhp = { from = 10, to = 100, count = 5 }\n", "",
     {"plan", "study.toml"},
     "cellsim-study: study.toml:3:6: point 1 of the range: hp must be an integer of -32768..32767, not 32.5\n"},
    {"unknown_key", "base = \"data.txt\"\naxes = 1\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:2:1: unknown key \"axes\"; did you mean \"axis\"?\n"},
    {"unknown_range_key", "base = \"data.txt\"\n[[axis]]\npk = { frm = 1, to = 2, count = 2 }\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:8: pk: unknown range key \"frm\"; did you mean \"from\"?\n"},
    {"unknown_output_key", "base = \"data.txt\"\n[output]\neveri = 3\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:1: unknown output key \"everi\"; did you mean \"every\"?\n"},
    {"bad_keep", "base = \"data.txt\"\n[output]\nkeep = \"all\"\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:8: keep must be \"none\" or \"res\"\n"},
    {"twice_varied", "base = \"data.txt\"\n[[axis]]\npk = [1]\n[[axis]]\npk = [2]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:5:1: pk already varies in axis 1 (line 3)\n"},
    {"parameter_outside_axis", "base = \"data.txt\"\npk = 3\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:2:1: parameter pk outside an axis: put it under [[axis]] (or set it in the base "
     "file)\n"},
    {"not_values", "base = \"data.txt\"\n[[axis]]\npk = \"x\"\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:6: pk: expected a list of numbers, a number or a range { from, to, count, scale "
     "}\n"},
    {"no_base", "[[axis]]\npk = [1]\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:1:1: the study needs base = \"data.txt\" (the parameter file the runs vary)\n"},
    {"base_missing", "base = \"nothere.txt\"\n", "", {"plan", "study.toml"},
     "cellsim-study: base file nothere.txt: not found (fault 2: file not found)\n"},
    {"base_invalid_number", "base = \"bad.txt\"\n", "bad.txt\nTitle\r\n140 5 1,5\r\n", {"plan", "study.toml"},
     "cellsim-study: base file bad.txt:2: cl0: \"1,5\" refused by the parameter reader (fault 106: invalid number)\n"},
    {"base_invalid_number_later_line", "base = \"bad.txt\"\n", "bad.txt\nTitle\r140 5 120\n20 1\r\n10 1O 40\r\n",
     {"plan", "study.toml"},
     "cellsim-study: base file bad.txt:4: k_init: \"1O\" refused by the parameter reader (fault 106: invalid "
     "number)\n"},
    {"base_token_with_controls", "base = \"bad.txt\"\n", "bad.txt\nTitle\n140 5\x7f\x9b[2J\r\n", {"plan", "study.toml"},
     "cellsim-study: base file bad.txt:2: k0: \"5\\x7f\\x9b[2J\" refused by the parameter reader (fault 106: "
     "invalid number)\n"},
    {"base_hp_not_integer", "base = \"bad.txt\"\n",
     "bad.txt\nTitle\r\n140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250.0\r\n\r\n", {"plan", "study.toml"},
     "cellsim-study: base file bad.txt:2: hp: \"250.0\" refused by the parameter reader (fault 106: invalid number)\n"},
    {"base_folder", "base = \"sub\"\n", "sub/x\n", {"plan", "study.toml"},
     "cellsim-study: base file sub: a folder, not a file (fault 5: access denied)\n"},
    {"design_header", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,betta\n1,2\n", {"plan", "study.toml"},
     "cellsim-study: d.csv:1:4: header: unknown parameter \"betta\"; did you mean \"beta\"?\n"},
    {"design_header_twice", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,pk\n1,2\n", {"plan", "study.toml"},
     "cellsim-study: d.csv:1:4: header: pk named twice\n"},
    {"design_short_row", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,beta\n1,2\n3\n", {"plan", "study.toml"},
     "cellsim-study: d.csv:3:1: a row of 1 field; the header has 2\n"},
    {"design_not_number", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,beta\r\n1,2\r\n3,x\r\n",
     {"plan", "study.toml"}, "cellsim-study: d.csv:3:3: beta: \"x\" is not a number\n"},
    {"design_beyond", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,hp\n1,2\n1e400,3\n", {"plan", "study.toml"},
     "cellsim-study: d.csv:3:1: pk = 1e400 is beyond what data.txt can hold (a magnitude of at most "
     "1.7014118346031449e+38)\n"},
    {"design_hp", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,hp\n1,2.5\n", {"plan", "study.toml"},
     "cellsim-study: d.csv:2:3: hp must be an integer of -32768..32767, not 2.5\n"},
    {"design_no_rows", "base = \"data.txt\"\ndesign = \"d.csv\"\n", "d.csv\npk,hp\n", {"plan", "study.toml"},
     "cellsim-study: d.csv: no runs; each line after the header is a run\n"},
    {"design_and_axes", "base = \"data.txt\"\ndesign = \"d.csv\"\n[[axis]]\npk = [1]\n", "d.csv\npk\n1\n",
     {"plan", "study.toml"}, "cellsim-study: study.toml:2:10: design replaces the axes: give one or the other\n"},
    {"vary_unknown", "", "", {"run", "--base", "data.txt", "--vary", "pkk=1,2", "-o", "out"},
     "cellsim-study: --vary pkk=1,2: unknown parameter \"pkk\"; did you mean \"pk\"?\n"},
    {"vary_count", "", "", {"run", "--base", "data.txt", "--vary", "pk=1:2:0", "-o", "out"},
     "cellsim-study: --vary pk=1:2:0: pk: count must be at least 1, not 0\n"},
    {"vary_number", "", "", {"run", "--base", "data.txt", "--vary", "pk=1:x:3", "-o", "out"},
     "cellsim-study: --vary pk=1:x:3: to \"x\" is not a number\n"},
    {"vary_log", "", "", {"run", "--base", "data.txt", "--vary", "pk=0:1:3:log", "-o", "out"},
     "cellsim-study: --vary pk=0:1:3:log: pk: a log range needs positive ends, not from = 0, to = 1\n"},
    {"vary_hp", "", "", {"run", "--base", "data.txt", "--vary", "hp=10,1.5", "-o", "out"},
     "cellsim-study: --vary hp=10,1.5: hp must be an integer of -32768..32767, not 1.5\n"},
    {"vary_twice", "", "", {"run", "--base", "data.txt", "--vary", "pk=1", "--vary", "pk=2", "-o", "out"},
     "cellsim-study: --vary pk=2: pk already varies in --vary pk=1\n"},
    {"jobs_zero", "", "", {"run", "--base", "data.txt", "-j", "0", "-o", "out"},
     "cellsim-study: --jobs: 0 is not a whole number from 1 to 4096 (see cellsim-study --help)\n"},
    {"every_negative", "", "", {"run", "--base", "data.txt", "--vary", "pk=1", "--every", "-1", "-o", "out"},
     "cellsim-study: --every: -1 is not a whole number from 0 to 9223372036854775807 (see cellsim-study --help)\n"},
    {"every_beyond_range", "", "",
     {"run", "--base", "data.txt", "--vary", "pk=1", "--every", "9223372036854775808", "-o", "out"},
     "cellsim-study: --every: 9223372036854775808 is not a whole number from 0 to 9223372036854775807 (see "
     "cellsim-study --help)\n"},
    {"unknown_option", "", "", {"run", "--base", "data.txt", "--frob", "-o", "out"},
     "cellsim-study: The following argument was not expected: --frob (see cellsim-study --help)\n"},
    {"no_output", "", "", {"run", "--base", "data.txt"},
     "cellsim-study: --output is required (see cellsim-study --help)\n"},
    {"no_verb", "", "", {}, "cellsim-study: A subcommand is required (see cellsim-study --help)\n"},
    {"study_and_base", "base = \"data.txt\"\n", "", {"run", "study.toml", "--base", "data.txt", "-o", "out"},
     "cellsim-study: run: --base is for the quick form; the study file names its base\n"},
    {"neither_study_nor_base", "", "", {"run", "-o", "out"},
     "cellsim-study: run: give a study file, or --base data.txt with --vary\n"},
    {"study_missing", "", "", {"plan", "nothere.toml"}, "cellsim-study: nothere.toml: no such file\n"},
    {"unknown_verb", "", "", {"frobnicate", "study.toml"},
     "cellsim-study: no subcommand 'frobnicate'; the subcommands are plan, run, sample, plot\n"},
    {"unknown_verb_controls", "", "", {"pl\ran\x1b[1m"},
     "cellsim-study: no subcommand 'pl\\ran\\x1b[1m'; the subcommands are plan, run, sample, plot\n"},
    // Files that never end: refused at once, in bounded memory.
    {"base_device", "base = \"/dev/zero\"\n", "", {"plan", "study.toml"},
     "cellsim-study: base file /dev/zero: not a regular file (a FIFO, a device or a socket); name a file\n"},
    {"design_device", "base = \"data.txt\"\ndesign = \"/dev/zero\"\n", "", {"plan", "study.toml"},
     "cellsim-study: /dev/zero: not a regular file (a FIFO, a device or a socket); name a file\n"},
    {"study_device", "", "", {"plan", "/dev/zero"}, "cellsim-study: /dev/zero: longer than 16 MiB; not a study file\n"},
    {"quick_base_device", "", "", {"run", "--base", "/dev/zero", "--vary", "pk=1", "-o", "out"},
     "cellsim-study: base file /dev/zero: not a regular file (a FIFO, a device or a socket); name a file\n"},
    {"keep_res_until_rest", "base = \"data.txt\"\n[output]\nkeep = \"res\"\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:8: keep = \"res\" needs until = \"rows\": a kept res.txt is the one cellsim "
     "writes, which stops after ten blocks of hp steps (set until = \"rows\" under [run], or --until rows)\n"},
    {"keep_res_quick_form", "", "", {"run", "--base", "data.txt", "--keep", "res", "-o", "out"},
     "cellsim-study: keep = \"res\" needs until = \"rows\": a kept res.txt is the one cellsim writes, which stops "
     "after ten blocks of hp steps (set until = \"rows\" under [run], or --until rows)\n"},
    {"steady_stage_of_a_duration",
     "base = \"data.txt\"\n[run]\nmethod = \"steady\"\n[[stage]]\nname = \"a\"\nduration = \"rest\"\n[[stage]]\n"
     "name = \"b\"\nduration = 10\n",
     "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:10: method = \"steady\" needs every stage's duration to be \"rest\"; stage 2 "
     "(\"b\") runs for 10\n"},
    {"steady_time_course", "", "", {"run", "--base", "data.txt", "--method", "steady", "--every", "3", "-o", "out"},
     "cellsim-study: method = \"steady\" writes no time course: every is for the Euler steps\n"},
    {"unknown_method", "base = \"data.txt\"\n[run]\nmethod = \"cvod\"\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:10: method must be \"euler\", \"steady\" or \"cvode\"\n"},
    {"unknown_run_key", "base = \"data.txt\"\n[run]\nuntill = \"rest\"\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:1: unknown run key \"untill\"; did you mean \"until\"?\n"},
    {"t_max_zero", "base = \"data.txt\"\n[run]\nt_max = 0\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:9: t_max must be a model time of at least 0.05 (one step of 0.1)\n"},
    {"method_with_study_file", "base = \"data.txt\"\n", "", {"run", "study.toml", "--method", "steady", "-o", "out"},
     "cellsim-study: --method is for the quick form; set it under [run] in the study file\n"},
    {"rtol_with_study_file", "base = \"data.txt\"\n", "", {"run", "study.toml", "--rtol", "1e-9", "-o", "out"},
     "cellsim-study: --rtol is for the quick form; set it under [run] in the study file\n"},
    {"interval_with_study_file", "base = \"data.txt\"\n", "", {"run", "study.toml", "--interval", "5", "-o", "out"},
     "cellsim-study: --interval is for the quick form; set it under [output] in the study file\n"},
    {"every_and_interval", "base = \"data.txt\"\n[output]\nevery = 10\ninterval = 2\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:4:12: every (rows every N steps) and interval (rows every T of model time) ask for "
     "the same thing: give one\n"},
    {"interval_zero", "base = \"data.txt\"\n[output]\ninterval = 0\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:3:12: interval must be a positive model time (time-course rows every interval)\n"},
    {"rtol_too_loose", "base = \"data.txt\"\n[run]\nmethod = \"cvode\"\nrtol = 0.5\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:4:8: rtol must be a number from 1e-14 to 0.01\n"},
    {"atol_negative", "base = \"data.txt\"\n[run]\nmethod = \"cvode\"\natol = -1\n", "", {"plan", "study.toml"},
     "cellsim-study: study.toml:4:8: atol must be a positive number (its default is 1e-3 rtol times the medium's "
     "osmolarity)\n"},
    {"rtol_option_too_loose", "", "", {"run", "--base", "data.txt", "--method", "cvode", "--rtol", "0.5", "-o", "out"},
     "cellsim-study: --rtol: 0.5 is not a number from 1e-14 to 0.01 (see cellsim-study --help)\n"},
    {"steady_interval", "", "", {"run", "--base", "data.txt", "--method", "steady", "--interval", "3", "-o", "out"},
     "cellsim-study: method = \"steady\" writes no time course: interval is for the Euler steps and CVODE\n"},
#if defined(CELLSIM_STUDY_CVODE)
    {"cvode_every", "", "", {"run", "--base", "data.txt", "--method", "cvode", "--every", "3", "-o", "out"},
     "cellsim-study: every counts Euler steps: with method = \"cvode\" ask for rows every T of model time with "
     "interval = T under [output] (or --interval T)\n"},
    {"cvode_until_rows", "base = \"data.txt\"\n[run]\nmethod = \"cvode\"\nuntil = \"rows\"\n", "",
     {"plan", "study.toml"},
     "cellsim-study: study.toml:3:10: until = \"rows\" is the program's ten blocks of Euler steps: with method = "
     "\"cvode\" a run goes on until rest, at most t_max\n"},
    {"cvode_keep_res", "", "", {"run", "--base", "data.txt", "--method", "cvode", "--keep", "res", "-o", "out"},
     "cellsim-study: method = \"cvode\" writes no res.txt: keep = \"res\" is for the Euler steps with until = "
     "\"rows\"\n"},
#endif
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in BadInput's namespace.
// Without it a row would be printed as raw bytes, pointers included, which says nothing to a
// reader and can change from one run to the next.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Holds no state: GoogleTest makes a new instance for each row, and the scratch folder is a local
// of the test body, so nothing is carried from row to row.
class BadInputs : public ::testing::TestWithParam<BadInput> {};

// Writes the row's files, runs the tool once, then compares. The checks are EXPECT, not ASSERT, so
// one failing row reports its message, output and status together.
TEST_P(BadInputs, OneLineAndStatusTwo)
{
    const BadInput& c = GetParam();
    ScratchDir dir;
    // Written for each row, needed or not, so that a row naming data.txt fails for its own reason
    // and not for a missing base. Rows about a faulty base therefore name another file, such as
    // bad.txt or nothere.txt.
    write_file(dir / "data.txt", example_data());
    // Tests the first character, so "" means no study.toml is written; the field must not be null.
    // The unknown_verb row names study.toml without having one, and its message shows that the
    // verb is refused before the file is missed.
    if (*c.study)
        write_file(dir / "study.toml", c.study);
    if (*c.extra) {
        const std::string extra = c.extra;
        // Only the first newline separates name from contents; later ones belong to the file. A
        // row with an extra file must have one: without it nl would be npos, nl + 1 would wrap to
        // 0, and the whole string would serve as both name and contents.
        const auto nl = extra.find('\n');
        const std::filesystem::path path = dir / extra.substr(0, nl);
        // Needed for base_folder, whose "sub/x" has to bring the folder sub into being so that
        // base = "sub" names a folder. For a plain name the parent is the scratch folder itself,
        // and the call changes nothing.
        std::filesystem::create_directories(path.parent_path());
        // For "sub/x\n" the newline is at 5 and the length is 6, so substr(6) starts exactly at
        // the end; that is allowed and yields an empty file.
        write_file(path, extra.substr(nl + 1));
    }
    const Outcome o = study(dir.path(), c.args);
    // Compares the whole stream, not a part of it, so a second line, a stray warning or a missing
    // final newline fails the row as surely as a wrong word.
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 2);
    // Matters for the run rows that pass "-o out": the refusal must come before the output folder
    // is created, or a corrected second try would meet a leftover folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// ValuesIn copies the rows, and the lambda names each test after its row, giving
// Table/BadInputs.OneLineAndStatusTwo/count_zero, for example. That full name can be used with
// --gtest_filter to run a single row.
INSTANTIATE_TEST_SUITE_P(Table, BadInputs, ::testing::ValuesIn(cases),
                         [](const auto& test) { return std::string(test.param.name); });

// Results are never overwritten: a folder that holds anything is refused
// without --resume, and kept as it was.
TEST(OutputFolder, HoldingResultsIsRefusedWithoutResume)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    std::filesystem::create_directory(dir / "out");
    // Not a real summary, just bytes that the tool would not write itself, so any rewriting shows
    // up in the comparison at the end.
    write_file(dir / "out" / "summary.csv", "precious");
    // The arguments are otherwise valid, which leaves the contents of out as the only ground for
    // refusal.
    const Outcome o = study(dir.path(), {"run", "--base", "data.txt", "--vary", "pk=0.1,0.2", "-o", "out"});
    EXPECT_EQ(o.err, "cellsim-study: out: holds results already; give --resume to continue the study there, or "
                     "name another folder\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(read_file(dir / "out" / "summary.csv"), "precious");
}

// Finishes a study over pk = 0.1, 0.2, then asks to resume it in the same folder with pk = 0.1,
// 0.3. The overlap at 0.1 does not make it the same study: the axes are compared as a whole with
// what the manifest records.
TEST(OutputFolder, ResumingADifferentStudyIsRefused)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const Outcome first = study(dir.path(), {"run", "--base", "data.txt", "--vary", "pk=0.1,0.2", "-o", "out", "-j", "1"});
    // ASSERT, because the rest of the test means nothing without a finished first study; the
    // tool's own message is printed if it fails.
    ASSERT_EQ(first.status, 0) << first.err;
    // Taken before the second call, as the reference for the last check.
    const std::string summary = read_file(dir / "out" / "summary.csv");
    const Outcome o =
        study(dir.path(), {"run", "--base", "data.txt", "--vary", "pk=0.1,0.3", "-o", "out", "--resume"});
    // Names the part that differs, here the axes, since the base file and the other settings are
    // the same in both calls.
    EXPECT_EQ(o.err, "cellsim-study: out/manifest.json: a different study (axes differs); resume the study that "
                     "made it, or name another folder\n");
    EXPECT_EQ(o.status, 2);
    // The refusal must leave the earlier results byte for byte: no row added for pk = 0.3 and none
    // dropped for 0.2.
    EXPECT_EQ(read_file(dir / "out" / "summary.csv"), summary);
}

// With --resume a folder that holds something is no longer refused for that alone, so the manifest
// has to show that it belongs to a study. Here it holds only a foreign file.
TEST(OutputFolder, ResumingAFolderWithoutManifestIsRefused)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    std::filesystem::create_directory(dir / "out");
    // Any file but manifest.json would do; it makes the folder non-empty without making it a
    // study's.
    write_file(dir / "out" / "notes.txt", "mine");
    // No --vary is given, and none is needed: the missing manifest is reported whatever the study
    // would have been.
    const Outcome o = study(dir.path(), {"run", "--base", "data.txt", "-o", "out", "--resume"});
    // The message gives the path of the file looked for and then the folder as it was passed to
    // -o, both relative to the scratch folder.
    EXPECT_EQ(o.err, "cellsim-study: out/manifest.json: missing; out is not the folder of a study\n");
    EXPECT_EQ(o.status, 2);
}

}  // namespace
}  // namespace cellsim::study_e2e
