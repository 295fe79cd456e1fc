// How the engine solves the membrane potential.
#pragma once

namespace cellsim {

// The plain solve evaluates every residual afresh; the fast one gives the
// very same doubles and faults, sooner.
enum class PotentialPath { plain, fast };

}  // namespace cellsim
