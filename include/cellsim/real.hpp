// Real: an IEEE double whose every operation is checked as it is evaluated.
//
// The program's reals are doubles, and an arithmetic fault must end the run at
// the very operation that raises it, so that the fault number and the bytes
// already written are those of the first failing operation in the order the
// expressions are written. Every +, -, *, / and every exp and ln on a Real
// therefore checks its own result:
//   division by zero (also 0/0)            -> fault 200
//   a result beyond the double range       -> fault 205
//   exp of an argument with |x| >= 127 ln 2 -> fault 205
//   ln of zero or of a negative number     -> fault 207
// Underflow is not a fault. Since no infinity or NaN ever gets past a check,
// "the result is infinite" is exactly "this operation overflowed".
//
// C++ leaves unspecified which of the two operands of one operator is
// evaluated first. That choice cannot change the ending: wherever two
// operands of one operator could raise faults of different numbers or
// places, the code computes them in statements of their own, in the order
// the model writes them.
//
// A fault is thrown as a Fault value that carries the fault number and the
// place code of the routine that is running (cellsim/fault_places.hpp); the
// engine catches it where the run ends and makes it the ending of the run.
// The current place is kept per thread, so that runs in different threads
// name their own places.
#pragma once

#if defined(__FAST_MATH__)
#error "the model's arithmetic must be IEEE doubles as written: compile without -ffast-math"
#endif

#include <cmath>
#include <compare>
#include <cstdint>

namespace cellsim {

using FaultPlace = std::uint32_t;  // printed as XXXX:XXXX

enum FaultNumber : int {
    fault_division_by_zero = 200,
    fault_overflow = 205,
    fault_invalid_operation = 207,
};

// The fault that ends a run: its number and the place that raised it.
// Number 0 means none.
struct Fault {
    int number = 0;
    FaultPlace place = 0;

    friend bool operator==(const Fault&, const Fault&) = default;
};

// Throws Fault{number, place}.
[[noreturn]] void raise_fault(int number, FaultPlace place);

// Throws the arithmetic fault at the place of the routine now running.
[[noreturn]] void arithmetic_fault(int number);

class Real {
public:
    constexpr Real() = default;
    constexpr Real(double v) : v_(v) {}  // NOLINT: a literal is a Real

    [[nodiscard]] constexpr double value() const { return v_; }

    friend Real operator+(Real a, Real b) { return checked(a.v_ + b.v_); }
    friend Real operator-(Real a, Real b) { return checked(a.v_ - b.v_); }
    friend Real operator*(Real a, Real b) { return checked(a.v_ * b.v_); }
    friend Real operator/(Real a, Real b)
    {
        if (b.v_ == 0.0) [[unlikely]]
            arithmetic_fault(fault_division_by_zero);
        return checked(a.v_ / b.v_);
    }
    friend constexpr Real operator-(Real a) { return Real(-a.v_); }

    friend constexpr bool operator==(Real a, Real b) { return a.v_ == b.v_; }
    friend constexpr std::partial_ordering operator<=>(Real a, Real b) { return a.v_ <=> b.v_; }

    friend Real abs(Real a) { return Real(std::fabs(a.v_)); }
    friend Real exp(Real a);
    friend Real ln(Real a);

private:
    static Real checked(double r)
    {
        if (std::isinf(r)) [[unlikely]]
            arithmetic_fault(fault_overflow);
        return Real(r);
    }

    double v_ = 0.0;
};

// 127 ln 2: the magnitude from which exp counts as an overflow, either sign.
inline constexpr double exp_limit = 127.0 * 0.693147180559945309417;

inline Real exp(Real a)
{
    if (!(std::fabs(a.v_) < exp_limit)) [[unlikely]]
        arithmetic_fault(fault_overflow);
    return Real(std::exp(a.v_));
}

inline Real ln(Real a)
{
    if (!(a.v_ > 0.0)) [[unlikely]]
        arithmetic_fault(fault_invalid_operation);
    return Real(std::log(a.v_));
}

}  // namespace cellsim
