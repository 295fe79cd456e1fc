#include "engine/time_course.hpp"

#include "engine/output.hpp"
#include "engine/result_table.hpp"
#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"

namespace cellsim {

namespace {

PotentialPath potential_path = PotentialPath::fast;

FastPotential& fast_potential()
{
    static FastPotential solver;  // built at the first solve, before the time course
    return solver;
}

}  // namespace

void select_potential_path(PotentialPath path) { potential_path = path; }

void update_potential(const CellParams& p, CellState& s)
{
    Real unach = window_low;
    Real ukon = window_high;
    const bool fast = potential_path == PotentialPath::fast;
    const bool found = fast ? fast_potential().find_bracket(p, s, unach, ukon)
                            : find_potential_bracket(p, s, unach, ukon);
    if (!found) {
        Output& out = run_files().res;
        write_text(out, "RANGE NOT FOUND");
        end_line(out);
        write_text(out, "***************");
        write_text(out, "unach=");
        write_fixed(out, unach, 8, 3);
        write_text(out, " ukon=");
        write_fixed(out, ukon, 8, 3);
        end_line(out);
        stop_run();
    }
    s.u = fast ? fast_potential().solve(unach, ukon) : solve_potential(p, s, unach, ukon);
}

namespace {

[[noreturn]] void low_sodium_stop(const CellState& s)
{
    Output& out = run_files().res;
    write_text(out, "LOW SODIUM  ");
    write_text(out, "t=");
    write_fixed(out, s.t, 9, 4);
    write_text(out, "  na=");
    write_fixed(out, s.na, 9, 4);
    end_line(out);
    stop_run();
}

}  // namespace

void run_time_course(const CellParams& p, CellState& s)
{
    Output& out = run_files().res;
    // hp may be 32767: the step counter is wider than hp so that it can pass it.
    for (int row = 1;;) {
        for (int step = 1; step <= p.hp; ++step) {
            update_potential(p, s);
            cell_rates(p, s);
            const PlaceScope place(place_time_step);
            s.na = dt * s.prna + s.na;
            if (s.na <= low_sodium)
                low_sodium_stop(s);  // before k, cl and t move
            s.k = s.prk * dt + s.k;
            s.cl = s.prcl * dt + s.cl;
            refresh_balance(p, s);
            s.t = s.t + dt;
        }
        write_table_row(out, p, s);
        ++row;
        if ((abs(s.prna) + abs(s.prk)) + abs(s.prcl) < rest_threshold || row == max_rows)
            return;
    }
}

}  // namespace cellsim
