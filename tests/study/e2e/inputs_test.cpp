// What the tool reads and what it never overwrites: only the part of a base
// file the reader uses, a design line by line, nothing that never ends; no
// output that is one of the command's inputs; the runs that cannot describe a
// cell counted where the user sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "study/e2e/tool.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that begins with `head` and holds zeros after it,
// made sparse: a gigabyte costs nothing on disk.
void write_sparse(const fs::path& path, const std::string& head, std::uintmax_t size)
{
    // The file has to exist before it can be resized, and `size` has to be at least the length of
    // `head`, or the resize would cut `head` short instead of adding zeros.
    write_file(path, head);
    fs::resize_file(path, size);
}

// Computes the fingerprint apart from the tool, so that the manifest's value is checked against a
// second calculation. The result is 16 lower-case hex digits; empty input gives the starting
// value, cbf29ce484222325.
std::string fnv1a64(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        // Where char is signed, a byte of 0x80 or more would widen to a negative number and flip
        // the upper bits of the hash as well; the cast keeps it within 0 to 255. The exclusive-or
        // comes before the multiplication, as FNV-1a requires.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    char text[20];
    // The padding keeps leading zeros, so the text has a fixed length of 16 and fits `text` with
    // its terminator. The cast matches %llx on platforms where uint64_t is unsigned long.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// 1,073,741,824 bytes, far beyond the 1 MiB and 16 MiB limits named in the messages below. The
// shift is done in uintmax_t, not int.
constexpr std::uintmax_t gigabyte = std::uintmax_t{1} << 30;

// ---------------------------------------------------------------------------
// The base file: its title, the 17 numbers, the rest of their line and one
// more line are read and recorded, and nothing after them.

TEST(BaseFile, OnlyTheBytesTheReaderUsesAreReadAndRecorded)
{
    // The expected record, byte for byte: the CRs and the words after the 17th number (250) belong
    // to it, because the rest of that line is read too.
    const std::string used = "Huge base\r\n140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250 rest of line\r\n"
                             "one more line\r\n";
    ScratchDir dir;
    // The zeros start right after the third line end, so a reader that took even one byte too many
    // would change the text, size and fingerprint checked below.
    write_sparse(dir / "data.txt", used, gigabyte);
    const Outcome o = study(dir.path(), {"run", "--base", "data.txt", "--vary", "pk=0.1,0.2", "-o", "out", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto manifest = nlohmann::json::parse(read_file(dir / "out" / "manifest.json"));
    EXPECT_EQ(manifest["base_file"]["path"], "data.txt");
    EXPECT_EQ(manifest["base_file"]["text"], used);
    // Counts the bytes used, not the gigabyte that the file measures on disk.
    EXPECT_EQ(manifest["base_file"]["bytes"], used.size());
    EXPECT_EQ(manifest["base_file"]["fnv1a64"], fnv1a64(used));
    EXPECT_LT(fs::file_size(dir / "out" / "manifest.json"), 8192u);
}

// `message` is the whole of standard error, compared exactly, with its line end. `args` name files
// relative to the scratch folder the tool runs in.
struct EndlessInput {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// Files that would never end or hold gigabytes: one line and status 2 at
// once, in bounded memory.
TEST(BaseFile, InputsWithoutEndAreRefusedAtOnce)
{
    ScratchDir dir;
    // A good base for the two design cases, so that it is the design and not the base that gets
    // refused.
    write_file(dir / "data.txt", example_data());
    write_sparse(dir / "endless_title.txt", "", gigabyte);
    // The header line is complete; the row after it starts well and then runs on in zeros without
    // a line end, which is why the message points to 2:1.
    write_sparse(dir / "long_line.csv", "pk,beta\n0.1,", gigabyte);
    write_sparse(dir / "study_huge.toml", "base = \"data.txt\"\n#", gigabyte);
    // Nothing ever opens the other end, so a plain open for reading would block forever: the tool
    // has to look at the kind of file first. Mode 0600 lets the owner read it, so permissions are
    // not what stops it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    write_file(dir / "endless.toml", "base = \"endless_title.txt\"\n");
    write_file(dir / "long.toml", "base = \"data.txt\"\ndesign = \"long_line.csv\"\n");
    write_file(dir / "fifo_base.toml", "base = \"fifo\"\n");
    write_file(dir / "fifo_design.toml", "base = \"data.txt\"\ndesign = \"fifo\"\n");
    const EndlessInput cases[] = {
        {"a title that never ends", {"plan", "endless.toml"},
         "cellsim-study: base file endless_title.txt: its 17 parameters do not end within its first 1 MiB; not a "
         "data.txt\n"},
        {"a design line of a gigabyte", {"plan", "long.toml"},
         "cellsim-study: long_line.csv:2:1: a line of more than 1 MiB; not a table this tool reads\n"},
        {"a study file of a gigabyte", {"plan", "study_huge.toml"},
         "cellsim-study: study_huge.toml: longer than 16 MiB; not a study file\n"},
        {"a FIFO as the base", {"plan", "fifo_base.toml"},
         "cellsim-study: base file fifo: not a regular file (a FIFO, a device or a socket); name a file\n"},
        {"a FIFO as the design", {"plan", "fifo_design.toml"},
         "cellsim-study: fifo: not a regular file (a FIFO, a device or a socket); name a file\n"},
        {"a FIFO as the quick form's base", {"run", "--base", "fifo", "--vary", "pk=1", "-o", "out"},
         "cellsim-study: base file fifo: not a regular file (a FIFO, a device or a socket); name a file\n"},
    };
    for (const EndlessInput& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = study(dir.path(), c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, "");
        // The folder is shared by the cases, and the quick form names `out`: a refused input must
        // come before the output folder is made.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// A design is recorded by its path, size and fingerprint, not its text.
TEST(Design, TheManifestHoldsItsSizeAndFingerprintNotItsText)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    // 36 bytes with CRLF line ends and one quoted number. Size and fingerprint are of these raw
    // bytes, not of the parsed table, so normalising line ends or quotes would show.
    const std::string design = "pk,beta\r\n0.1,0.5\r\n0.2,0.5\r\n\"0.3\",1\r\n";
    write_file(dir / "d.csv", design);
    write_file(dir / "study.toml", "base = \"data.txt\"\ndesign = \"d.csv\"\n");
    const Outcome o = study(dir.path(), {"run", "study.toml", "-o", "out", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto manifest = nlohmann::json::parse(read_file(dir / "out" / "manifest.json"));
    // Compares the whole object, so an additional key, such as one holding the text, would fail as
    // well.
    EXPECT_EQ(manifest["design_file"],
              nlohmann::json({{"path", "d.csv"}, {"bytes", design.size()}, {"fnv1a64", fnv1a64(design)}}));
    // The header line is no run: three rows of values give three runs.
    EXPECT_EQ(manifest["runs"], 3);
}

// Control characters from outside are escaped in the one line: a NUL does
// not cut it, a CR does not overwrite it, a newline does not make two.
TEST(Messages, ShowControlCharactersEscaped)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    // An array, because a std::string made from the bare literal would stop at the NUL. The octal
    // escape ends before the x, so the third line holds 1, NUL, x, two CRs and 2.
    constexpr char design[] = "pk\n0.1\n1\0x\r\r2\n";
    // The size minus one leaves out the literal's own terminator but keeps the NUL inside: 14
    // bytes.
    write_file(dir / "d.csv", std::string(design, sizeof design - 1));
    write_file(dir / "s.toml", "base = \"data.txt\"\ndesign = \"d.csv\"\n");
    // The texts come in by three ways: a field of a design, the name of a study file and the name
    // of a base. The doubled backslashes in `message` stand for single ones that the user sees.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"plan", "s.toml"}, "cellsim-study: d.csv:3:1: pk: \"1\\0x\\r\\r2\" is not a number\n"},
        {{"plan", "new\nline\r.toml"}, "cellsim-study: new\\nline\\r.toml: no such file\n"},
        {{"run", "--base", "\x1b]0;title\x07", "--vary", "pk=1", "-o", "out"},
         "cellsim-study: base file \\x1b]0;title\\x07: not found (fault 2: file not found)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = study(dir.path(), c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.message);
    }
}

// ---------------------------------------------------------------------------
// No output is one of the command's inputs, by any name or link; the file
// is kept byte for byte.

struct OwnInput {
    const char* name;
    std::vector<std::string> args;
    const char* victim;   // the input the output would have replaced
    const char* message;  // the start of the one line
};

// An output spelled as the input was gets "is an input"; one reached by a link or another spelling
// gets "is the same file as an input", with the input's own name in brackets.
TEST(Outputs, NeverReplaceAnInputOfTheCommand)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "d.csv", "pk\n0.1\n0.2\n");
    write_file(dir / "s.toml", "base = \"data.txt\"\n[[axis]]\npk = [0.1, 0.2]\n");
    write_file(dir / "ds.toml", "base = \"data.txt\"\ndesign = \"d.csv\"\n");
    write_file(dir / "r.toml", "pk = { from = 0.05, to = 0.8 }\n");
    // A hard link has a path of its own that resolves to nothing else, so comparing paths, even
    // resolved ones, cannot find it; the identity of the file has to be compared.
    fs::create_hard_link(dir / "s.toml", dir / "hard.toml");
    fs::create_symlink("data.txt", dir / "link.txt");
    const OwnInput cases[] = {
        {"plan over its study file", {"plan", "s.toml", "-o", "s.toml"}, "s.toml",
         "cellsim-study: -o: s.toml: is an input of this command (s.toml)"},
        {"plan over its base file", {"plan", "s.toml", "-o", "data.txt"}, "data.txt",
         "cellsim-study: -o: data.txt: is an input of this command (data.txt)"},
        {"plan over its design", {"plan", "ds.toml", "-o", "d.csv"}, "d.csv",
         "cellsim-study: -o: d.csv: is an input of this command (d.csv)"},
        {"plan over a hard link to its study file", {"plan", "s.toml", "-o", "hard.toml"}, "s.toml",
         "cellsim-study: -o: hard.toml: is the same file as an input of this command (s.toml)"},
        {"plan over a symbolic link to its base", {"plan", "s.toml", "-o", "link.txt"}, "data.txt",
         "cellsim-study: -o: link.txt: is the same file as an input of this command (data.txt)"},
        {"plan over its study by another path", {"plan", "s.toml", "-o", "./s.toml"}, "s.toml",
         "cellsim-study: -o: ./s.toml: is the same file as an input of this command (s.toml)"},
        {"sample over its ranges", {"sample", "lhs", "--ranges", "r.toml", "-n", "4", "-o", "r.toml"}, "r.toml",
         "cellsim-study: -o: r.toml: is an input of this command (r.toml)"},
        {"plan over a folder", {"plan", "s.toml", "-o", "."}, "s.toml", "cellsim-study: -o: .: a folder; name a file"},
    };
    for (const OwnInput& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, since all of them work in the same folder.
        const std::string before = read_file(dir / c.victim);
        const Outcome o = study(dir.path(), c.args);
        EXPECT_EQ(o.status, 2);
        // True when the line starts with `message`; what follows it is left open.
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(read_file(dir / c.victim), before);
        // Renaming a new file over the link would leave data.txt intact and still destroy the
        // link, which the byte comparison cannot see.
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    }
}

// plan -o and sample -o replace the file whole or not at all: a write that
// fails leaves the old file as it was and no temporary behind.
TEST(Outputs, AFailedWriteLeavesTheOldFile)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    // 2000 runs here and 5000 samples below make tables well over the size limit set in the shell,
    // so the write fails partway and not at the start.
    write_file(dir / "s.toml", "base = \"data.txt\"\n[[axis]]\npk = { from = 0.1, to = 0.9, count = 2000 }\n");
    write_file(dir / "r.toml", "pk = { from = 0.05, to = 0.8 }\n");
    write_file(dir / "plan.csv", "an older run table\n");
    write_file(dir / "design.csv", "an older design\n");
    const std::vector<std::vector<std::string>> commands = {
        {"plan", "s.toml", "-o", "plan.csv"},
        {"sample", "lhs", "--ranges", "r.toml", "-n", "5000", "-o", "design.csv"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        // The shell takes the first argument after the script as $0, here the tool, and the others
        // as $@. The limit thus binds the child and not this test; && keeps the tool from running
        // without it, and exec makes the status the tool's own.
        std::vector<std::string> limited{"-c", "ulimit -f 8 && exec \"$0\" \"$@\"", study_binary};
        limited.insert(limited.end(), command.begin(), command.end());
        const Outcome o = run_in(dir.path(), "/bin/sh", limited);
        // Passing the limit raises SIGXFSZ, which by default ends a process. Status 1 with the
        // message therefore also shows that the tool outlives the signal and reports the failed
        // write itself.
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(": cannot be written: File too large"), std::string::npos) << o.err;
    }
    EXPECT_EQ(read_file(dir / "plan.csv"), "an older run table\n");
    EXPECT_EQ(read_file(dir / "design.csv"), "an older design\n");
    // No file made by this test has a name that starts with a dot, so one found here is a
    // temporary left behind.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// A symbolic link named as the output is written where it points, and
// stays a link.
TEST(Outputs, ALinkNamedAsTheOutputIsWrittenThrough)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    write_file(dir / "s.toml", "base = \"data.txt\"\n[[axis]]\npk = [0.1, 0.2]\n");
    fs::create_directory(dir / "tables");
    write_file(dir / "tables" / "plan.csv", "old\n");
    // The target is relative to the folder that holds the link. A new file renamed over plan.csv
    // itself would replace the link and leave the old table in place.
    fs::create_symlink("tables/plan.csv", dir / "plan.csv");
    const Outcome o = study(dir.path(), {"plan", "s.toml", "-o", "plan.csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / "plan.csv"));
    // The run table's header stands at the very start, so the old content was replaced, not added
    // to.
    EXPECT_EQ(read_file(dir / "tables" / "plan.csv").rfind("run,na0,", 0), 0u);
}

// ---------------------------------------------------------------------------
// Runs whose parameters cannot describe a cell still run, and are counted
// and named by plan and at the end of run.

struct Implausible {
    const char* name;
    // What follows the base line in the study file; `plan_out` is then all of standard output.
    const char* study;
    const char* plan_out;
};

// In the billion-run case kv moves fastest, in steps of 2/999: index 499 gives 1/999, still
// positive, and index 500 gives -1/999. Half of every 1000 runs is negative, so 500,000,000 in
// all, and after three named runs the list ends in dots.
TEST(Implausible, PlanCountsAndNamesThem)
{
    // The last axis moves fastest: with hp 250, 0 and beta 0.5, -1, run 1 is (250, -1), run 2 is
    // (0, 0.5) and run 3 is (0, -1). Run 3 has two faults but counts once, under beta. In the
    // range through zero, -1 and -0.5 count and 0 does not. A stage's scale is applied before
    // judging: 0.5 times -1 is -0.5 in stage b.
    const Implausible cases[] = {
        {"none", "[[axis]]\npk = [0.1, 0.2]\n", "2 runs\n"},
        {"a negative permeability", "[[axis]]\npk = [0.1, -0.2, 0.3]\n",
         "3 runs\n1 of 3 runs cannot describe a cell: run 1 (pk = -0.2, a negative permeability); they run as "
         "cellsim runs them\n"},
        {"hp of 0 and a negative rate", "[[axis]]\nhp = [250, 0]\n[[axis]]\nbeta = [0.5, -1]\n",
         "4 runs\n3 of 4 runs cannot describe a cell: run 1 (beta = -1, a negative rate), run 2 (hp = 0, no steps "
         "between rows), run 3 (beta = -1, a negative rate); they run as cellsim runs them\n"},
        {"a range through zero", "[[axis]]\nna0 = { from = -1, to = 1, count = 5 }\n",
         "5 runs\n2 of 5 runs cannot describe a cell: run 0 (na0 = -1, a negative concentration), run 1 (na0 = "
         "-0.5, a negative concentration); they run as cellsim runs them\n"},
        {"a billion runs, a negative one far in", "[[axis]]\nk0 = { from = 1, to = 50, count = 1000 }\n[[axis]]\n"
         "pk = { from = 0.01, to = 1, count = 1000, scale = \"log\" }\n[[axis]]\n"
         "kv = { from = 1, to = -1, count = 1000 }\n",
         "1000000000 runs\n500000000 of 1000000000 runs cannot describe a cell: run 500 (kv = "
         "-0.001001001001001001, a negative factor of the concentrations), run 501 (kv = -0.003003003003003003, a "
         "negative factor of the concentrations), run 502 (kv = -0.005005005005005005, a negative factor of the "
         "concentrations), ...; they run as cellsim runs them\n"},
        {"a stage that makes it negative", "[[axis]]\nbeta = [0.5, 1]\n[[stage]]\nname = \"a\"\nduration = 10\n"
         "[[stage]]\nname = \"b\"\nscale = { beta = -1 }\nduration = 10\n",
         "2 runs\n2 of 2 runs cannot describe a cell: run 0 (beta = -0.5 in stage b, a negative rate), run 1 (beta "
         "= -1 in stage b, a negative rate); they run as cellsim runs them\n"},
    };
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    for (const Implausible& c : cases) {
        SCOPED_TRACE(c.name);
        // The base has to come first: in TOML a key after an [[axis]] header would belong to that
        // axis.
        write_file(dir / "study.toml", std::string("base = \"data.txt\"\n") + c.study);
        const Outcome o = study(dir.path(), {"plan", "study.toml"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.plan_out);
        // For plan the count is part of the answer on standard output; a run puts it on standard
        // error, as the next test expects.
        EXPECT_EQ(o.err, "");
    }
}

TEST(Implausible, TheEndOfARunCountsAndNamesThemAndTheyRunAsCellsimRunsThem)
{
    ScratchDir dir;
    write_file(dir / "data.txt", example_data());
    const Outcome o = study(dir.path(), {"run", "--base", "data.txt", "--vary", "hp=250,0,-3", "-o", "out"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "cellsim-study: 2 of 3 runs cannot describe a cell: run 1 (hp = 0, no steps between rows), "
                     "run 2 (hp = -3, no steps between rows); they ran as cellsim runs them\n");
    const std::string summary = read_file(dir / "out" / "summary.csv");
    // The header and three rows: the two runs that cannot describe a cell have their rows too.
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 4);
    // The same study in a folder of its own: --quiet drops the note and leaves the status at 0.
    const Outcome quiet =
        study(dir.path(), {"run", "--base", "data.txt", "--vary", "hp=250,0,-3", "-o", "quiet", "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace cellsim::study_e2e
