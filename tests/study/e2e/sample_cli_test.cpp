// sample end to end: the design file's bytes for a seed, and bad requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/e2e/tool.hpp"

namespace cellsim::study_e2e {
namespace {

namespace fs = std::filesystem;

// Runs the study tool's sample verb in a fresh scratch folder per test and judges it by exit
// status, output streams and the CSV it leaves. The accepted requests share these ranges, whose
// order gives the column order pk, beta, na0; beta names no scale and is spread linearly. Two
// tests pin exact bytes, so a change to the generator, the scaling or the number formatting shows
// up there. The last one feeds in faulty requests and expects no design file.
constexpr const char* ranges_toml = "pk = { from = 0.05, to = 0.8, scale = \"log\" }\n"
                                    "beta = { from = 0, to = 1 }\n"
                                    "na0 = { from = 100, to = 150, scale = \"linear\" }\n";

TEST(Sample, WritesTheDesignOfTheSeedSilently)
{
    ScratchDir dir;
    write_file(dir / "ranges.toml", ranges_toml);
    const Outcome o = study(dir.path(), {"sample", "lhs", "--ranges", "ranges.toml", "-n", "5", "--seed", "42", "-o",
                                         "design.csv"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // Each column has one value in each fifth of its range: na0, in steps of 10 from 100, falls in
    // fifths 3, 5, 4, 2, 1. For pk the fifths are equal in the logarithm, each 16^(1/5), about
    // 1.74, times the last.
    EXPECT_EQ(read_file(dir / "design.csv"),
              "pk,beta,na0\r\n"
              "0.2216398090734503,0.5274676284797426,128.26549755802415\r\n"
              "0.4458501149890897,0.7506437020994452,144.48916075747778\r\n"
              "0.4715603486950243,0.8129189038636975,137.47602592126114\r\n"
              "0.054316211923863225,0.08505097834440178,111.00046963668234\r\n"
              "0.09428703039981161,0.21883448304236236,105.30161293680712\r\n");
}

TEST(Sample, WithoutASeedTheDesignIsThatOfSeed1)
{
    ScratchDir dir;
    write_file(dir / "ranges.toml", ranges_toml);
    ASSERT_EQ(study(dir.path(), {"sample", "lhs", "--ranges", "ranges.toml", "-n", "50", "-o", "a.csv"}).status, 0);
    ASSERT_EQ(study(dir.path(), {"sample", "lhs", "--ranges", "ranges.toml", "-n", "50", "--seed", "1", "-o", "b.csv"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "a.csv"), read_file(dir / "b.csv"));
    ASSERT_EQ(study(dir.path(), {"sample", "sobol", "--ranges", "ranges.toml", "-n", "3", "-o", "s.csv"}).status, 0);
    // The first row is the midpoint, not the lower corner: pk = sqrt(0.05 * 0.8) = 0.2 on the log
    // scale. The second sits at 0.75 of pk's range, 0.05 * 16^0.75 = 0.4.
    EXPECT_EQ(read_file(dir / "s.csv"),
              "pk,beta,na0\r\n0.2,0.5,125\r\n0.4,0.25,137.5\r\n0.1,0.75,112.5\r\n");
}

struct BadSample {
    std::vector<std::string> args;
    std::string message;  // the start of the one line
};

TEST(Sample, BadRequestsGiveOneLineAndStatus2)
{
    ScratchDir dir;
    write_file(dir / "ranges.toml", ranges_toml);
    write_file(dir / "typo.toml", "pk = { from = 0.05, to = 0.8 }\nbetta = { from = 0, to = 1 }\n");
    // The seed bounds are tried one step outside: -1, and 18446744073709551616, which is 2^64 and
    // would wrap to 0 in 64 bits.
    const BadSample cases[] = {
        {{"sobol", "--ranges", "ranges.toml", "-n", "8", "--seed", "3"},
         "--seed: a Sobol sequence has no seed; it is the same sequence every time"},
        {{"lhs", "--ranges", "typo.toml", "-n", "8"}, "typo.toml:2:1: unknown parameter \"betta\"; did you mean \"beta\"?"},
        {{"lhs", "--ranges", "none.toml", "-n", "8"}, "none.toml: no such file"},
        {{"lhs", "--ranges", "ranges.toml", "-n", "0"}, "-n: 0 is not a whole number from 1 to 10000000"},
        {{"lhs", "--ranges", "ranges.toml", "-n", "-5"}, "-n: -5 is not a whole number from 1 to 10000000"},
        {{"lhs", "--ranges", "ranges.toml", "-n", "8", "--seed", "-1"},
         "--seed: -1 is not a whole number from 0 to 18446744073709551615"},
        {{"lhs", "--ranges", "ranges.toml", "-n", "8", "--seed", "18446744073709551616"},
         "--seed: 18446744073709551616 is not a whole number from 0 to 18446744073709551615"},
        {{"lhs", "--ranges", "ranges.toml", "-n", "8", "-o", "nowhere/d.csv"},
         "-o: nowhere/d.csv: cannot be created: No such file or directory"},
        {{"halton", "--ranges", "ranges.toml", "-n", "8"}, "method: halton not in {lhs,sobol}"},
    };
    for (const BadSample& c : cases) {
        std::vector<std::string> args = {"sample"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A case that brings its own -o keeps it; the others get d.csv, the file whose absence is
        // checked below.
        if (std::find(args.begin(), args.end(), "-o") == args.end()) {
            args.push_back("-o");
            args.push_back("d.csv");
        }
        const Outcome o = study(dir.path(), args);
        EXPECT_EQ(o.status, 2) << c.message;
        // rfind from position 0 can match only at the start, so this is a prefix test and the line
        // may go on after the message.
        EXPECT_EQ(o.err.rfind("cellsim-study: " + c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        // The folder is shared by all cases, so a d.csv left by one would fail the later ones too.
        EXPECT_FALSE(fs::exists(dir / "d.csv"));
    }
}

}  // namespace
}  // namespace cellsim::study_e2e
