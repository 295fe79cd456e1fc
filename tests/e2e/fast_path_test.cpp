// The program (fast potential solve) and its plain build (every residual
// evaluated afresh) must leave the same bytes of res.txt, the same console
// bytes and the same exit status for every parameter file, whatever way the
// run ends: the fast solve may only save time, never change a digit, a fault
// or the place of a fault.
//
// Most files come from a seeded generator that mixes cells that settle, cells
// that never do, cells that lose their sodium, potentials outside the search
// window, inadmissible cells, media lacking an ion and coefficients that make
// a step divide by zero, overflow or take the logarithm of a concentration
// pushed below 0. The test counts how the runs ended and requires every
// ending to have been reached several times, so that it is known to compare
// the two builds on all of them. A few fixed files pin the cases where the
// fast solve has to fall back on the full work.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/generated_files.hpp"
#include "e2e/harness.hpp"

namespace cellsim::e2e {
namespace {

TEST(FastPath, GeneratedFilesRunAlikeWithBothSolvesAndReachEveryEnding)
{
    const GeneratedFiles generated = generated_files();
    const std::vector<CellFile>& cells = generated.cells;
    const std::vector<std::string>& files = generated.files;
    const std::vector<RunPair> runs = run_both(files, fast_binary, plain_binary);

    std::map<Ending, int> endings;
    std::array<int, 3> zero_medium_course{};  // runs into the time course in a medium lacking Na, K, Cl
    for (std::size_t i = 0; i < runs.size(); ++i) {
        expect_same(runs[i], "file " + std::to_string(i) + ":\n" + files[i]);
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

TEST(FastPath, FixedFilesRunAlikeWithBothSolves)
{
    const std::vector<FixedCase> cases = fixed_cases();
    std::vector<std::string> files;
    for (const FixedCase& c : cases)
        files.push_back(data_file(c.numbers));
    const std::vector<RunPair> runs = run_both(files, fast_binary, plain_binary);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const FixedCase& c = cases[i];
        SCOPED_TRACE(c.what);
        expect_same(runs[i], c.numbers);
        const int hp = std::stoi(c.numbers.substr(c.numbers.rfind(' ') + 1));
        EXPECT_STREQ(name_of(ending_of(runs[i].reference, hp)), name_of(c.ending));
        EXPECT_EQ(runs[i].reference.console, c.console);
    }
}

}  // namespace
}  // namespace cellsim::e2e
