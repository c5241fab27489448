#pragma once
// Saving what the time view shows: the playback of a span as an animated WebP,
// frame after frame as the player steps through it, and a single frame as a
// picture. Both write through a replacing file, so a save that fails or is
// cancelled leaves an older file of the same name whole.
//
// A saved frame is ComposeFrame of the rendered frame (map, station markers,
// caption), scaled to the size asked for with a smooth transform; at the full
// size (FullMapSize) it is ComposeFrame itself, pixel for pixel.

#include "geodesy/Constants.h"
#include "timeview/FrameRenderer.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

namespace kovrim {

/// The frames of a playback: frame k shows the window ending at
/// from + (k + 1) · step (at most `to`) and starting `window` seconds earlier,
/// but not before `from`; with a window of 0 every frame starts at `from`, so
/// the spots pile up as the span plays.
struct AnimationSpan {
    std::int64_t from = 0;   ///< UTC seconds; the span is from <= t < to
    std::int64_t to = 0;
    std::int64_t window = 0; ///< seconds a frame looks back; 0 for all of the span so far
    std::int64_t step = 120; ///< seconds between frames (120: one WSPR cycle)

    /// How many frames the span plays in: the steps to reach `to`, the last one
    /// perhaps shorter. Throws std::invalid_argument unless from < to, step > 0,
    /// window >= 0 and the count fits an int.
    int frameCount() const;
    /// Frame k's window [first, second), 0 <= k < frameCount().
    std::pair<std::int64_t, std::int64_t> frameWindow(int k) const;
};

/// The frame as saved, `size` × `size` pixels (1 to AnimatedWebpWriter::MaxSide).
/// Throws std::invalid_argument for another size.
QImage FramePicture(const Frame& frame, bool byBand, int size);

/// Saves the frame as FramePicture gives it: JPEG for a name ending in .jpg or
/// .jpeg, otherwise PNG. Throws platform::PlatformError naming the file when it
/// cannot be written, std::invalid_argument for a size FramePicture refuses.
void SaveFramePicture(const Frame& frame, bool byBand, int size, const QString& fileName);

struct AnimationSave {
    int size = FullMapSize; ///< pixels a side of every frame
    int frameMs = 500;      ///< how long each frame shows (1 to AnimatedWebpWriter::MaxDurationMs)
    /// Told (0, total) before the first frame and (k, total) after the k-th.
    std::function<void(int done, int total)> progress;
    /// Asked before each frame is rendered and once more before the file is put
    /// in place; true stops the save, and nothing is written.
    std::function<bool()> cancelled;
};

enum class AnimationResult { Saved, Cancelled };

/// Renders the span's frames with `renderer` and `options` and writes them to
/// `fileName` as a looping animated WebP (lossless). Returns Cancelled when
/// `save.cancelled` stopped it: the old file, if any, is then as it was. Throws
/// platform::PlatformError naming the file when it cannot be written (the old
/// file is whole then too), and std::invalid_argument for a span, size or
/// duration that cannot be saved, before any file is touched.
AnimationResult SaveFrameAnimation(FrameRenderer& renderer, const FrameOptions& options, const AnimationSpan& span,
                                   const AnimationSave& save, const QString& fileName);

} // namespace kovrim
