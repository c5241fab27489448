#pragma once
// Files that are not what their names promise, put where a window will open them,
// and a watchdog for the cases that used to block for good.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kovrim::test {

// ---- watchdog -------------------------------------------------------------------

inline const char* watchdogTask = "";

extern "C" inline void watchdogFired(int)
{
    static const char prefix[] = "\nFAIL: still blocked after 60 s: ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, watchdogTask, std::strlen(watchdogTask));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(3);
}

/// Ends the program with a message if what it guards takes longer than a minute:
/// a blocked open() would otherwise wait for ever.
class Watchdog {
public:
    explicit Watchdog(const char* task)
    {
        watchdogTask = task;
        std::signal(SIGALRM, watchdogFired);
        ::alarm(60);
    }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

// ---- special files --------------------------------------------------------------

enum class Special { Fifo, Folder, Socket, LinkToDevZero, LinkToDevNull };

/// Puts a special file under `name` (relative to the current folder, or a whole
/// path); false when the system does not allow it.
inline bool makeSpecial(const QString& name, Special kind)
{
    const QByteArray path = QFile::encodeName(name);
    switch (kind) {
    case Special::Fifo:
        return ::mkfifo(path.constData(), 0644) == 0;
    case Special::Folder:
        return QDir().mkdir(name);
    case Special::LinkToDevZero:
        return ::symlink("/dev/zero", path.constData()) == 0;
    case Special::LinkToDevNull:
        return ::symlink("/dev/null", path.constData()) == 0;
    case Special::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(path.size()) >= sizeof address.sun_path)
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd); // the socket file stays behind
        return bound;
    }
    }
    return false;
}

/// What the file under `name` is now, by lstat: a link is not followed.
inline mode_t fileType(const QString& name)
{
    struct stat st;
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

inline mode_t typeOf(Special kind)
{
    switch (kind) {
    case Special::Fifo:
        return S_IFIFO;
    case Special::Folder:
        return S_IFDIR;
    case Special::Socket:
        return S_IFSOCK;
    case Special::LinkToDevZero:
    case Special::LinkToDevNull:
        return S_IFLNK;
    }
    return 0;
}

/// The reason the program gives for refusing the file.
inline QString reasonFor(Special kind)
{
    switch (kind) {
    case Special::Fifo:
        return QStringLiteral("Is a named pipe (FIFO), not a regular file");
    case Special::Folder:
        return QStringLiteral("Is a directory");
    case Special::Socket:
        return QStringLiteral("Is a socket, not a regular file");
    case Special::LinkToDevZero:
    case Special::LinkToDevNull:
        return QStringLiteral("Is a character device, not a regular file");
    }
    return QString();
}

// ---- refused writes -------------------------------------------------------------

/// Every write past `bytes` fails with "File too large", as on a full disk,
/// while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the program
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool active_ = false;
};

/// The most memory this process has used so far, in MB.
inline long peakMemoryMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

/// A tmpfs mounted on a folder (made if missing) while it lives. Mounting needs
/// root with CAP_SYS_ADMIN; where that is missing, mounted() is false and error()
/// says why, so the test can skip with the reason.
class TmpfsMount {
public:
    TmpfsMount(const QString& path, const char* options) : path_(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (::mount("tmpfs", path_.constData(), "tmpfs", 0, options) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool mounted() const { return mounted_; }
    QString error() const { return error_; }

private:
    QByteArray path_;
    bool mounted_ = false;
    QString error_;
};

/// For root: drops the permission override from this thread's effective
/// capabilities while it lives, so that permission bits hold as for any user.
class PermissionBitsHold {
public:
    PermissionBitsHold()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionBitsHold()
    {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

} // namespace kovrim::test
