// data.txt: a title line, the 17 parameters as free-form tokens over any
// number of lines, the rest of the line of the last one, one more line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <cellsim/cell_params.hpp>

namespace cellsim {

// The bytes of the parameter file, read in blocks as they are needed, from a
// file or from memory. Every byte is a character, Ctrl-Z (26) included; it is
// the reader that stops at a Ctrl-Z where a number would start.
class ParamSource {
public:
    static constexpr int end = -1;

    explicit ParamSource(int fd) : fd_(fd) {}
    explicit ParamSource(std::string_view bytes);

    int peek()
    {
        if (pos_ == len_ && !refill())
            return end;
        return buf_[pos_];
    }
    void advance()
    {
        ++pos_;
        ++consumed_;
    }
    // Ends the text at the current byte: peek gives end from here on.
    void end_here()
    {
        fd_ = -1;
        pos_ = len_;
    }
    [[nodiscard]] bool failed() const { return failed_; }  // a read of the file failed
    // The bytes read past so far: once the reader is done, those it used.
    [[nodiscard]] std::size_t consumed() const { return consumed_; }

private:
    bool refill();

    int fd_ = -1;
    const unsigned char* buf_ = block_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::size_t consumed_ = 0;
    bool failed_ = false;
    unsigned char block_[4096] = {};
};

inline constexpr std::size_t max_real_token = 64;
// (2 - 2^-39) 2^126 and 2^-128: the largest magnitude a parameter may have,
// and the magnitude below which a real reads as 0.
inline constexpr double largest_parameter = 0x1.fffffffffep126;
inline constexpr double smallest_parameter = 0x1p-128;
inline constexpr std::size_t max_int_token = 32;

// A real's token: [+-] digits [. digits] | [+-] . digits, then optionally E
// and an integer exponent in -63..63; the correctly rounded double of its
// digits, 0 below 2^-128, nothing above (2 - 2^-39) 2^126, when malformed
// or when longer than max_real_token.
std::optional<double> parse_real(std::string_view token);

// An integer's token: [+-] decimal digits in the 32-bit signed range, or
// [+-] $ and hexadecimal digits within 32 bits (2^31 and up are negative).
std::optional<std::int64_t> parse_int(std::string_view token);

enum class ReadStatus { ok, invalid_number, read_error };

struct ReadResult {
    CellParams params;
    ReadStatus status = ReadStatus::ok;
    // For invalid_number: the refused token's first byte (counted from the
    // start of the text) and its parameter, 0 to 16 in the file's order.
    std::size_t refused_at = 0;
    int refused_param = -1;
};

// Reads the title line, the 17 parameters and the two lines after them.
// Missing trailing numbers read as 0, and so do the numbers from a Ctrl-Z
// where a number would start on.
ReadResult read_params(ParamSource& in);

}  // namespace cellsim
