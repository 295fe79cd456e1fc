/*
 * Two byte sinks, one appending to a string and one writing to a file descriptor; put returns true
 * only once all the bytes are taken.
 */
#include <cellsim/sink.hpp>

#include <cerrno>
#include <new>

#include <unistd.h>

namespace cellsim {

bool MemorySink::put(std::string_view bytes)
{
    try {
        bytes_.append(bytes);
    } catch (const std::bad_alloc&) {
        return false;  // out of memory is this sink's full disk
    }
    return true;
}

bool FileSink::put(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take fewer bytes than asked, so the next pass resumes after those.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace cellsim
