// Runs f with an Output on an anonymous in-memory file and returns the bytes
// it wrote.
#pragma once

#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "engine/output.hpp"

namespace cellsim::testing {

template <class F>
std::string capture_output(F f)
{
    const int fd = ::memfd_create("capture", 0);
    Output out(fd);
    f(out);
    std::string bytes;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

}  // namespace cellsim::testing
