// Reading inputs in bounded memory: a small input whole up to a limit, any
// file line by line with a limit on the line, and a fingerprint of what was
// read. Nothing a user names (a device, a FIFO, a file of gigabytes) makes
// the tool hold more than these limits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace cellsim::study {

inline constexpr std::size_t max_small_input = std::size_t{16} << 20;  // a study file, a ranges file
inline constexpr std::size_t max_line_length = std::size_t{1} << 20;   // a line of a table

// FNV-1a, 64 bits: a fingerprint of bytes, as 16 hexadecimal digits.
struct Fnv1a {
    std::uint64_t h = 0xcbf29ce484222325u;
    void add(std::string_view bytes)
    {
        for (const char c : bytes) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3u;
        }
    }
    [[nodiscard]] std::string hex() const;
};

// A whole file of at most `limit` bytes: an InputError "shown: ..." when it
// is missing, a folder, unreadable or longer; `what` names the kind of
// file in that message ("a study file").
std::string read_small_input(const std::filesystem::path& path, const std::string& shown, const std::string& what,
                             std::size_t limit = max_small_input);

// The same from an open file (which stays open).
std::string read_small_input(int fd, const std::string& shown, const std::string& what,
                             std::size_t limit = max_small_input);

// Opens an input that must be a regular file, without waiting on a FIFO:
// the descriptor, or -1 with errno set (EISDIR for a folder, ESPIPE for a
// FIFO, a device or a socket).
int open_regular_input(const std::filesystem::path& path);

// The lines of a file, front to back, each without its LF (a CR before it
// kept), in a buffer of at most about `max_line` bytes: a longer line is an
// InputError naming the file and line. Every byte read is fingerprinted.
class LineReader {
public:
    LineReader(int fd, std::filesystem::path shown, std::size_t max_line = max_line_length);

    // The next line; none at the end of the file. The last line may lack
    // its LF: then whole() is false.
    std::optional<std::string_view> next();
    [[nodiscard]] bool whole() const { return whole_; }
    [[nodiscard]] std::uint64_t number() const { return number_; }  // of the line, from 1
    [[nodiscard]] off_t start() const { return start_; }          // offset of its first byte
    [[nodiscard]] off_t end() const { return end_; }              // offset after its LF

    // What was read so far: its size and fingerprint (the whole file once
    // next() has given none).
    [[nodiscard]] std::uint64_t bytes_read() const { return bytes_read_; }
    [[nodiscard]] const Fnv1a& fingerprint() const { return hash_; }

private:
    bool fill();

    int fd_;
    std::filesystem::path shown_;
    std::size_t max_line_;
    std::string buf_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool whole_ = true;
    std::uint64_t number_ = 0;
    off_t start_ = 0;
    off_t end_ = 0;
    std::uint64_t bytes_read_ = 0;
    Fnv1a hash_;
};

}  // namespace cellsim::study
