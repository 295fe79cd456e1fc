// cellsim: reads data.txt, integrates the cell until it settles and writes
// res.txt. The run itself is one call of the engine; the program around it
// opens the files, reads the parameters and turns the run's ending into the
// exit status (and, for a fault, the console line).
#include <cellsim/run.hpp>

#include "app/run_files.hpp"

int main()
{
    using namespace cellsim;
    install_endings();
    open_run_files();                         // data.txt, then res.txt
    const CellParams params = read_run_params();

    FileSink res(run_files().res);
    EngineOptions options;
#ifdef CELLSIM_PLAIN_POTENTIAL
    options.path = PotentialPath::plain;
#endif
    // The initial state and potential, the table header and row 0, the time
    // course and the final report, each written to res.txt as it goes.
    const RunResult run = simulate(params, res, options);
    end_run(run);                             // both files closed; the exit status
}
