#include "Platform.h"

#include "geodesy/ShortText.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QRandomGenerator>
#include <QTimeZone>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <optional>
#include <csignal>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace kovrim::platform {

PlatformError::PlatformError(const QString& message, bool refused)
    : std::runtime_error(message.toStdString()), message_(message), refused_(refused)
{
}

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

// ---- files --------------------------------------------------------------------

namespace {

/// The system's text for an errno value ("No space left on device").
QString systemReason(int error) { return QString::fromStdString(std::generic_category().message(error)); }

/// What a file that is not a regular file is, in the words of the system where
/// it has them.
QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return systemReason(EISDIR);
    if (S_ISFIFO(mode))
        return QStringLiteral("Is a named pipe (FIFO), not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("Is a socket, not a regular file");
    if (S_ISCHR(mode))
        return QStringLiteral("Is a character device, not a regular file");
    if (S_ISBLK(mode))
        return QStringLiteral("Is a block device, not a regular file");
    return QStringLiteral("Is not a regular file");
}

QString sizeText(qint64 bytes)
{
    return bytes % MegaByte == 0 ? QStringLiteral("%1 MB").arg(bytes / MegaByte) : QStringLiteral("%1 bytes").arg(bytes);
}

QString tooLargeReason(qint64 maxBytes)
{
    return QStringLiteral("The file is larger than %1, the most that is read from a file of its kind").arg(sizeText(maxBytes));
}

[[noreturn]] void fail(const char* what, const QString& fileName, const QString& reason)
{
    throw PlatformError(QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), fileName, reason));
}

/// As fail, for a file that is there but is not one to read: not a regular file,
/// or too large for its kind.
[[noreturn]] void refuse(const char* what, const QString& fileName, const QString& reason)
{
    throw PlatformError(QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), fileName, reason), true);
}

/// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

QByteArray encodedName(const QString& fileName, const char* what)
{
    // The system would stop reading the name at a NUL and open another file.
    if (fileName.contains(QChar(u'\0')))
        fail(what, fileName, QStringLiteral("The file name holds a NUL character"));
    return QFile::encodeName(fileName);
}

/// Opens a regular file for reading. O_NONBLOCK makes the open of a named pipe
/// return at once instead of waiting for a writer; the descriptor is then checked
/// with fstat, so nothing can be swapped in between a check and the open.
int openRegularDescriptor(const QString& fileName, qint64 maxBytes, const char* what)
{
    const QByteArray path = encodedName(fileName, what);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all ("No such device or address"): say what it is.
        struct stat st;
        if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            refuse(what, fileName, notRegularReason(st.st_mode));
        fail(what, fileName, systemReason(error));
    }
    Descriptor descriptor(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(what, fileName, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        refuse(what, fileName, notRegularReason(st.st_mode));
    if (st.st_size > maxBytes)
        refuse(what, fileName, tooLargeReason(maxBytes));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(what, fileName, systemReason(errno));
    return descriptor.release();
}

/// Reads a regular file whole. The size the system reports is only a first
/// guess: files under /proc report 0, and a file may grow while it is read.
QByteArray readRegularFile(const QString& fileName, qint64 maxBytes, const char* openFailure, const char* readFailure)
{
    Descriptor fd(openRegularDescriptor(fileName, maxBytes, openFailure));
    struct stat st;
    const qint64 reported = ::fstat(fd.get(), &st) == 0 ? qint64(st.st_size) : 0;
    // One byte more than the limit tells a file that is too large.
    const qint64 ceiling = maxBytes + 1;
    QByteArray bytes(qsizetype(std::min(reported + 1, ceiling)), Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length >= ceiling)
                refuse(readFailure, fileName, tooLargeReason(maxBytes));
            bytes.resize(qsizetype(std::min(std::max<qint64>(length * 2, 64 * 1024), ceiling)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + length, std::size_t(bytes.size() - length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(readFailure, fileName, systemReason(errno));
        }
        if (n == 0)
            break;
        length += n;
        if (length > maxBytes)
            refuse(readFailure, fileName, tooLargeReason(maxBytes));
    }
    bytes.truncate(qsizetype(length));
    return bytes;
}

constexpr const char* OpenFailure = "Unable to open file";
constexpr const char* ReadFailure = "Unable to read file";
constexpr const char* WriteFailure = "Unable to write file";
constexpr const char* PictureFailure = "Unable to load picture";

} // namespace

// ---- replacing a file ----------------------------------------------------------

ReplacingFile::ReplacingFile(const QString& fileName, Durability durability)
    : fileName_(fileName), durability_(durability)
{
    encodedName(fileName, WriteFailure);
    // A link the user made keeps pointing at its target: the target is replaced.
    QString target = fileName;
    if (durability != Durability::Scratch) {
        QFileInfo info(fileName);
        for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
            info.setFile(info.symLinkTarget());
        if (!info.isSymLink())
            target = info.filePath();
    }
    target_ = QFile::encodeName(target);

    std::optional<mode_t> mode;
    struct stat st;
    const bool exists = durability == Durability::Scratch ? ::lstat(target_.constData(), &st) == 0
                                                          : ::stat(target_.constData(), &st) == 0;
    if (exists && !S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode))
            refuse(WriteFailure, fileName, notRegularReason(st.st_mode));
        // A file the user made read-only is not replaced behind their back.
        // Checked with the rights the process has, not those of its real user.
        if (::faccessat(AT_FDCWD, target_.constData(), W_OK, AT_EACCESS) != 0)
            fail(WriteFailure, fileName, systemReason(errno));
        mode = st.st_mode & 07777;
    }

    const QString stem = target + u'.';
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = QFile::encodeName(stem + QString::number(QRandomGenerator::global()->generate(), 36));
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && !(errno == EEXIST && attempt < 100) && errno != EINTR)
            fail(WriteFailure, fileName, systemReason(errno));
    }
    // A replaced file keeps its permissions; a new one gets the usual ones.
    if (mode)
        (void)::fchmod(fd_, *mode);
}

ReplacingFile::~ReplacingFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporary_.constData());
}

bool ReplacingFile::write(const char* data, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void ReplacingFile::failWith(int error) const { fail(WriteFailure, fileName_, systemReason(error)); }

void ReplacingFile::commit()
{
    if (error_ != 0)
        failWith(error_);
    // A full disk may show only here, on file systems that allocate late.
    if (durability_ == Durability::OnDisk && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS &&
        errno != ENOTSUP)
        failWith(errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR)
        failWith(errno);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        failWith(errno);
    committed_ = true;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

QByteArray readFileBytes(const QString& fileName, qint64 maxBytes)
{
    return readRegularFile(fileName, maxBytes, OpenFailure, ReadFailure);
}

void openRegularFile(QFile& file, qint64 maxBytes)
{
    const QString fileName = file.fileName();
    Descriptor fd(openRegularDescriptor(fileName, maxBytes, OpenFailure));
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        fail(OpenFailure, fileName, file.errorString());
    fd.release();
}

void saveFileBytes(const QString& fileName, QByteArrayView bytes)
{
    ReplacingFile file(fileName);
    if (!file.write(bytes.data(), std::size_t(bytes.size())))
        file.failWith(file.error());
    file.commit();
}

// ---- text lists ---------------------------------------------------------------

QStringList loadTextList(const QString& fileName, Decoding decoding, qint64 maxBytes)
{
    return splitTextLines(readRegularFile(fileName, maxBytes, OpenFailure, ReadFailure), decoding);
}

void saveTextList(const QString& fileName, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += toBytes(line);
        bytes += "\r\n";
    }
    saveFileBytes(fileName, bytes);
}

// ---- pictures -----------------------------------------------------------------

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

int textToInt(std::string_view text)
{
    // A plain ASCII number, optionally signed, is read here; anything else (blanks,
    // other characters) goes the QString way, with its trimming and its message.
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i < text.size() && text.size() - i <= 10) {
        std::int64_t value = 0;
        bool digits = true;
        for (std::size_t k = i; k < text.size() && digits; ++k) {
            digits = text[k] >= '0' && text[k] <= '9';
            value = value * 10 + (text[k] - '0');
        }
        if (text[0] == '-')
            value = -value;
        if (digits && value >= INT_MIN && value <= INT_MAX)
            return int(value);
    }
    return textToInt(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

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

namespace {

__extension__ typedef unsigned __int128 Uint128; // GCC's and Clang's 128-bit integer

/// The digits of |x| rounded to `decimals` places, as the count of 10^−decimals,
/// when worked out exactly in integers is possible: x = m · 2^(e − 64) with a
/// 64-bit m, and m · 10^decimals needs at most 74 bits, so the quotient and the
/// remainder of the shift are exact and the rounding is half to even on the exact
/// binary value, as printf rounds. Beyond 2^40 or 3 places: nullopt.
std::optional<std::uint64_t> scaledDigits(long double x, int decimals)
{
    static constexpr std::uint64_t Powers[] = {1, 10, 100, 1000};
    if (decimals < 0 || decimals > 3 || !(std::fabs(x) < 0x1p40L))
        return std::nullopt;
    int e = 0;
    const long double f = std::frexp(std::fabs(x), &e); // |x| = f · 2^e, f in [0.5, 1) or 0
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 64)); // exact: f has 64 bits
    const Uint128 n = static_cast<Uint128>(m) * Powers[decimals];
    const int shift = 64 - e; // at least 24
    if (shift >= 128)
        return 0; // below 2^-64: far under half a unit of the last place
    const Uint128 one = 1;
    std::uint64_t q = static_cast<std::uint64_t>(n >> shift);
    const Uint128 rest = n & ((one << shift) - 1);
    const Uint128 half = one << (shift - 1);
    if (rest > half || (rest == half && (q & 1)))
        ++q;
    return q;
}

} // namespace

void appendFixed(QString& text, long double x, int decimals, QChar separator)
{
    const std::optional<std::uint64_t> digits = std::isfinite(x) ? scaledDigits(x, decimals) : std::nullopt;
    if (!digits) {
        QString slow = fixed(x, decimals);
        if (separator != decimalSeparator())
            slow.replace(decimalSeparator(), separator);
        text += slow;
        return;
    }
    // At most 13 integer digits (below 2^40), the separator and 3 places.
    char16_t buffer[24];
    char16_t* end = buffer + sizeof buffer / sizeof buffer[0];
    char16_t* p = end;
    std::uint64_t q = *digits;
    for (int d = 0; d < decimals; ++d, q /= 10)
        *--p = char16_t(u'0' + q % 10);
    if (decimals > 0)
        *--p = separator.unicode();
    do {
        *--p = char16_t(u'0' + q % 10);
        q /= 10;
    } while (q != 0);
    // A value that rounds to zero is shown without a sign.
    if (std::signbit(x) && *digits != 0)
        *--p = u'-';
    text.append(QStringView(p, end - p));
}

QString fixed(long double x, int decimals)
{
    if (!std::isfinite(x))
        return std::isnan(x) ? QStringLiteral("Nan") : (x > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"));
    if (scaledDigits(x, decimals)) {
        QString text;
        text.reserve(24);
        appendFixed(text, x, decimals, decimalSeparator());
        return text;
    }
    // Sized by a first pass: the integer part of a large value alone may take
    // thousands of digits.
    char small[128];
    const int length = std::snprintf(small, sizeof small, "%.*Lf", decimals, x);
    if (length < 0)
        return QString();
    QString text;
    if (std::size_t(length) < sizeof small) {
        text = QString::fromLatin1(small, length);
    } else {
        std::vector<char> buffer(std::size_t(length) + 1);
        std::snprintf(buffer.data(), buffer.size(), "%.*Lf", decimals, x);
        text = QString::fromLatin1(buffer.data(), length);
    }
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
