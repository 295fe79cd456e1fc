// The exit statuses of cellsim-study.
#pragma once

namespace cellsim::study {

inline constexpr int status_done = 0;
inline constexpr int status_output_failed = 1;  // an output could not be written
inline constexpr int status_input_error = 2;    // a usage or input error, said in one line
inline constexpr int status_interrupted = 130;  // every finished run kept; --resume continues

}  // namespace cellsim::study
