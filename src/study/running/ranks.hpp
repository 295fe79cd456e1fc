// A study over the ranks of an MPI job (mpirun, or srun under Slurm).
//
// Rank 0 prepares the output folder, hands out blocks of runs to whichever
// rank asks (runs differ in length by orders of magnitude, so no fixed
// split), computes blocks of its own on a thread beside the coordinator, and
// writes every record in run order as the blocks come back: the files are
// the bytes a one-process run writes. The other ranks only compute: a block
// at a time, on their threads, through the same pool as a one-process run.
// Only the main thread of a rank calls MPI (MPI_THREAD_FUNNELED).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "study/running/run_record.hpp"
#include "study/running/runner.hpp"

namespace cellsim::study {

// Whether the program was started by an MPI launcher (mpirun, mpiexec or
// srun): only then is MPI initialised, so that a plain run costs nothing
// and needs no MPI runtime configured.
bool launched_by_mpi();

// MPI for the life of the object: initialised on construction, finalised
// on destruction. Without the launcher's environment it is a job of one.
class MpiSession {
public:
    MpiSession(int& argc, char**& argv);
    ~MpiSession();
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;

    [[nodiscard]] int rank() const { return rank_; }
    [[nodiscard]] int size() const { return size_; }
    // The ranks of this job on this node, this one included: they share its cores.
    [[nodiscard]] int ranks_on_node() const { return ranks_on_node_; }
    [[nodiscard]] bool active() const { return active_; }

    // Rank 0's word to the others, and theirs from it: an int (a status)
    // and a text (the study's identity, so that every rank runs the same).
    void broadcast(int& value) const;
    void broadcast(std::string& text) const;

    // Ends every rank of the job at once with this status.
    [[noreturn]] void abort(int status) const;

private:
    bool active_ = false;
    int rank_ = 0;
    int size_ = 1;
    int ranks_on_node_ = 1;
};

// Rank 0: computes the runs [first, last) of the schedule over all ranks
// and emits them in order, like run_in_order. Once `stop` holds no further
// block is handed out; every block handed out is finished and emitted, so
// what is emitted is a whole prefix of the range. Returns the run after the
// last one emitted.
std::uint64_t run_over_ranks(const MpiSession& mpi, const Schedule& schedule, const ComputeRun& compute,
                             const EmitRun& emit, const std::atomic<bool>& stop, const Tick& tick = {});

// The other ranks: compute the blocks rank 0 hands out, on `threads`
// threads, until it says there are no more.
void serve_runs(const MpiSession& mpi, unsigned threads, const ComputeRun& compute);

// A record as bytes and back: how blocks of records travel between ranks.
void append_record(std::string& out, const RunRecord& record);
// Reads the records of `bytes` in order; false when they are malformed.
bool read_records(std::string_view bytes, const EmitRun& each);

}  // namespace cellsim::study
