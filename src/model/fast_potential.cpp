#include "model/fast_potential.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "numerics/zeroin.hpp"
#include "numerics/zeroin_unchecked.hpp"

namespace cellsim {

FastPotential::FastPotential() : grid_(&scan_grid()) {}

void FastPotential::prepare(const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_residual);
    const Real pump = p.beta * s.na;
    c_ = (pump * (1.0 - 1.0 / p.gamma)).value();
    A_ = ((p.pcl * p.cl0 + p.pk * s.k) + p.pna * s.na).value();
    B_ = ((p.pcl * s.cl + p.pk * p.k0) + p.pna * p.na0).value();
    evaluated_ = 0;
    end_x_[0] = end_x_[1] = std::nan("");  // equal to no u: the ends belong to one state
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
            const Lanes P = c / load(&grid_->x[i]);
            store(&f_[i], (A + P) * load(&grid_->exp_x[i]) - (B + P));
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

FastPotential::ScanEnd FastPotential::blocked_scan()
{
    const int limit = grid_->limit;
    // Whole blocks of intervals below the limit in which nothing happens...
    int first = 0;
    while (first + block < limit && quiet(first))
        first += block;
    // ...then the plain scan, step by step, from the block where something does.
    evaluate(std::min(first + block, limit) + 1);
    scan_residuals_ = evaluated_;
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
        const Real fhi = f(i + 1);
        if (i + 1 == limit)
            return {i, false, flo.value(), fhi.value()};
        if (flo * fhi < 0.0 && flo != 0.0 && fhi != 0.0)
            return {i, true, flo.value(), fhi.value()};
    }
}

double FastPotential::grid_residual(int i)
{
    ++scan_residuals_;
    const double P = c_ / grid_->x[i];
    return (A_ + P) * grid_->exp_x[i] - (B_ + P);
}

// The last point of the longest run from `from` (at most `last`) that can be
// proved to keep one sign, found by doubling and then halving its length;
// `from` itself when none is proved.
int FastPotential::proved_run_end(const ResidualCoefficients& r, int from, int last) const
{
    const ScanGrid& g = *grid_;
    int proved = from;
    int refuted = last + 1;
    for (int length = 4;; length *= 2) {
        const int end = std::min(from + length, last);
        if (end <= proved)
            return proved;
        if (certified_sign(g, r, from, end) == 0) {
            refuted = end;
            break;
        }
        proved = end;
        if (end == last)
            return proved;
    }
    while (refuted - proved > 1) {
        const int mid = proved + (refuted - proved) / 2;
        (certified_sign(g, r, from, mid) != 0 ? proved : refuted) = mid;
    }
    return proved;
}

FastPotential::ScanEnd FastPotential::certified_scan(const ResidualCoefficients& r)
{
    const ScanGrid& g = *grid_;
    const int last = g.limit - 1;  // the interval that reaches window_high
    const int guess = last_bracket_ >= 0 && last_bracket_ < last ? last_bracket_ : last;
    scan_residuals_ = 0;

    // The intervals below i hold no event: proved from the first point up to
    // the last bracket, or as near below it as a proof reaches.
    int i = 0;
    for (int drop = 0; guess - drop > 0; drop = drop == 0 ? 1 : 2 * drop) {
        if (certified_sign(g, r, 0, guess - drop) != 0) {
            i = guess - drop;
            break;
        }
    }
    // The plain scan's walk from interval i on; under the guard no residual
    // and no product faults, and a negative product has non-zero factors.
    double flo = grid_residual(i);
    for (int walked = 1, next_jump = 2;; ++walked) {
        const double fhi = grid_residual(i + 1);
        if (i == last)
            return {i, false, flo, fhi};
        if (flo * fhi < 0.0)
            return {i, true, flo, fhi};
        ++i;
        flo = fhi;
        if (walked == next_jump) {
            next_jump *= 2;
            const int end = proved_run_end(r, i, last);
            if (end > i) {
                i = end;
                flo = grid_residual(i);
            }
        }
    }
}

bool FastPotential::find_bracket(const CellParams& p, const CellState& s, Real& unach, Real& ukon)
{
    prepare(p, s);
    const ResidualCoefficients r{c_, A_, B_};
    return take(scan_guard_holds(*grid_, r) ? certified_scan(r) : blocked_scan(), unach, ukon);
}

bool FastPotential::take(const ScanEnd& end, Real& unach, Real& ukon)
{
    const Real x = grid_->x[end.interval + 1];
    unach = x - grid_step;
    ukon = x;
    if (!end.found)
        return false;
    last_bracket_ = end.interval;
    // The residuals at the two grid points, where zeroin starts.
    end_x_[0] = grid_->x[end.interval], end_f_[0] = end.flo;
    end_x_[1] = x.value(), end_f_[1] = end.fhi;
    return true;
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
    Real tol = 0.1;
    // Only the last call's result is used; the nine before it matter only
    // through the faults they might raise.
    if (detail::refinement_is_safe(c_, A_, B_, unach.value(), ukon.value())) {
        for (int i = 0; i < 10; ++i)
            tol = tol * 0.1;
        // No operation of the call can fault either: unchecked, from the
        // residuals the scan left at the ends.
        if (unach == end_x_[0] && ukon == end_x_[1]) {
            const auto F = [this](double x) {
                const double P = c_ / x;
                return (A_ + P) * std::exp(x) - (B_ + P);
            };
            double root;
            if (zeroin_unchecked(unach.value(), ukon.value(), end_f_[0], end_f_[1], tol.value(), F, root))
                return root;
        } else {
            // One checked call, whose points other than the scan's two are all new.
            const auto F = [this](Real x) {
                if (x == end_x_[1])
                    return Real(end_f_[1]);
                if (x == end_x_[0])
                    return Real(end_f_[0]);
                return residual(x);
            };
            return zeroin(unach, ukon, tol, F);
        }
        tol = 0.1;
    }
    if (!std::isnan(end_x_[1])) {
        remember(end_x_[1], end_f_[1]);
        remember(end_x_[0], end_f_[0]);
    }
    const auto F = [this](Real x) { return cached_residual(x); };
    Real u;
    for (int i = 0; i < 10; ++i) {
        tol = tol * 0.1;
        u = zeroin(unach, ukon, tol, F);
    }
    return u;
}

}  // namespace cellsim
