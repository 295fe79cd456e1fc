// The program against an earlier build of itself. With CELLSIM_REFERENCE_BINARY
// naming the cellsim of an earlier commit (scripts/compare-with COMMIT builds
// one and runs these tests), every file below must leave the same bytes of
// res.txt, the same console bytes and the same exit status with both
// binaries. Without the variable the tests are skipped.
//
// The files: the golden cases and every bundled example, the generated and
// the fixed files of the comparison of the two potential solves (the same
// generator and seed), and every file of fuzz/corpus.
//
// One difference is known and allowed: an overflow in the rest test after a
// block ran outside any place of fault in earlier builds and was reported at
// 0000:0000; it is now reported at the rest test's own place, 0013:0002. A
// run that differs in that alone is listed, not failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/generated_files.hpp"
#include "e2e/golden_cases.hpp"
#include "e2e/harness.hpp"

namespace cellsim::e2e {
namespace {

namespace fs = std::filesystem;

std::string reference_binary()
{
    const char* path = std::getenv("CELLSIM_REFERENCE_BINARY");
    return path != nullptr ? path : "";
}

class ReferenceBinary : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (reference_binary().empty())
            GTEST_SKIP() << "set CELLSIM_REFERENCE_BINARY to an earlier cellsim (scripts/compare-with COMMIT)";
    }
};

struct NamedFile {
    std::string name;
    std::string bytes;
};

// The one allowed difference: everything the same but the place of an
// overflow, 0000:0000 before the rest test had a place and 0013:0002 since.
bool differs_only_in_the_rest_test_place(const RunPair& both)
{
    return both.run.status == 205 && both.reference.status == 205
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

// Runs every file with this build's cellsim and with the reference, and
// prints how many were compared and how they came out.
void compare(const char* set, const std::vector<NamedFile>& files)
{
    ASSERT_FALSE(files.empty()) << set;
    std::vector<std::string> texts;
    for (const NamedFile& f : files)
        texts.push_back(f.bytes);
    const std::vector<RunPair> runs = run_both(texts, fast_binary, reference_binary());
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
    std::printf("%s: %zu files compared, %d the same, %d differing only in the rest test's place, %zu other\n", set,
                files.size(), equal, rest_test_place, files.size() - static_cast<std::size_t>(equal + rest_test_place));
}

TEST_F(ReferenceBinary, GoldenCasesAndExamplesRunAlike)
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

TEST_F(ReferenceBinary, GeneratedFilesRunAlike)
{
    const GeneratedFiles generated = generated_files();
    std::vector<NamedFile> files;
    for (std::size_t i = 0; i < generated.files.size(); ++i)
        files.push_back({"generated file " + std::to_string(i), generated.files[i]});
    compare("generated files", files);
}

TEST_F(ReferenceBinary, FixedFilesRunAlike)
{
    std::vector<NamedFile> files;
    for (const FixedCase& c : fixed_cases())
        files.push_back({c.what, data_file(c.numbers)});
    compare("fixed files", files);
}

TEST_F(ReferenceBinary, CorpusFilesRunAlike)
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
