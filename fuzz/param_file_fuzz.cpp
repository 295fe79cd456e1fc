// libFuzzer target: any bytes as data.txt, through the start of a run.
//
// The bytes are read by read_params from memory, and again from a file in
// which they straddle a block boundary; both reads must agree. A successful
// read goes on to the initial state and, when that is admissible, to the
// first two integration steps, each taken with the plain and with the fast
// potential solve, which must end alike (the same fault at the same place,
// or the same stop) and leave the same bits; in the second step the fast
// solver starts from the first one's bracket.
//
// Arithmetic faults reach this target as a thrown Fault, never as an exit.
// A broken property aborts with a description on stderr, which libFuzzer
// reports as a crash together with the input.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include <cellsim/parameter_file.hpp>

#include "model/cell_state.hpp"
#include "model/time_step.hpp"

namespace {

using namespace cellsim;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "param_file_fuzz: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what)
{
    if (!ok)
        broken(what);
}

std::uint64_t bits(Real x) { return std::bit_cast<std::uint64_t>(x.value()); }

using Reals = std::array<std::uint64_t, 16>;

Reals reals_of(const CellParams& p)
{
    return {bits(p.na0),     bits(p.k0),     bits(p.cl0),  bits(p.B0),  bits(p.kv),  bits(p.na_init),
            bits(p.k_init),  bits(p.cl_init), bits(p.beta), bits(p.gamma), bits(p.pna), bits(p.pk),
            bits(p.pcl),     bits(p.inc),    bits(p.ikc),  bits(p.inkcc)};
}

// What a read leaves: the parameters, the status and the next unread byte.
struct Read {
    Reals reals;
    int hp;
    ReadStatus status;
    int next;

    bool operator==(const Read&) const = default;
};

Read read_from(ParamSource& in)
{
    const ReadResult r = read_params(in);
    return {reals_of(r.params), r.params.hp, r.status, in.peek()};
}

// The same bytes from a file, after a title prefix of letters that puts a
// block boundary of the reader after `at` bytes of them. The prefix holds no
// line end and no separator, so the title line is still skipped whole and
// everything after it reads as before.
Read read_through_file(std::string_view bytes, std::size_t at)
{
    const int fd = ::memfd_create("data", 0);
    require(fd >= 0, "memfd_create failed");
    std::string text(4096 - at, 'T');
    text.append(bytes);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        require(n > 0, "write to the memory file failed");
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    ParamSource in(fd);
    const Read r = read_from(in);
    ::close(fd);
    return r;
}

// The largest magnitude a parameter may have, and the smallest non-zero one.
const double largest_value = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
const double smallest_value = std::ldexp(1.0, -128);

bool in_range(Real x)
{
    const double a = std::fabs(x.value());
    return a == 0.0 || (a >= smallest_value && a <= largest_value);
}

// The end of one integration step: how it ended, the fault it raised, and
// the state it left, as bits so that -0 and +0 differ.
struct Outcome {
    Fault fault;
    StepOutcome step = StepOutcome::advanced;
    std::array<std::uint64_t, 11> state{};

    bool operator==(const Outcome&) const = default;
};

std::array<std::uint64_t, 11> bits_of(const CellState& s)
{
    return {bits(s.t), bits(s.u), bits(s.na), bits(s.k), bits(s.cl), bits(s.av),
            bits(s.va), bits(s.z), bits(s.prna), bits(s.prk), bits(s.prcl)};
}

void print(const char* name, const Outcome& o)
{
    std::fprintf(stderr, "  %s: fault %d at %08x, step outcome %d, u %a, na %a\n", name, o.fault.number,
                 static_cast<unsigned>(o.fault.place), static_cast<int>(o.step), std::bit_cast<double>(o.state[1]),
                 std::bit_cast<double>(o.state[2]));
}

Outcome step_of(const CellParams& p, CellState& s, PotentialSolver& solver)
{
    Outcome o;
    try {
        o.step = advance_one_step(p, s, solver);
    } catch (const Fault& fault) {
        o.fault = fault;
    }
    o.state = bits_of(s);
    return o;
}

// One integration step with each solver, from the same state: both must end
// alike and leave the same bits. False when the run would end there.
bool advance(PotentialSolver& plain_solver, PotentialSolver& fast_solver, const CellParams& p, CellState& s)
{
    CellState plain_state = s;
    const Outcome plain = step_of(p, plain_state, plain_solver);
    const Outcome fast = step_of(p, s, fast_solver);
    if (!(fast == plain)) {
        print("plain", plain);
        print("fast ", fast);
        broken("the fast potential solve differs from the plain one");
    }
    return fast.fault.number == 0 && fast.step == StepOutcome::advanced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ParamSource source(bytes);
    const ReadResult result = read_params(source);
    const Read read{reals_of(result.params), result.params.hp, result.status, source.peek()};
    require(read.status != ReadStatus::read_error, "a read from memory failed");
    const std::size_t at = size == 0 ? 0 : (std::size_t{data[size - 1]} * 31 + size) % (size + 1) % 4096;
    require(read_through_file(bytes, at) == read, "reading from a file differs from reading from memory");
    if (read.status != ReadStatus::ok)
        return 0;

    const CellParams& p = result.params;
    for (const std::uint64_t value : read.reals)
        require(in_range(std::bit_cast<double>(value)), "a parameter outside the range of the file's numbers");

    CellState s;
    try {
        s = make_initial_state(p);
    } catch (const Fault& fault) {
        // With every parameter within the file's range, A/V = 0 is the only
        // way the initial state can fault.
        require(fault.number == fault_division_by_zero && fault.place == place_initial_state,
                "the initial state faults otherwise than by A/V = 0");
        return 0;
    }
    require(current_fault_place() == 0, "a fault place outlives its routine");
    if (!state_is_valid(s))
        return 0;

    PotentialSolver plain(PotentialPath::plain);
    PotentialSolver fast(PotentialPath::fast);
    if (advance(plain, fast, p, s))
        advance(plain, fast, p, s);  // the next step, with the first one's values in the fast solver
    require(current_fault_place() == 0, "a fault place outlives its routine");
    return 0;
}
