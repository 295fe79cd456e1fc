// Running gnuplot on a figure's script: without a shell, in the figure's
// folder, its input /dev/null.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "study/figures/plot.hpp"

extern char** environ;

namespace cellsim::study {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void spawn_failure(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

void write_whole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out)
        throw std::runtime_error(path.string() + ": cannot be written");
}

}  // namespace

void draw_figure(const FigurePlan& plan)
{
    write_whole(plan.data, plan.data_text);
    write_whole(plan.script, plan.script_text);

    // gnuplot runs in the figure's folder, on the script named relative to
    // it: "./" keeps a name that starts with '-' from reading as an option.
    const fs::path folder = plan.script.parent_path().empty() ? fs::path(".") : plan.script.parent_path();
    const std::string script = "./" + plan.script.filename().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char program[] = "gnuplot";
    std::vector<char*> argv = {program, const_cast<char*>(script.c_str()), nullptr};
    // gnuplot starts with the default actions of the signals this tool ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT)
        throw std::runtime_error("gnuplot not found: install it (Debian: apt-get install gnuplot-nox), then run "
                                 "gnuplot " + plan.script.filename().string() + " in " + folder.string());
    if (error != 0)
        spawn_failure("gnuplot cannot be started", error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            spawn_failure("gnuplot", errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("gnuplot could not draw the figure (" +
                                 (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                    : "signal " + std::to_string(WTERMSIG(status))) +
                                 "); its script is " + plan.script.string());
}

}  // namespace cellsim::study
