// Running gnuplot on a figure's script: without a shell, in the figure's
// folder, its input /dev/null.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "study/figures/plot.hpp"
#include "study/figures/script.hpp"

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

// A folder of the tool's own beside the figure (so that its files are
// renamed into place on the same file system), removed with what is left
// in it when the drawing ends.
class PrivateFolder {
public:
    explicit PrivateFolder(const fs::path& beside)
    {
        std::string name = (beside / ".cellsim-plot-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error(beside.string() + ": no folder can be made there to draw the figure in: " +
                                     std::strerror(errno));
        path_ = name;
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Ctrl-C, SIGTERM and SIGHUP held back while the figure is drawn: gnuplot
// still gets them (it starts with the signals unblocked), and they reach
// this tool once the private folder is gone, so that a drawing stopped
// midway leaves nothing behind.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    [[nodiscard]] const sigset_t& before() const { return before_; }

private:
    sigset_t before_{};
};

bool names_utf8(std::string_view locale)
{
    std::string lower(locale);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The environment gnuplot runs in: this process's, with a character set of
// UTF-8. The scripts are UTF-8 (a degree sign, a subscript, the stage names),
// and in the C locale of a bare machine gnuplot warns that it cannot convert
// them. Only the character type changes (an LC_ALL that is not UTF-8 goes,
// so that it cannot override it); gnuplot reads and prints numbers in the C
// locale's way whatever the locale.
std::vector<std::string> gnuplot_environment()
{
    std::vector<std::string> env;
    std::string_view ctype;
    for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(std::string(name).c_str());
        if (value && *value) {
            ctype = value;
            break;
        }
    }
    const bool utf8 = names_utf8(ctype);
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!utf8 && (entry.starts_with("LC_ALL=") || entry.starts_with("LC_CTYPE=")))
            continue;
        env.emplace_back(entry);
    }
    if (!utf8)
        env.emplace_back("LC_CTYPE=C.UTF-8");
    return env;
}

void rename_into_place(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        throw std::runtime_error(to.string() + ": cannot be written: " + ec.message());
}

// gnuplot on `script` in `folder`; its exit status, or a std::runtime_error
// when it cannot be started (`missing` when it is not found).
int run_gnuplot(const fs::path& folder, std::string_view script_name, const std::string& missing,
                const sigset_t& mask)
{
    // "./" keeps a name that starts with '-' from reading as an option.
    const std::string script = "./" + std::string(script_name);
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
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> env_text = gnuplot_environment();
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &actions, &attributes, argv.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT)
        throw std::runtime_error(missing);
    if (error != 0)
        spawn_failure("gnuplot cannot be started", error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            spawn_failure("gnuplot", errno);
    return status;
}

}  // namespace

void draw_figure(const FigurePlan& plan)
{
    const fs::path folder = plan.figure.parent_path().empty() ? fs::path(".") : plan.figure.parent_path();
    const HeldSignals held;  // released after the folder below is removed
    const PrivateFolder drawing(folder);
    write_whole(drawing.path() / drawn_data, plan.data_text);
    write_whole(drawing.path() / drawn_script, plan.script_text);
    // The script and data are put in place whatever gnuplot does, for the
    // user to run it again.
    const auto keep_script_and_data = [&] {
        write_whole(drawing.path() / "kept.gp", kept_script(plan));
        rename_into_place(drawing.path() / "kept.gp", plan.script);
        rename_into_place(drawing.path() / drawn_data, plan.data);
    };
    int status = 0;
    try {
        status = run_gnuplot(drawing.path(), drawn_script,
                             "gnuplot not found: install it (Debian: apt-get install gnuplot-nox), then run gnuplot " +
                                 plan.script.filename().string() + " in " + folder.string(),
                             held.before());
    } catch (...) {
        keep_script_and_data();
        throw;
    }
    const fs::path drawn = drawing.path() / drawn_figure(plan);
    std::error_code ec;
    const bool wrote = fs::is_regular_file(drawn, ec) && fs::file_size(drawn, ec) > 0 && !ec;
    if (wrote)
        rename_into_place(drawn, plan.figure);
    keep_script_and_data();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("gnuplot could not draw the figure (" +
                                 (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                    : "signal " + std::to_string(WTERMSIG(status))) +
                                 "); its script is " + plan.script.string());
    if (!wrote)
        throw std::runtime_error("gnuplot ended without writing the figure; its script is " + plan.script.string());
}

}  // namespace cellsim::study
