// The engine of cellsim as a library: everything a program of its own needs
// to run cells, in one include.
//
//   #include <cellsim/cellsim.hpp>
//
//   cellsim::CellParams p;  // the 17 numbers of data.txt, or read_params
//   ...
//   cellsim::NullSink no_file;
//   const cellsim::RunResult r = cellsim::simulate(p, no_file);
//   std::puts(cellsim::ending_name(r.ending).data());
//
// The time course by CVODE, when the library was built with it, is in
// <cellsim/ode.hpp> (target cellsim::ode).
#pragma once

#include <cellsim/cell_params.hpp>
#include <cellsim/cell_state.hpp>
#include <cellsim/endings.hpp>
#include <cellsim/fault_places.hpp>
#include <cellsim/fluxes.hpp>
#include <cellsim/parameter_file.hpp>
#include <cellsim/potential_path.hpp>
#include <cellsim/real.hpp>
#include <cellsim/result.hpp>
#include <cellsim/run.hpp>
#include <cellsim/sink.hpp>
#include <cellsim/stage.hpp>
#include <cellsim/steady_state.hpp>
#include <cellsim/version.hpp>
