// Taking up an interrupted study's folder: torn lines and the rows of runs
// that summary.csv lacks are dropped, the rest kept byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "study/reading/input_error.hpp"
#include "study/writing/output_folder.hpp"
#include "study/parameters.hpp"

namespace cellsim::study {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "cellsim-study-unit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        CellParams p;
        p.na0 = 140;
        Axis a;
        a.entries.push_back({*param_index("pk"), Values{std::vector<double>{1, 2, 3, 4, 5}}});
        study_.plan = Plan(p, {a});
    }
    void TearDown() override { fs::remove_all(root_); }

    // A row of the header's fields: `values` by column name, the others empty.
    static std::string row(const std::string& header, const std::map<std::string, std::string>& values)
    {
        std::string out;
        std::size_t start = 0;
        for (bool first = true;; first = false) {
            const std::size_t comma = header.find_first_of(",\r", start);
            const std::string name = header.substr(start, comma - start);
            if (!first)
                out += ',';
            if (const auto v = values.find(name); v != values.end())
                out += v->second;
            if (header[comma] == '\r')
                return out + "\r\n";
            start = comma + 1;
        }
    }

    // A run that ended in a fault after its rows: its time course is not
    // held to a length.
    static RunRecord record(std::uint64_t run, int course_rows)
    {
        RunRecord r;
        r.run = run;
        const std::string id = std::to_string(run);
        r.summary = row(summary_header(), {{"run", id}, {"ending", "fault"}, {"steps", "9"}, {"hp", "1"}});
        for (int i = 0; i < course_rows; ++i)
            r.timecourse += row(timecourse_header(), {{"run", id}, {"step", std::to_string(i)}});
        return r;
    }

    // A new folder as the tool makes it: the manifest, then the tables.
    void make(OutputFolder& f) const
    {
        f.write_manifest({{"study", study_identity(study_)}});
        f.open_tables();
    }

    fs::path root_;
    Study study_;
};

// The manifest comes first: the tables are made after it.
TEST_F(Folder, FreshFolderHasTheHeadersOnceItsManifestIsWritten)
{
    OutputFolder f(root_ / "out", study_, false);
    EXPECT_EQ(f.done(), 0u);
    EXPECT_FALSE(fs::exists(root_ / "out" / "summary.csv"));
    EXPECT_FALSE(fs::exists(root_ / "out" / "timecourse.csv"));
    make(f);
    EXPECT_EQ(read(root_ / "out" / "summary.csv"), summary_header());
    EXPECT_EQ(read(root_ / "out" / "timecourse.csv"), timecourse_header());
}

TEST_F(Folder, ResumeDropsTornLinesAndRowsOfUnfinishedRuns)
{
    {
        OutputFolder f(root_ / "out", study_, false);
        make(f);
        for (std::uint64_t run = 0; run < 3; ++run)
            f.write(record(run, 2));
    }
    const std::string summary = read(root_ / "out" / "summary.csv");
    const std::string course = read(root_ / "out" / "timecourse.csv");
    // Run 3 had its time course written, run 4 half of its; summary.csv
    // ends in the middle of run 3's row.
    write(root_ / "out" / "timecourse.csv", course + record(3, 2).timecourse + "4,ro");
    write(root_ / "out" / "summary.csv", summary + "3,summ");
    OutputFolder f(root_ / "out", study_, true);
    EXPECT_EQ(f.done(), 3u);
    EXPECT_EQ(read(root_ / "out" / "summary.csv"), summary);
    EXPECT_EQ(read(root_ / "out" / "timecourse.csv"), course);
    f.write(record(3, 1));
    EXPECT_EQ(read(root_ / "out" / "summary.csv"), summary + record(3, 1).summary);
}

TEST_F(Folder, ResumeOfATornHeaderStartsOver)
{
    {
        OutputFolder f(root_ / "out", study_, false);
        make(f);
    }
    write(root_ / "out" / "summary.csv", summary_header().substr(0, 10));
    write(root_ / "out" / "timecourse.csv", "");
    OutputFolder f(root_ / "out", study_, true);
    EXPECT_EQ(f.done(), 0u);
    EXPECT_EQ(read(root_ / "out" / "summary.csv"), summary_header());
    EXPECT_EQ(read(root_ / "out" / "timecourse.csv"), timecourse_header());
}

TEST_F(Folder, ResumeOfAnotherStudyIsRefused)
{
    {
        OutputFolder f(root_ / "out", study_, false);
        make(f);
    }
    Study other = study_;
    other.output.every = 10;
    EXPECT_THROW(OutputFolder(root_ / "out", other, true), InputError);
    EXPECT_NO_THROW(OutputFolder(root_ / "out", study_, true));
}

// The manifest is written beside itself and renamed into place: one that
// cannot be put there leaves what is there as it was, and no copy.
TEST_F(Folder, AManifestThatCannotBeReplacedLeavesNoCopyBehind)
{
    OutputFolder f(root_ / "out", study_, false);
    f.write_manifest({{"state", "running"}});
    EXPECT_EQ(read(root_ / "out" / "manifest.json"), "{\n  \"state\": \"running\"\n}\n");

    // A folder that is not empty cannot be renamed over.
    fs::remove(root_ / "out" / "manifest.json");
    fs::create_directories(root_ / "out" / "manifest.json" / "in the way");
    EXPECT_THROW(f.write_manifest({{"state", "complete"}}), std::runtime_error);
    EXPECT_FALSE(fs::exists(root_ / "out" / "manifest.json.new"));
    EXPECT_TRUE(fs::is_directory(root_ / "out" / "manifest.json" / "in the way"));
}

TEST_F(Folder, ALongTimeCourseIsCutBackAcrossBlocks)
{
    {
        OutputFolder f(root_ / "out", study_, false);
        make(f);
        f.write(record(0, 3));
    }
    const std::string course = read(root_ / "out" / "timecourse.csv");
    // More than one read block of rows of a run that never got its summary.
    std::string extra = record(1, 20000).timecourse;
    write(root_ / "out" / "timecourse.csv", course + extra);
    OutputFolder f(root_ / "out", study_, true);
    EXPECT_EQ(f.done(), 1u);
    EXPECT_EQ(read(root_ / "out" / "timecourse.csv"), course);
}

}  // namespace
}  // namespace cellsim::study
