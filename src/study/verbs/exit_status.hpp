// The exit statuses of cellsim-study.
#pragma once

namespace cellsim::study {

inline constexpr int status_done = 0;
inline constexpr int status_output_failed = 1;  // an output could not be written
inline constexpr int status_input_error = 2;    // a usage or input error, said in one line
// Interrupted: 128 + the signal's number (SIGINT 130, SIGTERM 143, SIGHUP
// 129); every finished run kept; --resume continues.
inline constexpr int status_interrupted_base = 128;

}  // namespace cellsim::study
