#pragma once
// A text file seen as a list of lines without holding every line as a string: one
// pass counts the lines and records where every 64th of them starts, and a line is
// found by looking for the breaks after the nearest recorded start when it is asked
// for. A monthly archive of spots (tens of millions of lines, several GB) thus
// costs an eighth of a byte a line plus a read window; reading the lines in order,
// as a batch or the painting of a list does, finds each from the end of the one
// before, and any other line costs a look through at most 63 lines before it.

#include "Files.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovrim::platform {

class TextLineFile {
public:
    /// Called once per line, in order, while the file is indexed: the line's
    /// number (0-based) and its first bytes as they are in the file (at most
    /// `headBytes`, no line break).
    using LineVisitor = std::function<void(qsizetype line, QByteArrayView head)>;
    /// Called after each block read while indexing: bytes read so far and the
    /// file's size (0 when it is not known beforehand).
    using ProgressFn = std::function<void(qint64 done, qint64 total)>;

    struct Options {
        Decoding decoding = Decoding::KeepBytes;
        LineVisitor visitLine;
        qsizetype headBytes = 4096;
        ProgressFn progress;
        /// Files up to this size are read whole and closed, as a list always was;
        /// larger ones stay open and are read line by line on demand.
        qint64 inMemoryLimit = qint64(16) << 20;
        /// Size of the blocks read while indexing and of the read window (bytes).
        qint64 blockBytes = qint64(1) << 20;
    };

    /// No lines.
    TextLineFile();
    ~TextLineFile();
    TextLineFile(const TextLineFile&) = delete;
    TextLineFile& operator=(const TextLineFile&) = delete;

    /// Indexes a file. CR LF, LF and CR all end a line, every line (empty ones
    /// included) counts, and a final line break adds no empty line, exactly as
    /// loadTextList splits. Throws PlatformError with loadTextList's messages when
    /// the file cannot be opened or read, or is not a regular file (a named pipe
    /// is refused without blocking, a device such as /dev/zero is never read). The
    /// file's size is not limited. At most INT_MAX lines are kept (list controls
    /// count with int); the rest of a bigger file is left out.
    static std::unique_ptr<TextLineFile> open(const QString& fileName, const Options& options);
    static std::unique_ptr<TextLineFile> open(const QString& fileName, Decoding decoding = Decoding::KeepBytes);
    /// The lines of text already in memory, split the same way.
    static std::unique_ptr<TextLineFile> fromBytes(QByteArray bytes, const Options& options);

    qsizetype count() const { return count_; }
    /// Whether the last line has no line break after it.
    bool lastLineUnended() const { return lastLineUnended_; }
    /// Leaves the last line out, as if the file ended before it: a writer that
    /// only ever writes whole lines left a part of one when it was killed.
    void dropLastLine()
    {
        if (count_ > 0) {
            --count_;
            lastLineUnended_ = false;
        }
    }
    /// Whether the lines are read from the open file rather than from memory.
    bool readsOnDemand() const { return onDemand_; }

    /// The bytes of line `index` without its line break, at most `maxBytes` of them
    /// (−1: all). A file that has shrunk since it was indexed gives what is still
    /// there, possibly nothing; it never fails.
    QByteArray bytes(qsizetype index, qsizetype maxBytes = -1) const;
    /// The same bytes without a copy: a view of the text in memory or of the read
    /// window, or of `scratch` when the part asked for is longer than the window.
    /// Valid until the next call on this object or a change of `scratch`. Reading
    /// the lines in order allocates nothing for lines shorter than the window.
    QByteArrayView head(qsizetype index, qsizetype maxBytes, QByteArray& scratch) const;
    /// Line `index` decoded as the options say.
    QString text(qsizetype index) const;
    /// The UTF-8 of text(index) cut to at most `maxBytes` bytes at a whole
    /// character; decodes no more of a long line than that needs.
    std::string textHead(qsizetype index, std::size_t maxBytes) const;
    /// Line `index` decoded for showing: at most `maxChars` UTF-16 units of it,
    /// cut at a whole character and ended by "…" when the line goes on. Reads no
    /// more of a long line than that needs, so a line of a gigabyte shows at once.
    QString displayText(qsizetype index, qsizetype maxChars) const;

    /// The start of one line in 2^MarkBits is kept.
    static constexpr unsigned MarkBits = 6;

private:
    // The kept line starts, in blocks of fixed size so that millions of them are
    // never copied while the index grows.
    class Marks {
    public:
        void push(std::uint64_t offset);
        std::uint64_t operator[](std::size_t i) const { return blocks_[i >> BlockBits][i & BlockMask]; }
        std::size_t size() const { return size_; }

    private:
        static constexpr unsigned BlockBits = 12;
        static constexpr std::size_t BlockMask = (std::size_t(1) << BlockBits) - 1;
        std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
        std::size_t size_ = 0;
    };

    /// A line whose start is known, with what is known of its end.
    struct Cursor {
        qsizetype line = -1;
        std::uint64_t start = 0;
        std::uint64_t clear = 0; ///< no line break lies in [start, clear)
        std::uint64_t next = 0;  ///< start of the line after it, when nextKnown
        bool nextKnown = false;
    };
    /// The end of a line's text and the start of the line after it.
    struct Break {
        std::uint64_t textEnd;
        std::uint64_t next;
        bool found; ///< false: no break before the limit (or the end of the file)
    };

    class Indexer;

    QByteArrayView readRange(std::uint64_t from, std::uint64_t length, QByteArray& scratch) const;
    QByteArrayView peek(std::uint64_t from, std::uint64_t length) const;
    std::uint64_t groupEnd(qsizetype index) const;
    Break findBreak(std::uint64_t from, std::uint64_t limit, std::uint64_t bound) const;
    const Cursor& seek(qsizetype index) const;

    Decoding decoding_ = Decoding::KeepBytes;
    Marks marks_;
    qsizetype count_ = 0;
    bool lastLineUnended_ = false;
    std::uint64_t end_ = 0; ///< where the last kept line ends, line break included
    bool onDemand_ = false;
    QByteArray memory_; ///< the whole text when it is held in memory
    mutable QFile file_;
    qint64 windowBytes_ = qint64(1) << 20;
    mutable QByteArray window_;
    mutable std::uint64_t windowStart_ = 0;
    // The line last read, and the first lines of the last few runs of lines read
    // in order (a list repaints from its top row each time).
    static constexpr int RunStarts = 4;
    mutable Cursor cursor_;
    mutable Cursor runStarts_[RunStarts];
    mutable int nextRunStart_ = 0;
};

} // namespace kovrim::platform
