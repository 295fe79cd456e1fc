#include "engine/time_course.hpp"

#include <algorithm>

#include "engine/result_table.hpp"

namespace cellsim {

void write_range_not_found(Output& out, Real unach, Real ukon)
{
    write_text(out, "RANGE NOT FOUND");
    end_line(out);
    write_text(out, "***************");
    write_text(out, "unach=");
    write_fixed(out, unach, 8, 3);
    write_text(out, " ukon=");
    write_fixed(out, ukon, 8, 3);
    end_line(out);
}

void write_low_sodium(Output& out, const CellState& s)
{
    write_text(out, "LOW SODIUM  ");
    write_text(out, "t=");
    write_fixed(out, s.t, 9, 4);
    write_text(out, "  na=");
    write_fixed(out, s.na, 9, 4);
    end_line(out);
}

void record_row(RunResult& run, StepObserver* observer)
{
    if (run.row_count < max_rows)
        run.rows[static_cast<std::size_t>(run.row_count++)] = run.state;
    if (observer != nullptr)
        observer->after_row(run.state);
}

void write_recorded_row(const CellParams& p, RunResult& run, Output& out, StepObserver* observer)
{
    write_table_row(out, p, run.state);
    record_row(run, observer);
}

namespace {

// The row of run.state, written when there is an out, and recorded.
void recorded_row(const CellParams& p, RunResult& run, Output* out, StepObserver* observer)
{
    if (out != nullptr)
        write_table_row(*out, p, run.state);
    record_row(run, observer);
}

enum class BlockEnd { done, range_not_found, low_sodium };

// n integration steps, each counted in run.steps. The loop is made once
// with an observer and once without, so that a run nobody watches pays
// nothing for the watching.
template <bool observed>
BlockEnd run_block(const CellParams& p, std::int64_t n, RunResult& run, PotentialSolver& solver, Output* out,
                   StepObserver* observer)
{
    CellState& s = run.state;
    // hp may be 32767: the step counter is wider than hp so that it can pass it.
    for (std::int64_t step = 1; step <= n; ++step) {
        switch (advance_one_step(p, s, solver)) {
        case StepOutcome::advanced: break;
        case StepOutcome::range_not_found:
            if (out != nullptr)
                write_range_not_found(*out, solver.unach(), solver.ukon());
            return BlockEnd::range_not_found;
        case StepOutcome::low_sodium:
            if (out != nullptr)
                write_low_sodium(*out, s);
            return BlockEnd::low_sodium;
        }
        ++run.steps;
        if constexpr (observed)
            observer->after_step(s, run.steps);
    }
    return BlockEnd::done;
}

CourseEnd early_stop(BlockEnd end)
{
    return end == BlockEnd::range_not_found ? CourseEnd::range_not_found : CourseEnd::low_sodium;
}

// As the program runs: rows 1 to 10 at most, until the rates of a block's
// last step pass the rest test. With hp < 1 there are no steps, the rates
// are those of the first row (0), and row 1 repeats it.
template <bool observed>
CourseEnd run_until_rest(const CellParams& p, RunResult& run, PotentialSolver& solver, Output* out,
                         StepObserver* observer)
{
    const CellState& s = run.state;
    for (int row = 1;;) {
        if (const BlockEnd end = run_block<observed>(p, p.hp, run, solver, out, observer); end != BlockEnd::done)
            return early_stop(end);
        recorded_row(p, run, out, observer);
        ++row;
        const PlaceScope place(place_rest_test);
        if (rates_at_rest(s.prna, s.prk, s.prcl) || row == max_rows)
            return CourseEnd::settled;
    }
}

// Blocks of hp steps, a row after each, until the rates of a block's last
// step pass the rest test or `limit` steps are taken (the last block cut
// short at the limit). With hp < 1 there are no steps, as in the program.
template <bool observed>
CourseEnd run_until_rest_within(const CellParams& p, std::int64_t limit, RunResult& run, PotentialSolver& solver,
                                Output* out, StepObserver* observer)
{
    const CellState& s = run.state;
    const std::int64_t block = p.hp >= 1 ? std::int64_t{p.hp} : 0;
    for (std::int64_t done = 0;;) {
        const std::int64_t steps = std::min(block, limit - done);
        if (const BlockEnd end = run_block<observed>(p, steps, run, solver, out, observer); end != BlockEnd::done)
            return early_stop(end);
        recorded_row(p, run, out, observer);
        done += steps;
        const PlaceScope place(place_rest_test);
        if (rates_at_rest(s.prna, s.prk, s.prcl) || done >= limit)
            return CourseEnd::settled;
    }
}

// n steps whatever the rates: a row after every hp steps and after the last.
template <bool observed>
CourseEnd run_for_steps(const CellParams& p, std::int64_t n, RunResult& run, PotentialSolver& solver, Output* out,
                        StepObserver* observer)
{
    const std::int64_t block = p.hp >= 1 ? std::int64_t{p.hp} : n;
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t steps = std::min(block, n - done);
        if (const BlockEnd end = run_block<observed>(p, steps, run, solver, out, observer); end != BlockEnd::done)
            return early_stop(end);
        recorded_row(p, run, out, observer);
        done += steps;
    }
    return CourseEnd::settled;
}

template <bool observed>
CourseEnd run_course(const CellParams& p, const StageLength& length, RunResult& run, PotentialSolver& solver,
                     Output* out, StepObserver* observer)
{
    if (length.step_limited())
        return run_until_rest_within<observed>(p, length.step_count(), run, solver, out, observer);
    return length.until_rest() ? run_until_rest<observed>(p, run, solver, out, observer)
                               : run_for_steps<observed>(p, length.step_count(), run, solver, out, observer);
}

CourseEnd run_any_course(const CellParams& p, const StageLength& length, RunResult& run, PotentialSolver& solver,
                         Output* out, StepObserver* observer)
{
    return observer != nullptr ? run_course<true>(p, length, run, solver, out, observer)
                               : run_course<false>(p, length, run, solver, out, observer);
}

}  // namespace

CourseEnd run_time_course(const CellParams& p, const StageLength& length, RunResult& run, PotentialSolver& solver,
                          Output& out, StepObserver* observer)
{
    return run_any_course(p, length, run, solver, &out, observer);
}

CourseEnd run_time_course(const CellParams& p, const StageLength& length, RunResult& run, PotentialSolver& solver,
                          StepObserver* observer)
{
    return run_any_course(p, length, run, solver, nullptr, observer);
}

}  // namespace cellsim
