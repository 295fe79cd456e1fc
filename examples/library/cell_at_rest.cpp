// Runs the example cell (examples/data.txt) through the engine and prints
// its final state at full precision, with no file written.
#include <cstdio>
#include <string>

#include <cellsim/cellsim.hpp>

int main()
{
    cellsim::CellParams p;
    p.na0 = 140, p.k0 = 5, p.cl0 = 120, p.B0 = 20;  // the medium, mM
    p.kv = 1, p.na_init = 10, p.k_init = 140, p.cl_init = 40;
    p.beta = 0.5, p.gamma = 1.5;                     // the pump
    p.pna = 0.01, p.pk = 0.2, p.pcl = 0.1;           // the channels
    p.hp = 250;

    cellsim::NullSink no_file;  // the values only; a MemorySink would keep res.txt
    const cellsim::RunResult run = cellsim::simulate(p, no_file);
    if (run.ending != cellsim::Ending::complete) {
        const std::string place = cellsim::place_text(run.fault.place);
        std::printf("the run ended %s (fault %d at %s)\n", cellsim::ending_name(run.ending).data(), run.fault.number,
                    place.c_str());
        return 1;
    }
    const cellsim::CellState& s = run.state;
    std::printf("cellsim %s\n", cellsim::version.data());
    std::printf("after %lld steps, t = %.17g\n", static_cast<long long>(run.steps), s.t.value());
    std::printf("U    = %.17g mV\n", (s.u * 26.7).value());
    std::printf("na   = %.17g\nk    = %.17g\ncl   = %.17g\n", s.na.value(), s.k.value(), s.cl.value());
    std::printf("V/A  = %.17g\nz    = %.17g\n", s.va.value(), s.z.value());
    std::printf("OSOR = %.17g\n", run.osor.value_or(0.0));
    return 0;
}
