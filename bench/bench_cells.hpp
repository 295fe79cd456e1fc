// The cells the benchmarks run.
#pragma once

#include <cellsim/cell_params.hpp>

#include "model/cell_state.hpp"
#include "model/potential.hpp"

namespace cellsim::bench {

// A cell whose kinetics are slow enough that all ten blocks of 32767 steps
// run: 327,670 integration steps.
inline CellParams slow_cell()
{
    CellParams p;
    p.na0 = 140, p.k0 = 5, p.cl0 = 120, p.B0 = 20, p.kv = 1;
    p.na_init = 10, p.k_init = 140, p.cl_init = 40;
    p.beta = 0.00005, p.gamma = 1.5;
    p.pna = 0.000001, p.pk = 0.00002, p.pcl = 0.00001;
    p.hp = 32767;
    return p;
}

// The cell of examples/data.txt.
inline CellParams example_cell()
{
    CellParams p = slow_cell();
    p.beta = 0.5;
    p.pna = 0.01, p.pk = 0.2, p.pcl = 0.1;
    p.hp = 250;
    return p;
}

// The initial state with its potential solved.
inline CellState start_of(const CellParams& p)
{
    CellState s = make_initial_state(p);
    Real unach = window_low, ukon = window_high;
    find_potential_bracket(p, s, unach, ukon);
    s.u = solve_potential(p, s, unach, ukon);
    return s;
}

}  // namespace cellsim::bench
