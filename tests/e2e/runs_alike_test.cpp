// The program (fast potential solve) against a second build, file by file:
// the same bytes of res.txt, the same console bytes and the same exit status,
// whatever way the run ends. The second build is the plain one the suite
// builds (every residual evaluated afresh): the fast solve may only save
// time, never change a digit, a fault or the place of a fault. With
// CELLSIM_REFERENCE_BINARY naming the cellsim of an earlier commit
// (scripts/compare-with COMMIT builds one and runs these tests), it is that
// build instead: the program must not have changed.
//
// The files: a seeded generator's, which mix cells that settle, cells that
// never do, cells that lose their sodium, potentials outside the search
// window, inadmissible cells, media lacking an ion and coefficients that make
// a step divide by zero, overflow or take the logarithm of a concentration
// pushed below 0 (the test counts how the runs ended and requires every
// ending several times, so that it is known to compare the builds on all of
// them); a few fixed files that take the fast solve down its less travelled
// ways; the golden cases and every bundled example; every file of
// fuzz/corpus.
//
// Against an earlier build one difference is known and allowed: an overflow
// in the rest test after a block ran outside any place of fault in builds
// before the rest test had a place and was reported at 0000:0000; it is now
// reported at the rest test's own place, 0013:0002. A run that differs in
// that alone is listed, not failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/generated_files.hpp"
#include "e2e/golden_cases.hpp"
#include "e2e/harness.hpp"

namespace cellsim::e2e {
namespace {

namespace fs = std::filesystem;

// The earlier build named by CELLSIM_REFERENCE_BINARY; none: the plain build.
std::string earlier_build()
{
    const char* path = std::getenv("CELLSIM_REFERENCE_BINARY");
    return path != nullptr ? path : "";
}

const std::string& second_binary()
{
    static const std::string binary = earlier_build().empty() ? plain_binary : earlier_build();
    return binary;
}

// The one allowed difference from an earlier build: everything the same but
// the place of an overflow, 0000:0000 before the rest test had a place and
// 0013:0002 since.
bool differs_only_in_the_rest_test_place(const RunPair& both)
{
    return !earlier_build().empty() && both.run.status == 205 && both.reference.status == 205
           && both.run.console == "Runtime error 205 at 0013:0002.\r\n"
           && both.reference.console == "Runtime error 205 at 0000:0000.\r\n" && both.run.res_kind == FileKind::file
           && both.reference.res_kind == FileKind::file && both.run.res == both.reference.res
           && both.run.errors.empty() && both.reference.errors.empty();
}

bool same(const RunPair& both)
{
    return both.run.status == both.reference.status && both.run.console == both.reference.console
           && both.run.res_kind == both.reference.res_kind && both.run.res == both.reference.res
           && both.run.errors.empty() && both.reference.errors.empty();
}

struct NamedFile {
    std::string name;
    std::string bytes;
};

// Runs every file with the program and the second build, expects them alike
// and prints how many were compared and how they came out; the runs, for
// what else a test checks.
std::vector<RunPair> compare(const char* set, const std::vector<NamedFile>& files)
{
    EXPECT_FALSE(files.empty()) << set;
    std::vector<std::string> texts;
    for (const NamedFile& f : files)
        texts.push_back(f.bytes);
    const std::vector<RunPair> runs = run_both(texts, fast_binary, second_binary());
    int equal = 0, rest_test_place = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (differs_only_in_the_rest_test_place(runs[i])) {
            ++rest_test_place;
            std::printf("%s: %s: overflow in the rest test, 0013:0002 here and 0000:0000 in the reference\n", set,
                        files[i].name.c_str());
            continue;
        }
        equal += same(runs[i]);
        expect_same(runs[i], files[i].name + ":\n" + files[i].bytes);
    }
    std::printf("%s against %s: %zu files compared, %d the same, %d differing only in the rest test's place, %zu "
                "other\n",
                set, second_binary().c_str(), files.size(), equal, rest_test_place,
                files.size() - static_cast<std::size_t>(equal + rest_test_place));
    return runs;
}

TEST(RunsAlike, GeneratedFilesReachingEveryEnding)
{
    const GeneratedFiles generated = generated_files();
    const std::vector<CellFile>& cells = generated.cells;
    const std::vector<std::string>& files = generated.files;
    std::vector<NamedFile> named;
    for (std::size_t i = 0; i < files.size(); ++i)
        named.push_back({"generated file " + std::to_string(i), files[i]});
    const std::vector<RunPair> runs = compare("generated files", named);

    std::map<Ending, int> endings;
    std::array<int, 3> zero_medium_course{};  // runs into the time course in a medium lacking Na, K, Cl
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Ending ending = ending_of(runs[i].reference, cells[i].hp);
        ++endings[ending];
        const bool stepped = table_rows(runs[i].reference.res) >= 2 || ending == Ending::low_sodium || ending == Ending::range_later;
        if (stepped)
            for (std::size_t ion = 0; ion < 3; ++ion)
                zero_medium_course[ion] += cells[i].x[ion] == 0.0 && cells[i].bad_token.empty();
        EXPECT_NE(ending, Ending::other) << "file " << i << ":\n"
                                         << files[i] << "\nstatus " << runs[i].reference.status << "\nconsole "
                                         << runs[i].reference.console << "\nres.txt\n"
                                         << runs[i].reference.res;
    }

    std::string counts;
    for (const auto& [ending, count] : endings)
        counts += std::string(name_of(ending)) + " " + std::to_string(count) + ", ";
    counts += "time course without Na " + std::to_string(zero_medium_course[0]) + ", without K "
              + std::to_string(zero_medium_course[1]) + ", without Cl " + std::to_string(zero_medium_course[2]);
    std::printf("endings: %s\n", counts.c_str());

    for (Ending e : {Ending::settled, Ending::ten_rows, Ending::no_steps, Ending::low_sodium, Ending::range_at_start,
                     Ending::range_later, Ending::bad_initial_data, Ending::invalid_number, Ending::division_by_zero,
                     Ending::overflow, Ending::invalid_operation})
        EXPECT_GE(endings[e], 5) << name_of(e) << " reached too rarely; " << counts;
    for (int n : zero_medium_course)
        EXPECT_GE(n, 5) << counts;
}

TEST(RunsAlike, FixedFiles)
{
    const std::vector<FixedCase> cases = fixed_cases();
    std::vector<NamedFile> files;
    for (const FixedCase& c : cases)
        files.push_back({c.what, data_file(c.numbers)});
    const std::vector<RunPair> runs = compare("fixed files", files);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const FixedCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const int hp = std::stoi(c.numbers.substr(c.numbers.rfind(' ') + 1));
        EXPECT_STREQ(name_of(ending_of(runs[i].reference, hp)), name_of(c.ending));
        EXPECT_EQ(runs[i].reference.console, c.console);
    }
}

TEST(RunsAlike, GoldenCasesAndExamples)
{
    std::set<std::string> inputs;  // relative to the source tree
    for (const GoldenCase& c : golden_cases)
        inputs.insert(c.input);
    for (const char* folder : {"examples", "tests/golden"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(source_dir() / folder))
            if (e.is_regular_file() && e.path().filename() == "data.txt")
                inputs.insert(fs::relative(e.path(), source_dir()).string());
    std::vector<NamedFile> files;
    for (const std::string& input : inputs)
        files.push_back({input, read_file(source_dir() / input)});
    for (const NamedFile& f : files)
        EXPECT_FALSE(f.bytes.empty()) << f.name;
    compare("golden cases and examples", files);
}

TEST(RunsAlike, CorpusFiles)
{
    std::vector<fs::path> paths;
    for (const fs::directory_entry& e : fs::directory_iterator(source_dir() / "fuzz" / "corpus"))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')  // not .gitattributes
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<NamedFile> files;
    for (const fs::path& path : paths)
        files.push_back({"fuzz/corpus/" + path.filename().string(), read_file(path)});
    compare("fuzz corpus", files);
}

}  // namespace
}  // namespace cellsim::e2e
