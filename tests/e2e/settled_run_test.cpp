// What a settled run's res.txt must say about itself, read from the printed
// numbers alone: at rest every ion's net flux summed over the pathways is 0,
// every net flux is its influx plus its efflux, the last row's rates are
// below the rest threshold, the final state is in osmotic and charge balance
// with the medium, and the impermeant solute keeps the charge it started
// with. Tolerances are the rounding of the printed fields.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "support/settling_cases.hpp"

namespace cellsim::e2e {
namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "res.txt does not end with CR LF";
    return lines;
}

double field(const std::string& line, std::size_t from, std::size_t width)
{
    EXPECT_LE(from + width, line.size()) << line;
    return std::stod(line.substr(from, width));
}

// The last table row and the report of a run that ended normally.
struct ParsedResult {
    std::size_t rows = 0;
    double na_start = 0, k_start = 0, cl_start = 0;  // row 0
    double na = 0, k = 0, cl = 0;  // last row
    std::array<double, 3> rates{};  // last row: prna, prk, prcl
    double na0 = 0, k0 = 0, cl0 = 0, B0 = 0, z = 0, av = 0;
    std::array<std::array<double, 5>, 3> net{}, in{}, out{};
};

void read_flux_table(const std::vector<std::string>& lines, std::size_t first,
                     std::array<std::array<double, 5>, 3>& table)
{
    const char* const labels[] = {"*            Na ", "*            K  ", "*            Cl "};
    for (std::size_t ion = 0; ion < 3; ++ion) {
        const std::string& line = lines.at(first + ion);
        ASSERT_EQ(line.substr(0, 16), labels[ion]);
        ASSERT_EQ(line.size(), 16u + 5 * 8) << line;
        for (std::size_t path = 0; path < 5; ++path)
            table[ion][path] = field(line, 16 + 8 * path, 8);
    }
}

ParsedResult parse(const std::string& res)
{
    ParsedResult r;
    const std::vector<std::string> lines = lines_of(res);
    // header, empty line, rows, empty line, 17 report lines
    std::size_t row_end = 2;
    while (row_end < lines.size() && !lines[row_end].empty())
        ++row_end;
    r.rows = row_end - 2;
    EXPECT_EQ(lines.size(), row_end + 18);
    if (r.rows == 0 || lines.size() != row_end + 18)
        return r;

    const std::string& first = lines[2];
    r.na_start = field(first, 12, 7);
    r.k_start = field(first, 19, 7);
    r.cl_start = field(first, 26, 7);
    const std::string& last = lines[row_end - 1];
    r.na = field(last, 12, 7);
    r.k = field(last, 19, 7);
    r.cl = field(last, 26, 7);
    for (std::size_t i = 0; i < 3; ++i)  // the three 13-character rate fields end the row
        r.rates[i] = field(last, last.size() - 39 + 13 * i, 13);

    const std::size_t report = row_end + 1;
    const std::string& echo = lines[report + 1];  // "*       " na0 7.2 k0 7.2 cl0 7.2 B0 6.1 kv 5.2 beta 7.3 gamma 5.2 z 6.2 A/V 6.2 hp
    r.na0 = field(echo, 8, 7);
    r.k0 = field(echo, 15, 7);
    r.cl0 = field(echo, 22, 7);
    r.B0 = field(echo, 29, 6);
    r.z = field(echo, 52, 6);
    r.av = field(echo, 58, 6);
    read_flux_table(lines, report + 5, r.net);
    read_flux_table(lines, report + 9, r.in);
    read_flux_table(lines, report + 13, r.out);
    return r;
}

// The parameter file of a settling case: the bundled example that holds its
// numbers, or a file made of them.
std::string settling_file(const testing::SettlingCase& c)
{
    if (c.example == nullptr)
        return data_file(c.numbers);
    const std::string data = read_file(source_dir() / c.example);
    EXPECT_NE(data.find(std::string("\r\n") + c.numbers + "\r\n"), std::string::npos)
        << c.example << " does not hold the numbers " << c.numbers;
    return data;
}

TEST(SettledRun, PrintedFluxesAndStateAreAtRest)
{
    for (const testing::SettlingCase& c : testing::settling_cases) {
        SCOPED_TRACE(c.name);
        const std::string data = settling_file(c);
        ASSERT_FALSE(data.empty());
        const ProgramRun run = run_cellsim(data);
        ASSERT_EQ(run.status, 0) << run.console;
        ASSERT_EQ(run.res_kind, FileKind::file);
        const ParsedResult r = parse(run.res);
        if (::testing::Test::HasFatalFailure() || r.rows == 0)
            return;

        EXPECT_LT(r.rows, 11u) << "the run did not settle within 10 rows";
        EXPECT_LT(std::fabs(r.rates[0]) + std::fabs(r.rates[1]) + std::fabs(r.rates[2]), 1e-8);

        const char* const ions[] = {"Na", "K", "Cl"};
        for (std::size_t ion = 0; ion < 3; ++ion) {
            SCOPED_TRACE(ions[ion]);
            double sum = 0;
            for (std::size_t path = 0; path < 5; ++path) {
                sum += r.net[ion][path];
                // three values rounded at 4 decimals
                EXPECT_NEAR(r.net[ion][path], r.in[ion][path] + r.out[ion][path], 1.5e-4 + 1e-9) << "pathway " << path;
            }
            EXPECT_NEAR(sum, 0.0, 1e-3);
        }
        // The pump carries no Cl; NC no K; KC no Na.
        EXPECT_EQ(r.net[2][0], 0.0);
        EXPECT_EQ(r.net[1][2], 0.0);
        EXPECT_EQ(r.net[0][3], 0.0);

        // Osmotic balance: na + k + cl + A/V = na0 + k0 + cl0 + B0 (na, k, cl at 1 decimal).
        EXPECT_NEAR(r.na + r.k + r.cl + r.av, r.na0 + r.k0 + r.cl0 + r.B0, 3 * 0.05 + 0.005 + 1e-9);
        // Charge balance: na + k - cl + z A/V = 0 (z at 2 decimals).
        EXPECT_NEAR(r.na + r.k - r.cl + r.z * r.av, 0.0, 3 * 0.05 + 0.005 * r.av + 0.005 * std::fabs(r.z) + 1e-9);
        // The impermeant solute neither crosses the membrane nor changes its
        // charge, so z ends where it started: (cl - na - k) / A/V of row 0.
        const double S = r.na0 + r.k0 + r.cl0 + r.B0;
        const double z_start = (r.cl_start - r.na_start - r.k_start) / (S - r.na_start - r.k_start - r.cl_start);
        EXPECT_NEAR(r.z, z_start, 0.01);
    }
}

// hp < 1 is a signed comparison: a negative hp takes no step, exactly like 0,
// and only its echo in the report differs.
TEST(TimeCourse, NegativeHpRunsLikeZero)
{
    const ProgramRun zero = run_cellsim(data_file("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 0"));
    const ProgramRun negative = run_cellsim(data_file("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 -1"));
    ASSERT_EQ(zero.status, 0);
    ASSERT_EQ(negative.status, 0);
    std::string expected = zero.res;
    const std::string hp_zero = " 1.50 -1.16 95.00    0\r\n";
    const std::size_t at = expected.find(hp_zero);
    ASSERT_NE(at, std::string::npos) << zero.res;
    expected.replace(at, hp_zero.size(), " 1.50 -1.16 95.00   -1\r\n");
    EXPECT_EQ(negative.res, expected);
}

}  // namespace
}  // namespace cellsim::e2e
