#include "FrameAnimation.h"

#include "map/MapExport.h"
#include "platform/AnimatedWebp.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kovrim {

int AnimationSpan::frameCount() const
{
    if (from >= to)
        throw std::invalid_argument("the span must end after it begins");
    if (step <= 0)
        throw std::invalid_argument("the step between frames must be positive");
    if (window < 0)
        throw std::invalid_argument("the window cannot be negative");
    // Written so that no sum overflows: to - from is positive and fits when both
    // are real times, and the division rounds up.
    const std::uint64_t length = std::uint64_t(to) - std::uint64_t(from);
    const std::uint64_t count = length / std::uint64_t(step) + (length % std::uint64_t(step) != 0 ? 1 : 0);
    if (count > std::uint64_t(std::numeric_limits<int>::max()))
        throw std::invalid_argument("the span holds too many frames");
    return int(count);
}

std::pair<std::int64_t, std::int64_t> AnimationSpan::frameWindow(int k) const
{
    const int count = frameCount();
    if (k < 0 || k >= count)
        throw std::invalid_argument("no such frame");
    // The last frame may be short: its end is clamped to the span's.
    const std::int64_t end = k == count - 1 ? to : from + (std::int64_t(k) + 1) * step;
    const std::int64_t start = window == 0 ? from : std::max(from, end - window);
    return {start, end};
}

QImage FramePicture(const Frame& frame, bool byBand, int size)
{
    if (size < 1 || size > platform::AnimatedWebpWriter::MaxSide)
        throw std::invalid_argument("a saved frame takes 1 to 16383 pixels a side");
    QImage picture = ComposeFrame(frame, byBand);
    if (picture.width() == size && picture.height() == size)
        return picture;
    return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void SaveFramePicture(const Frame& frame, bool byBand, int size, const QString& fileName)
{
    SaveMapPicture(FramePicture(frame, byBand, size), fileName);
}

AnimationResult SaveFrameAnimation(FrameRenderer& renderer, const FrameOptions& options, const AnimationSpan& span,
                                   const AnimationSave& save, const QString& fileName)
{
    const int total = span.frameCount();
    if (save.size < 1 || save.size > platform::AnimatedWebpWriter::MaxSide)
        throw std::invalid_argument("a saved frame takes 1 to 16383 pixels a side");
    if (save.frameMs < 1 || save.frameMs > platform::AnimatedWebpWriter::MaxDurationMs)
        throw std::invalid_argument("a frame shows for 1 ms to 4.6 hours");

    Frame frame; // its picture reused from frame to frame
    const auto frameAt = [&](int k) {
        const auto [from, to] = span.frameWindow(k);
        renderer.render(from, to, options, frame);
        return FramePicture(frame, options.byBand, save.size);
    };
    // The writer asks after each frame whether to go on: the place to report
    // progress and to notice a cancel, before the next frame is rendered or the
    // finished file replaces the old one.
    const auto goOn = [&](int done, int count) {
        if (save.progress)
            save.progress(done, count);
        return !(save.cancelled && save.cancelled());
    };
    platform::AnimatedWebpWriter::Options webp;
    webp.lossless = true;
    webp.loopCount = 0;
    return platform::saveAnimatedWebp(fileName, total, frameAt, save.frameMs, goOn, webp) ? AnimationResult::Saved
                                                                                            : AnimationResult::Cancelled;
}

} // namespace kovrim
