// The base parameters of a study: a data.txt read by the program's own reader.
#pragma once

#include <filesystem>
#include <string>

#include "model/cell_params.hpp"

namespace cellsim::study {

struct BaseFile {
    std::string shown;  // the path as the user gave it, for messages
    std::string bytes;  // the file as read
    CellParams params;
};

// Reads and parses the file; an InputError names the fault the program would
// report on it, in words and number.
BaseFile read_base_file(const std::filesystem::path& path, const std::string& shown);

// Reads a whole file into bytes: 0, or the errno of the failure (EISDIR for
// a folder).
int read_file_bytes(const std::filesystem::path& path, std::string& bytes);

// The whole file, or an InputError "shown: what went wrong".
std::string read_input_file(const std::filesystem::path& path, const std::string& shown);

}  // namespace cellsim::study
