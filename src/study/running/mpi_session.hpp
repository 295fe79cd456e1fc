// The job the tool runs in: the ranks of an MPI job, or, built without MPI,
// always a job of one process.
#pragma once

#ifdef CELLSIM_MPI
#include "study/running/ranks.hpp"
#else
#include <string>

namespace cellsim::study {

class MpiSession {
public:
    MpiSession(int&, char**&) {}
    [[nodiscard]] int rank() const { return 0; }
    [[nodiscard]] int size() const { return 1; }
    [[nodiscard]] int ranks_on_node() const { return 1; }
    void broadcast(int&) const {}
    void broadcast(std::string&) const {}
};

}  // namespace cellsim::study
#endif
