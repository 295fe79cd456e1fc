// plot end to end: each kind of figure from a golden study as SVG and PNG,
// the script and data beside it, bad requests, a missing gnuplot, names
// that must not reach a shell, and stage boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "study/e2e/tool.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

// k0 from 1 to 40 in 4 log points, times beta 0.5 and 10: runs 1 and 3
// (k0 1 and 3.42 at beta 10) end range_not_found; run 2 completes.
fs::path golden_study() { return source_dir() / "tests" / "golden" / "study_k0_beta"; }

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The figures' study is the tool's own output for its study file.
TEST(Plot, TheGoldenStudyIsWhatRunWrites)
{
    ScratchDir dir;
    fs::copy_file(golden_study() / "study.toml", dir / "study.toml");
    fs::copy_file(golden_study() / "data.txt", dir / "data.txt");
    const Outcome o = study(dir.path(), {"run", "study.toml", "-o", "out"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* file : {"summary.csv", "timecourse.csv"})
        EXPECT_EQ(read_file(dir / "out" / file), read_file(golden_study() / file)) << file;
}

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A PNG's size from its IHDR chunk, which must come first.
Size png_size(const std::string& bytes)
{
    EXPECT_GE(bytes.size(), 24u);
    if (bytes.size() < 24)
        return {};
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    const auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

struct FigureCase {
    const char* kind;
    std::vector<std::string> args;
    std::vector<std::string> script_has;  // lines or parts of lines of FIG.gp
};

const FigureCase figure_cases[] = {
    {"time_course",
     {},
     {"data = 'fig.dat'", "using 't':'U' with lines", "using 't':'na' with lines", "using 't':'cl' with lines",
      "using 't':'v_rel' with lines", "set ylabel 'volume V/V₀'", "set xlabel 'time (model time)'",
      "set ylabel 'potential U (mV)'",
      "set ylabel 'inside conc. (mM)'", "title 'k0 = 1, beta = 0.5'", "title 'k0 = 40, beta = 10'", "title 'Na'",
      "title 'Cl'"}},
    {"summary",
     {"--x", "k0", "--by", "beta"},
     {"data = 'fig.dat'", "set logscale x",
      "using 'k0':'U' with linespoints pointtype 7 linetype 1 title 'beta = 0.5'",
      "using 'k0':'v_rel' with linespoints pointtype 7 linetype 2 notitle", "title 'beta = 10'",
      "set xlabel 'external K, k0 (mM)'", "set ylabel 'potential U (mV)'", "set ylabel 'volume V/V₀'"}},
    {"fluxes",
     {"--runs", "2", "--y", "fluxes"},
     {"data = 'fig.dat'", "using 'pump':xtic(1) linetype 1 title 'pump'", "using 'channel' linetype 2 title 'channel'",
      "set title 'net flux'", "set title 'influx'", "set title 'efflux'",
      "set ylabel 'flux (mM / model time, inward +)'", "title 'fluxes of run 2 (k0 = 3.42, beta = 0.5)'"}},
    {"fluxes, asked by name",
     {"--kind", "fluxes", "--runs", "2"},
     {"using 'pump':xtic(1) linetype 1 title 'pump'", "set title 'net flux'", "set title 'efflux'"}},
    {"summary, asked by name",
     {"--kind", "summary", "--by", "beta", "--y", "U"},
     {"using 'k0':'U' with linespoints pointtype 7 linetype 1 title 'beta = 0.5'"}},
};

// The golden study wrote the table's rows only: a time course says so.
const std::string table_rows_note =
    "cellsim-study: note: " + (golden_study() / "timecourse.csv").string() +
    " holds only the table's rows (the study's every = 0): the curves join points hp steps apart by straight "
    "lines; run the study with every = 10 for smooth curves\n";

TEST(Plot, EachKindOfFigureAsSvgAndPng)
{
    for (const FigureCase& c : figure_cases)
        for (const std::string ext : {"svg", "png"}) {
            SCOPED_TRACE(std::string(c.kind) + " " + ext);
            ScratchDir dir;
            const Outcome o = study(dir.path(), with({"plot", golden_study().string(), "-o", "fig." + ext}, c.args));
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, std::string(c.kind) == "time_course" ? table_rows_note : "");
            EXPECT_EQ(o.out, "");
            const std::string figure = read_file(dir / ("fig." + ext));
            if (ext == "png") {
                const Size s = png_size(figure);
                EXPECT_EQ(s.width, 800u);
                EXPECT_EQ(s.height, 600u);
            } else {
                EXPECT_NE(figure.find("<svg"), std::string::npos);
                EXPECT_NE(figure.find("width=\"800\" height=\"600\""), std::string::npos);
            }
            const std::string script = read_file(dir / "fig.gp");
            EXPECT_NE(script.find("set output 'fig." + ext + "'"), std::string::npos) << script;
            for (const std::string& part : c.script_has)
                EXPECT_NE(script.find(part), std::string::npos) << part << "\nin\n" << script;
            // Panels aligned: every panel's frame starts at the same x.
            std::set<std::string> lefts;
            for (std::size_t at = script.find("set lmargin at screen "); at != std::string::npos;
                 at = script.find("set lmargin at screen ", at + 1))
                lefts.insert(script.substr(at, script.find('\n', at) - at));
            EXPECT_LE(lefts.size(), 1u) << script;
            EXPECT_FALSE(read_file(dir / "fig.dat").empty());
        }
}

TEST(Plot, SizeOfTheImage)
{
    ScratchDir dir;
    const Outcome o = study(dir.path(), {"plot", golden_study().string(), "--size", "640x480", "-o", "fig.png"});
    ASSERT_EQ(o.status, 0) << o.err;
    const Size s = png_size(read_file(dir / "fig.png"));
    EXPECT_EQ(s.width, 640u);
    EXPECT_EQ(s.height, 480u);
}

// The curves' data: one block per value of --by in run order, the text of
// the summary's numbers, NaN (a gap) for the runs that did not complete.
TEST(Plot, SummaryDataLeavesGapsForRunsThatDidNotComplete)
{
    ScratchDir dir;
    const Outcome o =
        study(dir.path(), {"plot", golden_study().string(), "--x", "k0", "--by", "beta", "--y", "U,osor", "-o", "f.svg"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir / "f.dat"),
              "run,k0,beta,U,osor\n"
              "0,1,0.5,-86.4246515610619,4.654345194287848\n"
              "2,3.4199518933533937,0.5,-76.97336899738255,1.3598926857705307\n"
              "4,11.696070952851462,0.5,-58.14601027198152,0.3967862288494386\n"
              "6,40,0.5,-31.473040232779297,0.11545710993371693\n"
              "\n\n"
              "run,k0,beta,U,osor\n"
              "1,1,10,NaN,NaN\n"
              "3,3.4199518933533937,10,NaN,NaN\n"
              "5,11.696070952851462,10,-59.28531710731581,0.3988865234905828\n"
              "7,40,10,-32.2416767269648,0.11660662772742868\n");
}

TEST(Plot, TimeCourseDataOfTheChosenRunsInTheirOrder)
{
    ScratchDir dir;
    const Outcome o = study(dir.path(), {"plot", golden_study().string(), "--runs", "2,0", "--y", "U", "-o", "f.svg"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string data = read_file(dir / "f.dat");
    EXPECT_EQ(data.rfind("run,t,U\n2,0,", 0), 0u) << data;
    EXPECT_NE(data.find("\n\n\nrun,t,U\n0,0,-56.10617392800936\n"), std::string::npos) << data;
    EXPECT_EQ(data.find("\n1,"), std::string::npos);
}

struct BadRequest {
    std::vector<std::string> args;
    std::string message;
};

TEST(Plot, BadRequestsGiveOneLineAndStatus2)
{
    const std::string study_dir = golden_study().string();
    const std::string summary = study_dir + "/summary.csv";
    const BadRequest cases[] = {
        {{"--x", "k0", "--by", "beta", "--y", "Ux"},
         "--y: " + summary + " has no column \"Ux\" to draw; did you mean \"u\"?"},
        {{"--y", "U,nn"}, "--y: " + summary + " has no column \"nn\" to draw; did you mean \"na\"?"},
        {{"--x", "k0", "--by", "beta", "--y", "ending"}, "--y: ending is not a number; choose columns of numbers"},
        {{"--runs", "0,9"}, "--runs: no run 9 in " + summary + " (it has runs 0 to 7)"},
        {{"--runs", "3", "--y", "fluxes"},
         "--runs: run 3 ended range_not_found, before the final report: it has no fluxes"},
        {{"--runs", "0,2", "--y", "net"}, "--runs: the flux breakdown is of one run, not 2"},
        {{"--runs", "x"}, "--runs: \"x\" is not a run number (give runs as 0,3,5-8)"},
        {{"--x", "k0", "--by", "pk"}, "--by: pk is not an axis of the study; did you mean \"k0\"?"},
        {{"--x", "na0"}, "--x: na0 is not an axis of the study; it varies k0, beta"},
        {{"--x", "k0"},
         "runs 0 and 1 have the same k0: another axis varies too; choose the runs with --runs, or that axis with --by"},
        {{"--x", "k0", "--by", "k0"}, "--by: k0 moves with --x k0 (the same axis); choose another"},
        {{"--size", "800"}, "--size: expected width x height, as 800x600, not \"800\""},
        {{"--kind", "bars"}, "--kind: \"bars\" is not a kind of figure; the kinds are timecourse, summary, fluxes"},
        {{"--kind", "timecourse", "--x", "k0"},
         "--x, --by: a time course is drawn against time; they belong to --kind summary"},
        {{"--kind", "summary", "--y", "net"},
         "--y: the flux tables (net, in, out or fluxes) make a figure of their own (--kind fluxes)"},
        {{"--kind", "fluxes", "--runs", "2", "--y", "U"},
         "--y: the flux breakdown draws the tables net, in, out (or fluxes, all three)"},
    };
    for (const BadRequest& c : cases) {
        ScratchDir dir;
        const Outcome o = study(dir.path(), with({"plot", study_dir, "-o", "f.svg"}, c.args));
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, "cellsim-study: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir / "f.svg"));
        EXPECT_FALSE(fs::exists(dir / "f.gp"));
    }
}

TEST(Plot, BadFigureOrStudyNamesGiveOneLineAndStatus2)
{
    ScratchDir dir;
    const BadRequest cases[] = {
        {{"plot", golden_study().string(), "-o", "f.jpg"},
         "-o: the figure is FIG.svg, FIG.png or FIG.pdf, not f.jpg"},
        {{"plot", golden_study().string(), "-o", "nowhere/f.svg"}, "-o: no folder nowhere to put the figure in"},
        {{"plot", "no-study", "-o", "f.svg"}, "no-study: no such folder; name the folder of a study (its -o)"},
        {{"plot", ".", "-o", "f.svg"}, "./manifest.json: cannot be read; is . the folder of a study?"},
    };
    for (const BadRequest& c : cases) {
        const Outcome o = study(dir.path(), c.args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, "cellsim-study: " + c.message + "\n");
    }
}

TEST(Plot, MissingGnuplotIsOneClearLineAndTheScriptIsKept)
{
    ScratchDir dir;
    const Outcome o = run_in(dir.path(), "/usr/bin/env",
                             {"PATH=" + (dir / "empty").string(), study_binary, "plot", golden_study().string(), "-o",
                              "f.svg"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "cellsim-study: gnuplot not found: install it (Debian: apt-get install gnuplot-nox), then run "
                     "gnuplot f.gp in .\n");
    EXPECT_TRUE(fs::exists(dir / "f.gp"));
    EXPECT_TRUE(fs::exists(dir / "f.dat"));
    EXPECT_FALSE(fs::exists(dir / "f.svg"));
}

// A figure's name never reaches gnuplot, which draws fig.svg in a folder
// of the tool's own; quotes, backquotes and $( ) stay text in the name.
TEST(Plot, NamesWithQuotesAndCommandsStayNames)
{
    ScratchDir dir;
    const std::string name = "it's `touch bq` $(touch dollar) @x.svg";
    const Outcome o = study(dir.path(), {"plot", golden_study().string(), "--runs", "0", "-o", name});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(dir / name));
    EXPECT_FALSE(fs::exists(dir / "bq"));
    EXPECT_FALSE(fs::exists(dir / "dollar"));
    // The kept script names it, the quote a string of its own.
    const std::string script = read_file(dir / "it's `touch bq` $(touch dollar) @x.gp");
    EXPECT_NE(script.find("set output 'it'.\"'\".'s `touch bq` $(touch dollar) @x.svg'"), std::string::npos)
        << script;

    // A name gnuplot would read as a pipe it cannot name: it says how to
    // redraw the figure.
    const Outcome pipe = study(dir.path(), {"plot", golden_study().string(), "--runs", "0", "-o", "|cat.svg"});
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_TRUE(fs::exists(dir / "|cat.svg"));
    const std::string kept = read_file(dir / "|cat.gp");
    EXPECT_NE(kept.find("set output 'fig.svg'"), std::string::npos) << kept;
    EXPECT_NE(kept.find("# The figure's name is not one to give gnuplot"), std::string::npos) << kept;

    // A name that starts with '-' is not taken for an option of gnuplot.
    const Outcome dash = study(dir.path(), {"plot", golden_study().string(), "--runs", "0", "-o", "./-V.svg"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_TRUE(fs::exists(dir / "-V.svg"));
    EXPECT_NE(read_file(dir / "-V.gp").find("set output '-V.svg'"), std::string::npos);
}

// Texts that gnuplot or a shell would run, each command creating "pwned" in
// $HOME (set to the scratch folder): none has a slash, so that each can be
// a file or folder name too.
const std::string hostile[] = {
    "|cd;touch pwned;",      "<cd;touch pwned;", "$(cd;touch pwned)", "`cd;touch pwned`", "';system('cd;touch pwned')'",
    "\";system(\"cd;touch pwned\")\"", "a''b", "$x", "line\nbreak", "system('cd;touch pwned')", "~x",
};

bool any_file_named(const fs::path& dir, const std::string& name)
{
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename() == name)
            return true;
    return false;
}

bool drawing_folder_left(const fs::path& dir)
{
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().rfind(".cellsim-plot-", 0) == 0)
            return true;
    return false;
}

// Every text from outside that reaches the script: the figure's name and
// folder, the study's folder, stage names in its table, the columns and
// parameters asked for. Each is drawn under its own name or refused in one
// line with status 2, and nothing runs.
TEST(Plot, OutsideTextsRunNothing)
{
    struct Place {
        const char* what;
        // Prepares the scratch folder for h; the arguments of plot.
        std::function<std::vector<std::string>(const ScratchDir&, const std::string& h)> args;
        std::function<fs::path(const ScratchDir&, const std::string& h)> figure;  // what a success writes
    };
    const auto plain = [](const ScratchDir& d, const std::string&) { return d / "f.svg"; };
    const Place places[] = {
        {"figure name", [](const ScratchDir&, const std::string& h) {
             return std::vector<std::string>{"plot", golden_study().string(), "--runs", "0", "-o", h + ".svg"};
         },
         [](const ScratchDir& d, const std::string& h) { return d / (h + ".svg"); }},
        {"figure folder", [](const ScratchDir& d, const std::string& h) {
             fs::create_directory(d / h);
             return std::vector<std::string>{"plot", golden_study().string(), "--runs", "0", "-o", h + "/f.svg"};
         },
         [](const ScratchDir& d, const std::string& h) { return d / h / "f.svg"; }},
        {"study folder", [](const ScratchDir& d, const std::string& h) {
             fs::copy(golden_study(), d / h);
             return std::vector<std::string>{"plot", h, "--x", "k0", "--by", "beta", "-o", "f.svg"};
         },
         plain},
        {"stage name", [](const ScratchDir& d, const std::string& h) {
             fs::create_directory(d / "out");
             fs::copy_file(golden_study() / "manifest.json", d / "out" / "manifest.json");
             fs::copy_file(golden_study() / "summary.csv", d / "out" / "summary.csv");
             std::string stage = h;
             std::replace(stage.begin(), stage.end(), '\n', ' ');  // a CSV field holds no line end
             write_file(d / "out" / "timecourse.csv",
                        "run,step,t,u,U,na,k,cl,VA,prna,prk,prcl,stage\r\n"
                        "0,0,0,-2,-53.4,10,140,40,0.011,0,0,0,control\r\n"
                        "0,250,25,-3,-80.1,9,144,5,0.008,0.01,0,0," + stage + "\r\n");
             return std::vector<std::string>{"plot", "out", "--runs", "0", "-o", "f.svg"};
         },
         plain},
        {"--y column", [](const ScratchDir&, const std::string& h) {
             return std::vector<std::string>{"plot", golden_study().string(), "--runs", "0", "--y", h, "-o", "f.svg"};
         },
         plain},
        {"--x parameter", [](const ScratchDir&, const std::string& h) {
             return std::vector<std::string>{"plot", golden_study().string(), "--x", h, "-o", "f.svg"};
         },
         plain},
        {"--where value", [](const ScratchDir&, const std::string& h) {
             return std::vector<std::string>{"plot", golden_study().string(), "--x", "k0", "--by", "beta",
                                             "--where", "ending=" + h, "-o", "f.svg"};
         },
         plain},
        {"--stage name", [](const ScratchDir&, const std::string& h) {
             return std::vector<std::string>{"plot", golden_study().string(), "--runs", "0", "--stage", h, "-o",
                                             "f.svg"};
         },
         plain},
        {"--by parameter", [](const ScratchDir&, const std::string& h) {
             return std::vector<std::string>{"plot", golden_study().string(), "--x", "k0", "--by", h, "-o", "f.svg"};
         },
         plain},
    };
    for (const Place& place : places)
        for (const std::string& h : hostile) {
            SCOPED_TRACE(std::string(place.what) + ": " + h);
            ScratchDir dir;
            std::vector<std::string> args = {"HOME=" + dir.path().string(), study_binary};
            for (std::string& a : place.args(dir, h))
                args.push_back(std::move(a));
            const Outcome o = run_in(dir.path(), "/usr/bin/env", args);
            if (o.status == 0) {
                EXPECT_TRUE(o.err.empty() || o.err.rfind("cellsim-study: note: ", 0) == 0) << o.err;
                EXPECT_TRUE(fs::is_regular_file(place.figure(dir, h)));
                EXPECT_GT(fs::file_size(place.figure(dir, h)), 0u);
            } else {
                EXPECT_EQ(o.status, 2) << o.err;
                // (A line end in the text itself is the message's to escape.)
                if (h.find('\n') == std::string::npos)
                    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            }
            EXPECT_FALSE(any_file_named(dir.path(), "pwned"));
            EXPECT_FALSE(drawing_folder_left(dir.path()));
        }
}

// plot with a stand-in for gnuplot: a shell script of the given body.
Outcome plot_with_gnuplot(const ScratchDir& dir, const std::string& body, const std::vector<std::string>& args)
{
    fs::create_directory(dir / "bin");
    write_file(dir / "bin" / "gnuplot", "#!/bin/sh\n" + body);
    fs::permissions(dir / "bin" / "gnuplot", fs::perms::owner_all);
    return run_in(dir.path(), "/usr/bin/env",
                  with({"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin", study_binary, "plot",
                        golden_study().string()},
                       args));
}

// gnuplot that ends well but leaves no figure is a failure, not a success.
TEST(Plot, GnuplotThatWritesNoFigureIsAFailure)
{
    ScratchDir dir;
    const Outcome o = plot_with_gnuplot(dir, "exit 0\n", {"-o", "f.svg"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "cellsim-study: gnuplot ended without writing the figure; its script is f.gp\n");
    EXPECT_FALSE(fs::exists(dir / "f.svg"));
    EXPECT_TRUE(fs::exists(dir / "f.gp"));
    EXPECT_FALSE(drawing_folder_left(dir.path()));
}

// Ctrl-C while gnuplot draws stops plot as Ctrl-C does, once the private
// folder is gone: the script and data are kept, nothing else is left.
TEST(Plot, InterruptedDrawingLeavesNoPrivateFolder)
{
    ScratchDir dir;
    const Outcome o = plot_with_gnuplot(dir, "kill -INT $PPID\nexit 0\n", {"--runs", "0", "-o", "f.svg"});
    EXPECT_EQ(o.status, -SIGINT) << o.err;
    EXPECT_TRUE(fs::exists(dir / "f.gp"));
    EXPECT_FALSE(fs::exists(dir / "f.svg"));
    EXPECT_FALSE(drawing_folder_left(dir.path()));
}

// A study of protocols has a stage column: the time course marks where a
// run's stage changes. The times enter the script as numbers only.
TEST(Plot, StageBoundariesAreMarkedOnTimeCourses)
{
    ScratchDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    fs::copy_file(golden_study() / "manifest.json", out / "manifest.json");
    fs::copy_file(golden_study() / "summary.csv", out / "summary.csv");
    write_file(out / "timecourse.csv",
               "run,step,t,u,U,na,k,cl,VA,prna,prk,prcl,stage\r\n"
               "0,0,0,-2,-53.4,10,140,40,0.011,0,0,0,1\r\n"
               "0,250,25,-3,-80.1,9,144,5,0.008,0.01,0,0,1\r\n"
               "0,500,50,-3,-80.2,9,144,5,0.008,0,0,0,2\r\n"
               "0,750,75,-3,-80.2,9,144,5,0.008,0,0,0,2\r\n"
               "1,0,0,-2,-53.4,10,140,40,0.011,0,0,0,1\r\n"
               "1,250,12.5,-3,-80.1,9,144,5,0.008,0.01,0,0,washout\r\n"
               "1,500,0;system('touch pwned'),-3,-80.2,9,144,5,0.008,0,0,0,3\r\n");
    const Outcome o = study(dir.path(), {"plot", "out", "--runs", "0,1", "--y", "U", "-o", "f.svg"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string script = read_file(dir / "f.gp");
    EXPECT_NE(script.find("set arrow from 12.5, graph 0 to 12.5, graph 1 nohead"), std::string::npos) << script;
    EXPECT_NE(script.find("set arrow from 50, graph 0 to 50, graph 1 nohead"), std::string::npos) << script;
    EXPECT_EQ(script.find("system"), std::string::npos) << script;
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    // Without the column there is no boundary.
    const Outcome plain = study(dir.path(), {"plot", golden_study().string(), "--runs", "0", "-o", "g.svg"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(read_file(dir / "g.gp").find("set arrow"), std::string::npos);
}

}  // namespace
}  // namespace cellsim::study_e2e
