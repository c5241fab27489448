// "!" when the disk, the folder or the file does not let the save go through. The
// previous text must never be lost, nor leave its name: afterwards the file holds
// the new text whole, or it holds the previous version byte for byte and the error
// box was shown. A save that had already moved the file aside as ".bak" gives it
// its name back. A failed save leaves no name in the "this file" field and the history as
// it was.
//
// The conditions are made real on disk, on Linux. Some need root: a small tmpfs
// (full disk, no free inode) and the immutable flag. As root, permission bits
// alone do not stop anything, so the read-only folder is tried with the
// permission override dropped from this thread for the length of the save. A
// condition that cannot be made here is skipped with the reason.

#include "EditorSession.h"
#include "SpecialFiles.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

using kovrim::TForm2;
using kovrim::test::FileSizeLimit;
using kovrim::test::PermissionBitsHold;
using kovrim::test::TmpfsMount;
using namespace editortest;

using FileSet = QMap<QString, QByteArray>;

namespace {

const QString Folder = QStringLiteral("data");
const QString Name = QStringLiteral("data/t1.txt");
const QString Backup = QStringLiteral("data/t1.txt.bak");
// Lines ended by CR LF, as the fallback copy writes them: whichever way the
// backup is made, it must hold exactly these bytes.
const QByteArray Previous = "previous row 1\r\nprevious row 2\r\n";
const QByteArray Older = "older row\r\n";

/// About 160 KB of spot rows, more than the small disks below can take.
QStringList newRows()
{
    QStringList rows;
    for (int i = 0; i < 1500; ++i)
        rows << QStringLiteral("2018-03-04  10:22   Q1AAA   14.097082   -25   0  JO31le  +37   5.012  Q9ZZZ  "
                               "FN20qi   %1   3852")
                    .arg(1000 + i);
    return rows;
}

QByteArray newBytes() { return newRows().join(QStringLiteral("\r\n")).toUtf8(); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

/// The immutable flag on a file or folder while it lives: nobody, root included,
/// may rename, delete or write it.
class Immutable {
public:
    explicit Immutable(const QString& path) : path_(QFile::encodeName(path)) { set(true); }
    ~Immutable()
    {
        if (active_)
            set(false);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool active() const { return active_; }
    QString error() const { return error_; }

private:
    void set(bool on)
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            error_ = systemError(errno);
            return;
        }
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                active_ = on;
            else
                error_ = systemError(errno);
        } else {
            error_ = systemError(errno);
        }
        ::close(fd);
    }

    QByteArray path_;
    bool active_ = false;
    QString error_;
};

/// A folder without write permission while it lives.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(path)
    {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::ExeOther);
    }
    ~ReadOnlyFolder() { QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString path_;
};

/// Whether a new file can be made in the folder right now.
bool canCreateIn(const QString& folder)
{
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

enum class Condition {
    FullDisk,
    FileSizeLimit,
    ReadOnlyFolder,
    RenameButNoCreate,
    ImmutableFile,
    ImmutableBackup,
    ReadOnlyFileBits,
    NameIsFolder,
    BackupIsFolder,
    FolderMissing,
};

/// What the folder holds afterwards, against what it held before the save.
enum class Outcome {
    Saved,          ///< N holds the new text, N.bak the previous one
    Untouched,      ///< nothing changed
    CopiedToBackup, ///< N as before, N.bak a copy of it
    /// N moved to N.bak, then given its name back when the write failed: N as
    /// before, no N.bak (an older one was removed to make room)
    RenamedBack,
};

} // namespace

Q_DECLARE_METATYPE(Condition)
Q_DECLARE_METATYPE(Outcome)

class SaveFailureTest : public QObject {
    Q_OBJECT

private slots:
    void previousTextSurvives_data();
    void previousTextSurvives();
};

void SaveFailureTest::previousTextSurvives_data()
{
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("olderBackup"); // an older N.bak exists before the save
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason"); // the system's reason in the error box, where it is sure

    QTest::newRow("full disk (small tmpfs)") << Condition::FullDisk << Name << false << Outcome::RenamedBack
                                             << QStringLiteral("No space left on device");
    // With SIGXFSZ ignored, as the program does, the write fails instead of
    // ending the program.
    QTest::newRow("full disk emulated by the file-size limit")
        << Condition::FileSizeLimit << Name << true << Outcome::RenamedBack << QStringLiteral("File too large");
    QTest::newRow("read-only folder") << Condition::ReadOnlyFolder << Name << true << Outcome::Untouched << QString();
    QTest::newRow("folder allows renaming, not creating (no free inode)")
        << Condition::RenameButNoCreate << Name << false << Outcome::RenamedBack << QString();
    QTest::newRow("read-only file that cannot be renamed (immutable)")
        << Condition::ImmutableFile << Name << true << Outcome::CopiedToBackup << QString();
    QTest::newRow("backup that cannot be replaced (immutable)")
        << Condition::ImmutableBackup << Name << true << Outcome::Untouched << QString();
    QTest::newRow("read-only file by its permission bits: saved, previous kept")
        << Condition::ReadOnlyFileBits << Name << true << Outcome::Saved << QString();
    QTest::newRow("the name is a folder") << Condition::NameIsFolder << Name << false << Outcome::Untouched << QString();
    QTest::newRow("the backup name is a folder") << Condition::BackupIsFolder << Name << false << Outcome::Untouched << QString();
    QTest::newRow("a folder that does not exist")
        << Condition::FolderMissing << QStringLiteral("data/nowhere/t1.txt") << false << Outcome::Untouched << QString();
}

void SaveFailureTest::previousTextSurvives()
{
    QFETCH(Condition, condition);
    QFETCH(QString, name);
    QFETCH(bool, olderBackup);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reason);

    EditorSession s;
    const QString folder = s.filePath(Folder);
    QVERIFY(QDir(s.path()).mkdir(Folder));
    const QStringList history{QStringLiteral("t1.txt"), QStringLiteral("t2.txt")};
    s.writeLines(HistoryFile, history);

    // Conditions that need the folder itself to be another disk come first.
    std::optional<TmpfsMount> disk;
    if (condition == Condition::FullDisk || condition == Condition::RenameButNoCreate) {
        disk.emplace(folder, condition == Condition::FullDisk ? "size=32k" : "size=1m,nr_inodes=16");
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN): ") +
                             disk->error()));
    }

    if (condition == Condition::NameIsFolder) {
        QVERIFY(QDir(folder).mkpath(QStringLiteral("t1.txt")));
        s.writeBytes(Name + QStringLiteral("/inside.txt"), Previous);
    } else if (condition != Condition::FolderMissing) {
        s.writeBytes(Name, Previous);
    }
    if (olderBackup)
        s.writeBytes(Backup, Older);
    if (condition == Condition::BackupIsFolder)
        QVERIFY(QDir(folder).mkdir(QStringLiteral("t1.txt.bak")));

    if (condition == Condition::RenameButNoCreate) {
        for (int i = 0; i < 64 && canCreateIn(folder); ++i)
            s.writeBytes(QStringLiteral("data/filler%1").arg(i), QByteArray());
        QVERIFY2(!canCreateIn(folder), "the small disk still has free inodes");
    }

    std::optional<Immutable> immutable;
    if (condition == Condition::ImmutableFile || condition == Condition::ImmutableBackup) {
        immutable.emplace(s.filePath(condition == Condition::ImmutableFile ? Name : Backup));
        if (!immutable->active())
            QSKIP(qPrintable(QStringLiteral("cannot set the immutable flag here (needs root with "
                                            "CAP_LINUX_IMMUTABLE and a filesystem that has it): ") +
                             immutable->error()));
    }
    if (condition == Condition::ReadOnlyFileBits)
        QVERIFY(QFile::setPermissions(s.filePath(Name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const FileSet before = s.files(Folder);

    TForm2& w = s.open();
    QCOMPARE(s.historyItems(), history);
    w.Memo1->setPlainText(newRows().join(u'\n'));
    s.typeName(name);

    {
        std::optional<ReadOnlyFolder> readOnly;
        std::optional<PermissionBitsHold> bitsHold;
        std::optional<FileSizeLimit> sizeLimit;
        if (condition == Condition::ReadOnlyFolder) {
            readOnly.emplace(folder);
            bitsHold.emplace();
            if (canCreateIn(folder))
                QSKIP("cannot make a folder read-only here: permission bits are not enforced for this process");
        } else if (condition == Condition::FileSizeLimit) {
            sizeLimit.emplace(16 * 1024);
            if (!sizeLimit->active())
                QSKIP("cannot lower the file-size limit here");
        }
        s.pressSave();
    }

    const FileSet after = s.files(Folder);
    const QByteArray savedN = s.readBytes(Name);

    // Whatever happened, the file holds its previous text byte for byte, or the
    // new text is in its place.
    const bool hadPrevious = before.value(Name) == Previous;
    QVERIFY(!hadPrevious || (outcome == Outcome::Saved ? savedN == newBytes() : savedN == Previous));

    FileSet expected = before;
    switch (outcome) {
    case Outcome::Saved:
        expected[Name] = newBytes();
        expected[Backup] = Previous;
        break;
    case Outcome::Untouched:
        break;
    case Outcome::CopiedToBackup:
        expected[Backup] = Previous;
        break;
    case Outcome::RenamedBack:
        expected.remove(Backup);
        break;
    }
    // Also: no temporary file is left behind.
    QCOMPARE(after, expected);

    if (outcome == Outcome::Saved) {
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
        QCOMPARE(w.Eisfilename->text(), name);
        QCOMPARE(s.historyItems(), QStringList{name} + history);
    } else {
        QCOMPARE(s.errors.size(), 1);
        QVERIFY2(s.errors.first().contains(name) || s.errors.first().contains(Backup), qPrintable(s.errors.first()));
        QVERIFY2(s.errors.first().contains(reason), qPrintable(s.errors.first()));
        QVERIFY(w.Eisfilename->text().isEmpty());
        QCOMPARE(s.historyItems(), history);
        QCOMPARE(w.CBfilename->currentText(), name);
    }
    // Only a save that went through files its name.
    const QByteArray historyBefore = "t1.txt\r\nt2.txt\r\n";
    QCOMPARE(s.readBytes(HistoryFile),
             outcome == Outcome::Saved ? name.toUtf8() + "\r\n" + historyBefore : historyBefore);
    // The text is still there to be saved elsewhere.
    QCOMPARE(w.memoFileText(), newBytes());

    if (condition == Condition::NameIsFolder) {
        QVERIFY(QFileInfo(s.filePath(Name)).isDir());
        QCOMPARE(s.readBytes(Name + QStringLiteral("/inside.txt")), Previous);
    }
    if (condition == Condition::FolderMissing)
        QVERIFY(!s.exists(QStringLiteral("data/nowhere")));
    if (condition == Condition::BackupIsFolder)
        QVERIFY(QFileInfo(s.filePath(Backup)).isDir());
}

QTEST_MAIN(SaveFailureTest)
#include "SaveFailureTest.moc"
