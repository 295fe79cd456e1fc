// A text from outside enters a figure's script as gnuplot_quoted writes
// it, and gnuplot reads back the very text: quotes (alone, doubled, at the
// start), backslashes, backquotes, macros, $ and pipes stay characters;
// control characters, which would end the command, read as '?'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "study/figures/script.hpp"

namespace cellsim::study {
namespace {

namespace fs = std::filesystem;

struct Quoted {
    std::string text;
    std::string read_back;  // as gnuplot prints it
};

const Quoted cases[] = {
    {"plain", "plain"},
    {"", ""},
    {"it's", "it's"},
    {"'", "'"},
    {"''", "''"},
    {"'''x", "'''x"},
    {"a''''b", "a''''b"},
    {"x'", "x'"},
    {"\"double\"", "\"double\""},
    {"back\\slash\\n", "back\\slash\\n"},
    {"`touch bq`", "`touch bq`"},
    {"@macro $x $(touch d)", "@macro $x $(touch d)"},
    {"|cat <in; system('touch p')", "|cat <in; system('touch p')"},
    {"line\nbreak\rcr\ttab", "line?break?cr?tab"},
    {"ünïcode → V/V₀", "ünïcode → V/V₀"},
};

TEST(GnuplotQuoted, GnuplotReadsBackTheText)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed: the quoting is checked against gnuplot itself";
    std::string dir_template = (fs::temp_directory_path() / "cellsim-quoted-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
    const fs::path dir = dir_template;
    std::string script;
    for (const Quoted& c : cases)
        script += "print '<'." + gnuplot_quoted(c.text) + ".'>'\n";
    std::ofstream(dir / "q.gp") << script;
    const std::string command = "cd '" + dir.string() + "' && gnuplot q.gp > out.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << script;
    std::ifstream in(dir / "out.txt");
    std::string line;
    for (const Quoted& c : cases) {
        ASSERT_TRUE(std::getline(in, line)) << c.text;
        EXPECT_EQ(line, "<" + c.read_back + ">") << gnuplot_quoted(c.text);
    }
    EXPECT_FALSE(fs::exists(dir / "bq"));
    EXPECT_FALSE(fs::exists(dir / "d"));
    EXPECT_FALSE(fs::exists(dir / "p"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace cellsim::study
