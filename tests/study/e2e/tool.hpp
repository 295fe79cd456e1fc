// Runs the real cellsim-study (or cellsim) binary in a scratch folder and
// returns its console output and exit status, through the end-to-end tests'
// process runner (support/process.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace cellsim::study_e2e {

inline const std::string study_binary = CELLSIM_STUDY_BINARY;
inline const std::string cellsim_binary = CELLSIM_BINARY;

using testing::Outcome;
using testing::read_file;
using testing::ScratchDir;
using testing::source_dir;
using testing::WhileRunning;
using testing::write_file;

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

// The file names and bytes of every regular file under a folder, except
// manifest.json and the lock file study.lock (which holds nothing), sorted:
// two result folders compare equal when these do.
std::vector<std::pair<std::string, std::string>> folder_bytes(const std::filesystem::path& dir);

// The bundled example's data.txt.
std::string example_data();

}  // namespace cellsim::study_e2e
