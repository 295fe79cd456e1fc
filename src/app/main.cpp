// cellsim: reads data.txt, integrates the cell until it settles and writes
// res.txt. The six phases of a run, in order; each of the first five may end
// the run early through a stop or a fault.
#include "engine/final_report.hpp"
#include "engine/output.hpp"
#include "engine/parameter_file.hpp"
#include "engine/result_table.hpp"
#include "engine/time_course.hpp"

int main()
{
    using namespace cellsim;
    install_endings();
#ifdef CELLSIM_PLAIN_POTENTIAL
    select_potential_path(PotentialPath::plain);
#endif
    CellParams params;
    CellState state;

    start_run(params, state);                                // 1. files, parameters, initial state
    update_potential(params, state);                         // 2. initial potential
    write_table_header(run_files().res);                     // 3. table header and row 0
    write_table_row(run_files().res, params, state);
    run_time_course(params, state);                          // 4. time course
    write_final_report(run_files().res, params, state);      // 5. final report
    stop_run();                                              // 6. close both files, status 0
}
