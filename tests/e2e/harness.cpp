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
#include <sys/resource.h>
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
    case Special::res_hard_link:
        fs::create_hard_link(dir / "data.txt", dir / "res.txt");
        break;
    case Special::res_symlink:
        fs::create_symlink("data.txt", dir / "res.txt");
        break;
    case Special::res_fifo_reader_gone:
        fs::remove(dir / "data.txt");
        if (::mkfifo((dir / "data.txt").c_str(), 0600) != 0 || ::mkfifo((dir / "res.txt").c_str(), 0600) != 0)
            fail("mkfifo");
        break;
    }
}

// Writes all the bytes to a non-blocking pipe, waiting for room as long as
// the deadline allows; false when it passed.
bool write_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail("write to data.txt");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(left.count()));
    }
    return true;
}

// The two FIFOs of Special::res_fifo_reader_gone, held by the harness.
struct Fifos {
    int data = -1;  // data.txt, read and write: opening it never waits
    int res = -1;   // res.txt, the reader

    void open(const fs::path& dir)
    {
        data = ::open((dir / "data.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        res = ::open((dir / "res.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (data < 0 || res < 0)
            fail("open a FIFO");
    }

    // Fills data.txt with letters; once the program has taken some, it has
    // opened res.txt (it opens both files before it reads), so the reader of
    // res.txt goes; then the data, and the end of data.txt.
    bool feed(std::string_view bytes, std::chrono::steady_clock::time_point deadline)
    {
        const int capacity = ::fcntl(data, F_SETPIPE_SZ, 4096);
        if (capacity <= 0)
            fail("F_SETPIPE_SZ");
        const std::string letters(static_cast<std::size_t>(capacity), 'T');
        const bool fed = write_all(data, letters, deadline) && write_all(data, "T", deadline);
        ::close(res);
        res = -1;
        const bool done = fed && write_all(data, bytes, deadline);
        ::close(data);
        data = -1;
        return done;
    }

    ~Fifos()
    {
        if (data >= 0)
            ::close(data);
        if (res >= 0)
            ::close(res);
    }
};

// The run's environment: the harness's own, each of `extra` replacing a
// variable of its name.
std::vector<std::string> run_environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var(*e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || var.substr(0, var.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
        if (!replaced)
            env.emplace_back(var);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

void collect_result(const fs::path& dir, RunResult& result)
{
    struct stat st {};
    if (::lstat((dir / "data.txt").c_str(), &st) == 0 && S_ISREG(st.st_mode))
        result.data = read_file(dir / "data.txt");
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
    int open_count = (out_fd >= 0) + (err_fd >= 0);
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
    Fifos fifos;
    if (setup.special == Special::res_fifo_reader_gone)
        fifos.open(dir.path());

    const std::string workdir = dir.path().string();
    char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    std::vector<std::string> env_strings = run_environment(setup.environment);
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    rlimit fsize{};
    if (setup.file_size_limit)
        fsize.rlim_cur = fsize.rlim_max = static_cast<rlim_t>(*setup.file_size_limit);

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        fail("pipe2");
    if (::pipe2(err_pipe, O_CLOEXEC) != 0)
        fail("pipe2");
    if (setup.console_gone) {
        ::close(out_pipe[0]);  // before the fork: no process holds the reading end
        out_pipe[0] = -1;
    }

    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec. A signal the
        // harness ignores would stay ignored in the program: the program
        // must set its own dispositions.
        const int null_fd = ::open("/dev/null", O_RDONLY);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &default_action, nullptr);
        ::sigaction(SIGXFSZ, &default_action, nullptr);
        if (::chdir(workdir.c_str()) != 0 || null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0
            || ::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err_pipe[1], STDERR_FILENO) < 0
            || (setup.file_size_limit && ::setrlimit(RLIMIT_FSIZE, &fsize) != 0))
            ::_exit(126);
        ::execve(binary.c_str(), argv, envp.data());
        static const char message[] = "harness: cannot execute the cellsim binary\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + run_time_limit;
    bool ended = true;
    if (setup.special == Special::res_fifo_reader_gone)
        ended = fifos.feed(setup.data.value_or(""), deadline);
    if (while_running)
        while_running(pid, dir.path());

    RunResult result;
    ended = ended && drain(out_pipe[0], err_pipe[0], result, deadline);
    if (out_pipe[0] >= 0)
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

std::vector<std::string> io_shim_environment(const std::vector<std::string>& settings)
{
    std::vector<std::string> env = settings;
    env.push_back(std::string("LD_PRELOAD=") + CELLSIM_IO_SHIM);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "")
                  + "verify_asan_link_order=0");
    return env;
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
