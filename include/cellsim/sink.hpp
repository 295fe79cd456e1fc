// Where the bytes of res.txt go while a run computes them. The engine hands
// every field to the sink as soon as it is formatted, so a sink that passes
// each put straight on (FileSink) holds, whatever ends the run, exactly the
// bytes written before the end.
#pragma once

#include <string>
#include <string_view>

namespace cellsim {

class ResultSink {
public:
    virtual ~ResultSink() = default;

    // Takes the next bytes of the result file; false when they could not be
    // kept, which ends the run with fault 101.
    virtual bool put(std::string_view bytes) = 0;

    // False for a sink that keeps no bytes: the engine then skips the
    // formatting, but computes every value (and raises every fault) as before.
    [[nodiscard]] virtual bool wants_bytes() const { return true; }
};

// Discards everything, and costs nothing: for callers that want the values.
class NullSink final : public ResultSink {
public:
    bool put(std::string_view) override { return true; }
    [[nodiscard]] bool wants_bytes() const override { return false; }
};

// Keeps the bytes in memory.
class MemorySink final : public ResultSink {
public:
    bool put(std::string_view bytes) override;  // false when memory runs out
    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    void clear() { bytes_.clear(); }

private:
    std::string bytes_;
};

// Writes each put to a file descriptor at once, with no user-space buffer,
// so that nothing needs flushing whatever ends the process. An interrupted
// or short write is continued; any other failure is reported by put.
class FileSink final : public ResultSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool put(std::string_view bytes) override;
    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace cellsim
