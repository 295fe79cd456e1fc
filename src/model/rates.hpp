// The right-hand side of the model: the rates of change of na, k and cl.
#pragma once

#include <cellsim/cell_params.hpp>

#include "model/cell_state.hpp"

namespace cellsim {

// Writes prna, prk and prcl of s from its na, k, cl and freshly solved u,
// and nothing else. Each rate is the ion's net flux less its share of the
// water that follows the total solute flux: prna = JNa - na (JNa + JK + JCl) / S.
void cell_rates(const CellParams& p, CellState& s);

}  // namespace cellsim
