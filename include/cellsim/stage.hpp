// How long a stage of a run goes on. A protocol is a run in stages, each
// under parameters of its own (cellsim/run.hpp: continue_run).
#pragma once

#include <cstdint>
#include <optional>

namespace cellsim {

// How long a stage's time course runs: until rest, as the program runs
// (blocks of hp steps, a row after each, until the rest test passes or ten
// rows are written); until rest within a number of steps (the same blocks
// and test, with no limit on the rows, stopping at the step limit when the
// cell has not rested by then); or a given number of steps (a row after
// every hp steps and after the last, whatever the rates).
class StageLength {
public:
    [[nodiscard]] static constexpr StageLength rest() { return StageLength(true, false, 0); }
    // n < 0 is taken as 0.
    [[nodiscard]] static constexpr StageLength rest_within(std::int64_t n)
    {
        return StageLength(true, true, n < 0 ? 0 : n);
    }
    // n < 0 is taken as 0: the stage is its start row only.
    [[nodiscard]] static constexpr StageLength steps(std::int64_t n)
    {
        return StageLength(false, false, n < 0 ? 0 : n);
    }

    [[nodiscard]] constexpr bool until_rest() const { return until_rest_; }
    // Until rest with a step limit rather than the ten rows.
    [[nodiscard]] constexpr bool step_limited() const { return until_rest_ && limited_; }
    // The steps, or the step limit; 0 for rest().
    [[nodiscard]] constexpr std::int64_t step_count() const { return steps_; }

    friend constexpr bool operator==(const StageLength&, const StageLength&) = default;

private:
    constexpr StageLength(bool until_rest, bool limited, std::int64_t n)
        : until_rest_(until_rest), limited_(limited), steps_(n)
    {
    }
    bool until_rest_;
    bool limited_;
    std::int64_t steps_;
};

// The most steps a stage given by its duration may take: 2^53, so that the
// count is exact as a double and t stays meaningful.
inline constexpr std::int64_t max_stage_steps = std::int64_t{1} << 53;

// The steps of a stage of model time `duration`: round(duration / 0.1), half
// away from zero. None unless duration is a finite positive number whose
// count is at most max_stage_steps (a positive duration below 0.05 gives 0).
std::optional<std::int64_t> steps_of_duration(double duration);

}  // namespace cellsim
