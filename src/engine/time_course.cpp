#include "engine/time_course.hpp"

#include "engine/engine.hpp"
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

namespace {

// The loop, made once with an observer and once without, so that a run
// nobody watches pays nothing for the watching.
template <bool observed>
CourseEnd run_blocks(const CellParams& p, RunResult& run, PotentialSolver& solver, Output& out,
                     StepObserver* observer)
{
    CellState& s = run.state;
    // hp may be 32767: the step counter is wider than hp so that it can pass it.
    for (int row = 1;;) {
        for (int step = 1; step <= p.hp; ++step) {
            switch (advance_one_step(p, s, solver)) {
            case StepOutcome::advanced: break;
            case StepOutcome::range_not_found:
                write_range_not_found(out, solver.unach(), solver.ukon());
                return CourseEnd::range_not_found;
            case StepOutcome::low_sodium:
                write_low_sodium(out, s);
                return CourseEnd::low_sodium;
            }
            ++run.steps;
            if constexpr (observed)
                observer->after_step(s, run.steps);
        }
        write_table_row(out, p, s);
        run.rows[static_cast<std::size_t>(run.row_count++)] = s;
        ++row;
        const PlaceScope place(place_rest_test);
        if ((abs(s.prna) + abs(s.prk)) + abs(s.prcl) < rest_threshold || row == max_rows)
            return CourseEnd::settled;
    }
}

}  // namespace

CourseEnd run_time_course(const CellParams& p, RunResult& run, PotentialSolver& solver, Output& out,
                          StepObserver* observer)
{
    return observer != nullptr ? run_blocks<true>(p, run, solver, out, observer)
                               : run_blocks<false>(p, run, solver, out, observer);
}

}  // namespace cellsim
