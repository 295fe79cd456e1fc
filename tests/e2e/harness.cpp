#include "e2e/harness.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cellsim::e2e {

namespace fs = std::filesystem;

namespace {

// Long enough for a sanitizer build; a normal run takes milliseconds.
constexpr auto run_time_limit = std::chrono::seconds(30);

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "cellsim-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("mkdtemp");
        path_ = pattern;
    }
    ~TempDir()
    {
        // remove_all removes a symbolic link (to /dev/full), never its target.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void prepare(const fs::path& dir, const RunSetup& setup)
{
    if (setup.data)
        write_file(dir / "data.txt", *setup.data);
    if (setup.prior_res)
        write_file(dir / "res.txt", *setup.prior_res);
    switch (setup.special) {
    case Special::none:
        break;
    case Special::res_directory:
        fs::create_directory(dir / "res.txt");
        break;
    case Special::res_read_only:
        if (!setup.prior_res)
            write_file(dir / "res.txt", "");
        fs::permissions(dir / "res.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
    case Special::data_directory:
        fs::create_directory(dir / "data.txt");
        break;
    case Special::res_dev_full:
        fs::create_symlink("/dev/full", dir / "res.txt");
        break;
    }
}

void collect_result(const fs::path& dir, RunResult& result)
{
    struct stat st {};
    const fs::path res = dir / "res.txt";
    if (::lstat(res.c_str(), &st) != 0) {
        result.res_kind = FileKind::absent;
    } else if (S_ISREG(st.st_mode)) {
        result.res_kind = FileKind::file;
        result.res = read_file(res);
    } else if (S_ISDIR(st.st_mode)) {
        result.res_kind = FileKind::directory;
    } else {
        result.res_kind = FileKind::other;
    }
}

// Reads both pipes to their ends, or until the deadline passes.
bool drain(int out_fd, int err_fd, RunResult& result, std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.console, &result.errors};
    int open_count = 2;
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --open_count;
            } else {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            }
        }
    }
    return true;
}

}  // namespace

RunResult run_cellsim(const RunSetup& setup, const std::string& binary, const WhileRunning& while_running)
{
    TempDir dir;
    prepare(dir.path(), setup);

    const std::string workdir = dir.path().string();
    char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        fail("pipe2");
    if (::pipe2(err_pipe, O_CLOEXEC) != 0)
        fail("pipe2");

    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec.
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (::chdir(workdir.c_str()) != 0 || null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0
            || ::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err_pipe[1], STDERR_FILENO) < 0)
            ::_exit(126);
        ::execve(binary.c_str(), argv, environ);
        static const char message[] = "harness: cannot execute the cellsim binary\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (while_running)
        while_running(pid, dir.path());

    RunResult result;
    const bool ended = drain(out_pipe[0], err_pipe[0], result, std::chrono::steady_clock::now() + run_time_limit);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (!ended)
        ::kill(pid, SIGKILL);

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR)
            fail("waitpid");
    }
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = -WTERMSIG(wstatus);
    if (!ended)
        result.errors += "harness: the run did not end in time and was killed\n";

    collect_result(dir.path(), result);
    return result;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

fs::path source_dir() { return CELLSIM_SOURCE_DIR; }

std::string data_file(std::string_view numbers)
{
    return "cellsim test cell\r\n" + std::string(numbers) + "\r\nend of parameters\r\n";
}

const char* kind_name(FileKind kind)
{
    switch (kind) {
    case FileKind::absent: return "absent";
    case FileKind::file: return "file";
    case FileKind::directory: return "directory";
    case FileKind::other: return "other";
    }
    return "?";
}

}  // namespace cellsim::e2e
