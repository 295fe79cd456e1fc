// The right-hand side of the model: the rates of change of na, k and cl.
#pragma once

#include "model/cell_params.hpp"
#include "model/cell_state.hpp"

namespace cellsim {

inline constexpr FaultPlace place_cell_rates = 0x0003'0001;

// Writes prna, prk and prcl of s from its na, k, cl and freshly solved u,
// and nothing else. Each rate is the ion's net flux less its share of the
// water that follows the total solute flux: prna = JNa - na (JNa + JK + JCl) / S.
void cell_rates(const CellParams& p, CellState& s);

}  // namespace cellsim
