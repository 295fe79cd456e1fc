// Every way a run can end, seen from outside: the exact bytes of res.txt,
// of the console and the exit status.
//
// A fault prints "Runtime error NNN at XXXX:XXXX." with the place code of the
// routine that raised it: 0010:0001 opening data.txt, 0010:0002 creating
// res.txt, 0010:0003 reading the parameters, 0010:0004 writing res.txt,
// 0010:0005 closing it, 0001:0001 building the initial state, 0012:0001
// writing a table row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "e2e/harness.hpp"
#include "support/result_text.hpp"
#include "support/typical_cell.hpp"

namespace cellsim::e2e {
namespace {

// The table header: the column titles and an empty line.
const std::string& header = testing::table_header;

// A cell that runs normally and settles.
const std::string valid_numbers = testing::typical_cell_numbers;

// Something earlier runs left behind, with line ends and a byte that is no text.
const std::string prior_res = "an earlier result\r\nsecond line\r\n\x1a";

// What the cell above writes (the bundled example's numbers).
const std::string example_res = read_file(source_dir() / "tests/golden/example/res.txt");

void expect_no_stderr(const ProgramRun& run) { EXPECT_EQ(run.errors, ""); }

TEST(Endings, MissingDataFileFaults002AndLeavesResultUntouched)
{
    const ProgramRun kept = run_cellsim(RunSetup{std::nullopt, prior_res, Special::none});
    EXPECT_EQ(kept.status, 2);
    EXPECT_EQ(kept.console, "Runtime error 002 at 0010:0001.\r\n");
    ASSERT_EQ(kept.res_kind, FileKind::file);
    EXPECT_EQ(kept.res, prior_res);
    expect_no_stderr(kept);

    const ProgramRun none = run_cellsim(RunSetup{});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.console, "Runtime error 002 at 0010:0001.\r\n");
    EXPECT_EQ(none.res_kind, FileKind::absent) << "res.txt is created only after data.txt is open";
}

// One ending a row: how the folder is set up, and what the run must leave.
struct Ending {
    const char* what;
    RunSetup setup;
    int status;
    std::string console;
    FileKind res_kind;
    std::optional<std::string> res;  // none: not a file to compare
};

RunSetup data_only(std::string data) { return RunSetup{std::move(data), std::nullopt, Special::none}; }

std::string fault(const char* number_and_place) { return std::string("Runtime error ") + number_and_place + ".\r\n"; }

const Ending endings[] = {
    {"res.txt a directory", {data_file(valid_numbers), std::nullopt, Special::res_directory}, 5,
     fault("005 at 0010:0002"), FileKind::directory, std::nullopt},
    // data.txt is refused when it is opened, before res.txt is created.
    {"data.txt a directory", {std::nullopt, std::nullopt, Special::data_directory}, 5, fault("005 at 0010:0001"),
     FileKind::absent, std::nullopt},
    // A res.txt without write permission bits is refused even where the system
    // would let the program write (as root), and is not emptied first.
    {"read-only res.txt", {data_file(valid_numbers), prior_res, Special::res_read_only}, 5,
     fault("005 at 0010:0002"), FileKind::file, prior_res},
    {"a comma", data_only(data_file("140 5 120 20 1 10 140 40 0.5 1,5 0.01 0.2 0.1 0 0 0 250")), 106,
     fault("106 at 0010:0003"), FileKind::file, ""},
    {"hp with a point", data_only(data_file("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 10.0")), 106,
     fault("106 at 0010:0003"), FileKind::file, ""},
    {"leftover after the exponent", data_only(data_file("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 1e5x 0 0 0 250")), 106,
     fault("106 at 0010:0003"), FileKind::file, ""},
    // A Ctrl-Z is no separator: inside a number it belongs to the token.
    {"a Ctrl-Z inside a number", data_only(data_file("140 5 120 20 1 10 140 40 0.5 1.5 158.992\x1a" "767 0.2 0.1 0 0 0 250")),
     106, fault("106 at 0010:0003"), FileKind::file, ""},
    {"exponent out of range", data_only(data_file("1E64 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250")), 106,
     fault("106 at 0010:0003"), FileKind::file, ""},
    // Only a title: every value reads as 0, so A/V = 0 and V/A = 1 / A/V
    // divides by zero before the state can be judged.
    {"only a title", data_only("only a title line\r\n"), 200, fault("200 at 0001:0001"), FileKind::file, ""},
    // cl 60 > na 10 + k 40 makes the impermeant charge z positive; A/V = 175.
    {"inadmissible initial state", data_only(data_file("140 5 120 20 1 10 40 60 0.5 1.5 0.01 0.2 0.1 0 0 0 250")), 0, "",
     FileKind::file, "BAD INITIAL DATA\r\n"},
    {"a full disk", {data_file(valid_numbers), std::nullopt, Special::res_dev_full}, 101, fault("101 at 0010:0004"),
     FileKind::other /* still the link */, std::nullopt},
    // The file-size limit stops the first write as a full disk does; the
    // limit does not stop res.txt from being emptied.
    {"a file-size limit of 0", RunSetup{data_file(valid_numbers), prior_res}.with_file_size_limit(0), 101,
     fault("101 at 0010:0004"), FileKind::file, ""},
    {"a file-size limit inside the header", data_only(data_file(valid_numbers)).with_file_size_limit(100), 101,
     fault("101 at 0010:0004"), FileKind::file, header.substr(0, 100)},
    // A pipe whose reader has gone takes no more bytes.
    {"res.txt a FIFO whose reader has gone", {data_file(valid_numbers), std::nullopt, Special::res_fifo_reader_gone},
     101, fault("101 at 0010:0004"), FileKind::other, std::nullopt},
    // res.txt that is data.txt under another name is refused before it could
    // be emptied: data.txt keeps its bytes (checked below).
    {"res.txt a hard link to data.txt", {data_file(valid_numbers), std::nullopt, Special::res_hard_link}, 5,
     fault("005 at 0010:0002"), FileKind::file, data_file(valid_numbers)},
    {"res.txt a symbolic link to data.txt", {data_file(valid_numbers), std::nullopt, Special::res_symlink}, 5,
     fault("005 at 0010:0002"), FileKind::other /* still the link */, std::nullopt},
    // A console no one reads: the message is lost, the status is the fault's.
    {"a fault, the console gone", data_only(data_file("1,5")).with_console_gone(), 106, "", FileKind::file, ""},
    {"data.txt missing, the console gone", RunSetup{std::nullopt, prior_res}.with_console_gone(), 2, "",
     FileKind::file, prior_res},
    {"a normal end, the console gone", data_only(data_file(valid_numbers)).with_console_gone(), 0, "", FileKind::file,
     example_res},
    // Failures of the file system, from the preloaded test library.
    {"a failed read of data.txt", data_only(data_file(valid_numbers)).with_environment(io_shim_environment({"CELLSIM_SHIM_FAIL_READ=1"})),
     100, fault("100 at 0010:0003"), FileKind::file, ""},
    // Without a line end the reader reads once more to find the end of the
    // file, and that read fails.
    {"a failed read at the end of data.txt", data_only("title\r\n" + valid_numbers + "\r\nno line end")
                                                 .with_environment(io_shim_environment({"CELLSIM_SHIM_FAIL_READ=2"})),
     100, fault("100 at 0010:0003"), FileKind::file, ""},
    // A close of res.txt that fails may have lost what was written.
    {"a failed close after the run", data_only(data_file(valid_numbers)).with_environment(io_shim_environment({"CELLSIM_SHIM_FAIL_CLOSE=EIO"})),
     101, fault("101 at 0010:0005"), FileKind::file, example_res},
    {"a failed close after a stop", data_only(data_file("140 5 120 20 1 10 40 60 0.5 1.5 0.01 0.2 0.1 0 0 0 250"))
                                        .with_environment(io_shim_environment({"CELLSIM_SHIM_FAIL_CLOSE=EIO"})),
     101, fault("101 at 0010:0005"), FileKind::file, "BAD INITIAL DATA\r\n"},
    // A close interrupted by a signal has still closed the file.
    {"an interrupted close", data_only(data_file("140 5 120 20 1 10 40 60 0.5 1.5 0.01 0.2 0.1 0 0 0 250"))
                                 .with_environment(io_shim_environment({"CELLSIM_SHIM_FAIL_CLOSE=EINTR"})),
     0, "", FileKind::file, "BAD INITIAL DATA\r\n"},
    // A fault is reported as itself, whatever the close of res.txt says.
    {"a failed close after a fault", data_only(data_file("1,5")).with_environment(io_shim_environment({"CELLSIM_SHIM_FAIL_CLOSE=EIO"})),
     106, fault("106 at 0010:0003"), FileKind::file, ""},
    // No channels, a pump with beta > 0 and gamma > 1: the residual is
    // beta na (1 - 1/gamma) (exp(u) - 1) / u, positive on both sides of 0, so
    // the scan finds no sign change. It stops before the table header, having
    // probed up to the interval [0.194, 0.207].
    {"no sign change of the residual", data_only(data_file("140 5 120 20 1 10 140 40 0.5 1.5 0 0 0 0 0 0 250")), 0, "",
     FileKind::file, "RANGE NOT FOUND\r\n***************unach=   0.194 ukon=   0.207\r\n"},
    // A strong pump (beta 10) on na = 1 takes Na from 1 to 0.0766 in the first
    // step: the stop shows t at the start of that step. Row 0: u = -142.7 mV
    // fills its 6 characters, so it touches the t column; V/A = 1000/104.
    {"low sodium in the first step", data_only(data_file("140 5 120 20 1 1 140 40 10 1.5 0.001 0.02 0.01 0 0 0 250")), 0, "",
     FileKind::file,
     header + "     0-142.7    1.0  140.0   40.0       9.62   -274.6    -53.7    113.3"
              "      0.00000      0.00000      0.00000\r\n"
              "LOW SODIUM  t=   0.0000  na=   0.0766\r\n"},
    // A huge K and Cl permeability in a medium with cl0 = 1 overshoots in one
    // step to cl < 0: row 1 faults at mucl, ln(cl0 / cl) of a negative number,
    // and stays in res.txt up to muk with no line end.
    {"a fault in the middle of a row", data_only(data_file("140 5 1 139 1 10 140 40 0.05 1.5 0.001 100 30 0 0 0 1")), 207,
     fault("207 at 0012:0001"), FileKind::file,
     header + "     0 -56.4   10.0  140.0   40.0      10.53   -126.8     32.6    154.8"
              "      0.00000      0.00000      0.00000\r\n"
              "     0 -56.4   30.1  135.0 -166.7       3.49    -97.4     31.6"},
};

TEST(Endings, EachEndingLeavesItsFileConsoleAndStatus)
{
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        const ProgramRun run = run_cellsim(e.setup);
        EXPECT_EQ(run.status, e.status);
        EXPECT_EQ(run.console, e.console);
        EXPECT_EQ(run.res_kind, e.res_kind) << kind_name(run.res_kind);
        if (e.res) {
            EXPECT_EQ(run.res, *e.res);
        }
        if (e.setup.data && e.setup.special != Special::res_fifo_reader_gone) {
            EXPECT_EQ(run.data, *e.setup.data) << "data.txt is never written";
        }
        expect_no_stderr(run);
    }
}

TEST(Endings, NormalRunIsSilentAndEndsWithTheReport)
{
    const ProgramRun run = run_cellsim(data_file(valid_numbers));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    expect_no_stderr(run);
    ASSERT_EQ(run.res_kind, FileKind::file);
    EXPECT_EQ(run.res.substr(0, header.size()), header);
    EXPECT_NE(run.res.find("\r\n\r\n*         na0      k0  cl0       B0   kv  beta  gamma  z    A/V   hp \r\n"),
              std::string::npos);
    const std::string last_label = "*            OSOR ";
    const std::size_t last_line = run.res.rfind(last_label);
    ASSERT_NE(last_line, std::string::npos);
    EXPECT_EQ(run.res.size(), last_line + last_label.size() + 8 + 2) << "OSOR 8.2 and CR LF end the file";
    // Every LF is part of a CR LF, and every CR is followed by its LF.
    for (std::size_t i = 0; i < run.res.size(); ++i) {
        if (run.res[i] == '\n') {
            ASSERT_TRUE(i > 0 && run.res[i - 1] == '\r') << "lone LF at byte " << i;
        }
        if (run.res[i] == '\r') {
            ASSERT_TRUE(i + 1 < run.res.size() && run.res[i + 1] == '\n') << "lone CR at byte " << i;
        }
    }
}

// A lone LF ends a line like CR LF does, so a file with Unix line ends reads
// the same numbers as its CR LF twin.
TEST(Endings, LfOnlyFileReadsLikeItsCrLfTwin)
{
    const std::string crlf_files[] = {
        data_file(valid_numbers),
        // the numbers one per line, then the rest of hp's line and one more line
        "one number a line\r\n140\r\n5\r\n120\r\n20\r\n1\r\n10\r\n140\r\n40\r\n0.5\r\n1.5\r\n0.01\r\n"
        "0.2\r\n0.1\r\n0\r\n0\r\n0\r\n250 rest of the line\r\ncomment\r\n",
        data_file("140 5 120 20 1 10 40 60 0.5 1.5 0.01 0.2 0.1 0 0 0 250"),  // BAD INITIAL DATA
    };
    for (const std::string& crlf : crlf_files) {
        SCOPED_TRACE(crlf);
        std::string lf;
        for (const char c : crlf)
            if (c != '\r')
                lf += c;
        const ProgramRun twin = run_cellsim(crlf);
        const ProgramRun run = run_cellsim(lf);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.status, twin.status);
        EXPECT_EQ(run.console, twin.console);
        ASSERT_EQ(run.res_kind, FileKind::file);
        EXPECT_GT(run.res.size(), 0u);
        EXPECT_EQ(run.res, twin.res);
    }
}

}  // namespace
}  // namespace cellsim::e2e
