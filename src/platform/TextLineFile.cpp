#include "TextLineFile.h"

#include "geodesy/ShortText.h"


#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace kovrim::platform {

void TextLineFile::Starts::push(std::uint64_t offset)
{
    if ((size_ >> BlockBits) == blocks_.size())
        blocks_.push_back(std::make_unique<std::uint64_t[]>(std::size_t(1) << BlockBits));
    blocks_[size_ >> BlockBits][size_ & BlockMask] = offset;
    ++size_;
}

/// Finds the line starts in blocks of the text fed to it in order, and shows each
/// line's head to the visitor once the line is complete.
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
        qsizetype lfAt = -1, crAt = -1; // next LF and CR at or after k; n when none
        auto next = [&](char c, qsizetype& at) {
            if (at < k) {
                const void* hit = std::memchr(data + k, c, std::size_t(n - k));
                at = hit ? static_cast<const char*>(hit) - data : n;
            }
            return at;
        };
        while (k < n) {
            qsizetype segment = k; // where this block's part of the current line begins
            if (!lineOpen_) {
                if (file_.starts_.size() >= std::size_t(INT_MAX)) {
                    full_ = true;
                    file_.end_ = pos_ + std::uint64_t(k);
                    return false;
                }
                file_.starts_.push(pos_ + std::uint64_t(k));
                lineOpen_ = true;
                head_.clear();
                carried_ = false;
            }
            const qsizetype b = std::min(next('\n', lfAt), next('\r', crAt));
            if (b == n) {
                if (visiting_)
                    appendHead(data + segment, n - segment);
                carried_ = true;
                break;
            }
            if (visiting_) {
                if (carried_) {
                    appendHead(data + segment, b - segment);
                    visit_(qsizetype(file_.starts_.size()) - 1, QByteArrayView(head_.data(), qsizetype(head_.size())));
                } else {
                    visit_(qsizetype(file_.starts_.size()) - 1,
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
            visit_(qsizetype(file_.starts_.size()) - 1, QByteArrayView(head_.data(), qsizetype(head_.size())));
        if (!full_)
            file_.end_ = pos_;
    }

private:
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
    // is the line index, eight bytes a line.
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
    if (!onDemand_) {
        const auto size = std::uint64_t(memory_.size());
        from = std::min(from, size);
        length = std::min(length, size - from);
        return QByteArrayView(memory_.constData() + from, qsizetype(length));
    }
    const auto windowEnd = windowStart_ + std::uint64_t(window_.size());
    if (from >= windowStart_ && from + length <= windowEnd)
        return QByteArrayView(window_.constData() + (from - windowStart_), qsizetype(length));

    // A file that has shrunk gives short reads: the line then comes out shorter.
    auto readAt = [this](std::uint64_t at, qint64 n, QByteArray& into) {
        into.resize(qsizetype(n));
        qint64 got = file_.seek(qint64(at)) ? file_.read(into.data(), n) : -1;
        into.resize(qsizetype(std::max<qint64>(0, got)));
    };
    if (length <= std::uint64_t(windowBytes_)) {
        readAt(from, windowBytes_, window_);
        windowStart_ = from;
        return QByteArrayView(window_.constData(), qsizetype(std::min<std::uint64_t>(length, window_.size())));
    }
    readAt(from, qint64(length), scratch);
    return QByteArrayView(scratch);
}

std::uint64_t TextLineFile::lineEnd(qsizetype index) const
{
    return index + 1 < count() ? starts_[std::size_t(index + 1)] : end_;
}

QByteArray TextLineFile::bytes(qsizetype index, qsizetype maxBytes) const
{
    const std::uint64_t start = starts_[std::size_t(index)];
    const std::uint64_t next = lineEnd(index);
    QByteArray scratch;
    // A line break takes at most two bytes at the end: a head that stops before
    // them needs no look at the end of the line.
    if (maxBytes >= 0 && std::uint64_t(maxBytes) + 2 <= next - start)
        return readRange(start, std::uint64_t(maxBytes), scratch).toByteArray();
    QByteArrayView line = readRange(start, next - start, scratch);
    if (!line.isEmpty() && line.back() == '\n')
        line.chop(1);
    if (!line.isEmpty() && line.back() == '\r')
        line.chop(1);
    if (maxBytes >= 0 && line.size() > maxBytes)
        line.truncate(maxBytes);
    if (line.data() == scratch.constData()) {
        scratch.truncate(line.size()); // a long line read for itself is not copied again
        return scratch;
    }
    return line.toByteArray();
}

QString TextLineFile::text(qsizetype index) const
{
    const QByteArray line = bytes(index);
    return decoding_ == Decoding::Utf8 ? QString::fromUtf8(line) : platform::fromBytes(line);
}

std::string TextLineFile::textHead(qsizetype index, std::size_t maxBytes) const
{
    // Each byte read gives at least one byte of text, and a character ends at most
    // three bytes after it begins, so the text of the first maxBytes + 8 bytes is
    // whole up to well past the cut.
    const QByteArray raw = bytes(index, qsizetype(maxBytes) + 8);
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string text;
    if (ascii || decoding_ == Decoding::KeepBytes)
        text.assign(raw.constData(), std::size_t(raw.size()));
    else
        text = QString::fromUtf8(raw).toStdString();
    text.resize(CutWholeCharacters(text, maxBytes).size());
    return text;
}

QString TextLineFile::displayText(qsizetype index, qsizetype maxChars) const
{
    // Whole characters of up to three bytes give one UTF-16 unit and those of four
    // give two, so the first 3 · maxChars bytes hold at least maxChars units; the
    // eight bytes after them are there so that a cut within them cannot reach the
    // part that is shown. One byte more tells whether the line goes on.
    const qsizetype readBytes = 3 * maxChars + 8;
    QByteArray raw = bytes(index, readBytes + 1);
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
