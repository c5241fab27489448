#pragma once
// Animated WebP files, written frame by frame: each frame is compressed as it
// is added, so a long playback never sits in memory as pictures, and the file
// replaces the old one only when the animation is whole (see ReplacingFile).

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace kovrim::platform {

class ReplacingFile;

class AnimatedWebpWriter {
public:
    /// The largest width or height a WebP picture may have.
    static constexpr int MaxSide = 16383;
    /// The longest a frame may show: the file keeps a duration in 24 bits.
    static constexpr int MaxDurationMs = (1 << 24) - 1;

    struct Options {
        bool lossless = true;
        /// 0 to 100: for lossy frames the picture quality, for lossless ones the
        /// effort spent making the file smaller.
        float quality = 90;
        /// How often the animation plays; 0 repeats it for ever.
        int loopCount = 0;
    };

    /// Creates the new file beside `fileName`, so a folder that cannot take it
    /// fails before any frame is encoded. Throws PlatformError naming the file
    /// when it cannot be written or the size is not 1 to MaxSide pixels a side.
    AnimatedWebpWriter(const QString& fileName, QSize size, Options options);
    AnimatedWebpWriter(const QString& fileName, QSize size) : AnimatedWebpWriter(fileName, size, Options()) {}
    /// Without commit (a cancel, a failure) the old file stays as it was and the
    /// new one is removed.
    ~AnimatedWebpWriter();
    AnimatedWebpWriter(const AnimatedWebpWriter&) = delete;
    AnimatedWebpWriter& operator=(const AnimatedWebpWriter&) = delete;

    /// Encodes the next frame, shown for `durationMs` (1 to MaxDurationMs). Any
    /// format is taken; the size must be the animation's. Throws PlatformError
    /// naming the file.
    void addFrame(const QImage& frame, int durationMs);
    /// Writes the animation and puts it in place of the old file. Frames equal to
    /// the one before are joined into one longer frame, and an animation that
    /// thus shows a single picture is stored as a still picture (libwebp does
    /// both): it shows for good, with no duration or loop count. Throws
    /// PlatformError naming the file with the reason; the old file is then whole.
    void commit();

    int frameCount() const { return frameCount_; }

private:
    struct Encoder;
    [[noreturn]] void fail(const QString& reason) const;

    QString fileName_;
    QSize size_;
    std::unique_ptr<ReplacingFile> file_;
    std::unique_ptr<Encoder> encoder_;
    int frameCount_ = 0;
    int timestampMs_ = 0;
    bool finished_ = false;
};

/// Writes `frameCount` frames, each `frameAt(i)` shown for `durationMs`, as an
/// animated WebP of the first frame's size. `progress(done, total)` is asked
/// before the first frame and after each one; when it returns false the save
/// stops and the old file stays as it was. Returns whether the file was
/// written; throws PlatformError naming the file.
bool saveAnimatedWebp(const QString& fileName, int frameCount, const std::function<QImage(int)>& frameAt,
                      int durationMs, const std::function<bool(int done, int total)>& progress,
                      AnimatedWebpWriter::Options options = {});

} // namespace kovrim::platform
