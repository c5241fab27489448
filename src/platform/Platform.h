#pragma once
// The few services Kovrim takes from the platform, in one place: the error and
// message boxes, text-list files, pictures, integer conversion, number formatting,
// colours and the clock. Each has a seam so tests can observe it without a modal
// box or a real clock.

#include "geodesy/SunModel.h"

#include <QByteArrayView>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

class QFile;
class QObject;

namespace kovrim::platform {

/// A failure of the platform (file cannot be opened or written, text is not an
/// integer). It ends the handler in progress and is shown in the error box.
/// The message is kept as text: it may hold any character, a NUL from a file
/// included, and is shown whole.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message, bool refused = false);
    QString message() const { return message_; }
    /// The file is there but was refused: it is not a regular file, or it is too
    /// large for its kind. A caller that passes over a missing or damaged file in
    /// silence still tells the user about this one.
    bool refused() const { return refused_; }

private:
    QString message_;
    bool refused_ = false;
};

// ---- boxes --------------------------------------------------------------------

using BoxHandler = std::function<void(const QString& text)>;

/// The application's standard error box (a warning dialog by default).
void showErrorBox(const QString& text);
/// The plain message box (an information dialog by default).
void showMessageBox(const QString& text);
/// Replace the boxes, e.g. by recorders in tests; an empty handler restores the dialog.
void setErrorBoxHandler(BoxHandler handler);
void setMessageBoxHandler(BoxHandler handler);

/// Runs an event handler so that no exception reaches Qt: a platform failure is
/// shown in the error box and the program goes on with whatever the handler had
/// changed so far.
void runHandler(const std::function<void()>& handler) noexcept;

// ---- text -------------------------------------------------------------------

/// Decodes UTF-8 so that nothing is lost: every byte that is not part of a valid
/// UTF-8 character becomes a lone surrogate U+DC80..U+DCFF, which toBytes turns
/// back into that byte. A list written by an editor in an 8-bit encoding thus
/// survives being read and written again.
QString fromBytes(QByteArrayView bytes);
/// UTF-8 of a text, with the lone surrogates of fromBytes turned back into the
/// bytes they stand for.
QByteArray toBytes(QStringView text);
/// The text cut to at most `maxBytes` bytes of toBytes, at the last whole
/// character that fits.
QString cutToBytes(const QString& text, std::size_t maxBytes);

// ---- files --------------------------------------------------------------------
// Every file is opened by name in the current folder, and a user may have put
// anything there under that name. Only regular files are read: a folder, a named
// pipe, a socket or a device is refused without blocking (a pipe with no writer
// would hold the program forever, a device such as /dev/zero never ends), and
// what is read is bounded by a limit for its kind. Every failure names the file
// and gives the system's reason ("No space left on device", "Is a directory").

/// Makes a write past the file-size limit (ulimit -f) fail with "File too large"
/// instead of ending the program mid-save by SIGXFSZ, which would leave a
/// temporary file behind and lose what was being saved. Every program calls it
/// first thing in main().
void ignoreFileSizeSignal();

/// Size limits, in bytes, of what is read.
inline constexpr qint64 MegaByte = 1024 * 1024;
/// Text lists by default: spot files of two million rows fit.
inline constexpr qint64 TextListLimit = 256 * MegaByte;
/// Short lists kept by hand or by Kovrim (home locators, the entry history, the
/// editor's file names): a thousand times what the longest real one holds.
inline constexpr qint64 NameListLimit = 1 * MegaByte;
/// A picture file, and the memory a decoded picture may take: a background is
/// 1158 × 1158 pixels, 5.4 MB; 64 MB still takes 4096 × 4096.
inline constexpr qint64 PictureFileLimit = 64 * MegaByte;
inline constexpr qint64 PictureMemoryLimit = 64 * MegaByte;

/// The whole content of a regular file of at most `maxBytes` bytes. Throws
/// PlatformError naming the file when it is missing, not a regular file, larger
/// than the limit or cannot be read.
QByteArray readFileBytes(const QString& fileName, qint64 maxBytes);
/// Opens `file` (its name set) for reading, checked as readFileBytes checks it,
/// for callers that read or map the file themselves: only a regular file of at
/// most `maxBytes` bytes is opened, and a named pipe never blocks. Throws
/// PlatformError naming the file. The file is opened on the checked descriptor,
/// and QFile forgets its name then: fileName() is empty while it is open.
void openRegularFile(QFile& file, qint64 maxBytes);
/// Writes the bytes to a new file beside `fileName` and renames it over
/// `fileName` only once it is complete and on the disk, so a failure part-way
/// leaves the old file whole. A name that is a link writes its target. Refuses a
/// name that is a folder, pipe, socket or device, and an existing file that is
/// not writable. Throws PlatformError naming the file with the system's reason.
void saveFileBytes(const QString& fileName, QByteArrayView bytes);

/// A new file written beside its final name and renamed over it on commit; until
/// then, and whenever anything fails, the old file stays as it was. A name that
/// is a link replaces its target (a scratch file replaces the link). The constructor refuses a name that is a
/// folder, pipe, socket or device and an existing file that is not writable, and
/// creates the new file, so a folder that cannot take it fails before any work is
/// done. Every failure throws PlatformError naming the file with the system's
/// reason. Holds no shared state: writers may run on several threads at once.
class ReplacingFile {
public:
    enum class Durability {
        OnDisk,  ///< on the disk before it replaces the old file
        /// Kovrim's own scratch file: not waited for, since the next write
        /// replaces it anyway, and a link in its place is replaced itself, never
        /// written through, so a planted link cannot aim the write elsewhere.
        Scratch,
    };
    explicit ReplacingFile(const QString& fileName, Durability durability = Durability::OnDisk);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Writes all of the bytes; false when the system refuses (the reason is kept
    /// and commit reports it).
    bool write(const char* data, std::size_t size) noexcept;
    /// The reason of the last refused write, 0 if none was.
    int error() const { return error_; }
    [[noreturn]] void failWith(int error) const;
    /// Puts the new file in place of the old one.
    void commit();

private:
    QString fileName_;
    Durability durability_;
    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
};

// ---- text lists ---------------------------------------------------------------

/// How the bytes of a text file become text.
enum class Decoding {
    KeepBytes, ///< fromBytes: lists Kovrim writes back keep bytes that are not UTF-8
    Utf8,      ///< plain UTF-8 with U+FFFD for invalid bytes (read-only lists)
};

/// Reads a text file as a list of lines. CR LF, LF and CR all end a line;
/// every line, empty ones included, is one item, and a final line break adds no
/// empty item. Throws PlatformError naming the file when it cannot be read, is
/// not a regular file or holds more than `maxBytes` bytes.
QStringList loadTextList(const QString& fileName, Decoding decoding = Decoding::KeepBytes,
                         qint64 maxBytes = TextListLimit);
/// Splits text the way loadTextList splits a file.
QStringList splitTextLines(QByteArrayView bytes, Decoding decoding = Decoding::KeepBytes);
/// Writes the lines with toBytes, each ended by CR LF, replacing the file as
/// saveFileBytes does. Throws PlatformError naming the file when it cannot be written.
void saveTextList(const QString& fileName, const QStringList& lines);

// ---- pictures -----------------------------------------------------------------

/// Loads a PNG picture file; throws PlatformError naming the file if it is
/// missing, not a regular file, not a readable PNG picture, or larger than
/// PictureFileLimit on disk or PictureMemoryLimit once decoded. The size is
/// checked from the picture's header, before anything is decoded.
QImage loadPicture(const QString& fileName);
/// Saves a picture as PNG, replacing the file only once the new one is complete
/// (as saveFileBytes); throws PlatformError naming it. Touches no shared state,
/// so it may run on a worker thread.
void savePicturePng(const QImage& image, const QString& fileName);

// ---- numbers ------------------------------------------------------------------

/// Text to a 32-bit integer (optional sign, decimal digits, blanks around allowed).
/// Throws PlatformError with the message "\"<text>\" is an invalid integer".
int textToInt(const QString& text);
/// textToInt of UTF-8 text, without making a QString when it is plain ASCII.
int textToInt(std::string_view text);

/// x rounded to `decimals` places: no thousands separators, leading minus when
/// negative, and the decimal separator of the user's locale.
QString fixed(long double x, int decimals);
/// fixed() appended to `text` with the given decimal separator, the same digits
/// for every value; with room reserved in `text` it allocates nothing.
void appendFixed(QString& text, long double x, int decimals, QChar separator);
/// The user's decimal separator (QLocale::system()), unless a test overrides it.
QChar decimalSeparator();
void setDecimalSeparatorOverride(std::optional<QChar> separator);

// ---- colours ------------------------------------------------------------------

/// Colours are held as 0x00BBGGRR, red in the low byte; values with the top bit
/// set are system colours.
using ColorRef = quint32;
inline constexpr ColorRef FormBackgroundColor = 0x8000001Fu;
inline constexpr ColorRef InactiveCaptionColor = 0x80000003u;
/// The colour as Qt knows it; system colours come from the application palette.
QColor toQColor(ColorRef color);
/// The 0x00BBGGRR value of an ordinary colour.
ColorRef fromQColor(const QColor& color);

// ---- clock --------------------------------------------------------------------

struct ClockReading {
    LocalTimeRecord localTime;
    qint32 zoneOffsetMinutes = 0; ///< UTC = local + offset; −120 in central European summer time
};
/// The current local time and zone offset, or the fixed reading a test has set.
ClockReading readClock();
void setClockOverride(std::optional<ClockReading> reading);
/// Builds the record and offset for a given moment in the system's time zone.
ClockReading clockReadingFor(const QDateTime& moment);

} // namespace kovrim::platform
