#include "Files.h"

#include "FileAccess.h"
#include "Text.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace kovrim::platform {

namespace fileaccess {

QString sizeText(qint64 bytes)
{
    return bytes % MegaByte == 0 ? QStringLiteral("%1 MB").arg(bytes / MegaByte) : QStringLiteral("%1 bytes").arg(bytes);
}

[[noreturn]] void fail(const char* what, const QString& fileName, const QString& reason)
{
    throw PlatformError(QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), fileName, reason));
}

[[noreturn]] void refuse(const char* what, const QString& fileName, const QString& reason)
{
    throw PlatformError(QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), fileName, reason), true);
}

} // namespace fileaccess

using namespace fileaccess;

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

QString tooLargeReason(qint64 maxBytes)
{
    return QStringLiteral("The file is larger than %1, the most that is read from a file of its kind").arg(sizeText(maxBytes));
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

} // namespace

/// Reads a regular file whole. The size the system reports is only a first
/// guess: files under /proc report 0, and a file may grow while it is read.
QByteArray fileaccess::readRegularFile(const QString& fileName, qint64 maxBytes, const char* openFailure, const char* readFailure)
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

// ---- replacing a file ----------------------------------------------------------

namespace {

/// Between a file's name and the rest of the name of its new version.
const QString TemporaryMark = QStringLiteral(".kovrim-");

} // namespace

void removeStaleTemporaries(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString prefix = info.fileName() + TemporaryMark;
    QDir folder = info.dir();
    for (const QString& entry : folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        // NAME.kovrim-PID-RANDOM, and nothing else: a user's own files stay.
        const QStringList parts = entry.mid(prefix.size()).split(u'-');
        bool isPid = false;
        const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&isPid) : 0;
        if (!isPid || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || parts[1].isEmpty())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its writer still runs (or is another user's)
        const QByteArray path = QFile::encodeName(folder.filePath(entry));
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.constData());
    }
}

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

    removeStaleTemporaries(target);
    // The writer's process id in the name tells a file still being written from
    // one whose writer was killed.
    const QString stem = target + TemporaryMark + QString::number(::getpid()) + u'-';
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

} // namespace kovrim::platform
