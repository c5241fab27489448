#include "Pictures.h"

#include "FileAccess.h"
#include "Files.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>

namespace kovrim::platform {

using namespace fileaccess;

namespace {
constexpr const char* PictureFailure = "Unable to load picture";
} // namespace

QImage loadPicture(const QString& fileName)
{
    QByteArray bytes = readRegularFile(fileName, PictureFileLimit, PictureFailure, PictureFailure);
    // Only PNG is decoded: its header gives the size the decoder allocates.
    // Other formats' readers may report one size and decode another (a GIF whose
    // screen is wider than its frame), so the check below could not hold for them.
    static constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
    if (!bytes.startsWith(QByteArrayView(PngSignature, 8)))
        fail(PictureFailure, fileName, QStringLiteral("Not a PNG picture"));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    // The size comes from the picture's header. A picture that declares more than
    // a background could ever need is refused before a single pixel is decoded:
    // a few bytes may otherwise ask for gigabytes.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        fail(PictureFailure, fileName, reader.errorString());
    const QImage::Format format = reader.imageFormat();
    const qint64 bitsPerPixel = format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(size.width()) * std::max<qint64>(bitsPerPixel, 1) + 31) / 32 * 4;
    if (bytesPerLine > PictureMemoryLimit || qint64(size.height()) > PictureMemoryLimit / bytesPerLine)
        refuse(PictureFailure, fileName,
               QStringLiteral("The picture is %1 × %2 pixels, more than the %3 a picture may take in memory")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(sizeText(PictureMemoryLimit)));
    QImage image = reader.read();
    if (image.isNull())
        fail(PictureFailure, fileName, reader.errorString());
    return image;
}

namespace {

// libpng reports errors by long-jumping back into encodePng; nothing with a
// destructor may live in that frame, so the output sits in this record.
struct PngSink {
    ReplacingFile* file;
};

void writeToSink(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (!sink->file->write(reinterpret_cast<const char*>(data), length))
        png_error(png, "write failed");
}

void flushSink(png_structp) {}

// The reason of a failed write is kept by the file and shown in the error box;
// libpng need not print anything.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// Encodes an RGB32 image. No row filter and zlib level 1: the undo backup is
// written before every calculated path, and this is about twice as fast as the
// adaptive filtering Qt's writer uses, for a file of the same size.
bool encodePng(const QImage& image, PngSink* sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, writeToSink, flushSink);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // RGB32 pixels are 0xffRRGGBB words, stored B, G, R, 0xff in memory.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void savePicturePng(const QImage& image, const QString& fileName)
{
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // Written beside the old file and renamed over it, so a failed write leaves the
    // previous picture whole.
    ReplacingFile file(fileName);
    PngSink sink{&file};
    if (!encodePng(rgb, &sink)) {
        if (file.error() != 0)
            file.failWith(file.error());
        fail(WriteFailure, fileName, QStringLiteral("The picture could not be encoded as PNG"));
    }
    file.commit();
}

void drawWithoutScreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace kovrim::platform
