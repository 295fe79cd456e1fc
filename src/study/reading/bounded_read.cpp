/*
 * Reads files without trusting their size or kind. Small inputs are gathered block by block and
 * refused once they pass the limit; tables go through LineReader, whose next() cuts lines from a
 * buffer that fill() tops up. Position, line number, offsets and hash are shared between those
 * two, so the hash covers the blocks read, which may run ahead of the lines returned. Failures are
 * reported by exceptions, except in open_regular_input, which uses errno.
 */
#include "study/reading/bounded_read.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace {

constexpr std::size_t block_size = 65536;

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Reads up to n bytes, EINTR retried: the count, or -1 with errno set.
ssize_t read_some(int fd, char* into, std::size_t n)
{
    for (;;) {
        const ssize_t r = ::read(fd, into, n);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

}  // namespace

std::string Fnv1a::hex() const
{
    // Zero-padded to 16 digits, so fingerprints have one length; with the NUL they need 17 of the
    // 20 bytes.
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string read_small_input(const std::filesystem::path& path, const std::string& shown, const std::string& what,
                             std::size_t limit)
{
    // Not blocking on open: a FIFO nobody writes to is read as empty, not
    // waited on for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            fail(shown + ": no such file");
        fail(shown + ": cannot be read: " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(shown + ": a folder, not a file");
    }
    // O_NONBLOCK was wanted for the open only. Left on, a read from a FIFO whose writer is slow
    // would fail with EAGAIN instead of waiting.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The overload below leaves the descriptor open, so it is closed here on both the normal and
    // the throwing path.
    try {
        std::string bytes = read_small_input(fd, shown, what, limit);
        ::close(fd);
        return bytes;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::string read_small_input(int fd, const std::string& shown, const std::string& what, std::size_t limit)
{
    std::string bytes;
    char block[block_size];
    for (;;) {
        const ssize_t n = read_some(fd, block, sizeof block);
        if (n < 0)
            fail(shown + ": cannot be read: " + std::strerror(errno));
        if (n == 0)
            return bytes;
        // Tested before appending, so bytes never grows past the limit; an input of exactly limit
        // bytes is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            fail(shown + ": longer than " + mebibytes(limit) + "; not " + what);
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

int open_regular_input(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may change errno, which the caller reads to learn the cause.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
        return -1;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

LineReader::LineReader(int fd, std::filesystem::path shown, std::size_t max_line)
    : fd_(fd), shown_(std::move(shown)), max_line_(max_line)
{
}

bool LineReader::fill()
{
    if (eof_)
        return false;
    // Drop the lines already handed out. This moves the buffer, so a view returned by next() holds
    // only until the following call.
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    const std::size_t had = buf_.size();
    buf_.resize(had + block_size);
    const ssize_t n = read_some(fd_, buf_.data() + had, block_size);
    if (n < 0) {
        const int error = errno;
        buf_.resize(had);
        throw std::runtime_error(shown_.string() + ": cannot be read: " + std::strerror(error));
    }
    buf_.resize(had + static_cast<std::size_t>(n));
    hash_.add(std::string_view(buf_).substr(had));
    bytes_read_ += static_cast<std::uint64_t>(n);
    if (n == 0)
        eof_ = true;
    return n > 0;
}

std::optional<std::string_view> LineReader::next()
{
    std::size_t searched = pos_;
    for (;;) {
        const std::size_t nl = buf_.find('\n', searched);
        if (nl != std::string::npos) {
            ++number_;
            start_ = end_;
            // Offsets add up line lengths, LF included, and so do not depend on buffer moves. For
            // "ab\ncd" the lines span 0 to 3 and 3 to 5, and the second is not whole.
            end_ = start_ + static_cast<off_t>(nl + 1 - pos_);
            whole_ = true;
            const std::string_view line = std::string_view(buf_).substr(pos_, nl - pos_);
            pos_ = nl + 1;
            return line;
        }
        // Reached only when the buffered rest has no LF. Checking before each refill keeps the
        // buffer within max_line_ plus one block.
        if (buf_.size() - pos_ > max_line_)
            fail_at(shown_.string(), number_ + 1, 1, "a line of more than " + mebibytes(max_line_) +
                                                         "; not a table this tool reads");
        // Kept relative to the unread part, so that only newly read bytes are searched and a long
        // line is not rescanned for every block.
        searched = buf_.size() - pos_;
        if (!fill()) {
            // Nothing is left after the last LF, or the file is empty; number() and the offsets
            // keep the values of the last line.
            if (pos_ == buf_.size())
                return std::nullopt;
            ++number_;
            start_ = end_;
            end_ = start_ + static_cast<off_t>(buf_.size() - pos_);
            whole_ = false;
            const std::string_view line = std::string_view(buf_).substr(pos_);
            pos_ = buf_.size();
            return line;
        }
        searched += pos_;  // fill() moved the unread bytes to the front
    }
}

}  // namespace cellsim::study
