// The engine as a library call: every ending as a value, the bytes of the
// sink, the values of the result, runs in many threads at once, and the
// floating-point environment of the caller.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <cellsim/parameter_file.hpp>
#include <cellsim/run.hpp>

#include "model/fluxes.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"
#include "model/time_step.hpp"
#include "engine/result_table.hpp"
#include "support/cells.hpp"

namespace cellsim {
namespace {

using testing::params_of;

// One cell and the way its run must end. The numbers are text that params_of turns into
// parameters, and rows includes row 0, the starting state: a run that stops before that row is out
// has 0, one that stops in the first block has 1.
struct EndingCase {
    const char* what;
    const char* numbers;
    Ending ending;
    Fault fault;
    int rows;  // table rows written whole
};

// Shared by the ending test and the thread test, so a case added here runs in both. An empty fault
// belongs to each ending other than Ending::fault. The values are tuned to their ending: with -75
// as the fourth number the medium sums to 140 + 5 + 120 - 75 = 190, which equals the 10 + 140 + 40
// inside, so A/V is 0 and the initial state divides by it.
const EndingCase ending_cases[] = {
    {"a cell that settles", testing::typical_cell_numbers, Ending::complete, {}, 6},
    {"a cell that never settles", "140 5 120 20 1 10 140 40 0.05 1.5 0.001 0.02 0.01 0.000001 0.00001 0 10",
     Ending::complete, {}, 11},
    {"no steps", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 0", Ending::complete, {}, 2},
    {"nothing inside", "140 5 120 20 0 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 5", Ending::bad_initial_data, {}, 0},
    {"no sign change in the window", "140 0.0001 120 20 1 10 140 40 0 1.5 0.00001 1 0 0 0 0 5",
     Ending::range_not_found, {}, 0},
    {"sign change lost in the time course", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 3",
     Ending::range_not_found, {}, 1},
    {"sodium pumped out", "140 5 120 20 1 10 140 40 1 1.5 0.00001 0.2 0.1 0 0 0 5", Ending::low_sodium, {}, 10},
    {"no impermeant solute inside", "140 5 120 -75 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 5", Ending::fault,
     {fault_division_by_zero, place_initial_state}, 0},
    {"zero pump ratio", "140 5 120 20 1 10 140 40 0.5 0 0.01 0.2 0.1 0 0 0 5", Ending::fault,
     {fault_division_by_zero, place_residual}, 0},
    {"scan product overflows", "140 5 120 3.28221e+25 4.33983e+22 10 140 40 0.5 1.5 0.01 0.2 0.1 0 1.71845e-12 0 31",
     Ending::fault, {fault_overflow, place_bracket_scan}, 1},
    {"row of a negative cl", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 1", Ending::fault,
     {fault_invalid_operation, place_table_row}, 1},
};

// Runs each case through both potential solvers, which must agree on the ending, on the kind and
// place of a fault and on how many rows got out before it.
TEST(Engine, EveryEndingIsAValueWithItsNumberAndPlace)
{
    for (const EndingCase& c : ending_cases) {
        SCOPED_TRACE(c.what);
        for (const PotentialPath path : {PotentialPath::plain, PotentialPath::fast}) {
            MemorySink sink;
            EngineOptions options;
            options.path = path;
            const RunResult run = simulate(params_of(c.numbers), sink, options);
            EXPECT_EQ(run.ending, c.ending);
            EXPECT_EQ(run.fault, c.fault);
            EXPECT_EQ(run.row_count, c.rows);
            // The place is state that can be read outside a run, so it has to be back at 0 even
            // after a run that faulted halfway.
            EXPECT_EQ(current_fault_place(), 0u) << "a place outlived the run";
        }
    }
}

TEST(Engine, ASinkThatCannotKeepTheBytesEndsTheRunWithFault101WhereItFailed)
{
    // A sink that takes the first n puts and refuses the next.
    struct Limited final : ResultSink {
        int left;
        std::string bytes;
        explicit Limited(int n) : left(n) {}
        bool put(std::string_view b) override
        {
            // The old value is tested, so n = 0 refuses the first put and n = 1 the second. After
            // the refusal left is -1 and puts are accepted again: an engine that went on writing
            // would leave a gap in bytes, which the prefix check below would show.
            if (left-- == 0)
                return false;
            bytes.append(b);
            return true;
        }
    };
    const CellParams p = testing::typical_cell();
    MemorySink whole;
    ASSERT_EQ(simulate(p, whole).ending, Ending::complete);
    // The run has to make more than 100 puts, or the largest limit would never be reached and the
    // run would end complete.
    for (const int n : {0, 1, 13, 100}) {
        Limited sink(n);
        const RunResult run = simulate(p, sink);
        EXPECT_EQ(run.ending, Ending::fault) << n;
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        EXPECT_EQ(run.fault, (Fault{fault_write_error, place_write_result})) << n;
        // What was kept must be a prefix of the full output: nothing reordered, skipped or changed
        // before the failure.
        EXPECT_EQ(whole.bytes().compare(0, sink.bytes.size(), sink.bytes), 0) << n;
        EXPECT_LT(sink.bytes.size(), whole.bytes().size()) << n;
    }
}

// Recomputes the first row, the time and the fluxes from the model's own functions and compares
// them with the result of a run whose sink is a NullSink, so the values cannot depend on the
// output being kept.
TEST(Engine, TheResultHoldsTheValuesTheFileShows)
{
    const CellParams p = testing::typical_cell();
    NullSink none;
    const RunResult run = simulate(p, none);
    ASSERT_EQ(run.ending, Ending::complete);
    EXPECT_TRUE(run.potential_solved);
    // Five blocks of 250 steps; with row 0 in front they make the 6 rows checked next.
    EXPECT_EQ(run.steps, 5 * 250);
    EXPECT_EQ(run.row_count, 6);

    // Row 0 is the initial state with its solved potential.
    CellState start = make_initial_state(p);
    // The search starts from the whole window, and the solver then takes the same two variables,
    // so the bracket has to be found before the potential is solved.
    Real unach = window_low, ukon = window_high;
    ASSERT_TRUE(find_potential_bracket(p, start, unach, ukon));
    start.u = solve_potential(p, start, unach, ukon);
    EXPECT_EQ(run.rows[0].u, start.u);
    EXPECT_EQ(run.rows[0].na, start.na);
    EXPECT_EQ(run.rows[0].prna, 0.0);
    // The last row is the final state, and t is 0.1 added up per step.
    EXPECT_EQ(run.rows[5].na, run.state.na);
    EXPECT_EQ(run.rows[5].t, run.state.t);
    // 0.1 has no exact double, so each addition rounds; the sum is repeated step by step because
    // 1250 * dt in one product need not give the same bits.
    Real t = 0.0;
    for (int i = 0; i < 1250; ++i)
        t = t + dt;
    EXPECT_EQ(run.state.t, t);

    // The report's tables are those of the final state, and OSOR is the
    // pump's K influx over all the other K influx.
    const FluxBreakdown f = compute_fluxes(p, run.state);
    using enum FluxTableKind;
    for (const FluxTableKind table : flux_tables)
        for (const Ion ion : ions)
            for (const Pathway path : pathways)
                EXPECT_EQ(run.fluxes(table, ion, path), f(table, ion, path));
    // An assertion that stops the test, since the next line dereferences the optional.
    ASSERT_TRUE(run.osor.has_value());
    // Dividing by the channel's influx alone relies on this cell having no other K influx besides
    // the pump's. The tolerance leaves room for a different order of rounding.
    EXPECT_NEAR(*run.osor, (f(Influx, Ion::k, Pathway::PUMPN) / f(Influx, Ion::k, Pathway::Channel)).value(), 1e-12);

    // Memory and null sinks see the same run.
    MemorySink memory;
    const RunResult written = simulate(p, memory);
    EXPECT_EQ(written.state.na, run.state.na);
    EXPECT_EQ(written.state.u, run.state.u);
    const std::string last_line = "*            OSOR     0.93\r\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap around,
    // and substr would throw.
    ASSERT_GE(memory.bytes().size(), last_line.size());
    EXPECT_EQ(memory.bytes().substr(memory.bytes().size() - last_line.size()), last_line);
}

TEST(Engine, TheObserverSeesEveryStepAndCostsTheRunNothing)
{
    // Keeps a copy of each state, so that the states can be compared with the rows after the run
    // has ended.
    struct Trace final : StepObserver {
        std::vector<CellState> states;
        std::vector<std::int64_t> steps;
        void after_step(const CellState& s, std::int64_t step) override
        {
            states.push_back(s);
            steps.push_back(step);
        }
    };
    // The last number, 25, is the count of steps between two rows; the index computed below
    // depends on it.
    const CellParams p = params_of("140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 25");
    MemorySink plain_sink, watched_sink;
    const RunResult plain = simulate(p, plain_sink);
    Trace trace;
    EngineOptions options;
    options.observer = &trace;
    const RunResult watched = simulate(p, watched_sink, options);
    EXPECT_EQ(watched_sink.bytes(), plain_sink.bytes());
    EXPECT_EQ(watched.steps, plain.steps);
    // Stops here on a mismatch, because the loops below index the trace by step.
    ASSERT_EQ(trace.states.size(), static_cast<std::size_t>(plain.steps));
    for (std::size_t i = 0; i < trace.steps.size(); ++i)
        EXPECT_EQ(trace.steps[i], static_cast<std::int64_t>(i) + 1);
    // Each block's last step is the state of its row.
    for (int row = 1; row < plain.row_count; ++row) {
        // Steps count from 1 but the vector from 0: row 1 is step 25 at index 24, row 2 is step 50
        // at index 49.
        const CellState& s = trace.states[static_cast<std::size_t>(row * 25 - 1)];
        EXPECT_EQ(s.t, plain.rows[static_cast<std::size_t>(row)].t);
        EXPECT_EQ(s.na, plain.rows[static_cast<std::size_t>(row)].na);
        EXPECT_EQ(s.u, plain.rows[static_cast<std::size_t>(row)].u);
    }
}

// Each cell is first run alone for a reference; then the threads run the same cells together and
// compare bytes, ending, fault and final values exactly. State shared between runs, such as a
// fault place, would show up as a difference.
TEST(Engine, RunsInEightThreadsAtOnceGiveTheSequentialResults)
{
    // Different cells in each thread, each ending its own way, all at once.
    std::vector<CellParams> cells;
    for (const EndingCase& c : ending_cases)
        cells.push_back(params_of(c.numbers));
    // Filled before the threads start and only read by them, so no lock is needed.
    std::vector<std::string> bytes(cells.size());
    std::vector<RunResult> results(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        MemorySink sink;
        results[i] = simulate(cells[i], sink);
        bytes[i] = sink.bytes();
    }

    constexpr int thread_count = 8;
    constexpr int rounds = 3;
    // One string per thread, so no two threads write the same element; they are read only after
    // the joins.
    std::vector<std::string> failures(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round)
                for (std::size_t n = 0; n < cells.size(); ++n) {
                    // Each thread starts at another case: with 11 cases, thread 3 goes 3, 4, ...
                    // 10, 0, 1, 2. Runs that fault thus overlap with runs that complete.
                    const std::size_t i = (n + static_cast<std::size_t>(t)) % cells.size();
                    MemorySink sink;
                    const RunResult r = simulate(cells[i], sink);
                    const bool same = sink.bytes() == bytes[i] && r.ending == results[i].ending
                                      && r.fault == results[i].fault && r.steps == results[i].steps
                                      && r.state.u == results[i].state.u && r.state.na == results[i].state.na
                                      && r.state.t == results[i].state.t && r.osor == results[i].osor;
                    if (!same)
                        failures[static_cast<std::size_t>(t)] += std::string(ending_cases[i].what) + "; ";
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : failures)
        EXPECT_EQ(f, "");
}

#if defined(__SSE2__)
TEST(Engine, RunsAsTheModelNeedsWhateverTheCallerSetAndGivesTheCallerItsEnvironmentBack)
{
    // Rounding upwards alone would change the last digits of the run.
    const CellParams p = testing::typical_cell();
    // The reference has to be made before the environment is changed, or both runs would share the
    // same disturbance.
    MemorySink reference;
    const RunResult expected = simulate(p, reference);

    const int saved_round = std::fegetround();
    const unsigned saved_csr = _mm_getcsr();
    std::fesetround(FE_UPWARD);
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
    // Read after both changes, so it holds the rounding mode as well as the two flush bits the run
    // has to give back.
    const unsigned host_csr = _mm_getcsr();

    MemorySink sink;
    const RunResult run = simulate(p, sink);
    // The environment is captured straight after the run and the saved one restored before the
    // checks, so that they and later tests do not run with upward rounding.
    const unsigned after_csr = _mm_getcsr();
    const int after_round = std::fegetround();
    _mm_setcsr(saved_csr);
    std::fesetround(saved_round);

    EXPECT_EQ(sink.bytes(), reference.bytes());
    EXPECT_EQ(run.state.u, expected.state.u);
    EXPECT_EQ(after_round, FE_UPWARD);
    EXPECT_EQ(after_csr & ~0x3Fu, host_csr & ~0x3Fu);  // the mode bits; the low six are flags
}
#endif

}  // namespace
}  // namespace cellsim
