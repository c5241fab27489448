#include "AnimatedWebp.h"

#include "FileAccess.h"
#include "Files.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <cstdint>

namespace kovrim::platform {

using namespace fileaccess;

struct AnimatedWebpWriter::Encoder {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config{};
    ~Encoder() { WebPAnimEncoderDelete(encoder); }
};

namespace {

QString pixelsText(QSize size) { return QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height()); }

// The encoder's own words, or the library's error code where it gave none.
QString encoderReason(WebPAnimEncoder* encoder, const WebPPicture* picture)
{
    const char* text = encoder ? WebPAnimEncoderGetError(encoder) : nullptr;
    if (text && *text)
        return QStringLiteral("The animation could not be encoded: %1").arg(QString::fromUtf8(text));
    if (picture && picture->error_code == VP8_ENC_ERROR_OUT_OF_MEMORY)
        return QStringLiteral("The animation could not be encoded: out of memory");
    return QStringLiteral("The animation could not be encoded");
}

} // namespace

AnimatedWebpWriter::AnimatedWebpWriter(const QString& fileName, QSize size, Options options)
    : fileName_(fileName), size_(size)
{
    if (size.width() < 1 || size.height() < 1 || size.width() > MaxSide || size.height() > MaxSide)
        fail(QStringLiteral("An animation of %1 cannot be saved as WebP, which takes 1 to %2 pixels a side")
                 .arg(pixelsText(size))
                 .arg(MaxSide));
    // The new file is made before any work, so that a folder that is missing or
    // refuses it is known at once, not after minutes of encoding.
    file_ = std::make_unique<ReplacingFile>(fileName);

    encoder_ = std::make_unique<Encoder>();
    WebPAnimEncoderOptions animation;
    if (!WebPAnimEncoderOptionsInit(&animation) || !WebPConfigInit(&encoder_->config))
        fail(QStringLiteral("The WebP library on this system does not match the one Kovrim was built with"));
    animation.anim_params.loop_count = options.loopCount;
    // Every frame is in the mode asked for: a mixed file would give lossy frames
    // to a lossless save when they happen to come out smaller.
    animation.allow_mixed = 0;
    WebPConfig& config = encoder_->config;
    config.lossless = options.lossless ? 1 : 0;
    config.quality = options.quality;
    if (!WebPValidateConfig(&config))
        fail(QStringLiteral("The quality %1 is not one WebP takes (0 to 100)").arg(double(options.quality)));
    encoder_->encoder = WebPAnimEncoderNew(size.width(), size.height(), &animation);
    if (!encoder_->encoder)
        fail(QStringLiteral("The animation could not be encoded: out of memory"));
}

AnimatedWebpWriter::~AnimatedWebpWriter() = default;

void AnimatedWebpWriter::fail(const QString& reason) const { fileaccess::fail(WriteFailure, fileName_, reason); }

void AnimatedWebpWriter::addFrame(const QImage& frame, int durationMs)
{
    if (finished_)
        fail(QStringLiteral("The animation was already written, or its encoding failed"));
    if (frame.size() != size_)
        fail(QStringLiteral("A frame of %1 does not fit an animation of %2")
                 .arg(pixelsText(frame.size()), pixelsText(size_)));
    if (durationMs < 1 || durationMs > MaxDurationMs)
        fail(QStringLiteral("A frame cannot be shown for %1 ms; WebP takes 1 to %2 ms")
                 .arg(durationMs)
                 .arg(MaxDurationMs));
    if (durationMs > INT_MAX - timestampMs_)
        fail(QStringLiteral("The animation would last longer than WebP can count"));

    // Both formats are 0xAARRGGBB words, the layout libwebp reads, so such a
    // frame is read in place; anything else is converted once.
    const QImage argb = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        fail(QStringLiteral("The WebP library on this system does not match the one Kovrim was built with"));
    picture.use_argb = 1;
    picture.width = size_.width();
    picture.height = size_.height();
    // The encoder copies the pixels and never writes through this pointer.
    picture.argb = reinterpret_cast<uint32_t*>(const_cast<uchar*>(argb.constBits()));
    picture.argb_stride = int(argb.bytesPerLine() / 4);
    if (!WebPAnimEncoderAdd(encoder_->encoder, &picture, timestampMs_, &encoder_->config)) {
        finished_ = true; // the encoder's state is not to be trusted any more
        fail(encoderReason(encoder_->encoder, &picture));
    }
    timestampMs_ += durationMs;
    ++frameCount_;
}

void AnimatedWebpWriter::commit()
{
    if (finished_)
        fail(QStringLiteral("The animation was already written, or its encoding failed"));
    if (frameCount_ == 0)
        fail(QStringLiteral("The animation has no frames"));
    finished_ = true;
    // The last call gives the end of the last frame, hence its duration.
    if (!WebPAnimEncoderAdd(encoder_->encoder, nullptr, timestampMs_, nullptr))
        fail(encoderReason(encoder_->encoder, nullptr));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_->encoder, &data)) {
        WebPDataClear(&data);
        fail(encoderReason(encoder_->encoder, nullptr));
    }
    encoder_.reset(); // its frames are no longer needed while the file is written
    const bool written = file_->write(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    if (!written)
        file_->failWith(file_->error());
    file_->commit();
}

bool saveAnimatedWebp(const QString& fileName, int frameCount, const std::function<QImage(int)>& frameAt,
                      int durationMs, const std::function<bool(int done, int total)>& progress,
                      AnimatedWebpWriter::Options options)
{
    if (frameCount < 1)
        fail(WriteFailure, fileName, QStringLiteral("The animation has no frames"));
    if (progress && !progress(0, frameCount))
        return false;
    QImage frame = frameAt(0);
    AnimatedWebpWriter writer(fileName, frame.size(), options);
    for (int i = 0;;) {
        writer.addFrame(frame, durationMs);
        frame = QImage(); // only one picture lives at a time
        ++i;
        if (progress && !progress(i, frameCount))
            return false;
        if (i == frameCount)
            break;
        frame = frameAt(i);
    }
    writer.commit();
    return true;
}

} // namespace kovrim::platform
