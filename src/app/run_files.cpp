#include "app/run_files.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cellsim/parameter_file.hpp>

#include "engine/output.hpp"

namespace cellsim {

RunFiles& run_files()
{
    static RunFiles files;
    return files;
}

namespace {

// Closes both files; false when res.txt could not be closed cleanly, so
// that what it holds may not be all that was written.
bool close_run_files()
{
    RunFiles& files = run_files();
    if (files.data >= 0)
        ::close(files.data);
    files.data = -1;
    bool ok = true;
    if (files.res >= 0)
        ok = ::close(files.res) == 0 || errno == EINTR;
    files.res = -1;
    return ok;
}

[[noreturn]] void report_and_exit(int number, FaultPlace place)
{
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    line[14] = static_cast<char>('0' + number / 100 % 10);
    line[15] = static_cast<char>('0' + number / 10 % 10);
    line[16] = static_cast<char>('0' + number % 10);
    write_place_text(place, line + 21);
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line, sizeof line - 1);
    std::exit(number);
}

// Ctrl-Break: the run ends at once, with no message. Every byte written so
// far is already in res.txt, so there is nothing to flush and _exit, which
// is async-signal-safe, is all there is to do.
extern "C" void on_break(int) { ::_exit(255); }

}  // namespace

void install_endings()
{
    struct sigaction action {};
    action.sa_handler = on_break;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#ifdef SIGBREAK
    sigaction(SIGBREAK, &action, nullptr);
#endif
    // A write past the file-size limit, or into a pipe whose reader has gone,
    // fails like a write to a full disk and ends the run with fault 101 (a
    // console line that cannot be written is simply lost), where these
    // signals would kill the program without a word.
    action.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &action, nullptr);
    sigaction(SIGPIPE, &action, nullptr);
}

namespace {

int open_fault(int error)
{
    switch (error) {
    case ENOENT: return fault_file_not_found;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return fault_path_not_found;
    case EMFILE:
    case ENFILE: return fault_no_file_handle;
    default: return fault_access_denied;
    }
}

}  // namespace

void open_run_files()
{
    RunFiles& files = run_files();
    struct stat st {};

    const int data = ::open("data.txt", O_RDONLY | O_CLOEXEC);
    if (data < 0)
        fatal_fault(open_fault(errno), place_open_data);
    files.data = data;
    struct stat data_st {};
    const bool data_known = ::fstat(data, &data_st) == 0;
    if (data_known && S_ISDIR(data_st.st_mode))
        fatal_fault(fault_access_denied, place_open_data);

    // Not truncated on opening: a read-only res.txt is refused whole, even
    // to a user whom the system would let write it.
    const int res = ::open("res.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (res < 0)
        // ENOENT on creating means a missing folder on the way: a path not found.
        fatal_fault(errno == ENOENT ? fault_path_not_found : open_fault(errno), place_create_result);
    files.res = res;
    const bool res_known = ::fstat(res, &st) == 0;
    // A res.txt that is data.txt itself (a hard link, a symbolic link to it)
    // would be emptied before it is read: refused, both left as they are.
    if (data_known && res_known && st.st_dev == data_st.st_dev && st.st_ino == data_st.st_ino)
        fatal_fault(fault_access_denied, place_create_result);
    if (res_known && S_ISREG(st.st_mode)) {
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            ::close(res);
            files.res = -1;
            fatal_fault(fault_access_denied, place_create_result);
        }
        if (::ftruncate(res, 0) != 0)
            fatal_fault(fault_access_denied, place_create_result);
    }
}

CellParams read_run_params()
{
    ParamSource in(run_files().data);
    const ReadResult read = read_params(in);
    if (read.status == ReadStatus::invalid_number)
        fatal_fault(fault_invalid_number, place_read_params);
    if (read.status == ReadStatus::read_error)
        fatal_fault(fault_read_error, place_read_params);
    return read.params;
}

void end_run(const RunResult& run)
{
    if (run.ending == Ending::fault)
        fatal_fault(run.fault.number, run.fault.place);
    stop_run();
}

void stop_run()
{
    if (!close_run_files())
        report_and_exit(fault_write_error, place_close_result);
    std::exit(0);
}

void fatal_fault(int number, FaultPlace place)
{
    close_run_files();
    report_and_exit(number, place);
}

}  // namespace cellsim
