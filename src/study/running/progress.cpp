/*
 * Keeps a single status line on stderr up to date, redrawing it at most every 250 ms unless
 * forced.
 */
#include "study/running/progress.hpp"

#include <cstdio>

namespace cellsim::study {

void Progress::update(std::uint64_t done, bool force)
{
    if (!on_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - shown_ < std::chrono::milliseconds(250))
        return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Runs up to first_ are left out of the rate, so done must not be below first_.
    const double rate = seconds > 0 ? static_cast<double>(done - first_) / seconds : 0.0;
    char line[160];
    if (rate > 0) {
        // Adding 0.5 rounds to whole seconds: 600 runs left at 8 runs/s give 75, shown as 0:01:15.
        const auto left = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.5);
        std::snprintf(line, sizeof line, "\r%llu of %llu runs, %.0f runs/s, %lld:%02lld:%02lld left   ",
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
                      left / 3600, left / 60 % 60, left % 60);
    } else {
        std::snprintf(line, sizeof line, "\r%llu of %llu runs   ", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total_));
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void Progress::finish(std::uint64_t done)
{
    if (!on_)
        return;
    // Forced, so the final count appears even just after another redraw.
    update(done, true);
    std::fputs("\n", stderr);
}

}  // namespace cellsim::study
