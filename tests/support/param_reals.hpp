// The 16 reals of a parameter file as the reader left them, in the file's
// order (hp, the 17th number, is an integer and kept apart).
#pragma once

#include <array>

#include <cellsim/cell_params.hpp>

namespace cellsim::testing {

using Reals = std::array<double, 16>;

inline Reals reals_of(const CellParams& p)
{
    return {p.na0.value(),    p.k0.value(),      p.cl0.value(),  p.B0.value(),    p.kv.value(),  p.na_init.value(),
            p.k_init.value(), p.cl_init.value(), p.beta.value(), p.gamma.value(), p.pna.value(), p.pk.value(),
            p.pcl.value(),    p.inc.value(),     p.ikc.value(),  p.inkcc.value()};
}

}  // namespace cellsim::testing
