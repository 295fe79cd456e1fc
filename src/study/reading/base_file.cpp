#include "study/reading/base_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/parameter_file.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

int read_file_bytes(const std::filesystem::path& path, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

std::string read_input_file(const std::filesystem::path& path, const std::string& shown)
{
    std::string bytes;
    const int error = read_file_bytes(path, bytes);
    if (error == ENOENT)
        fail(shown + ": no such file");
    if (error == EISDIR)
        fail(shown + ": a folder, not a file");
    if (error != 0)
        fail(shown + ": cannot be read: " + std::strerror(error));
    return bytes;
}

namespace {

// What cellsim reports when it cannot read its data.txt, in its words.
std::string fault_words(int error)
{
    switch (error) {
    case ENOENT: return "not found (fault 2: file not found)";
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return "not found (fault 3: path not found)";
    case EMFILE:
    case ENFILE: return "cannot be opened (fault 4: no free file handle)";
    case EISDIR: return "a folder, not a file (fault 5: access denied)";
    case EACCES:
    case EPERM: return "cannot be opened (fault 5: access denied)";
    default: return std::string("cannot be read (fault 100: ") + std::strerror(error) + ")";
    }
}

}  // namespace

BaseFile read_base_file(const std::filesystem::path& path, const std::string& shown)
{
    BaseFile base;
    base.shown = shown;
    if (const int error = read_file_bytes(path, base.bytes); error != 0)
        fail("base file " + shown + ": " + fault_words(error));
    ParamSource in(base.bytes);
    const ReadResult read = read_params(in);
    if (read.status != ReadStatus::ok)
        fail("base file " + shown + ": refused by the parameter reader (fault 106: invalid number)");
    base.params = read.params;
    return base;
}

}  // namespace cellsim::study
