// What a reader of a figure needs, checked in the script plot writes (no
// pixels): axes with their quantity and unit, legends that name the varied
// parameters, stages named, log axes where the study's scale is log, runs
// not at rest marked; on a table of small studies, each run once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "study/e2e/tool.hpp"
#include "support/csv.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

struct StudyCase {
    const char* name;
    const char* study_toml;
    const char* ranges_toml = nullptr;  // a design sampled from these ranges (12 points)
};

const StudyCase studies[] = {
    {"axes", R"(base = "data.txt"
[[axis]]
k0 = { from = 1, to = 40, count = 3, scale = "log" }
[[axis]]
pk = [0.1, 0.4]
)"},
    {"pump_block", R"(base = "data.txt"
[[stage]]
name = "control"
duration = "rest"
[[stage]]
name = "ouabain"
set = { beta = 0, hp = 2000 }
duration = 4000
[[stage]]
name = "washout"
set = { beta = 0.5, hp = 250 }
duration = "rest"
)"},
    {"hypotonic", R"(base = "data.txt"
[[axis]]
pk = [0.1, 0.2]
[[stage]]
name = "isotonic"
duration = "rest"
[[stage]]
name = "hypotonic"
scale = { na0 = 0.7, cl0 = 0.7, B0 = 0.7 }
duration = 100
[[stage]]
name = "isotonic again"
set = { na0 = 140, cl0 = 120, B0 = 20 }
duration = "rest"
[output]
every = 50
)"},
    {"steady", R"(base = "data.txt"
[run]
method = "steady"
[[axis]]
pk = [0.1, 0.4]
)"},
    {"no_timecourse", R"(base = "data.txt"
[[axis]]
pk = [0.1, 0.4]
[output]
timecourse = false
)"},
    {"design", R"(base = "data.txt"
design = "design.csv"
)",
     R"(pk = { from = 0.05, to = 0.8, scale = "log" }
beta = { from = 0.2, to = 1 }
)"},
};

// The studies, run once into one scratch folder.
class FigureScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        write_file(*dir_ / "data.txt", example_data());
        for (const StudyCase& c : studies) {
            const std::string name = c.name;
            write_file(*dir_ / (name + ".toml"), c.study_toml);
            if (c.ranges_toml) {
                write_file(*dir_ / "ranges.toml", c.ranges_toml);
                const Outcome s =
                    study(dir_->path(), {"sample", "sobol", "--ranges", "ranges.toml", "-n", "12", "-o", "design.csv"});
                ASSERT_EQ(s.status, 0) << s.err;
            }
            const Outcome o = study(dir_->path(), {"run", name + ".toml", "-o", name});
            ASSERT_EQ(o.status, 0) << o.err;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // plot's script for the arguments (after the study's folder).
    static std::string script(const std::string& study_name, std::vector<std::string> args)
    {
        const std::string figure = "fig" + std::to_string(++figures_) + ".svg";
        std::vector<std::string> all = {"plot", study_name, "-o", figure};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome o = study(dir_->path(), all);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(fs::exists(*dir_ / figure)) << figure;
        return read_file(*dir_ / ("fig" + std::to_string(figures_) + ".gp"));
    }

    static ScratchDir* dir_;
    static int figures_;
};

ScratchDir* FigureScripts::dir_ = nullptr;
int FigureScripts::figures_ = 0;

struct ScriptCase {
    const char* study;
    std::vector<std::string> args;
    std::vector<std::string> has;
    std::vector<std::string> lacks = {};
};

const ScriptCase script_cases[] = {
    // Results against a log range: a log axis, the unit, a curve per value.
    {"axes",
     {"--x", "k0", "--by", "pk"},
     {"set logscale x", "set xlabel 'external K, k0 (mM)'", "set ylabel 'potential U (mV)'",
      "set ylabel 'volume V/V₀'", "title 'pk = 0.1'", "title 'pk = 0.4'", "set xrange [",
      // 1..40 is less than two decades: labelled at 1, 2 and 5 of each
      "set xtics (1, 2, 5, 10, 20)\n"}},
    // Runs told apart by their parameters, never by number alone; the ions
    // by dashes, named in the key.
    {"axes",
     {"--runs", "0,5"},
     {"set xlabel 'time (model time)'", "set ylabel 'potential U (mV)'", "set ylabel 'inside conc. (mM)'",
      "title 'k0 = 1, pk = 0.1'", "title 'k0 = 40, pk = 0.4'", "title 'Na'", "title 'K'", "title 'Cl'"},
     {"title 'run 0'", "title 'run 5'"}},
    // The same parameter for all runs goes in the title.
    {"axes", {"--where", "pk=0.4"}, {"set multiplot title 'pk = 0.4'", "title 'k0 = 1'", "title 'k0 = 40'"}},
    // The flux bars: the unit, the run's parameters, only the pathways
    // that carry flux (the example cell has no cotransport).
    {"axes",
     {"--runs", "1", "--y", "fluxes"},
     {"set ylabel 'flux (mM / model time, inward +)'", "title 'fluxes of run 1 (k0 = 1, pk = 0.4)'",
      "title 'pump'", "title 'channel'"},
     {"'nc'", "'kc'", "'nkcc'", "Na-K-2Cl"}},
    // One stage far longer than the others: a column of panels per stage,
    // each named, time from each stage's start.
    {"pump_block",
     {},
     {"set title 'control'", "set title 'ouabain'", "set title 'washout'",
      "set xlabel 'time from the start of each stage (model time)'", "strcol('stage') eq 'ouabain'",
      "control → ouabain → washout"}},
    // A protocol's volume, unless told, relative to the end of its control
    // stage; a study without stages, relative to the run's start.
    {"pump_block", {}, {":'v_rel_stage0' with lines", "set ylabel 'volume V/V₀ (first stage)'"}, {":'v_rel' "}},
    {"hypotonic", {"--x", "pk", "--stage", "hypotonic"}, {":'v_rel_stage0' with"}, {":'v_rel' "}},
    {"axes", {"--runs", "0"}, {":'v_rel' with lines"}, {"v_rel_stage0"}},
    // One stage alone.
    {"pump_block",
     {"--stage", "ouabain"},
     {"set xlabel 'time from the start of stage ouabain (model time)'", "stage ouabain"},
     {"set arrow"}},
    // Stages of like length on one axis: a line where each begins, and its name.
    {"hypotonic",
     {},
     {"set arrow from ", "set label 1 'isotonic' at graph 0", "'hypotonic' at first ", "'isotonic again' at first ",
      "title 'pk = 0.1'", "title 'pk = 0.2'"}},
    // Runs lined up at the shock.
    {"hypotonic", {"--from-stage", "hypotonic"}, {"set xlabel 'time from the start of stage hypotonic (model time)'"}},
    // The summary at the end of a stage, against the varied parameter.
    {"hypotonic",
     {"--x", "pk", "--stage", "hypotonic", "--y", "v_rel_stage0"},
     {"set xlabel 'K permeability pk (1/model time)'", "set ylabel 'volume V/V₀ (first stage)'",
      "at the end of stage hypotonic"}},
    // The flux breakdown at the end of a stage: with the pump blocked only
    // the channels carry flux.
    {"pump_block",
     {"--y", "fluxes", "--stage", "ouabain"},
     {"title 'channel'", "at the end of stage ouabain"},
     {"title 'pump'"}},
    // A summary of the runs that pass --where: what they share in the title.
    {"axes", {"--x", "k0", "--where", "pk=0.1"}, {"set multiplot title 'pk = 0.1'"}, {"title 'pk = 0.4'"}},
    // Sizes for a slide and for a journal column, each with its font.
    {"axes", {"--x", "k0", "--by", "pk", "--size", "slide"}, {"set terminal svg size 1280,720 noenhanced font 'sans,20'"}},
    {"axes", {"--runs", "0", "--size", "column"}, {"set terminal svg size 1050,788 noenhanced font 'sans,28'"}},
    // The foot note of a study of every = 0 in lines that fit the width:
    // two in a column's large type, one at the default size.
    {"axes",
     {"--runs", "0", "--size", "column"},
     {"set label 99 'Points are the table'.\"'\".'s rows (every = 0), joined by straight' at screen 0.02",
      "set label 98 'lines; every = ", "unset label 99\nunset label 98\n"}},
    {"axes",
     {"--runs", "0"},
     {"set label 99 'Points are the table'.\"'\".'s rows (every = 0), joined by straight lines; every = "},
     {"set label 98"}},
    {"axes", {"--runs", "0", "--size", "640×480"}, {"set terminal svg size 640,480 noenhanced font 'sans,12'"}},
    // A design sampled on a log scale: the ranges say which axis is log.
    {"design",
     {"--x", "pk", "--ranges", "ranges.toml"},
     {"set logscale x", "with points pointtype 7", "set xtics (0.1, 0.2, 0.5)\n"}},
    {"design", {"--x", "pk"}, {"with points pointtype 7"}, {"set logscale x"}},
    {"design",
     {"--runs", "0,1"},
     {"title 'run 0: pk = ", ", beta = "}},
};

TEST_F(FigureScripts, ScriptsSayWhatAReaderNeeds)
{
    for (const ScriptCase& c : script_cases) {
        std::string args;
        for (const std::string& a : c.args)
            args += " " + a;
        SCOPED_TRACE(std::string(c.study) + args);
        const std::string s = script(c.study, c.args);
        for (const std::string& part : c.has)
            EXPECT_NE(s.find(part), std::string::npos) << part << "\nin\n" << s;
        for (const std::string& part : c.lacks)
            EXPECT_EQ(s.find(part), std::string::npos) << part << "\nin\n" << s;
    }
}

// A --by that takes many values (a design's column) is refused with a hint.
TEST_F(FigureScripts, AContinuousByIsRefusedInOneLine)
{
    const Outcome o = study(dir_->path(), {"plot", "design", "--x", "pk", "--by", "beta", "-o", "by.svg"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "cellsim-study: --by: beta takes 12 values among the runs drawn, too many for a legend (at most "
                     "8); narrow them with --where or --runs, or leave out --by\n");
}

// Stages and filters the study does not have are one line each.
TEST_F(FigureScripts, StagesAndFiltersTheStudyLacksAreOneLine)
{
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"axes", "--stage", "ouabain"}, "--stage: the study has no stages"},
        {{"pump_block", "--stage", "ouabian"},
         "--stage: the study has no stage \"ouabian\"; its stages are control, ouabain, washout"},
        {{"pump_block", "--from-stage", "wash"},
         "--from-stage: the study has no stage \"wash\"; its stages are control, ouabain, washout"},
        {{"axes", "--where", "pq=1"}, "--where: axes/summary.csv has no column \"pq\"; did you mean \"pk\"?"},
        {{"axes", "--where", "pk"}, "--where: expected COLUMN=VALUE, as ending=complete, not \"pk\""},
        {{"axes", "--where", "pk=3"}, "--where: no run of axes/summary.csv passes"},
        {{"steady"},
         "steady/timecourse.csv: no rows of the runs chosen; a steady-state study (method = \"steady\") solves for "
         "the state at rest without a path to it: draw its summary against a varied parameter (--x)"},
        {{"no_timecourse"},
         "no_timecourse: the study wrote no time course ([output] timecourse = false); its summary draws against a "
         "varied parameter (--x) or as fluxes (--y fluxes)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "refused.svg"});
        const Outcome o = study(dir_->path(), args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, "cellsim-study: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(*dir_ / "refused.svg"));
    }
}

// Runs not at rest (at_rest = no in the summary) are drawn hollow, or
// dashed along time, and the key says so.
TEST_F(FigureScripts, RunsNotAtRestAreMarked)
{
    const fs::path copy = *dir_ / "axes_not_at_rest";
    fs::copy(*dir_ / "axes", copy);
    // Run 1 marked not at rest, in the at_rest column or one appended.
    std::string summary = read_file(copy / "summary.csv");
    const std::vector<std::string> lines = testing::csv_lines(summary);
    const std::vector<std::string> header = testing::csv_fields(lines.at(0));
    const auto at = std::find(header.begin(), header.end(), "at_rest") - header.begin();
    std::string rewritten;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields = testing::csv_fields(lines[i]);
        const std::string value = i == 0 ? "at_rest" : i == 2 ? "no" : "yes";
        if (static_cast<std::size_t>(at) < header.size())
            fields[static_cast<std::size_t>(at)] = value;
        else
            fields.push_back(value);
        for (std::size_t f = 0; f < fields.size(); ++f)
            rewritten += (f ? "," : "") + fields[f];
        rewritten += "\r\n";
    }
    write_file(copy / "summary.csv", rewritten);

    const std::string against = script("axes_not_at_rest", {"--x", "k0", "--by", "pk"});
    EXPECT_NE(against.find("with points pointtype 6"), std::string::npos) << against;
    EXPECT_NE(against.find("title 'not at rest'"), std::string::npos) << against;
    const std::string along = script("axes_not_at_rest", {"--runs", "0,1"});
    EXPECT_NE(along.find("(not at rest: dashed)'"), std::string::npos) << along;
    EXPECT_NE(along.find("dashtype 2 title 'pk = 0.4 (not at rest: dashed)'"), std::string::npos) << along;
}

}  // namespace
}  // namespace cellsim::study_e2e
