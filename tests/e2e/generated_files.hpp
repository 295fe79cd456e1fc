// Parameter files for comparing two builds of the program byte for byte: a
// seeded generator of files that reach every way a run can end, a few fixed
// files for the less travelled ways of the potential solve, and the means to
// run every file with two binaries side by side and compare what they left.
//
// The generator is fixed by its seed and by the raw output of
// std::mt19937_64, so the same files come out with every standard library
// and at every later commit that keeps this code: a comparison against an
// earlier build runs the same files as the comparison of the fast and plain
// solves does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "support/random.hpp"

namespace cellsim::e2e {

using testing::Random;

// The ways a run can end, told apart from what it left behind.
enum class Ending {
    settled,            // normal end, at rest before row 10
    ten_rows,           // normal end after row 10, not at rest
    no_steps,           // normal end with hp <= 0: row 1 repeats row 0
    low_sodium,         // the "LOW SODIUM" stop
    range_at_start,     // "RANGE NOT FOUND" for the initial potential
    range_later,        // "RANGE NOT FOUND" during the time course
    bad_initial_data,   // "BAD INITIAL DATA"
    invalid_number,     // fault 106
    division_by_zero,   // fault 200
    overflow,           // fault 205
    invalid_operation,  // fault 207: ln of a non-positive number
    other,              // anything else: a harness failure, a signal, ...
};

const char* name_of(Ending e);

// The complete table rows in res.txt: the lines after the header and its
// empty line, up to the first line that is not a row.
int table_rows(const std::string& res);

// How the run of a file with this hp ended.
Ending ending_of(const ProgramRun& run, int hp);

// A parameter file's numbers, in the file's order, and hp.
struct CellFile {
    std::array<double, 16> x{};  // na0 k0 cl0 B0 kv na_init k_init cl_init beta gamma pna pk pcl inc ikc inkcc
    std::string hp_token = "1";  // as written in the file
    int hp = 1;                  // the value the program keeps
    std::string bad_token;       // when not empty, written in place of x[bad_index]
    int bad_index = 0;
};

enum Field : int { na0, k0, cl0, B0, kv, na_init, k_init, cl_init, beta, gamma, pna, pk, pcl, inc, ikc, inkcc };

// A cell in a physiological medium, every coefficient scaled by one common
// factor (fast or slow kinetics) and jittered, then bent towards one of the
// run's endings now and then.
CellFile generate(Random& random);

// The bytes of the file: its numbers written in varied forms, spread over
// lines now and then.
std::string file_text(const CellFile& f, Random& random);

// The seeded set of generated files that the comparisons run.
struct GeneratedFiles {
    std::vector<CellFile> cells;
    std::vector<std::string> files;  // files[i] is the text of cells[i]
};
GeneratedFiles generated_files();

// A file chosen by hand, and how its run ends.
struct FixedCase {
    std::string what;
    std::string numbers;
    Ending ending;
    std::string console;
};

// Files that take the fast solve down its less travelled ways.
std::vector<FixedCase> fixed_cases();

// What two binaries left after running the same file.
struct RunPair {
    ProgramRun run;        // the binary under test
    ProgramRun reference;  // the binary it is compared with
};

// Runs each file with both binaries, several files at a time.
std::vector<RunPair> run_both(const std::vector<std::string>& files, const std::string& binary,
                              const std::string& reference_binary);

// The same bytes of res.txt and of the console, the same exit status, and
// nothing on standard error from either.
void expect_same(const RunPair& both, const std::string& what);

}  // namespace cellsim::e2e
