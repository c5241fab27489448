#include "TextLineFile.h"

#include "Text.h"

#include "geodesy/ShortText.h"


#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovrim::platform {

namespace {

/// The first CR or LF in data[from, n), n when there is none. Lines are mostly
/// short, so the bytes are looked at sixteen at a time for both characters at once
/// rather than by a search for each that a line of two bytes would not pay for.
qsizetype nextBreak(const char* data, qsizetype from, qsizetype n)
{
    qsizetype k = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        if (const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))))
            return k + std::countr_zero(unsigned(hits));
    }
#endif
    for (; k < n; ++k)
        if (data[k] == '\n' || data[k] == '\r')
            return k;
    return n;
}

} // namespace

void TextLineFile::Marks::push(std::uint64_t offset)
{
    if ((size_ >> BlockBits) == blocks_.size())
        blocks_.push_back(std::make_unique<std::uint64_t[]>(std::size_t(1) << BlockBits));
    blocks_[size_ >> BlockBits][size_ & BlockMask] = offset;
    ++size_;
}

/// Counts the lines in blocks of the text fed to it in order, keeps every 64th
/// line's start, and shows each line's head to the visitor once it is complete.
class TextLineFile::Indexer {
public:
    Indexer(TextLineFile& file, const Options& options)
        : file_(file), visit_(options.visitLine), visiting_(bool(options.visitLine)),
          headBytes_(std::max<qsizetype>(0, options.headBytes))
    {
    }

    /// The next block of the text. Returns false once the line limit is reached;
    /// the rest of the text is then left out.
    bool feed(const char* data, qsizetype n)
    {
        qsizetype k = 0;
        if (pendingCR_) {
            pendingCR_ = false;
            if (n > 0 && data[0] == '\n')
                k = 1; // the LF of a CR LF split between two blocks
        }
        while (k < n) {
            qsizetype segment = k; // where this block's part of the current line begins
            if (!lineOpen_) {
                if (file_.count_ >= qsizetype(INT_MAX)) {
                    full_ = true;
                    file_.end_ = pos_ + std::uint64_t(k);
                    return false;
                }
                if ((file_.count_ & MarkMask) == 0)
                    file_.marks_.push(pos_ + std::uint64_t(k));
                ++file_.count_;
                lineOpen_ = true;
                head_.clear();
                carried_ = false;
            }
            const qsizetype b = nextBreak(data, k, n);
            if (b == n) {
                if (visiting_)
                    appendHead(data + segment, n - segment);
                carried_ = true;
                break;
            }
            if (visiting_) {
                if (carried_) {
                    appendHead(data + segment, b - segment);
                    visit_(file_.count_ - 1, QByteArrayView(head_.data(), qsizetype(head_.size())));
                } else {
                    visit_(file_.count_ - 1,
                           QByteArrayView(data + segment, std::min(b - segment, headBytes_)));
                }
            }
            lineOpen_ = false;
            if (data[b] == '\r') {
                if (b + 1 == n)
                    pendingCR_ = true;
                k = (b + 1 < n && data[b + 1] == '\n') ? b + 2 : b + 1;
            } else {
                k = b + 1;
            }
        }
        pos_ += std::uint64_t(n);
        return true;
    }

    void finish()
    {
        if (lineOpen_ && visiting_)
            visit_(file_.count_ - 1, QByteArrayView(head_.data(), qsizetype(head_.size())));
        if (!full_)
            file_.end_ = pos_;
        file_.lastLineUnended_ = lineOpen_ && !full_;
    }

private:
    static constexpr qsizetype MarkMask = (qsizetype(1) << MarkBits) - 1;

    void appendHead(const char* p, qsizetype n)
    {
        const qsizetype room = headBytes_ - qsizetype(head_.size());
        if (room > 0)
            head_.append(p, std::size_t(std::min(room, n)));
    }

    TextLineFile& file_;
    const LineVisitor& visit_;
    const bool visiting_;
    const qsizetype headBytes_;
    std::uint64_t pos_ = 0;  ///< offset of the block being fed
    bool pendingCR_ = false; ///< the previous block ended with a CR that ended a line
    bool lineOpen_ = false;  ///< a line has begun and its break is not seen yet
    bool carried_ = false;   ///< the open line began in an earlier block
    bool full_ = false;
    std::string head_;       ///< head of an open line that began in an earlier block
};

TextLineFile::TextLineFile() = default;
TextLineFile::~TextLineFile() = default;

std::unique_ptr<TextLineFile> TextLineFile::open(const QString& fileName, Decoding decoding)
{
    Options options;
    options.decoding = decoding;
    return open(fileName, options);
}

std::unique_ptr<TextLineFile> TextLineFile::open(const QString& fileName, const Options& options)
{
    auto lines = std::unique_ptr<TextLineFile>(new TextLineFile);
    lines->decoding_ = options.decoding;
    lines->windowBytes_ = std::max<qint64>(1, options.blockBytes);
    QFile& file = lines->file_;
    file.setFileName(fileName);
    // Only a regular file is read, and a named pipe never blocks the open. Its size
    // is not limited: a month of spots runs to gigabytes, and what stays in memory
    // is the line index, an eighth of a byte a line.
    openRegularFile(file, std::numeric_limits<qint64>::max());
    auto readError = [&] {
        return PlatformError(QStringLiteral("Unable to read file \"%1\": %2").arg(fileName, file.errorString()));
    };

    // Files small enough to hold are read whole and closed, as a list always was.
    if (file.size() <= options.inMemoryLimit) {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw readError();
        file.close();
        Indexer indexer(*lines, options);
        indexer.feed(bytes.constData(), bytes.size());
        indexer.finish();
        lines->memory_ = std::move(bytes);
        if (options.progress)
            options.progress(lines->memory_.size(), lines->memory_.size());
        return lines;
    }

    lines->onDemand_ = true;
    const qint64 total = file.size();
    QByteArray block(qsizetype(lines->windowBytes_), Qt::Uninitialized);
    Indexer indexer(*lines, options);
    qint64 done = 0;
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            throw readError();
        if (n == 0)
            break;
        done += n;
        const bool more = indexer.feed(block.constData(), qsizetype(n));
        if (options.progress)
            options.progress(done, total);
        if (!more)
            break;
    }
    indexer.finish();
    return lines;
}

std::unique_ptr<TextLineFile> TextLineFile::fromBytes(QByteArray bytes, const Options& options)
{
    auto lines = std::unique_ptr<TextLineFile>(new TextLineFile);
    lines->decoding_ = options.decoding;
    Indexer indexer(*lines, options);
    indexer.feed(bytes.constData(), bytes.size());
    indexer.finish();
    lines->memory_ = std::move(bytes);
    return lines;
}

QByteArrayView TextLineFile::readRange(std::uint64_t from, std::uint64_t length, QByteArray& scratch) const
{
    if (!onDemand_ || length <= std::uint64_t(windowBytes_))
        return peek(from, length);
    // A file that has shrunk gives a short read: the line then comes out shorter.
    scratch.resize(qsizetype(length));
    const qint64 got = file_.seek(qint64(from)) ? file_.read(scratch.data(), qint64(length)) : -1;
    scratch.resize(qsizetype(std::max<qint64>(0, got)));
    return QByteArrayView(scratch);
}

QByteArrayView TextLineFile::peek(std::uint64_t from, std::uint64_t length) const
{
    if (!onDemand_) {
        const auto size = std::uint64_t(memory_.size());
        from = std::min(from, size);
        length = std::min(length, size - from);
        return QByteArrayView(memory_.constData() + from, qsizetype(length));
    }
    length = std::min(length, std::uint64_t(windowBytes_));
    const auto windowEnd = windowStart_ + std::uint64_t(window_.size());
    if (from < windowStart_ || from + length > windowEnd) {
        // The window moves on to start where it is needed, so that the lines after
        // it are read with it. A file that has shrunk gives a short read.
        window_.resize(qsizetype(windowBytes_));
        const qint64 got = file_.seek(qint64(from)) ? file_.read(window_.data(), windowBytes_) : -1;
        window_.resize(qsizetype(std::max<qint64>(0, got)));
        windowStart_ = from;
    }
    const std::uint64_t at = from - windowStart_;
    return QByteArrayView(window_.constData() + at, qsizetype(std::min<std::uint64_t>(length, window_.size() - at)));
}

std::uint64_t TextLineFile::groupEnd(qsizetype index) const
{
    const std::size_t nextMark = std::size_t(index >> MarkBits) + 1;
    return nextMark < marks_.size() ? marks_[nextMark] : end_;
}

TextLineFile::Break TextLineFile::findBreak(std::uint64_t from, std::uint64_t limit, std::uint64_t bound) const
{
    // Lines are mostly short: the search looks at a little first and at more each
    // time, so that a line of CRs alone is not searched a window ahead for an LF.
    std::uint64_t step = 256;
    std::uint64_t pos = from;
    while (pos < limit) {
        const QByteArrayView part = peek(pos, std::min(step, limit - pos));
        if (part.isEmpty())
            return {pos, pos, false}; // the file ends early: it has shrunk
        const char* data = part.data();
        const auto n = std::size_t(part.size());
        const void* lf = std::memchr(data, '\n', n);
        std::size_t k = lf ? std::size_t(static_cast<const char*>(lf) - data) : n;
        if (const void* cr = std::memchr(data, '\r', k))
            k = std::size_t(static_cast<const char*>(cr) - data);
        if (k < n) {
            const std::uint64_t at = pos + k;
            if (data[k] == '\n' || at + 1 >= bound)
                return {at, at + 1, true};
            // An LF right after a CR belongs to the same break.
            const QByteArrayView after = k + 1 < n ? part.sliced(qsizetype(k) + 1, 1) : peek(at + 1, 1);
            return {at, !after.isEmpty() && after.front() == '\n' ? at + 2 : at + 1, true};
        }
        pos += n;
        step = std::min<std::uint64_t>(step * 16, onDemand_ ? std::uint64_t(windowBytes_) : limit - pos + 1);
    }
    return {limit, limit, false};
}

const TextLineFile::Cursor& TextLineFile::seek(qsizetype index) const
{
    if (cursor_.line == index)
        return cursor_;
    // The nearest known start at or before the line, within its group of lines.
    const qsizetype first = index & ~((qsizetype(1) << MarkBits) - 1);
    const std::uint64_t bound = groupEnd(index);
    const bool inOrder = cursor_.line == index - 1;
    Cursor from;
    if (cursor_.line >= first && cursor_.line < index) {
        from = cursor_;
    } else {
        from.line = first;
        from.start = from.clear = marks_[std::size_t(index >> MarkBits)];
    }
    for (const Cursor& run : runStarts_)
        if (run.line > from.line && run.line <= index && run.line >= first)
            from = run;
    while (from.line < index) {
        std::uint64_t next = bound;
        if (from.nextKnown) {
            next = from.next;
        } else if (from.start < bound) {
            const Break b = findBreak(std::max(from.clear, from.start), bound, bound);
            // Without a break the line runs to the end of its group, and the lines
            // after it are gone: the file has changed since it was indexed.
            next = b.found ? std::min(b.next, bound) : bound;
        }
        from = Cursor{from.line + 1, next, next, 0, false};
    }
    cursor_ = from;
    if (!inOrder) {
        runStarts_[nextRunStart_] = from;
        nextRunStart_ = (nextRunStart_ + 1) % RunStarts;
    }
    return cursor_;
}

QByteArrayView TextLineFile::head(qsizetype index, qsizetype maxBytes, QByteArray& scratch) const
{
    const Cursor& line = seek(index);
    const std::uint64_t start = line.start;
    const std::uint64_t bound = groupEnd(index);
    const std::uint64_t limit = maxBytes < 0 ? bound : std::min(bound, start + std::uint64_t(maxBytes));
    if (line.nextKnown || line.clear >= limit) {
        // Read before: its break is known, or lies beyond what is asked for.
        std::uint64_t end = line.nextKnown ? line.clear : limit;
        return readRange(start, std::min(end, limit) - start, scratch);
    }
    const Break b = findBreak(std::max(line.clear, start), limit, bound);
    // What is now known of the line helps the next look at it or at the one after.
    Cursor& known = cursor_;
    known.clear = b.textEnd;
    if (b.found) {
        known.next = std::min(b.next, bound);
        known.nextKnown = true;
    }
    return readRange(start, b.textEnd - start, scratch);
}

QByteArray TextLineFile::bytes(qsizetype index, qsizetype maxBytes) const
{
    QByteArray scratch;
    const QByteArrayView line = head(index, maxBytes, scratch);
    if (line.data() == scratch.constData() && line.size() == scratch.size())
        return scratch; // a long line read for itself is not copied again
    return line.toByteArray();
}

QString TextLineFile::text(qsizetype index) const
{
    QByteArray scratch;
    const QByteArrayView line = head(index, -1, scratch);
    return decoding_ == Decoding::Utf8 ? QString::fromUtf8(line) : platform::fromBytes(line);
}

std::string TextLineFile::textHead(qsizetype index, std::size_t maxBytes) const
{
    // Each byte read gives at least one byte of text, and a character ends at most
    // three bytes after it begins, so the text of the first maxBytes + 8 bytes is
    // whole up to well past the cut.
    QByteArray scratch;
    const QByteArrayView raw = head(index, qsizetype(std::min<std::size_t>(maxBytes, INT_MAX)) + 8, scratch);
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(raw.data(), std::min(std::size_t(raw.size()), maxBytes));
    if (decoding_ == Decoding::KeepBytes)
        return std::string(CutWholeCharacters(std::string_view(raw.data(), std::size_t(raw.size())), maxBytes));
    const QByteArray text = QString::fromUtf8(raw).toUtf8();
    return std::string(CutWholeCharacters(std::string_view(text.constData(), std::size_t(text.size())), maxBytes));
}

QString TextLineFile::displayText(qsizetype index, qsizetype maxChars) const
{
    // Whole characters of up to three bytes give one UTF-16 unit and those of four
    // give two, so the first 3 · maxChars bytes hold at least maxChars units; the
    // eight bytes after them are there so that a cut within them cannot reach the
    // part that is shown. One byte more tells whether the line goes on.
    const qsizetype readBytes = 3 * maxChars + 8;
    QByteArray scratch;
    QByteArrayView raw = head(index, readBytes + 1, scratch);
    const bool longer = raw.size() > readBytes;
    if (longer)
        raw.truncate(readBytes);
    QString text = decoding_ == Decoding::Utf8 ? QString::fromUtf8(raw) : platform::fromBytes(raw);
    if (!longer && text.size() <= maxChars)
        return text;
    qsizetype keep = std::min(text.size(), maxChars);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate() && keep < text.size() && text.at(keep).isLowSurrogate())
        --keep;
    text.truncate(keep);
    return text + QChar(0x2026);
}

} // namespace kovrim::platform
