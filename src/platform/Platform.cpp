#include "Platform.h"

#include "geodesy/ShortText.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QSaveFile>
#include <QTimeZone>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace kovrim::platform {

PlatformError::PlatformError(const QString& message) : std::runtime_error(message.toStdString()) {}

// ---- boxes --------------------------------------------------------------------

namespace {
BoxHandler& errorHandler()
{
    static BoxHandler handler;
    return handler;
}
BoxHandler& messageHandler()
{
    static BoxHandler handler;
    return handler;
}
QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Kovrim") : name;
}
} // namespace

void showErrorBox(const QString& text)
{
    if (errorHandler())
        errorHandler()(text);
    else
        QMessageBox::critical(QApplication::activeWindow(), applicationTitle(), text);
}

void showMessageBox(const QString& text)
{
    if (messageHandler())
        messageHandler()(text);
    else
        QMessageBox::information(QApplication::activeWindow(), applicationTitle(), text);
}

void setErrorBoxHandler(BoxHandler handler) { errorHandler() = std::move(handler); }
void setMessageBoxHandler(BoxHandler handler) { messageHandler() = std::move(handler); }

void runHandler(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const PlatformError& e) {
        showErrorBox(e.message());
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

// ---- text -------------------------------------------------------------------

namespace {
constexpr char16_t EscapedByteBase = 0xDC00; // lone low surrogates U+DC80..U+DCFF

// Length of the valid UTF-8 character at p (1..4), or 0 when the byte there does
// not start one: overlong forms, encoded surrogates and values above U+10FFFF
// are not valid.
int validCharacterLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}
} // namespace

QString fromBytes(QByteArrayView bytes)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    QString text;
    text.reserve(bytes.size());
    const unsigned char* run = begin; // start of the valid bytes not yet decoded
    for (const unsigned char* p = begin; p < end;) {
        const int length = validCharacterLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char*>(run), p - run);
        text += QChar(char16_t(EscapedByteBase + *p));
        run = ++p;
    }
    text += QString::fromUtf8(reinterpret_cast<const char*>(run), end - run);
    return text;
}

QByteArray toBytes(QStringView text)
{
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool escaped = c >= EscapedByteBase + 0x80 && c <= EscapedByteBase + 0xFF
                             && !(i > 0 && text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        bytes += text.mid(run, i - run).toUtf8();
        bytes += char(c - EscapedByteBase);
        run = i + 1;
    }
    bytes += text.mid(run).toUtf8();
    return bytes;
}

QString cutToBytes(const QString& text, std::size_t maxBytes)
{
    const QByteArray bytes = toBytes(text);
    if (std::size_t(bytes.size()) <= maxBytes)
        return text;
    return fromBytes(CutWholeCharacters(std::string_view(bytes.constData(), std::size_t(bytes.size())), maxBytes));
}

// ---- text lists ---------------------------------------------------------------

QStringList splitTextLines(QByteArrayView bytes, Decoding decoding)
{
    // Decoded line by line: a file of a million lines never exists a second
    // time as one big string.
    auto decode = [decoding](const char* p, qsizetype n) {
        return decoding == Decoding::Utf8 ? QString::fromUtf8(p, n) : fromBytes(QByteArrayView(p, n));
    };
    QStringList lines;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* start = begin;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\r' || *p == '\n') {
            lines.append(decode(start, p - start));
            if (*p == '\r' && p + 1 != end && p[1] == '\n')
                ++p;
            start = p + 1;
        }
    }
    if (start != end)
        lines.append(decode(start, end - start));
    return lines;
}

QStringList loadTextList(const QString& fileName, Decoding decoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Unable to open file \"%1\": %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("Unable to read file \"%1\": %2").arg(fileName, file.errorString()));
    return splitTextLines(bytes, decoding);
}

void saveTextList(const QString& fileName, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += toBytes(line);
        bytes += "\r\n";
    }
    // Written to a temporary file and renamed, so a failed write never leaves the
    // user's list half written.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("Unable to write file \"%1\": %2").arg(fileName, file.errorString()));
}

// ---- pictures -----------------------------------------------------------------

QImage loadPicture(const QString& fileName)
{
    QImageReader reader(fileName);
    QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(QStringLiteral("Unable to load picture \"%1\": %2").arg(fileName, reader.errorString()));
    return image;
}

namespace {

// libpng reports errors by long-jumping back into encodePng; nothing with a
// destructor may live in that frame, so the output device sits in this record.
struct PngSink {
    QIODevice* device;
};

void writeToSink(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "write failed");
}

void flushSink(png_structp) {}

// Encodes an RGB32 image. No row filter and zlib level 1: the undo backup is
// written before every calculated path, and this is about twice as fast as the
// adaptive filtering Qt's writer uses, for a file of the same size.
bool encodePng(const QImage& image, PngSink* sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("Unable to create file \"%1\": %2").arg(fileName, file.errorString()));
    PngSink sink{&file};
    if (!encodePng(rgb, &sink) || !file.commit())
        throw PlatformError(QStringLiteral("Unable to write file \"%1\": %2").arg(fileName, file.errorString()));
}

// ---- numbers ------------------------------------------------------------------

namespace {
// Optional sign and ASCII digits only: QString::toInt would also take "0x" prefixes.
bool isPlainDecimal(const QString& s)
{
    qsizetype i = (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s.at(i) < u'0' || s.at(i) > u'9')
            return false;
    return true;
}
} // namespace

int textToInt(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const int value = isPlainDecimal(trimmed) ? trimmed.toInt(&ok, 10) : 0;
    if (!ok)
        throw PlatformError(QStringLiteral("\"%1\" is an invalid integer").arg(text));
    return value;
}

namespace {
std::optional<QChar>& separatorOverride()
{
    static std::optional<QChar> value;
    return value;
}
} // namespace

QChar decimalSeparator()
{
    if (separatorOverride())
        return *separatorOverride();
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

void setDecimalSeparatorOverride(std::optional<QChar> separator) { separatorOverride() = separator; }

QString fixed(long double x, int decimals)
{
    if (!std::isfinite(x))
        return std::isnan(x) ? QStringLiteral("Nan") : (x > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"));
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, x);
    QString text = QString::fromLatin1(buffer);
    // A value that rounds to zero is shown without a sign.
    bool allZero = true;
    for (QChar c : text)
        if (c.isDigit() && c != u'0')
            allZero = false;
    if (allZero && text.startsWith(u'-'))
        text.remove(0, 1);
    text.replace(u'.', decimalSeparator());
    return text;
}

// ---- colours ------------------------------------------------------------------

QColor toQColor(ColorRef color)
{
    if (color & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        if (color == InactiveCaptionColor)
            return QColor(191, 205, 219);
        return palette.color(QPalette::Window);
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

ColorRef fromQColor(const QColor& color)
{
    return ColorRef(color.red()) | (ColorRef(color.green()) << 8) | (ColorRef(color.blue()) << 16);
}

// ---- clock --------------------------------------------------------------------

namespace {
std::optional<ClockReading>& clockOverride()
{
    static std::optional<ClockReading> value;
    return value;
}
} // namespace

ClockReading clockReadingFor(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    ClockReading r;
    r.localTime.year = static_cast<std::uint16_t>(d.year());
    r.localTime.month = static_cast<std::uint16_t>(d.month());
    r.localTime.dayOfWeek = static_cast<std::uint16_t>(d.dayOfWeek() % 7); // Sunday = 0
    r.localTime.day = static_cast<std::uint16_t>(d.day());
    r.localTime.hour = static_cast<std::uint16_t>(t.hour());
    r.localTime.minute = static_cast<std::uint16_t>(t.minute());
    r.localTime.second = static_cast<std::uint16_t>(t.second());
    r.localTime.millisecond = static_cast<std::uint16_t>(t.msec());
    // offsetFromUtc is local − UTC in seconds (+7200 in CEST); the offset wanted is UTC − local.
    r.zoneOffsetMinutes = -local.offsetFromUtc() / 60;
    return r;
}

ClockReading readClock()
{
    if (clockOverride())
        return *clockOverride();
    return clockReadingFor(QDateTime::currentDateTime());
}

void setClockOverride(std::optional<ClockReading> reading) { clockOverride() = reading; }

} // namespace kovrim::platform
