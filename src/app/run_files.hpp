// The program's two files and the endings of its run: data.txt read at the
// start, res.txt written to the end and closed exactly once, the exit status
// and the console line of a fault, and Ctrl-Break.
#pragma once

#include <cellsim/cell_params.hpp>
#include <cellsim/run.hpp>

#include "numerics/real.hpp"

namespace cellsim {

// The two files of the run; -1 where a file is not open.
struct RunFiles {
    int data = -1;
    int res = -1;
};
RunFiles& run_files();

// Installs the Ctrl-Break handler (the run ends at once with status 255),
// and turns the file-size limit and broken pipes into write errors.
void install_endings();

// Opens data.txt, then creates res.txt; a failure ends the run with its fault.
void open_run_files();

// The 17 parameters of data.txt; an invalid number or a failed read ends
// the run with its fault.
CellParams read_run_params();

// Ends the run as it ended: both files closed, then exit status 0 after a
// complete run or an orderly stop, or the fault's report and number.
[[noreturn]] void end_run(const RunResult& run);

// The normal end and the orderly stop: both files closed, exit status 0.
[[noreturn]] void stop_run();

// A fatal fault: res.txt closed with all it holds, "Runtime error NNN at
// XXXX:XXXX." on the console, the fault number as exit status.
[[noreturn]] void fatal_fault(int number, FaultPlace place);

}  // namespace cellsim
