// Generated cells: the cell of examples/data.txt with its pump, channels and
// cotransport drawn at random over the ranges where admissible cells lie,
// from a seeded source (the same cells on every machine).
#pragma once

#include <cellsim/cell_params.hpp>

#include "support/cells.hpp"
#include "support/random.hpp"

namespace cellsim::testing {

inline CellParams generated_cell(Random& random)
{
    CellParams p = typical_cell();
    p.beta = random.log_uniform(-2, 0.3);
    p.pna = random.log_uniform(-3.5, -0.5);
    p.pk = random.log_uniform(-2, 0.3);
    p.pcl = random.log_uniform(-2.5, 0);
    p.inc = random.chance(0.3) ? random.log_uniform(-6, -3) : 0.0;
    p.ikc = random.chance(0.3) ? random.log_uniform(-6, -3) : 0.0;
    p.inkcc = random.chance(0.3) ? random.log_uniform(-9, -6) : 0.0;
    return p;
}

// Every transport coefficient times f: the same steady state, reached f
// times as fast.
inline CellParams faster(CellParams p, double f)
{
    for (Real* c : {&p.beta, &p.pna, &p.pk, &p.pcl, &p.inc, &p.ikc, &p.inkcc})
        *c = *c * f;
    return p;
}

}  // namespace cellsim::testing
