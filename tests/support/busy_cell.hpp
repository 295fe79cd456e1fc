// The reference medium (Na 140, K 5, Cl 120, impermeant 20) and cell (Na 10,
// K 140, Cl 40, so A/V = 95), with every pathway closed or open.
#pragma once

#include <cellsim/cell_params.hpp>

#include "model/cell_state.hpp"

namespace cellsim::testing {

inline CellParams reference_cell()
{
    CellParams p;
    p.na0 = 140.0;
    p.k0 = 5.0;
    p.cl0 = 120.0;
    p.B0 = 20.0;
    p.kv = 1.0;
    p.na_init = 10.0;
    p.k_init = 140.0;
    p.cl_init = 40.0;
    return p;  // every transport coefficient 0
}

inline CellParams busy_params()
{
    CellParams p = reference_cell();
    p.beta = 0.04;
    p.gamma = 1.5;
    p.pna = 0.01;
    p.pk = 0.1;
    p.pcl = 0.2;
    p.inc = 1e-4;
    p.ikc = 2e-4;
    p.inkcc = 1e-8;
    return p;
}

inline CellState busy_state(double u = -2.5)
{
    CellState s;
    s.u = u;
    s.na = 10.0;
    s.k = 140.0;
    s.cl = 40.0;
    return s;
}

}  // namespace cellsim::testing
