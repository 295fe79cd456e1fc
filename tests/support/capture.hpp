// Runs f with an Output on a memory sink and returns the bytes it wrote.
#pragma once

#include <string>

#include <cellsim/sink.hpp>

#include "engine/output.hpp"

namespace cellsim::testing {

template <class F>
std::string capture_output(F f)
{
    MemorySink sink;
    Output out(sink);
    f(out);
    return sink.bytes();
}

}  // namespace cellsim::testing
