/*
 * Keeps the window's end as a count of two-minute cycles past the first spot's cycle start.
 * setSpan fixes that grid and clears playback's leftover seconds, and the step calls and advance
 * move the end along it.
 */
#include "TimeBar.h"

#include <algorithm>
#include <cmath>

namespace kovrim {

namespace {
std::int64_t floorToCycle(std::int64_t t)
{
    // Floor, not truncation: times before 1970 are negative.
    const std::int64_t r = t % CycleSeconds;
    return t - (r < 0 ? r + CycleSeconds : r);
}
} // namespace

void TimeBar::setSpan(std::optional<std::pair<std::int64_t, std::int64_t>> span)
{
    carried_ = 0;
    if (!span) {
        base_ = 0;
        steps_ = step_ = 0;
        return;
    }
    // For spots at 100 s and 370 s, base_ is 0 and the last cycle starts at 360, so steps_ is 360
    // / 120 + 1 = 4 and the end can reach 480.
    base_ = floorToCycle(span->first);
    // The last spot's cycle ends the bar: its window holds that spot.
    steps_ = int((floorToCycle(span->second) - base_) / CycleSeconds + 1);
    step_ = std::clamp(step_, 1, steps_);
}

void TimeBar::setStep(int step)
{
    step_ = steps_ == 0 ? 0 : std::clamp(step, 1, steps_);
    carried_ = 0;
}

void TimeBar::stepWindows(int windows)
{
    const std::int64_t cycles = length_ > 0 ? length_ / CycleSeconds : steps_;
    // With "all", one jump spans the whole bar. The wide clamp keeps the int cast in range, and
    // setStep then narrows the result to 1..lastStep().
    setStep(int(std::clamp<std::int64_t>(step_ + windows * cycles, -steps_ - 1, 2LL * steps_ + 1)));
}

std::int64_t TimeBar::windowStart() const
{
    if (steps_ == 0)
        return windowEnd();
    return length_ > 0 ? windowEnd() - length_ : base_;
}

bool TimeBar::advance(double seconds)
{
    if (steps_ == 0 || step_ >= steps_)
        return false;
    carried_ += seconds;
    const double whole = std::floor(carried_ / double(CycleSeconds));
    if (whole >= 1) {
        carried_ -= whole * double(CycleSeconds);
        const double target = double(step_) + whole;
        step_ = target >= double(steps_) ? steps_ : int(target);
    }
    return true;
}

} // namespace kovrim
