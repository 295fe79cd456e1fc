// The example cell (examples/data.txt) three ways: stepped as the program
// steps it, integrated by CVODE, and solved for its steady state. Built when
// the installed library has the CVODE time course (cellsim::ode).
#include <cstdio>

#include <cellsim/cellsim.hpp>
#include <cellsim/ode.hpp>

int main()
{
    cellsim::CellParams p;
    p.na0 = 140, p.k0 = 5, p.cl0 = 120, p.B0 = 20;
    p.kv = 1, p.na_init = 10, p.k_init = 140, p.cl_init = 40;
    p.beta = 0.5, p.gamma = 1.5;
    p.pna = 0.01, p.pk = 0.2, p.pcl = 0.1;
    p.hp = 250;

    cellsim::NullSink no_file;
    const cellsim::RunResult stepped = cellsim::simulate(p, no_file);
    cellsim::ode::Integrator cvode;  // one per thread, reused run after run
    const cellsim::ode::OdeResult integrated = cellsim::ode::simulate(p, cellsim::ode::OdeSpan::rest(500.0), {}, cvode);
    const cellsim::SteadyResult steady = cellsim::steady_state(p);
    if (stepped.ending != cellsim::Ending::complete || integrated.ending != cellsim::ode::OdeEnding::at_rest
        || steady.ending != cellsim::Ending::complete) {
        std::printf("a run did not come to rest\n");
        return 1;
    }
    std::printf("na by steps  %.6f\n", stepped.state.na.value());
    std::printf("na by CVODE  %.6f (%lld steps)\n", integrated.state.na.value(),
                static_cast<long long>(integrated.steps));
    std::printf("na at steady %.6f (tau %.1f)\n", steady.state.na.value(), steady.tau);
    return 0;
}
