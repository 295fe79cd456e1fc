// One run of the cell as a function call: the parameters in, the bytes of
// res.txt into a sink, and every value of the run back at full precision.
//
//   cellsim::MemorySink sink;
//   const cellsim::RunResult r = cellsim::simulate(params, sink);
//   if (r.ending == cellsim::Ending::complete) use(r.state, r.fluxes, r.osor);
//
// A protocol is a run in stages: the first from the initial state, each
// later one continuing the cell its predecessor left under new parameters.
//
//   RunResult first = simulate(rest_params, StageLength::rest(), sink);
//   RunResult block = continue_run(rest_params, ouabain_params, first.state,
//                                  StageLength::steps(6000), sink);
//
// A run ends the way the program's run ends: completely, by one of the three
// orderly stops, or by a fault (a file fault of the sink, an arithmetic
// fault). The ending is returned; nothing inside the call exits, aborts,
// prints or throws. The call keeps no state between runs and touches nothing
// shared that it could change, so runs may go on in as many threads at once
// as the caller likes, each with its own sink.
#pragma once

#include <cstdint>

#include <cellsim/cell_params.hpp>
#include <cellsim/cell_state.hpp>
#include <cellsim/potential_path.hpp>
#include <cellsim/result.hpp>
#include <cellsim/sink.hpp>
#include <cellsim/stage.hpp>

namespace cellsim {

// Called after every integration step that completed, with the state after
// it: the new na, k, cl, A/V, V/A, z and t, the rates of the step and the
// potential u solved at its start. step counts the run's (or the stage's)
// steps from 1.
class StepObserver {
public:
    virtual ~StepObserver() = default;
    virtual void after_step(const CellState& s, std::int64_t step) = 0;

    // Called after every table row written whole, row 0 (the first row of a
    // stage) included, with the state it shows. A stage of many steps writes
    // more rows than RunResult keeps; this sees them all.
    virtual void after_row(const CellState& /*s*/) {}
};

struct EngineOptions {
    PotentialPath path = PotentialPath::fast;
    StepObserver* observer = nullptr;  // none: no cost at all
};

// Runs the cell from the initial state that params give, writing res.txt
// into sink. The call runs with the floating-point environment the model
// needs (round to nearest, no flush to zero, no traps) whatever the caller
// has set, and gives the caller's environment back.
RunResult simulate(const CellParams& params, ResultSink& sink, const EngineOptions& options = {});

// The same, with a time course of the given length: simulate(params, sink)
// is simulate(params, StageLength::rest(), sink). The first stage of a
// protocol.
RunResult simulate(const CellParams& params, const StageLength& length, ResultSink& sink,
                   const EngineOptions& options = {});

// A later stage of a protocol: continues `state`, which a stage under
// `before` left, under `after`. The cell first crosses the boundary
// (apply_boundary_law: a change of the external osmolarity moves water at
// once, nothing else changes the state); the stage then starts as a run
// starts, with no step taken (rates 0) and the potential solved afresh, and
// writes into sink what res.txt would hold for it: the table header, the
// start row, its rows, and the final report after its last row (or the lines
// of an early stop). t runs on from state.t; RunResult::steps counts the
// stage's own steps, as does the observer. A fault of the boundary law is a
// fault of the run at place_stage_boundary. The initial-state parameters of
// `after` (kv, na_init, k_init, cl_init) are not used.
RunResult continue_run(const CellParams& before, const CellParams& after, const CellState& state,
                       const StageLength& length, ResultSink& sink, const EngineOptions& options = {});

}  // namespace cellsim
