// A library the end-to-end tests preload into cellsim (LD_PRELOAD) to make
// its file operations fail the way a disk, a network file system or a signal
// can make them fail, without any help from the program. It wraps read,
// write and close, and acts only on the descriptors of the run's two files,
// recognised by name (/proc/self/fd), so the console and anything the C
// library or a sanitizer does are left alone. Settings, from the environment:
//
//   CELLSIM_SHIM_TRACE=1          every write to res.txt is logged on stderr
//                                 as "write N" (N: the bytes asked)
//   CELLSIM_SHIM_FAIL_WRITE=N     the N-th write to res.txt fails (EIO) and
//                                 writes nothing
//   CELLSIM_SHIM_SHORT_WRITES=1   every write to res.txt writes only the first
//                                 half (rounded up) of its bytes
//   CELLSIM_SHIM_INTERRUPT_WRITES=1  the first write to res.txt, and every
//                                 second one after, is interrupted (EINTR)
//                                 before it writes anything
//   CELLSIM_SHIM_FAIL_CLOSE=EIO|EINTR  closing res.txt closes it, then
//                                 reports that error
//   CELLSIM_SHIM_FAIL_READ=N      the N-th read of data.txt fails (EIO)
//   CELLSIM_SHIM_INTERRUPT_READS=1  every second read of data.txt, the first
//                                 included, is interrupted (EINTR)
//   CELLSIM_SHIM_DISK_FULL_AT=NAME  a disk that fills up: from the first
//                                 write to a file named NAME on, every write
//                                 and pwrite to any file fails (ENOSPC)
//
// Counts start at 1 and cover every call, interrupted or not.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using CloseFn = int (*)(int);

template <class Fn>
Fn next_definition(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

long setting(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

int close_error()
{
    const char* value = std::getenv("CELLSIM_SHIM_FAIL_CLOSE");
    if (value == nullptr)
        return 0;
    return std::strcmp(value, "EINTR") == 0 ? EINTR : EIO;
}

// Whether the descriptor is open on a file of this name, in any folder.
bool names(int fd, const char* name)
{
    if (fd <= STDERR_FILENO)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char* base = std::strrchr(target, '/');
    return std::strcmp(base == nullptr ? target : base + 1, name) == 0;
}

long writes = 0;
long reads = 0;
bool disk_full = false;

// Whether this write finds the disk full (and this one fills it).
bool finds_disk_full(int fd)
{
    const char* at = std::getenv("CELLSIM_SHIM_DISK_FULL_AT");
    if (at == nullptr || fd <= STDERR_FILENO)
        return false;
    if (!disk_full && names(fd, at))
        disk_full = true;
    return disk_full;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count)
{
    static const WriteFn real_write = next_definition<WriteFn>("write");
    if (finds_disk_full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    if (!names(fd, "res.txt"))
        return real_write(fd, buf, count);
    const long n = ++writes;
    if (setting("CELLSIM_SHIM_TRACE") != 0) {
        char line[48];
        const int len = std::snprintf(line, sizeof line, "write %zu\n", count);
        real_write(STDERR_FILENO, line, static_cast<size_t>(len));
    }
    if (n == setting("CELLSIM_SHIM_FAIL_WRITE")) {
        errno = EIO;
        return -1;
    }
    if (setting("CELLSIM_SHIM_INTERRUPT_WRITES") != 0 && n % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    if (setting("CELLSIM_SHIM_SHORT_WRITES") != 0)
        count = (count + 1) / 2;
    return real_write(fd, buf, count);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    static const PwriteFn real_pwrite = next_definition<PwriteFn>("pwrite");
    if (finds_disk_full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real_pwrite(fd, buf, count, offset);
}

extern "C" ssize_t read(int fd, void* buf, size_t count)
{
    static const ReadFn real_read = next_definition<ReadFn>("read");
    if (!names(fd, "data.txt"))
        return real_read(fd, buf, count);
    const long n = ++reads;
    if (n == setting("CELLSIM_SHIM_FAIL_READ")) {
        errno = EIO;
        return -1;
    }
    if (setting("CELLSIM_SHIM_INTERRUPT_READS") != 0 && n % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return real_read(fd, buf, count);
}

extern "C" int close(int fd)
{
    static const CloseFn real_close = next_definition<CloseFn>("close");
    const int error = names(fd, "res.txt") ? close_error() : 0;
    const int result = real_close(fd);
    if (error == 0 || result != 0)
        return result;
    errno = error;
    return -1;
}
