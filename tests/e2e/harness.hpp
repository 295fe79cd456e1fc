// Runs the real cellsim binary in a fresh temporary folder and returns what
// it left behind: the bytes of res.txt, the console bytes and the exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace cellsim::e2e {

// What the folder holds in place of data.txt and res.txt before the run,
// besides the plain files of RunSetup.
enum class Special {
    none,
    res_directory,   // res.txt is a directory
    res_read_only,   // res.txt holds prior_res and has no write permission bits
    data_directory,  // data.txt is a directory
    res_dev_full,    // res.txt is a symbolic link to /dev/full: every write fails
    res_hard_link,   // res.txt is a second name of data.txt
    res_symlink,     // res.txt is a symbolic link to data.txt
    // res.txt is a FIFO whose only reader closes it once the program has
    // opened it, before the program can write. To know when that is, the
    // harness feeds data.txt, a FIFO too, itself: a pipe's worth of letters,
    // which the program can read only after it has opened res.txt, and then
    // the bytes of data; the letters join the title line.
    res_fifo_reader_gone,
};

struct RunSetup {
    RunSetup(std::optional<std::string> data_ = std::nullopt, std::optional<std::string> prior_res_ = std::nullopt,
             Special special_ = Special::none)
        : data(std::move(data_)), prior_res(std::move(prior_res_)), special(special_)
    {
    }

    std::optional<std::string> data;       // the bytes of data.txt; none: no data.txt
    std::optional<std::string> prior_res;  // a res.txt that exists before the run
    Special special = Special::none;
    std::optional<std::uint64_t> file_size_limit;  // the run's RLIMIT_FSIZE, in bytes
    bool console_gone = false;                     // standard output is a pipe no one reads any more
    std::vector<std::string> environment;          // NAME=value, added to the run's or replacing its own

    // The same setup with one more condition.
    [[nodiscard]] RunSetup with_file_size_limit(std::uint64_t bytes) const
    {
        RunSetup s = *this;
        s.file_size_limit = bytes;
        return s;
    }
    [[nodiscard]] RunSetup with_console_gone() const
    {
        RunSetup s = *this;
        s.console_gone = true;
        return s;
    }
    [[nodiscard]] RunSetup with_environment(std::vector<std::string> env) const
    {
        RunSetup s = *this;
        s.environment = std::move(env);
        return s;
    }
};

// What res.txt is after the run (seen with lstat, never followed).
enum class FileKind { absent, file, directory, other };

// What a run of the program left: res.txt, the console, the exit status.
struct ProgramRun {
    FileKind res_kind = FileKind::absent;
    std::string res;      // the bytes of res.txt when it is a regular file
    std::string console;  // everything the program wrote to standard output
    std::string errors;   // everything it wrote to standard error
    std::string data;     // the bytes of data.txt after the run when it is a regular file
    int status = -1;      // the exit status; -signal when a signal ended it
};

// The two builds of the program: the fast potential solve (the program
// itself) and the plain one it is compared with.
inline const std::string fast_binary = CELLSIM_BINARY;
inline const std::string plain_binary = CELLSIM_PLAIN_BINARY;

// Called once the binary is running, with its process id and its folder,
// before the harness waits for it to end (to watch res.txt grow, or to send
// it a signal). It must not wait for the process itself.
using WhileRunning = std::function<void(int pid, const std::filesystem::path& dir)>;

// Runs the binary with the folder as working directory, no arguments and
// stdin from /dev/null; kills it after a few seconds if it has not ended.
ProgramRun run_cellsim(const RunSetup& setup, const std::string& binary = fast_binary,
                      const WhileRunning& while_running = {});

// The common case: a data.txt with these bytes and nothing else.
inline ProgramRun run_cellsim(std::string_view data, const std::string& binary = fast_binary)
{
    return run_cellsim(RunSetup{std::string(data), std::nullopt, Special::none}, binary);
}

// The environment that preloads the test library that makes file operations
// of the run fail (tests/support/io_shim.cpp), with its settings; also
// tells AddressSanitizer, in a sanitizer build, that the library comes first.
std::vector<std::string> io_shim_environment(const std::vector<std::string>& settings);

using testing::read_file;
using testing::source_dir;
using testing::write_file;

// A parameter file: a title line, the numbers on one line, a comment line,
// each ended by CR LF.
std::string data_file(std::string_view numbers);

const char* kind_name(FileKind kind);

}  // namespace cellsim::e2e
