#pragma once
// The time bar's arithmetic, apart from any widget: the span of the spots cut
// into WSPR cycles of two minutes, the window's end on that grid, the window's
// length, stepping and playback. The window's end is what the slider holds.

#include <cstdint>
#include <optional>
#include <utility>

namespace kovrim {

inline constexpr std::int64_t CycleSeconds = 120;

/// The window lengths the bar offers, in seconds; 0 is "all".
inline constexpr std::int64_t WindowLengths[] = {600, 1800, 3600, 3 * 3600, 6 * 3600, 24 * 3600, 0};
/// Playback speeds: seconds of spot time per second.
inline constexpr std::int64_t PlaybackSpeeds[] = {600, 3600, 3 * 3600};

class TimeBar {
public:
    /// Spans the first to the last spot time; nullopt (no spot with a time) gives
    /// an empty bar whose window holds nothing.
    void setSpan(std::optional<std::pair<std::int64_t, std::int64_t>> span);
    bool empty() const { return steps_ == 0; }

    /// The window's length in seconds, 0 for "all".
    void setWindowLength(std::int64_t seconds) { length_ = seconds; }
    std::int64_t windowLength() const { return length_; }

    /// Ends of the window are cycle boundaries: the first cycle's end, 1, up to the
    /// cycle holding the last spot, lastStep(); 0 for an empty bar.
    int lastStep() const { return steps_; }
    int step() const { return step_; }
    /// Moves the window's end, kept within 1..lastStep().
    void setStep(int step);
    /// One cycle or one window length back (negative) or on.
    void stepCycles(int cycles) { setStep(step_ + cycles); }
    void stepWindows(int windows);

    /// The window: from <= t < to. "all" runs from the span's first cycle.
    std::int64_t windowEnd() const { return base_ + std::int64_t(step_) * CycleSeconds; }
    std::int64_t windowStart() const;
    std::int64_t spanStart() const { return base_; }
    std::int64_t spanEnd() const { return base_ + std::int64_t(steps_) * CycleSeconds; }

    /// Playback: advances the end by `seconds` of spot time (fractions add up
    /// across calls). Returns false, and stays at the last step, at the end.
    bool advance(double seconds);

private:
    std::int64_t base_ = 0;   ///< start of the first spot's cycle
    int steps_ = 0;
    int step_ = 0;
    std::int64_t length_ = 3600;
    double carried_ = 0;      ///< spot seconds of playback not yet a whole cycle
};

} // namespace kovrim
