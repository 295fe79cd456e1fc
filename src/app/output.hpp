// Every character of res.txt goes through the primitives below, and every run
// ends through one of the endings below.
//
// res.txt is written without a user-space buffer: each primitive hands its
// whole field to the file in one write, so whatever ends the run (a fault, a
// stop, Ctrl-Break) everything written before is in the file, and nothing
// needs flushing from a signal handler.
#pragma once

#include <cstddef>
#include <string_view>

#include "numerics/real.hpp"

namespace cellsim {

// Fault numbers of the run driver; the arithmetic ones are in numerics/real.hpp.
enum FileFault : int {
    fault_file_not_found = 2,
    fault_path_not_found = 3,
    fault_no_file_handle = 4,
    fault_access_denied = 5,
    fault_read_error = 100,
    fault_write_error = 101,
    fault_invalid_number = 106,
};

inline constexpr FaultPlace place_open_data = 0x0010'0001;
inline constexpr FaultPlace place_create_result = 0x0010'0002;
inline constexpr FaultPlace place_read_params = 0x0010'0003;
inline constexpr FaultPlace place_write_result = 0x0010'0004;
inline constexpr FaultPlace place_close_result = 0x0010'0005;

class Output {
public:
    Output() = default;
    explicit Output(int fd) : fd_(fd) {}

    // Writes all the bytes; a short write ends the run with fault 101.
    void put(std::string_view bytes);

    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The longest text format_fixed makes for a double and d <= 11, and the widest
// field this program asks for, with room to spare.
inline constexpr std::size_t max_fixed_text = 400;

// x in fixed point with d decimals, blanks on the left up to w characters;
// returns the length written to buf. d is taken within 0 to 11 and w within
// 0 to 64 (the nearer end for a value outside).
std::size_t format_fixed(char* buf, double x, int w, int d);

void write_text(Output& out, std::string_view s);
void write_char(Output& out, char c);
void write_int(Output& out, long n, int w);
void write_fixed(Output& out, Real x, int w, int d);
void end_line(Output& out);

// The two files of the run; -1 where a file is not open.
struct RunFiles {
    int data = -1;
    Output res;
};
RunFiles& run_files();

// Installs the arithmetic fault handler and the Ctrl-Break handler, and turns
// the file-size limit and broken pipes into write errors.
void install_endings();

// The normal end and the orderly stop: both files closed, exit status 0.
[[noreturn]] void stop_run();

// A fatal fault: res.txt closed with all it holds, "Runtime error NNN at
// XXXX:XXXX." on the console, the fault number as exit status.
[[noreturn]] void fatal_fault(int number, FaultPlace place);

}  // namespace cellsim
