#include "study/e2e/tool.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdlib.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cellsim::study_e2e {

namespace fs = std::filesystem;

namespace {

// Generous enough for a sanitizer build on a loaded machine.
constexpr auto time_limit = std::chrono::seconds(240);

}  // namespace

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "cellsim-study-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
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

Outcome run_in(const fs::path& dir, const std::string& binary, const std::vector<std::string>& args,
               const WhileRunning& while_running, bool stderr_terminal)
{
    int terminal = -1;  // the pseudo-terminal's master side
    std::string terminal_name;
    if (stderr_terminal) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            throw std::system_error(errno, std::generic_category(), "posix_openpt");
        terminal_name = ::ptsname(terminal);
    }
    ScratchDir console;
    const fs::path out_path = console / "stdout";
    const fs::path err_path = console / "stderr";
    std::vector<std::string> argv_text{binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = stderr_terminal ? ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY)
                                        : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    if (while_running)
        while_running(pid);
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    int wstatus = 0;
    std::string from_terminal;
    const auto drain_terminal = [&] {
        if (terminal < 0)
            return;
        for (;;) {
            pollfd p{terminal, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
                return;
            char block[4096];
            const ssize_t n = ::read(terminal, block, sizeof block);
            if (n <= 0)
                return;
            from_terminal.append(block, static_cast<std::size_t>(n));
        }
    };
    for (;;) {
        drain_terminal();
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Outcome o;
    o.out = read_file(out_path);
    if (terminal >= 0) {
        drain_terminal();
        ::close(terminal);
        o.err = from_terminal;
    } else {
        o.err = read_file(err_path);
    }
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return o;
}

std::vector<std::pair<std::string, std::string>> folder_bytes(const fs::path& dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "manifest.json")
            files.emplace_back(fs::relative(e.path(), dir).string(), read_file(e.path()));
    std::sort(files.begin(), files.end());
    return files;
}

fs::path source_dir() { return CELLSIM_SOURCE_DIR; }

std::string example_data() { return read_file(source_dir() / "examples" / "data.txt"); }

}  // namespace cellsim::study_e2e
