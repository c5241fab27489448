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

class QObject;

namespace kovrim::platform {

/// A failure of the platform (file cannot be opened or written, text is not an
/// integer). It ends the handler in progress and is shown in the error box.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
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

// ---- text lists ---------------------------------------------------------------

/// How the bytes of a text file become text.
enum class Decoding {
    KeepBytes, ///< fromBytes: lists Kovrim writes back keep bytes that are not UTF-8
    Utf8,      ///< plain UTF-8 with U+FFFD for invalid bytes (read-only lists)
};

/// Reads a text file as a list of lines. CR LF, LF and CR all end a line;
/// every line, empty ones included, is one item, and a final line break adds no
/// empty item. Throws PlatformError naming the file when it cannot be read.
QStringList loadTextList(const QString& fileName, Decoding decoding = Decoding::KeepBytes);
/// Splits text the way loadTextList splits a file.
QStringList splitTextLines(QByteArrayView bytes, Decoding decoding = Decoding::KeepBytes);
/// Writes the lines with toBytes, each ended by CR LF, replacing the file.
/// Throws PlatformError naming the file when it cannot be written.
void saveTextList(const QString& fileName, const QStringList& lines);

// ---- pictures -----------------------------------------------------------------

/// Loads a picture file; throws PlatformError naming the file if it is missing or
/// not a readable picture.
QImage loadPicture(const QString& fileName);
/// Saves a picture as PNG, replacing the file only once the new one is complete;
/// throws PlatformError naming it. Tuned for speed: the undo backup is written
/// before every path.
void savePicturePng(const QImage& image, const QString& fileName);

// ---- numbers ------------------------------------------------------------------

/// Text to a 32-bit integer (optional sign, decimal digits, blanks around allowed).
/// Throws PlatformError with the message "\"<text>\" is an invalid integer".
int textToInt(const QString& text);

/// x rounded to `decimals` places: no thousands separators, leading minus when
/// negative, and the decimal separator of the user's locale.
QString fixed(long double x, int decimals);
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
