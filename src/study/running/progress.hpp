// Progress on a terminal: runs done of total, rate, time left.
#pragma once

#include <chrono>
#include <cstdint>

namespace cellsim::study {

class Progress {
public:
    // Shows nothing unless `on`; `first` runs were done before this start.
    Progress(bool on, std::uint64_t first, std::uint64_t total) : on_(on), first_(first), total_(total) {}

    // At most four times a second, unless forced.
    void update(std::uint64_t done, bool force = false);
    // The last count, and the end of the line.
    void finish(std::uint64_t done);

private:
    bool on_;
    std::uint64_t first_, total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

}  // namespace cellsim::study
