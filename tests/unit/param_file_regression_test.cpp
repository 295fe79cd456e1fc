// Parameter files found by fuzzing the reader and the start of a run
// (fuzz/param_file_fuzz.cpp), kept byte for byte; each is also in
// fuzz/corpus. They read through unusual separators to exact parameters and
// reach solves where the fast potential solve may not skip the first nine
// refinements: a bracket holding 0, and a root at which both terms of the
// residual vanish.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <cellsim/parameter_file.hpp>

#include "model/cell_state.hpp"
#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"
#include "support/arithmetic_fault.hpp"
#include "support/param_reals.hpp"

namespace cellsim {
namespace {

using namespace std::string_view_literals;

using testing::Reals;
using testing::reals_of;

std::uint64_t bits(Real x) { return std::bit_cast<std::uint64_t>(x.value()); }

struct FoundFile {
    const char* what;
    std::string_view bytes;
    Reals reals;  // as read; hp reads as 0 in every file here
    double root;  // the exact root of the zero-current condition
    Fault rates_fault;  // of the first rates at that root
};

const FoundFile found_files[] = {
    // Na inside equals Na outside and only the Na channel is open: the
    // residual is (pna na + c/u)(e^u - 1) with c = beta na, zero where the
    // channel carries the pump's current back, u = -beta/pna = -0.04, and
    // nowhere else; both of its terms vanish there. NUL and code 16 separate.
    {"root where the pump balances the Na channel",
     "ti\r20 1 1\020 140 40 0.5 1.5 0.01 1\000\000\000\000\000\000\000\000.6E38 25\n"sv,
     {20, 1, 1, 140, 40, 0.5, 1.5, 0.01, 1, 6e37, 25, 0, 0, 0, 0, 0}, -0.04, {}},
    // The same with K: k = k0 = 5 and only the K channel, u = -330/125. A
    // lone LF inside the numbers and code 2 separate; "5." reads as 5.
    {"root where the pump balances the K channel",
     "title\r737095540 5. 6 \n447440737095540 5. 6 1 0.2 11\002.7E36 0 25"sv,
     {737095540, 5, 6, 447440737095540, 5, 6, 1, 0.2, 11, 7e35, 0, 25, 0, 0, 0, 0}, -2.64, {}},
    // pna na ~ 3.4e39 swamps the rest: the residual is about
    // 3.4e39 (e^u - 1) + 11333 and its root about -3e-36. The solve lands
    // within the tolerance where exp(u) rounds to 1, so 1 - exp(u) in the
    // channel fluxes of the first rates is 0: division by zero.
    {"first rates divide by 1 - exp(u) = 0",
     "itle\r20 1 1\020 140 40 0.5 1.5 0.01 1.7E3 1.50\r\n 1.7E38 22538 250\r\r\n"sv,
     {20, 1, 1, 140, 40, 0.5, 1.5, 0.01, 1700, 1.5, 1.7e38, 22538, 250, 0, 0, 0}, 0.0,
     {fault_division_by_zero, place_cell_rates}},
};

TEST(ParamFileRegression, FoundFilesReadSolveAndEndAsExpected)
{
    for (const FoundFile& f : found_files) {
        SCOPED_TRACE(f.what);
        ParamSource in(f.bytes);
        const ReadResult read = read_params(in);
        ASSERT_EQ(read.status, ReadStatus::ok);
        EXPECT_EQ(reals_of(read.params), f.reals);
        EXPECT_EQ(read.params.hp, 0);
        const CellParams& p = read.params;

        CellState s = make_initial_state(p);
        ASSERT_TRUE(state_is_valid(s));

        Real lo = window_low, hi = window_high;
        ASSERT_TRUE(find_potential_bracket(p, s, lo, hi));
        EXPECT_LT(lo.value(), f.root);
        EXPECT_GT(hi.value(), f.root);
        const Real u = solve_potential(p, s, lo, hi);
        EXPECT_NEAR(u.value(), f.root, 1e-11);

        // The fast solve, on a solver whose cache holds the values of a solve
        // of another state (twice the Na, with a root of its own): the same
        // bracket and the same root, to the bit.
        FastPotential fast;
        CellState other = s;
        other.na = s.na * 2.0;
        Real other_lo = window_low, other_hi = window_high;
        ASSERT_TRUE(fast.find_bracket(p, other, other_lo, other_hi));
        (void)fast.solve(other_lo, other_hi);
        Real fast_lo = window_low, fast_hi = window_high;
        ASSERT_TRUE(fast.find_bracket(p, s, fast_lo, fast_hi));
        EXPECT_EQ(bits(fast_lo), bits(lo));
        EXPECT_EQ(bits(fast_hi), bits(hi));
        EXPECT_EQ(bits(fast.solve(fast_lo, fast_hi)), bits(u));

        s.u = u;
        EXPECT_EQ(testing::fault_raised_by([&] { cell_rates(p, s); }), f.rates_fault);
        if (f.rates_fault.number != 0) {
            EXPECT_EQ(std::exp(u.value()), 1.0);
        }
    }
}

}  // namespace
}  // namespace cellsim
