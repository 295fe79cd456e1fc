#include "model/fast_potential.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "numerics/zeroin.hpp"

namespace cellsim {

FastPotential::FastPotential()
{
    Real x = window_low;
    for (int i = 0; i < grid_points; ++i) {
        x_[i] = x.value();
        exp_x_[i] = exp(x).value();
        x = x + grid_step;
    }
    // Blocks are evaluated whole: the points past the grid only fill the
    // last one, and are never looked at.
    for (int i = grid_points; i < padded_points; ++i) {
        x_[i] = 1.0;
        exp_x_[i] = 1.0;
    }
    limit_ = 0;
    while (x_[limit_] < window_high)
        ++limit_;
}

void FastPotential::prepare(const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_residual);
    const Real pump = p.beta * s.na;
    c_ = (pump * (1.0 - 1.0 / p.gamma)).value();
    A_ = ((p.pcl * p.cl0 + p.pk * s.k) + p.pna * s.na).value();
    B_ = ((p.pcl * s.cl + p.pk * p.k0) + p.pna * p.na0).value();
    evaluated_ = 0;
    if (++stamp_ == 0) {  // after 2^32 solves: start the cache afresh
        cache_.fill(Slot{});
        stamp_ = 1;
    }
}

namespace {

// Two doubles side by side (GCC and Clang vector types), as SSE2 has them.
constexpr int lanes = 2;
using Lanes = double __attribute__((vector_size(lanes * sizeof(double))));
using Mask = long long __attribute__((vector_size(lanes * sizeof(long long))));

Lanes load(const double* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

// Residuals of the grid points up to (at least) last, a block at a time,
// unchecked so that they are computed side by side: the scan checks each
// result before it uses it.
void FastPotential::evaluate(int last)
{
    const double c = c_, A = A_, B = B_;
    int first = evaluated_;
    for (; first < last; first += block) {
        for (int i = first; i < first + block; i += lanes) {
            const Lanes P = c / load(&x_[i]);
            store(&f_[i], (A + P) * load(&exp_x_[i]) - (B + P));
        }
    }
    evaluated_ = first;
}

// True when the plain scan finds nothing in the intervals first to
// first + block - 1: every residual finite, and every product flo fhi
// finite and not negative (0 <= flo fhi <= max, false for NaN), so that
// no fault is raised and no bracket is taken there.
bool FastPotential::quiet(int first)
{
    static_assert(block % lanes == 0);
    evaluate(first + block + 1);
    Mask events = {};
    for (int i = first; i < first + block; i += lanes) {
        const Lanes product = load(&f_[i]) * load(&f_[i + 1]);
        events |= ~((product >= 0.0) & (product <= DBL_MAX));
    }
    return (events[0] | events[1]) == 0;
}

bool FastPotential::find_bracket(const CellParams& p, const CellState& s, Real& unach, Real& ukon)
{
    prepare(p, s);
    // Whole blocks of intervals below the limit in which nothing happens...
    int first = 0;
    while (first + block < limit_ && quiet(first))
        first += block;
    // ...then the plain scan, step by step, from the block where something does.
    evaluate(std::min(first + block, limit_) + 1);
    const auto f = [this](int i) {
        if (!std::isfinite(f_[i])) [[unlikely]] {
            const PlaceScope place(place_residual);
            arithmetic_fault(fault_overflow);
        }
        return Real(f_[i]);
    };

    const PlaceScope place(place_bracket_scan);
    for (int i = first;; ++i) {
        const Real flo = f(i);
        const Real x = x_[i + 1];
        const Real fhi = f(i + 1);
        if (x >= window_high) {
            unach = x - grid_step;
            ukon = x;
            return false;
        }
        if (flo * fhi < 0.0 && flo != 0.0 && fhi != 0.0) {
            unach = x - grid_step;
            ukon = x;
            remember(x, fhi);  // zeroin starts there
            return true;
        }
    }
}

Real FastPotential::residual(Real u)
{
    const PlaceScope place(place_residual);
    const Real P = Real(c_) / u;
    return (Real(A_) + P) * exp(u) - (Real(B_) + P);
}

// Open addressing from the top bits of a multiplicative hash of the bits of
// u: the slot holding u this solve, or else the free slot where it belongs,
// or nullptr when the table is full.
FastPotential::Slot* FastPotential::find_slot(Real u)
{
    const auto key = std::bit_cast<std::uint64_t>(u.value());
    std::uint64_t h = (key * 0x9E37'79B9'7F4A'7C15u) >> (64 - cache_bits);
    for (int probes = 0; probes < cache_slots; ++probes, h = (h + 1) % cache_slots) {
        Slot& slot = cache_[h];
        if (slot.stamp != stamp_ || slot.key == key)
            return &slot;
    }
    return nullptr;
}

void FastPotential::remember(Real u, Real value)
{
    if (Slot* slot = find_slot(u))
        *slot = Slot{std::bit_cast<std::uint64_t>(u.value()), stamp_, value.value()};
}

Real FastPotential::cached_residual(Real u)
{
    Slot* slot = find_slot(u);
    if (slot != nullptr && slot->stamp == stamp_)
        return slot->value;
    const Real value = residual(u);
    if (slot != nullptr)
        *slot = Slot{std::bit_cast<std::uint64_t>(u.value()), stamp_, value.value()};
    return value;
}

bool detail::refinement_is_safe(double c, double A, double B, double lo, double hi)
{
    // A bracket narrower than 1 inside the window, where 0.002 < exp(u) < 1.3.
    if (!(lo >= window_low && hi <= window_high + grid_step && lo <= hi && hi - lo <= 1.0))
        return false;
    if (!(hi < 0.0 || lo > 0.0))
        return false;  // 0 in the bracket: P = c / u may divide by zero
    // Every P computed in the bracket lies between these two, since c / u is
    // monotone there and rounding is monotone.
    const double P1 = c / lo, P2 = c / hi;
    const double P_max = std::max(std::fabs(P1), std::fabs(P2));
    if (!(std::max({std::fabs(A), std::fabs(B), P_max}) <= 1e290))
        return false;
    // Likewise A + P and B + P lie between their values at the ends, so they
    // keep one sign over the bracket when they have it at both.
    const double a1 = A + P1, a2 = A + P2, b1 = B + P1, b2 = B + P2;
    if (a1 == 0.0 || a2 == 0.0 || b1 == 0.0 || b2 == 0.0 || std::signbit(a1) != std::signbit(a2)
        || std::signbit(b1) != std::signbit(b2))
        return false;
    // Then |X| = |(A + P) exp(u)| and |Y| = |B + P| are at least m (with a
    // margin for the rounding of exp and of the product), and |F| <= f_max.
    const double m = std::min(std::min(std::fabs(a1), std::fabs(a2)) * 0.002 * 0.5,
                              std::min(std::fabs(b1), std::fabs(b2)));
    const double f_max = 2.0 * (1.3 * (std::fabs(A) + P_max) + std::fabs(B) + P_max);
    return m >= 1e-280 && f_max <= 1e80 * m;
}

Real FastPotential::solve(Real unach, Real ukon)
{
    const PlaceScope place(place_refinement);
    const auto F = [this](Real u) { return cached_residual(u); };
    Real tol = 0.1;
    Real u;
    // Only the last call's result is used; the nine before it matter only
    // through the faults they might raise.
    const bool skip = detail::refinement_is_safe(c_, A_, B_, unach.value(), ukon.value());
    for (int i = 0; i < 10; ++i) {
        tol = tol * 0.1;
        if (i < 9 && skip)
            continue;
        u = zeroin(unach, ukon, tol, F);
    }
    return u;
}

}  // namespace cellsim
