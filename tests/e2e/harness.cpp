/*
 * Runs one binary in a scratch folder of its own and gathers what it left into a ProgramRun.
 * run_cellsim has prepare lay out data.txt and res.txt, starts the process through
 * testing::run_command, and calls collect_result after that returns, while the folder still
 * exists. For the FIFO case, a Fifos object opens both pipes before the process starts and feeds
 * data.txt from the callback. A failed setup step throws, whereas a run that outlasts its limit is
 * reported as a line in errors.
 */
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

namespace cellsim::e2e {

namespace fs = std::filesystem;

namespace {

// Long enough for a sanitizer build; a normal run takes milliseconds.
constexpr auto run_time_limit = std::chrono::seconds(30);

// Takes the cause from errno, so call it straight after the failed call, before anything can
// change errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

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
        // The permissions call throws on a missing file, so an empty one is made when there is no
        // prior_res.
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
        // Needs setup.data: without a data.txt to link to, this throws.
        fs::create_hard_link(dir / "data.txt", dir / "res.txt");
        break;
    case Special::res_symlink:
        fs::create_symlink("data.txt", dir / "res.txt");
        break;
    case Special::res_fifo_reader_gone:
        // mkfifo fails on a name that exists, so the data.txt written above must go; feed delivers
        // its bytes instead.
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
            // A pipe may take only part: 6000 bytes offered to an empty 4096-byte pipe leave 1904
            // for later rounds.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail("write to data.txt");
        // The cast drops fractions, so 0.7 ms left counts as 0 and ends the wait.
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
    // As this descriptor is a reader too, writing raises no SIGPIPE if the program exits early;
    // write_all then runs to its deadline.
    int data = -1;  // data.txt, read and write: opening it never waits
    int res = -1;   // res.txt, the reader

    void open(const fs::path& dir)
    {
        data = ::open((dir / "data.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // O_CLOEXEC matters: a copy inherited by the program would keep res.txt's reader alive
        // after feed closes it.
        res = ::open((dir / "res.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (data < 0 || res < 0)
            fail("open a FIFO");
    }

    // Fills data.txt with letters; once the program has taken some, it has
    // opened res.txt (it opens both files before it reads), so the reader of
    // res.txt goes; then the data, and the end of data.txt.
    bool feed(std::string_view bytes, std::chrono::steady_clock::time_point deadline)
    {
        // The kernel may round the size up, so the letters are counted from the returned capacity,
        // not from 4096.
        const int capacity = ::fcntl(data, F_SETPIPE_SZ, 4096);
        if (capacity <= 0)
            fail("F_SETPIPE_SZ");
        const std::string letters(static_cast<std::size_t>(capacity), 'T');
        // The letters fill the pipe exactly, so the extra "T" fits only after the program has
        // read.
        const bool fed = write_all(data, letters, deadline) && write_all(data, "T", deadline);
        ::close(res);
        res = -1;
        // data.txt is closed even after a timeout, so that the program meets end of file instead
        // of waiting for more.
        const bool done = fed && write_all(data, bytes, deadline);
        ::close(data);
        data = -1;
        return done;
    }

    // Covers exits before feed has run; the -1 marks keep a descriptor from being closed twice.
    ~Fifos()
    {
        if (data >= 0)
            ::close(data);
        if (res >= 0)
            ::close(res);
    }
};

// Contents are read only from regular files: opening a FIFO here could block, and a symbolic link
// counts as other.
void collect_result(const fs::path& dir, ProgramRun& result)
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

}  // namespace

ProgramRun run_cellsim(const RunSetup& setup, const std::string& binary, const WhileRunning& while_running)
{
    const testing::ScratchDir dir;
    prepare(dir.path(), setup);
    const bool fifo = setup.special == Special::res_fifo_reader_gone;
    Fifos fifos;
    // Must precede the start of the process, whose own opening of res.txt for writing would
    // otherwise wait for a reader.
    if (fifo)
        fifos.open(dir.path());

    testing::Command command;
    command.binary = binary;
    command.dir = dir.path();
    command.environment = setup.environment;
    command.file_size_limit = setup.file_size_limit;
    command.console_gone = setup.console_gone;
    command.time_limit = run_time_limit;
    bool fed = true;
    const testing::Outcome o = testing::run_command(command, [&](int pid) {
        // The temporary from value_or lives until feed returns, so the view of it stays valid.
        if (fifo)
            fed = fifos.feed(setup.data.value_or(""), std::chrono::steady_clock::now() + run_time_limit);
        if (while_running)
            while_running(pid, dir.path());
    });

    ProgramRun result;
    result.console = o.out;
    result.errors = o.err;
    result.status = o.status;
    if (o.killed || !fed)
        result.errors += "harness: the run did not end in time and was killed\n";
    collect_result(dir.path(), result);
    return result;
}

std::vector<std::string> io_shim_environment(const std::vector<std::string>& settings)
{
    std::vector<std::string> env = settings;
    env.push_back(std::string("LD_PRELOAD=") + CELLSIM_IO_SHIM);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept, since this entry replaces the inherited one: "a=1" becomes
    // "a=1:verify_asan_link_order=0".
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "")
                  + "verify_asan_link_order=0");
    return env;
}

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
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace cellsim::e2e
