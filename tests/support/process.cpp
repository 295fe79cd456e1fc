#include "support/process.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cellsim::testing {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// The inherited environment, each of `extra` replacing a variable of its name.
std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    const auto name_of = [](std::string_view var) { return var.substr(0, var.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var(*e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || name_of(var) == name_of(x);
        if (!replaced)
            env.emplace_back(var);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> p;
    for (std::string& t : texts)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Where the process's output goes: the reading ends of its pipes (or of its
// pseudo-terminal), non-blocking, each with the text read from it so far.
struct Source {
    int fd;
    std::string* text;
};

// Reads whatever the sources hold now; a source at its end is closed and
// dropped.
void take(std::vector<Source>& sources)
{
    for (auto s = sources.begin(); s != sources.end();) {
        char block[4096];
        const ssize_t n = ::read(s->fd, block, sizeof block);
        if (n > 0) {
            s->text->append(block, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ++s;
            continue;
        }
        ::close(s->fd);  // the end, or (a terminal whose last writer went) EIO
        s = sources.erase(s);
    }
}

// Waits until a source has something or `pause` has passed.
void wait_for(const std::vector<Source>& sources, std::chrono::microseconds pause)
{
    std::vector<pollfd> fds;
    for (const Source& s : sources)
        fds.push_back({s.fd, POLLIN, 0});
    if (fds.empty())
        std::this_thread::sleep_for(pause);
    else
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(1, pause.count() / 1000)));
}

int non_blocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "cellsim-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

Outcome run_command(const Command& command, const WhileRunning& while_running)
{
    // The console goes into pipes, not files: a file-size limit of the run
    // must not apply to it.
    int terminal = -1;  // the pseudo-terminal's master side
    std::string terminal_name;
    if (command.stderr_terminal) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            fail("posix_openpt");
        terminal_name = ::ptsname(terminal);
    }
    int out_pipe[2];
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || (!command.stderr_terminal && ::pipe2(err_pipe, O_CLOEXEC) != 0))
        fail("pipe2");
    if (command.console_gone) {
        ::close(out_pipe[0]);  // before the fork: no process holds the reading end
        out_pipe[0] = -1;
    }
    const std::string workdir = command.dir.string();
    std::vector<std::string> argv_text{command.binary};
    argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_text = environment_with(command.environment);
    const std::vector<char*> argv = pointers(argv_text);
    const std::vector<char*> envp = pointers(env_text);
    rlimit fsize{};
    if (command.file_size_limit)
        fsize.rlim_cur = fsize.rlim_max = static_cast<rlim_t>(*command.file_size_limit);

    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec. A signal the
        // tests ignore would stay ignored in the program, which must set its
        // own dispositions.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &default_action, nullptr);
        ::sigaction(SIGXFSZ, &default_action, nullptr);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err = command.stderr_terminal ? ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)
                                                : err_pipe[1];
        if (in < 0 || err < 0 || ::chdir(workdir.c_str()) != 0 || ::dup2(in, STDIN_FILENO) < 0
            || ::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0
            || (command.file_size_limit && ::setrlimit(RLIMIT_FSIZE, &fsize) != 0))
            ::_exit(126);
        ::execve(command.binary.c_str(), argv.data(), envp.data());
        static const char message[] = "test harness: cannot execute the binary\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    if (err_pipe[1] >= 0)
        ::close(err_pipe[1]);

    Outcome o;
    std::vector<Source> sources;
    if (out_pipe[0] >= 0)
        sources.push_back({non_blocking(out_pipe[0]), &o.out});
    sources.push_back({non_blocking(terminal >= 0 ? terminal : err_pipe[0]), &o.err});
    if (while_running)
        while_running(pid);

    const auto deadline = std::chrono::steady_clock::now() + command.time_limit;
    auto pause = std::chrono::microseconds(50);  // short for the many quick runs, then up to 2 ms
    int wstatus = 0;
    for (;;) {
        take(sources);
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            fail("waitpid");
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            o.killed = true;
            break;
        }
        wait_for(sources, pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    // What it wrote before it ended; not what a process it left behind
    // (an MPI daemon, say) may still write.
    take(sources);
    for (const Source& s : sources)
        ::close(s.fd);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return o;
}

}  // namespace cellsim::testing
