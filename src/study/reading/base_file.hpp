// The base parameters of a study: a data.txt read by the program's own reader.
#pragma once

#include <filesystem>
#include <string>

#include <cellsim/cell_params.hpp>

namespace cellsim::study {

// The most of a base file the reader may need: its title, the 17 numbers,
// the rest of their line and one more line are read, and no further.
inline constexpr std::size_t max_base_read = std::size_t{1} << 20;

struct BaseFile {
    std::string shown;  // the path as the user gave it, for messages
    std::string bytes;  // the bytes the reader used, and none after them
    CellParams params;
};

// Reads as much of the file as the program's reader uses, and parses it;
// an InputError names the fault the program would report on it, in words
// and number, and for a number it refuses the line and the token.
BaseFile read_base_file(const std::filesystem::path& path, const std::string& shown);

}  // namespace cellsim::study
