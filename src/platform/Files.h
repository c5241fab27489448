#pragma once
// Reading files safely and replacing them whole, and the text lists kept in them.
//
// Every file is opened by name in the current folder, and a user may have put
// anything there under that name. Only regular files are read: a folder, a named
// pipe, a socket or a device is refused without blocking (a pipe with no writer
// would hold the program forever, a device such as /dev/zero never ends), and
// what is read is bounded by a limit for its kind. Every failure names the file
// and gives the system's reason ("No space left on device", "Is a directory").

#include "PlatformError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>

class QFile;

namespace kovrim::platform {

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
/// Removes what replacing `fileName` left beside it when its writer was killed
/// mid-write (SIGKILL, a crash, a power cut): the new versions whose writing
/// process has ended. The constructor of ReplacingFile calls it, so the next
/// write of a file clears what an earlier one left.
void removeStaleTemporaries(const QString& fileName);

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

} // namespace kovrim::platform
