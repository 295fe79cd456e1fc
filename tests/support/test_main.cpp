/*
 * Runs the GoogleTest tests with arithmetic faults thrown as C++ exceptions, the handler being set
 * before any test starts.
 */
#include <gtest/gtest.h>

#include "support/arithmetic_fault.hpp"

namespace {

[[noreturn]] void throw_fault(int number, cellsim::FaultPlace place)
{
    throw cellsim::testing::ArithmeticFault{number, place};
}

}  // namespace

int main(int argc, char** argv)
{
    cellsim::set_arithmetic_fault_handler(throw_fault);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
