// Stages of a protocol: a stage is a run from its start state, splitting a
// run changes none of its doubles, the boundary law moves water and nothing
// else, a pump block leads the cell towards its Donnan state, and every
// ending of a stage is a value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <cellsim/parameter_file.hpp>
#include <cellsim/run.hpp>

#include "engine/stage.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"
#include "model/time_step.hpp"
#include "support/busy_cell.hpp"
#include "support/cells.hpp"

namespace cellsim {
namespace {

using testing::params_of;

const char* const example_cell = testing::typical_cell_numbers;

// Every state after a step, and every row written, in order.
struct Trace final : StepObserver {
    std::vector<CellState> states;
    std::vector<std::int64_t> steps;
    std::vector<CellState> rows;
    void after_step(const CellState& s, std::int64_t step) override
    {
        states.push_back(s);
        steps.push_back(step);
    }
    void after_row(const CellState& s) override { rows.push_back(s); }
};

EngineOptions watched_by(Trace& trace, PotentialPath path = PotentialPath::fast)
{
    EngineOptions options;
    options.observer = &trace;
    options.path = path;
    return options;
}

void expect_same_doubles(const CellState& a, const CellState& b)
{
    const Real CellState::*const fields[] = {&CellState::t,  &CellState::u,  &CellState::na,   &CellState::k,
                                             &CellState::cl, &CellState::av, &CellState::va,   &CellState::z,
                                             &CellState::prna, &CellState::prk, &CellState::prcl};
    for (const auto field : fields)
        EXPECT_EQ((a.*field).value(), (b.*field).value());
}

// The bytes from the report's first line (the empty line after the table) on.
std::string report_of(const std::string& res)
{
    const std::size_t at = res.find("\r\n\r\n*");
    return at == std::string::npos ? std::string() : res.substr(at);
}

// The initial state of p with its potential solved, as row 0 shows it.
CellState solved_start(const CellParams& p)
{
    CellState s = make_initial_state(p);
    Real unach = window_low, ukon = window_high;
    EXPECT_TRUE(find_potential_bracket(p, s, unach, ukon));
    s.u = solve_potential(p, s, unach, ukon);
    return s;
}

TEST(Stage, ContinuingTheInitialStateUnchangedWritesTheRunItself)
{
    // The program's run is a stage that starts from the initial state: the
    // same bytes and values for every way a started run ends.
    const char* const cells[] = {
        example_cell,
        "140 5 120 20 1 10 140 40 0.05 1.5 0.001 0.02 0.01 0.000001 0.00001 0 10",  // never settles
        "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 0",                    // no steps
        "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 3",                  // bracket lost
        "140 5 120 20 1 10 140 40 1 1.5 0.00001 0.2 0.1 0 0 0 5",                   // low sodium
        "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 1",                  // row of a negative cl
    };
    for (const char* numbers : cells) {
        SCOPED_TRACE(numbers);
        const CellParams p = params_of(numbers);
        MemorySink run_bytes, stage_bytes;
        const RunResult run = simulate(p, run_bytes);
        const RunResult stage = continue_run(p, p, solved_start(p), StageLength::rest(), stage_bytes);
        EXPECT_EQ(stage_bytes.bytes(), run_bytes.bytes());
        EXPECT_EQ(stage.ending, run.ending);
        EXPECT_EQ(stage.fault, run.fault);
        EXPECT_EQ(stage.steps, run.steps);
        EXPECT_EQ(stage.row_count, run.row_count);
        expect_same_doubles(stage.state, run.state);
        EXPECT_EQ(stage.osor, run.osor);
    }
}

TEST(Stage, ARunOfAsManyStepsAsTheRunUntilRestTookWritesTheSameBytes)
{
    // A cell that never settles fills the table: 10 blocks of hp steps. A
    // stage of exactly those steps writes the same rows at the same steps.
    const CellParams p = params_of("140 5 120 20 1 10 140 40 0.05 1.5 0.001 0.02 0.01 0.000001 0.00001 0 10");
    MemorySink until_rest, counted;
    const RunResult a = simulate(p, until_rest);
    ASSERT_EQ(a.steps, 100);
    const RunResult b = simulate(p, StageLength::steps(100), counted);
    EXPECT_EQ(counted.bytes(), until_rest.bytes());
    EXPECT_EQ(b.row_count, 11);
}

TEST(Stage, SplittingARunIntoTwoStagesWithNoChangeGivesTheSameDoubles)
{
    struct Split {
        const char* numbers;
        std::int64_t first, second;
    };
    const Split splits[] = {
        {example_cell, 700, 800},  // inside a block
        {example_cell, 500, 1000},  // at a row
        {"140 5 120 20 1 10 140 40 0.04 1.5 0.01 0.1 0.2 0.0001 0.0002 0.00000001 7", 1, 60},  // every pathway
        {"140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 0", 30, 31},  // no rows between
    };
    for (const Split& c : splits) {
        for (const PotentialPath path : {PotentialPath::plain, PotentialPath::fast}) {
            SCOPED_TRACE(::testing::Message() << c.numbers << " at " << c.first);
            const CellParams p = params_of(c.numbers);
            Trace whole_trace, first_trace, second_trace;
            MemorySink whole_bytes, first_bytes, second_bytes;
            const RunResult whole =
                simulate(p, StageLength::steps(c.first + c.second), whole_bytes, watched_by(whole_trace, path));
            const RunResult first = simulate(p, StageLength::steps(c.first), first_bytes, watched_by(first_trace, path));
            ASSERT_EQ(first.ending, Ending::complete);
            const RunResult second = continue_run(p, p, first.state, StageLength::steps(c.second), second_bytes,
                                                  watched_by(second_trace, path));
            ASSERT_EQ(second.ending, Ending::complete);
            EXPECT_EQ(first.steps, c.first);
            EXPECT_EQ(second.steps, c.second);

            // Every step of the two stages is the step of the one run.
            ASSERT_EQ(whole_trace.states.size(), static_cast<std::size_t>(c.first + c.second));
            ASSERT_EQ(first_trace.states.size() + second_trace.states.size(), whole_trace.states.size());
            for (std::size_t i = 0; i < whole_trace.states.size(); ++i) {
                const bool in_first = i < first_trace.states.size();
                const CellState& split = in_first ? first_trace.states[i]
                                                  : second_trace.states[i - first_trace.states.size()];
                expect_same_doubles(split, whole_trace.states[i]);
                // Each stage counts its own steps.
                const std::int64_t step = in_first ? first_trace.steps[i]
                                                   : second_trace.steps[i - first_trace.states.size()];
                EXPECT_EQ(step, in_first ? static_cast<std::int64_t>(i) + 1
                                         : static_cast<std::int64_t>(i) + 1 - c.first);
            }
            expect_same_doubles(second.state, whole.state);
            EXPECT_EQ(report_of(second_bytes.bytes()), report_of(whole_bytes.bytes()));
            EXPECT_FALSE(report_of(whole_bytes.bytes()).empty());

            // The second stage's start row is the first stage's end with the
            // potential solved afresh (the one its first step solves) and no
            // rates yet.
            const CellState& start = second_trace.rows.front();
            EXPECT_EQ(start.na, first.state.na);
            EXPECT_EQ(start.t, first.state.t);
            EXPECT_EQ(start.u, second_trace.states.front().u);
            EXPECT_EQ(start.prna, 0.0);
            EXPECT_EQ(start.prk, 0.0);
            EXPECT_EQ(start.prcl, 0.0);
        }
    }
}

TEST(Stage, AStageOfStepsWritesARowEveryHpStepsAndAfterItsLast)
{
    struct Cadence {
        int hp;
        std::int64_t steps;
        std::vector<std::int64_t> rows_at;  // the stage's step of each row after its start row
    };
    const Cadence cases[] = {
        {250, 6000, {}},  // 24 rows at 250, 500, ..., 6000 (filled in below)
        {250, 1001, {250, 500, 750, 1000, 1001}},
        {7, 7, {7}},
        {300, 100, {100}},
        {0, 40, {40}},
        {-3, 40, {40}},
        {250, 0, {}},
    };
    for (Cadence c : cases) {
        SCOPED_TRACE(::testing::Message() << "hp " << c.hp << ", " << c.steps << " steps");
        if (c.steps == 6000)
            for (std::int64_t at = 250; at <= 6000; at += 250)
                c.rows_at.push_back(at);
        CellParams p = params_of(example_cell);
        p.hp = static_cast<std::int16_t>(c.hp);
        const CellState start = solved_start(p);
        Trace trace;
        MemorySink bytes;
        const RunResult r = continue_run(p, p, start, StageLength::steps(c.steps), bytes, watched_by(trace));
        ASSERT_EQ(r.ending, Ending::complete);
        EXPECT_EQ(r.steps, c.steps);
        ASSERT_EQ(trace.rows.size(), c.rows_at.size() + 1);
        for (std::size_t j = 0; j < c.rows_at.size(); ++j)
            expect_same_doubles(trace.rows[j + 1], trace.states[static_cast<std::size_t>(c.rows_at[j] - 1)]);
        // The result keeps the first rows, the observer sees them all, and
        // the sink holds them all: one line each after the header's two.
        EXPECT_EQ(r.row_count, std::min<int>(max_rows, static_cast<int>(trace.rows.size())));
        for (int j = 0; j < r.row_count; ++j)
            expect_same_doubles(r.rows[static_cast<std::size_t>(j)], trace.rows[static_cast<std::size_t>(j)]);
        const std::string& res = bytes.bytes();
        const std::size_t report = res.find("\r\n\r\n*");
        ASSERT_NE(report, std::string::npos);
        std::size_t lines = 0;
        for (std::size_t at = res.find("\r\n"); at <= report; at = res.find("\r\n", at + 2))
            ++lines;
        EXPECT_EQ(lines, 2 + trace.rows.size());
    }
}

// The example cell at rest, and the medium made hypotonic: Na, Cl and the
// impermeant solute at 0.7 of their values.
struct Hypotonic {
    CellParams before = params_of(example_cell);
    CellParams after = before;
    RunResult rest;
    Hypotonic()
    {
        after.na0 = before.na0 * 0.7;
        after.cl0 = before.cl0 * 0.7;
        after.B0 = before.B0 * 0.7;
        NullSink none;
        rest = simulate(before, none);
    }
};

TEST(Stage, AtAHypotonicBoundaryWaterMovesInAndTheAmountsStay)
{
    const Hypotonic h;
    ASSERT_EQ(h.rest.ending, Ending::complete);
    const CellState& was = h.rest.state;
    const double s = 285.0, s_new = 98.0 + 5.0 + 84.0 + 14.0;
    ASSERT_EQ(external_osmolarity(h.after).value(), s_new);

    Trace trace;
    MemorySink bytes;
    const RunResult r = continue_run(h.before, h.after, was, StageLength::rest(), bytes, watched_by(trace));
    ASSERT_EQ(r.ending, Ending::complete);
    const CellState& now = r.rows[0];  // the start row: right after the boundary
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 4e-15 * std::fabs(b); };

    EXPECT_TRUE(near(now.va.value() / was.va.value(), s / s_new)) << now.va.value() / was.va.value();
    EXPECT_TRUE(near(now.av.value() / was.av.value(), s_new / s));
    EXPECT_TRUE(near((now.na * now.va).value(), (was.na * was.va).value()));
    EXPECT_TRUE(near((now.k * now.va).value(), (was.k * was.va).value()));
    EXPECT_TRUE(near((now.cl * now.va).value(), (was.cl * was.va).value()));
    EXPECT_TRUE(near(now.z.value(), was.z.value()));
    EXPECT_TRUE(near((((now.na + now.k) + now.cl) + now.av).value(), s_new));  // osmotic balance in the new medium
    EXPECT_EQ(now.t, was.t);  // the boundary takes no time
    // The start potential is solved afresh for the new medium and state.
    CellState solved = now;
    Real unach = window_low, ukon = window_high;
    ASSERT_TRUE(find_potential_bracket(h.after, solved, unach, ukon));
    EXPECT_EQ(now.u, solve_potential(h.after, solved, unach, ukon));
    EXPECT_NE(now.u, was.u);
    // t runs on in the run's time; the stage counts its own steps.
    EXPECT_EQ(trace.states.front().t, was.t + dt);
    EXPECT_EQ(trace.steps.front(), 1);
    // The report echoes the new medium.
    EXPECT_NE(report_of(bytes.bytes()).find("*         98.00   5.00  84.00  14.0 1.00  0.500 1.50"), std::string::npos);
}

TEST(Stage, ABoundaryThatKeepsTheOsmolarityLeavesTheStateBitForBit)
{
    const Hypotonic h;
    CellParams swapped = h.before;  // 10 of Na exchanged for K
    swapped.na0 = 130.0;
    swapped.k0 = 15.0;
    CellParams blocked = h.before;  // the pump stopped, every initial parameter changed
    blocked.beta = 0.0;
    blocked.kv = 3.0;
    blocked.na_init = 1.0;
    blocked.hp = 10;
    for (const CellParams& after : {swapped, blocked, h.before}) {
        CellState s = h.rest.state;
        apply_boundary_law(h.before, after, s);
        expect_same_doubles(s, h.rest.state);
    }
    // And a real change, for contrast.
    CellState s = h.rest.state;
    apply_boundary_law(h.before, h.after, s);
    EXPECT_NE(s.va, h.rest.state.va);
}

TEST(Stage, AfterAPumpBlockRunToRestTheCellHasGainedNaLostKAndSwollenTowardsItsDonnanState)
{
    // Blocks long enough for the unpumped cell to come to rest within ten rows.
    CellParams pumped = params_of(example_cell);
    NullSink none;
    const RunResult rest = simulate(pumped, none);
    ASSERT_EQ(rest.ending, Ending::complete);
    CellParams blocked = pumped;
    blocked.beta = 0.0;
    blocked.hp = 20000;
    const RunResult r = continue_run(pumped, blocked, rest.state, StageLength::rest(), none);
    ASSERT_EQ(r.ending, Ending::complete);
    ASSERT_LT(r.row_count, max_rows);  // it came to rest
    const CellState& was = rest.state;
    const CellState& now = r.state;
    EXPECT_GT(now.na * now.va, 10.0 * (was.na * was.va));  // Na gained, amounts
    EXPECT_LT(now.k * now.va, 0.5 * (was.k * was.va));     // K lost
    EXPECT_GT(now.va, 5.0 * was.va);                         // swollen
    EXPECT_NEAR(now.z.value(), was.z.value(), 1e-9);        // the impermeant solute keeps its charge
    // The Donnan state: every ion at its equilibrium across the membrane,
    // one ratio r = na/na0 = k/k0 = cl0/cl = exp(-u).
    const double r_na = (now.na / pumped.na0).value();
    EXPECT_NEAR((now.k / pumped.k0).value(), r_na, 1e-6);
    EXPECT_NEAR((pumped.cl0 / now.cl).value(), r_na, 1e-6);
    EXPECT_NEAR(std::exp(-now.u.value()), r_na, 1e-6);
}

TEST(Stage, EveryEndingOfAStageIsAValueWithItsPlace)
{
    const Hypotonic h;
    const CellState& rest = h.rest.state;
    struct Case {
        const char* what;
        CellParams after;
        Ending ending;
        Fault fault;
        const char* bytes;  // the sink's bytes; null: not checked
    };
    CellParams no_medium = h.before;
    no_medium.na0 = 0.0, no_medium.k0 = 0.0, no_medium.cl0 = 0.0, no_medium.B0 = 0.0;
    CellParams negative = h.before;
    negative.B0 = -400.0;
    CellParams huge = h.before;
    huge.na0 = 1e308, huge.B0 = 1e308;
    CellParams no_bracket = params_of("140 0.0001 120 20 1 10 140 40 0 1.5 0.00001 1 0 0 0 0 5");
    CellParams fast_pump = h.before;
    fast_pump.beta = 1.0;
    fast_pump.pna = 0.00001;
    fast_pump.hp = 5;
    const Case cases[] = {
        {"a medium of osmolarity 0", no_medium, Ending::fault, {fault_invalid_operation, place_stage_boundary}, ""},
        {"a medium of negative osmolarity", negative, Ending::fault, {fault_invalid_operation, place_stage_boundary},
         ""},
        {"an osmolarity beyond the doubles", huge, Ending::fault, {fault_overflow, place_stage_boundary}, ""},
        {"no bracket of the start potential", no_bracket, Ending::range_not_found, {},
         "RANGE NOT FOUND\r\n***************unach=   0.194 ukon=   0.207\r\n"},
        {"sodium pumped out", fast_pump, Ending::low_sodium, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySink sink;
        const RunResult r = continue_run(h.before, c.after, rest, StageLength::steps(100000), sink);
        EXPECT_EQ(r.ending, c.ending);
        EXPECT_EQ(r.fault, c.fault);
        if (c.bytes != nullptr) {
            EXPECT_EQ(sink.bytes(), c.bytes);
        }
        EXPECT_EQ(current_fault_place(), 0u) << "a place outlived the stage";
        if (c.ending == Ending::low_sodium) {
            EXPECT_NE(sink.bytes().find("LOW SODIUM  t="), std::string::npos);
            EXPECT_LT(r.steps, 100000);
        }
    }
    // A stage before the medium it continues from existed: S = 0 divides.
    MemorySink sink;
    const RunResult r = continue_run(no_medium, h.before, rest, StageLength::rest(), sink);
    EXPECT_EQ(r.fault, (Fault{fault_division_by_zero, place_stage_boundary}));
}

TEST(Stage, DurationsAreRoundedToWholeSteps)
{
    struct Case {
        double duration;
        std::optional<std::int64_t> steps;
    };
    const Case cases[] = {
        {600.0, 6000},  {0.1, 1},     {0.05, 1},  {0.04, 0},          {2.5e-1, 3},
        {1e10, 100000000000},  {0.0, std::nullopt}, {-1.0, std::nullopt},
        {HUGE_VAL, std::nullopt}, {NAN, std::nullopt}, {1e300, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steps_of_duration(c.duration), c.steps) << c.duration;
    EXPECT_EQ(steps_of_duration(0.1 * static_cast<double>(max_stage_steps)), max_stage_steps);
}

}  // namespace
}  // namespace cellsim
