// The end-to-end tests' way of running a program: a real process in a
// folder of its own, its console collected, its exit status decoded, its
// files read back. Both programs' end-to-end tests run through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes (a symbolic link in it is removed, never its
// target).
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file read whole; "" when it is missing.
std::string read_file(const std::filesystem::path& path);
// A file written whole (created or truncated); throws when it cannot be.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The root of the source tree.
inline std::filesystem::path source_dir() { return CELLSIM_SOURCE_DIR; }

struct Command {
    std::string binary;
    std::vector<std::string> args;
    std::filesystem::path dir;                     // the working directory
    std::vector<std::string> environment;          // NAME=value, added to the inherited or replacing it
    std::optional<std::uint64_t> file_size_limit;  // RLIMIT_FSIZE, in bytes
    bool console_gone = false;                     // standard output is a pipe no one reads any more
    bool stderr_terminal = false;                  // standard error is a pseudo-terminal
    std::chrono::seconds time_limit{240};          // then the process is killed
};

struct Outcome {
    std::string out;      // standard output
    std::string err;      // standard error
    int status = -1;      // the exit status; -signal when a signal ended it
    bool killed = false;  // it outlived the time limit
};

// Called once the process runs, with its id; it must not wait for it.
using WhileRunning = std::function<void(int pid)>;

// Runs the command with stdin from /dev/null and stdout and stderr into
// files (never a terminal unless asked), SIGPIPE and SIGXFSZ at their
// defaults; waits for it to end, or kills it at the time limit.
Outcome run_command(const Command& command, const WhileRunning& while_running = {});

}  // namespace cellsim::testing
