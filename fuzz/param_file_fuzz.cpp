// libFuzzer target: any bytes as data.txt, through the start of a run.
//
// The bytes are read by read_params from memory, and again from a file in
// which they straddle a block boundary; both reads must agree. A successful
// read goes on to the initial state and, when that is admissible, to the
// first potential solve by the plain and the fast solver, which must give the
// same bits or the same fault at the same place, to the first rates, and to
// one integration step and the solve after it, where the fast solver starts
// from the first solve's bracket and holds its values.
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

#include "app/parameter_file.hpp"
#include "app/time_course.hpp"
#include "model/cell_state.hpp"
#include "model/fast_potential.hpp"
#include "model/potential.hpp"
#include "model/rates.hpp"

namespace {

using namespace cellsim;

struct Fault {
    int number = 0;  // 0: none
    FaultPlace place = 0;

    bool operator==(const Fault&) const = default;
};

[[noreturn]] void throw_fault(int number, FaultPlace place) { throw Fault{number, place}; }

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

// The end of one potential solve: a fault, no bracket, or a root; the
// bracket and the root as bits, so that -0 and +0 differ.
struct Outcome {
    Fault fault;
    bool found = false;
    std::uint64_t unach = 0, ukon = 0, u = 0;

    bool operator==(const Outcome&) const = default;
};

void print(const char* name, const Outcome& o)
{
    std::fprintf(stderr, "  %s: fault %d at %08x, found %d, unach %a, ukon %a, u %a\n", name, o.fault.number,
                 static_cast<unsigned>(o.fault.place), o.found ? 1 : 0, std::bit_cast<double>(o.unach),
                 std::bit_cast<double>(o.ukon), std::bit_cast<double>(o.u));
}

template <class Bracket, class Solve>
Outcome outcome_of(Bracket bracket, Solve solve)
{
    Outcome o;
    try {
        Real unach = window_low;
        Real ukon = window_high;
        o.found = bracket(unach, ukon);
        o.unach = bits(unach);
        o.ukon = bits(ukon);
        if (o.found)
            o.u = bits(solve(unach, ukon));
    } catch (const Fault& fault) {
        o.fault = fault;
    }
    return o;
}

// Both solvers on one state; their outcome, which must be the same.
Outcome solve_both(FastPotential& solver, const CellParams& p, const CellState& s)
{
    const Outcome plain = outcome_of([&](Real& lo, Real& hi) { return find_potential_bracket(p, s, lo, hi); },
                                     [&](Real lo, Real hi) { return solve_potential(p, s, lo, hi); });
    const Outcome fast = outcome_of([&](Real& lo, Real& hi) { return solver.find_bracket(p, s, lo, hi); },
                                    [&](Real lo, Real hi) { return solver.solve(lo, hi); });
    if (!(fast == plain)) {
        print("plain", plain);
        print("fast ", fast);
        broken("the fast potential solve differs from the plain one");
    }
    return plain;
}

// The solve, the rates and, when step is true, the integration step that
// follows them, as the time course does it. False when the run would end
// there: a fault, no bracket, or low sodium.
bool advance(FastPotential& solver, const CellParams& p, CellState& s, bool step)
{
    const Outcome o = solve_both(solver, p, s);
    if (o.fault.number != 0 || !o.found)
        return false;
    s.u = std::bit_cast<double>(o.u);
    try {
        cell_rates(p, s);
        if (!step)
            return true;
        const PlaceScope place(place_time_step);
        s.na = dt * s.prna + s.na;
        if (s.na <= low_sodium)
            return false;
        s.k = s.prk * dt + s.k;
        s.cl = s.prcl * dt + s.cl;
        refresh_balance(p, s);
        s.t = s.t + dt;
    } catch (const Fault&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    set_arithmetic_fault_handler(throw_fault);
    return 0;
}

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

    FastPotential solver;
    if (advance(solver, p, s, true))
        advance(solver, p, s, false);  // the next solve, from the first one's bracket
    require(current_fault_place() == 0, "a fault place outlives its routine");
    return 0;
}
