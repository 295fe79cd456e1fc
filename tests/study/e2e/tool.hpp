// Runs the real cellsim-study (or cellsim) binary in a scratch folder and
// returns its console output and exit status.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cellsim::study_e2e {

inline const std::string study_binary = CELLSIM_STUDY_BINARY;
inline const std::string cellsim_binary = CELLSIM_BINARY;

struct Outcome {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status; -signal when a signal ended it
};

// Called once the process runs, with its id; it must not wait for it.
using WhileRunning = std::function<void(int pid)>;

// Runs binary with args in dir, stdin from /dev/null, stdout and stderr to
// files (never a terminal), or stderr to a pseudo-terminal when
// `stderr_terminal`; kills it after a generous time limit.
Outcome run_in(const std::filesystem::path& dir, const std::string& binary, const std::vector<std::string>& args,
               const WhileRunning& while_running = {}, bool stderr_terminal = false);

inline Outcome study(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const WhileRunning& while_running = {})
{
    return run_in(dir, study_binary, args, while_running);
}

// A fresh folder, removed with all it holds when the object goes.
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

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The file names and bytes of every regular file under a folder, except
// manifest.json, sorted: two result folders compare equal when these do.
std::vector<std::pair<std::string, std::string>> folder_bytes(const std::filesystem::path& dir);

std::filesystem::path source_dir();

// The bundled example's data.txt.
std::string example_data();

}  // namespace cellsim::study_e2e
