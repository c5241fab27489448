#pragma once
// An animated WebP file read back as a viewer plays it, with libwebp's own
// decoder: the canvas, the loop count and each frame's picture and time on
// screen.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <webp/demux.h>

namespace kovrim::test {

struct DecodedWebp {
    bool ok = false; ///< false when libwebp cannot read the file
    QSize canvas;
    int loopCount = -1;
    int storedFrames = -1; ///< the frames the file holds (equal neighbours may be stored as one)
    QList<QImage> frames; ///< ARGB32
    QList<int> durationsMs;
};

inline DecodedWebp decodeWebp(const QString& path)
{
    DecodedWebp result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return result;
    options.color_mode = MODE_BGRA; // QImage's ARGB32 words on this machine
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return result;
    WebPAnimInfo info;
    if (WebPAnimDecoderGetInfo(decoder, &info)) {
        result.ok = true;
        result.canvas = QSize(int(info.canvas_width), int(info.canvas_height));
        result.loopCount = int(info.loop_count);
        result.storedFrames = int(info.frame_count);
        int previousEnd = 0;
        while (WebPAnimDecoderHasMoreFrames(decoder)) {
            uint8_t* pixels = nullptr;
            int end = 0; // the time at which the frame ends
            if (!WebPAnimDecoderGetNext(decoder, &pixels, &end)) {
                result.ok = false;
                break;
            }
            result.frames.append(QImage(pixels, result.canvas.width(), result.canvas.height(),
                                        result.canvas.width() * 4, QImage::Format_ARGB32)
                                     .copy());
            result.durationsMs.append(end - previousEnd);
            previousEnd = end;
        }
    }
    WebPAnimDecoderDelete(decoder);
    return result;
}

} // namespace kovrim::test
