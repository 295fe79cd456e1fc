#include "study/reading/base_file.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <cellsim/parameter_file.hpp>

#include "study/parameters.hpp"
#include "study/reading/bounded_read.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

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
    case ESPIPE: return "not a regular file (a FIFO, a device or a socket); name a file";
    default: return std::string("cannot be read (fault 100: ") + std::strerror(error) + ")";
    }
}

// Lines end at CR (with one LF after it) or at a lone LF, as the reader
// counts them.
std::size_t line_of(std::string_view bytes, std::size_t at)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < at && i < bytes.size(); ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    return line;
}

// The token as the file has it: up to the next separator (codes 32 and
// below but Ctrl-Z), at most a reader's token and a little.
std::string_view token_at(std::string_view bytes, std::size_t at)
{
    std::size_t end = at;
    while (end < bytes.size() && end - at <= max_real_token &&
           !(static_cast<unsigned char>(bytes[end]) <= 32 && bytes[end] != 26))
        ++end;
    return bytes.substr(at, end - at);
}

}  // namespace

BaseFile read_base_file(const std::filesystem::path& path, const std::string& shown)
{
    BaseFile base;
    base.shown = shown;
    const int fd = open_regular_input(path);
    if (fd < 0)
        fail("base file " + shown + ": " + fault_words(errno));
    // Block after block until the reader stops short of the bytes read (or
    // the file ends): what it did with them is what it does with the file.
    std::string bytes;
    ReadResult read;
    std::size_t used = 0;
    for (bool end = false;;) {
        if (!end) {
            const std::size_t had = bytes.size();
            bytes.resize(had + 65536);
            ssize_t n = 0;
            do
                n = ::read(fd, bytes.data() + had, 65536);
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                fail("base file " + shown + ": " + fault_words(error));
            }
            bytes.resize(had + static_cast<std::size_t>(n));
            end = n == 0;
        }
        ParamSource in(bytes);
        read = read_params(in);
        used = in.consumed();
        if (used < bytes.size() || end)
            break;
        if (bytes.size() >= max_base_read) {
            ::close(fd);
            fail("base file " + shown + ": its 17 parameters do not end within its first 1 MiB; not a data.txt");
        }
    }
    ::close(fd);
    if (read.status != ReadStatus::ok) {
        const std::string token(token_at(bytes, read.refused_at));
        fail("base file " + shown + ":" + std::to_string(line_of(bytes, read.refused_at)) + ": " +
             std::string(param_names[static_cast<std::size_t>(read.refused_param)]) + ": \"" + token +
             "\" refused by the parameter reader (fault 106: invalid number)");
    }
    bytes.resize(used);
    base.bytes = std::move(bytes);
    base.params = read.params;
    return base;
}

}  // namespace cellsim::study
