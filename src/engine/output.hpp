// Every character of res.txt goes through the primitives below. Each hands
// its whole field to the sink in one put, as soon as it is formatted, so a
// sink that writes each put through holds whatever was written before the
// run ended, a row in progress included.
#pragma once

#include <cstddef>
#include <string_view>

#include <cellsim/sink.hpp>

#include "numerics/real.hpp"

namespace cellsim {

// Fault numbers of files; the arithmetic ones are in numerics/real.hpp.
enum FileFault : int {
    fault_file_not_found = 2,
    fault_path_not_found = 3,
    fault_no_file_handle = 4,
    fault_access_denied = 5,
    fault_read_error = 100,
    fault_write_error = 101,
    fault_invalid_number = 106,
};

// The result file as the primitives see it: a sink, and whether it wants
// the bytes at all.
class Output {
public:
    explicit Output(ResultSink& sink) : sink_(&sink), formats_(sink.wants_bytes()) {}

    // Hands the bytes to the sink; a sink that cannot keep them ends the run
    // with fault 101.
    void put(std::string_view bytes)
    {
        if (formats_ && !sink_->put(bytes)) [[unlikely]]
            raise_fault(fault_write_error, place_write_result);
    }

    // False when the sink keeps nothing, so that no field need be formatted.
    [[nodiscard]] bool formats() const { return formats_; }

private:
    ResultSink* sink_;
    bool formats_;
};

// The longest text format_fixed makes for a double and d <= 11, and the widest
// field this program asks for, with room to spare.
inline constexpr std::size_t max_fixed_text = 400;

// x in fixed point with d decimals, blanks on the left up to w characters;
// returns the length written to buf. d is taken within 0 to 11 and w within
// 0 to 64 (the nearer end for a value outside).
std::size_t format_fixed(char* buf, double x, int w, int decimals);

void write_text(Output& out, std::string_view s);
void write_char(Output& out, char c);
void write_int(Output& out, long n, int w);
void write_fixed(Output& out, Real x, int w, int d);
void end_line(Output& out);

}  // namespace cellsim
