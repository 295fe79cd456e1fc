#include "study/e2e/tool.hpp"

#include <algorithm>

namespace cellsim::study_e2e {

namespace fs = std::filesystem;

Outcome run_in(const fs::path& dir, const std::string& binary, const std::vector<std::string>& args,
               const WhileRunning& while_running, bool stderr_terminal)
{
    testing::Command command;
    command.binary = binary;
    command.args = args;
    command.dir = dir;
    command.stderr_terminal = stderr_terminal;
    // The C locale of a bare machine, whatever the one the tests run in: the
    // tool and the gnuplot it runs must not depend on it.
    command.environment = {"LC_ALL=C", "LANG=C"};
    return testing::run_command(command, while_running);
}

std::vector<std::pair<std::string, std::string>> folder_bytes(const fs::path& dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "manifest.json" && e.path().filename() != "study.lock")
            files.emplace_back(fs::relative(e.path(), dir).string(), read_file(e.path()));
    std::sort(files.begin(), files.end());
    return files;
}

std::string example_data() { return read_file(source_dir() / "examples" / "data.txt"); }

}  // namespace cellsim::study_e2e
