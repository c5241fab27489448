// Files as the platform layer reads and writes them when the name does not lead
// to an ordinary file, the file is too large, or the disk refuses: nothing may
// block or read without end, every failure names the file with the system's
// reason, and a failed write leaves the old file whole with nothing beside it.
//
// Some conditions need root (a small tmpfs for a full disk; dropping the
// permission override so that permission bits hold); where they cannot be made
// the row is skipped with the reason.

#include "FileChecks.h"
#include "PngBytes.h"
#include "SpecialFiles.h"

#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace kovrim::platform;
using namespace kovrim::test;

namespace {


/// A picture of noise: it does not compress, so it is larger than a small disk.
QImage noisePicture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // A fixed seed gives the same pixels for the same side on every run, so a failing row repeats
    // exactly.
    quint32 state = 12345;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Each pixel takes one linear congruential step. The unsigned arithmetic wraps modulo
            // 2^32, which is defined for quint32.
            state = state * 1664525u + 1013904223u;
            // Shifting right by 8 drops the low bits, which repeat quickly in a generator of this
            // kind, and leaves 24 bits of colour. The 0xff000000 sets the top byte that
            // Format_RGB32 expects to be 0xff.
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    // A side of 200 gives 200 × 200 × 4 = 160 000 bytes of pixels. Noise does not compress, so the
    // saved PNG stays larger than the 64k tmpfs of the full-disk rows.
    return image;
}

// Says which entry point of the platform layer a row of specialFileIsNotRead calls. OpenFile means
// openRegularFile on a QFile that the test itself owns.
enum class Reader { TextList, Bytes, Picture, OpenFile };

} // namespace

// Registering Special and Reader as metatypes lets them be columns of QtTest data tables, which
// store and fetch their values through QVariant.
Q_DECLARE_METATYPE(Special)
Q_DECLARE_METATYPE(Reader)

class PlatformFilesTest : public QObject {
    Q_OBJECT

private:
    // There is one temporary folder for the whole run. Because cleanup empties it after each row,
    // entries(dir.path()) starts empty in every test.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    // Every test writes inside dir, so a folder that could not be made stops the run before any
    // test.
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup()
    {
        // Removes each entry after every row. Real folders go recursively, while a symbolic link
        // is removed only as a link, even when it leads to a folder. QFileInfo::isDir follows
        // links, so the isSymLink test is what keeps removal from reaching through a link into its
        // target.
        for (const QString& name : entries(dir.path()))
            QFileInfo(path(name)).isDir() && !QFileInfo(path(name)).isSymLink() ? (void)QDir(path(name)).removeRecursively()
                                                                               : (void)QFile::remove(path(name));
    }

    // QtTest feeds the rows built by each _data slot to the slot of the same name without the
    // suffix.
    void specialFileIsNotRead_data();
    void specialFileIsNotRead();
    void linkToRegularFileIsRead();
    void nulInNameIsRefused();
    void sizeLimit_data();
    void sizeLimit();
    void fileThatReportsNoSizeIsReadToItsEnd();

    void specialFileIsNotWritten_data();
    void specialFileIsNotWritten();
    void refusedWriteKeepsOldFile_data();
    void refusedWriteKeepsOldFile();
    void replacedFileKeepsLinkAndPermissions();
    void leftoversOfAKilledWriterAreRemoved();
    void picturesSavedOnTwoThreads();

    void pictureSizeIsCheckedBeforeDecoding_data();
    void pictureSizeIsCheckedBeforeDecoding();
    void pictureFileTooLarge();
    void onlyPngIsDecoded_data();
    void onlyPngIsDecoded();
};

// ---- reading ----------------------------------------------------------------------

void PlatformFilesTest::specialFileIsNotRead_data()
{
    QTest::addColumn<Special>("kind");
    QTest::addColumn<Reader>("reader");

    // Five kinds crossed with four readers give twenty rows, each named from the pair, for example
    // "named pipe, bytes".
    const std::pair<const char*, Special> kinds[] = {{"named pipe", Special::Fifo},
                                                     {"folder", Special::Folder},
                                                     {"socket", Special::Socket},
                                                     {"link to /dev/zero", Special::LinkToDevZero},
                                                     {"link to /dev/null", Special::LinkToDevNull}};
    const std::pair<const char*, Reader> readers[] = {{"text list", Reader::TextList},
                                                      {"bytes", Reader::Bytes},
                                                      {"picture", Reader::Picture},
                                                      {"opened file", Reader::OpenFile}};
    for (const auto& [kindName, kind] : kinds)
        for (const auto& [readerName, reader] : readers)
            QTest::addRow("%s, %s", kindName, readerName) << kind << reader;
}

void PlatformFilesTest::specialFileIsNotRead()
{
    QFETCH(Special, kind);
    QFETCH(Reader, reader);
    const QString file = path(QStringLiteral("t1.txt"));
    // makeSpecial puts the chosen non-regular entry at the file's name, and the row stops at once
    // if that fails.
    QVERIFY(makeSpecial(file, kind));

    QString message;
    {
        // The watchdog is scoped to this block, so it spans only the call under test. A named pipe
        // with no writer makes a plain open block, and /dev/zero never reaches an end.
        const Watchdog watchdog("a file operation");
        // failureOf turns whatever the call throws into the text compared below.
        message = failureOf([&] {
            switch (reader) {
            case Reader::TextList:
                loadTextList(file, Decoding::Utf8);
                break;
            case Reader::Bytes:
                readFileBytes(file, TextListLimit);
                break;
            case Reader::Picture:
                loadPicture(file);
                break;
            // The braces give the QFile its own scope, since a switch may not jump past an
            // initialised declaration to a later case label.
            case Reader::OpenFile: {
                QFile opened(file);
                openRegularFile(opened, TextListLimit);
                break;
            }
            }
        });
    }
    // The picture loader words its failure as "Unable to load picture"; every other reader,
    // openRegularFile included, uses "Unable to open file".
    const QString verb = reader == Reader::Picture ? QStringLiteral("Unable to load picture")
                                                   : QStringLiteral("Unable to open file");
    // Each row expects the verb, the quoted path and reasonFor(kind), for example a pipe row gives
    // "Unable to open file "<path>": " followed by the pipe's reason.
    QCOMPARE(message, QStringLiteral("%1 \"%2\": %3").arg(verb, file, reasonFor(kind)));
}

void PlatformFilesTest::linkToRegularFileIsRead()
{
    QVERIFY(writeBytes(path("real.txt"), "JO31\r\nFN20\r\n"));
    // This link leads to a regular file, and both the list reader and openRegularFile must follow
    // it, unlike the links to /dev/zero and /dev/null above.
    QVERIFY(QFile::link(path("real.txt"), path("mylocs.txt")));
    QCOMPARE(loadTextList(path("mylocs.txt")), (QStringList{"JO31", "FN20"}));

    QFile opened(path("mylocs.txt"));
    // The limit of 100 is above the 12 bytes written, so the file opens and is left open for
    // readAll.
    openRegularFile(opened, 100);
    QVERIFY(opened.isOpen());
    QCOMPARE(opened.readAll(), QByteArray("JO31\r\nFN20\r\n"));
}

void PlatformFilesTest::nulInNameIsRefused()
{
    // The system would take the name only up to the NUL and read "t1" instead.
    QVERIFY(writeBytes(path("t1"), "not this file\r\n"));
    // The name is path("t1"), then NUL, then ".txt". A C string of it would end at the NUL and
    // name the file written above.
    const QString name = path("t1") + QChar(u'\0') + QStringLiteral(".txt");
    const QString reason = QStringLiteral("The file name holds a NUL character");
    QCOMPARE(failureOf([&] { loadTextList(name); }), QStringLiteral("Unable to open file \"%1\": %2").arg(name, reason));
    QCOMPARE(failureOf([&] { saveTextList(name, {"x"}); }),
             QStringLiteral("Unable to write file \"%1\": %2").arg(name, reason));
    // Neither the refused read nor the refused write may touch the file at the cut-off name.
    QCOMPARE(readBytes(path("t1")), QByteArray("not this file\r\n"));
}

void PlatformFilesTest::sizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("read");
    // The rows surround a limit of 1000 given to both readers. 999 and 1000 bytes are read, 1001
    // is refused, and an empty file is read as nothing.
    QTest::newRow("one byte under the limit") << 999 << true;
    QTest::newRow("at the limit") << 1000 << true;
    QTest::newRow("one byte over the limit") << 1001 << false;
    QTest::newRow("empty") << 0 << true;
}

void PlatformFilesTest::sizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, read);
    const QString file = path("list.txt");
    QVERIFY(writeBytes(file, QByteArray(size, 'x')));
    const QString tooLarge =
        QStringLiteral("Unable to open file \"%1\": The file is larger than 1000 bytes, the most that is read from "
                       "a file of its kind")
            .arg(file);
    // message stays empty when both reads succeed, so one comparison at the end checks the rows
    // that pass and the row that fails.
    QString message;
    try {
        // A failing QCOMPARE returns from the test function rather than throwing, so only a
        // PlatformError from the readers reaches the catch.
        QCOMPARE(readFileBytes(file, 1000).size(), size);
        // The bytes are all 'x' with no line break, so KeepBytes gives one line for any size above
        // zero and no line for an empty file.
        QCOMPARE(loadTextList(file, Decoding::KeepBytes, 1000).size(), size > 0 ? 1 : 0);
    } catch (const PlatformError& e) {
        message = e.message();
    }
    // In the 1001-byte row readFileBytes already throws, so the second reader is never reached and
    // the message is the size refusal at open.
    QCOMPARE(message, read ? QString() : tooLarge);
}

void PlatformFilesTest::fileThatReportsNoSizeIsReadToItsEnd()
{
    // Files under /proc are regular files of size 0 that hold text all the same:
    // the reading goes by what comes, and the limit still holds.
    const QString file = path("status.txt");
    // /proc/self/status describes the running test process itself.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/status"), file));
    // QFileInfo follows the link and reports size 0, so a reader that trusted the size would read
    // nothing.
    QVERIFY(QFileInfo(file).size() == 0);
    const QStringList lines = loadTextList(file);
    // More than ten lines is a low bound for the status file. On failure the lines joined with |
    // are printed.
    QVERIFY2(lines.size() > 10, qPrintable(lines.join(u'|')));
    QVERIFY(lines.first().startsWith(QStringLiteral("Name:")));
    // With a limit of 64 the refusal comes while reading, since the size seen at open was 0. That
    // is why this message says "read" where sizeLimit's says "open".
    QCOMPARE(failureOf([&] { loadTextList(file, Decoding::KeepBytes, 64); }),
             QStringLiteral("Unable to read file \"%1\": The file is larger than 64 bytes, the most that is read from "
                            "a file of its kind")
                 .arg(file));
}

// ---- writing ----------------------------------------------------------------------

void PlatformFilesTest::specialFileIsNotWritten_data()
{
    QTest::addColumn<Special>("kind");
    QTest::addColumn<bool>("picture");
    // Lists are saved over four kinds of entry and pictures over two. A write into /dev/null would
    // seem to succeed while losing the picture, which is why the link to it must be refused too.
    QTest::newRow("list over a folder") << Special::Folder << false;
    QTest::newRow("list over a named pipe") << Special::Fifo << false;
    QTest::newRow("list over a socket") << Special::Socket << false;
    QTest::newRow("list over a link to /dev/zero") << Special::LinkToDevZero << false;
    QTest::newRow("picture over a folder") << Special::Folder << true;
    QTest::newRow("picture over a link to /dev/null") << Special::LinkToDevNull << true;
}

void PlatformFilesTest::specialFileIsNotWritten()
{
    QFETCH(Special, kind);
    QFETCH(bool, picture);
    // List rows use the same .png name, so only the kind of entry decides the refusal.
    const QString file = path(QStringLiteral("ctrlzbackup.png"));
    QVERIFY(makeSpecial(file, kind));
    // Records the entry's type before the save, to prove afterwards that it was neither replaced
    // nor turned into a regular file.
    const mode_t type = fileType(file);

    QString message;
    {
        const Watchdog watchdog("a file operation");
        message = failureOf([&] {
            if (picture)
                savePicturePng(noisePicture(8), file);
            else
                saveTextList(file, {"JO31"});
        });
    }
    // Writes are reported with "Unable to write file" and the same reason text the reads use.
    QCOMPARE(message, QStringLiteral("Unable to write file \"%1\": %2").arg(file, reasonFor(kind)));
    QCOMPARE(fileType(file), type);
    // Only the special entry may remain: no temporary file beside it.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("ctrlzbackup.png")});
}

// Lists the ways the system refuses a write. Each row pairs one of them with the errno whose
// system text the message must carry.
enum class Refusal { FullDisk, FileSizeLimit, ReadOnlyFolder, ReadOnlyFile, FolderMissing };
Q_DECLARE_METATYPE(Refusal)

void PlatformFilesTest::refusedWriteKeepsOldFile_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("error");

    // ENOSPC comes from a full filesystem, EFBIG from a write past the process's file-size limit,
    // EACCES from missing write permission, and ENOENT from a missing folder on the path.
    QTest::newRow("list on a full disk") << Refusal::FullDisk << false << ENOSPC;
    QTest::newRow("picture on a full disk") << Refusal::FullDisk << true << ENOSPC;
    QTest::newRow("list past the file-size limit") << Refusal::FileSizeLimit << false << EFBIG;
    QTest::newRow("picture past the file-size limit") << Refusal::FileSizeLimit << true << EFBIG;
    QTest::newRow("list in a read-only folder") << Refusal::ReadOnlyFolder << false << EACCES;
    QTest::newRow("picture in a read-only folder") << Refusal::ReadOnlyFolder << true << EACCES;
    QTest::newRow("read-only list") << Refusal::ReadOnlyFile << false << EACCES;
    QTest::newRow("list in a folder that does not exist") << Refusal::FolderMissing << false << ENOENT;
}

void PlatformFilesTest::refusedWriteKeepsOldFile()
{
    QFETCH(Refusal, refusal);
    QFETCH(bool, picture);
    QFETCH(int, error);

    // The data folder is the mount point in the full-disk rows and the folder made read-only in
    // the read-only-folder rows.
    const QString folder = path(QStringLiteral("data"));
    QVERIFY(QDir().mkdir(folder));
    // disk lives until the function returns, so the checks at its end still see the small tmpfs
    // and the old file on it.
    std::optional<TmpfsMount> disk;
    if (refusal == Refusal::FullDisk) {
        disk.emplace(folder, "size=64k");
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN): ") +
                             disk->error()));
    }
    // FolderMissing points one level deeper, into a folder that is never made, so that row has no
    // old file.
    const QString file = refusal == Refusal::FolderMissing ? folder + QStringLiteral("/nowhere/list.txt")
                                                           : folder + QStringLiteral("/list.txt");
    const QByteArray old = "JO31\r\nFN20\r\n";
    // The old file is written before any refusal is set up. In the full-disk rows it lands on the
    // fresh 64k tmpfs.
    if (refusal != Refusal::FolderMissing)
        QVERIFY(writeBytes(file, old));
    // Much more than the small disk or the file-size limit takes.
    QStringList lines;
    // 20000 lines of 9 to 13 bytes each with CR LF come to over 200 kB, far above both 64 kB and
    // 16 kB.
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("JO31AB%1").arg(i);
    const QImage image = noisePicture(200);
    // A failed save must leave exactly these entries.
    const QStringList before = entries(folder);

    QString message;
    {
        // Both objects are confined to this block, so the file-size limit and the permission
        // setting end before the files are restored and read back.
        std::optional<FileSizeLimit> sizeLimit;
        std::optional<PermissionBitsHold> bitsHold;
        if (refusal == Refusal::FileSizeLimit) {
            // The limit is 16 KiB. The old 12-byte file is already written and well under it.
            sizeLimit.emplace(16 * 1024);
            if (!sizeLimit->active())
                QSKIP("cannot lower the file-size limit here");
        } else if (refusal == Refusal::ReadOnlyFolder || refusal == Refusal::ReadOnlyFile) {
            // The owner keeps read and search only, so the folder can still be listed and the file
            // read, but neither can be written.
            QVERIFY(QFile::setPermissions(refusal == Refusal::ReadOnlyFolder ? folder : file,
                                          QFile::ReadOwner | QFile::ExeOwner));
            bitsHold.emplace();
            // AT_EACCESS checks with the effective ids. If writing is still allowed, this process
            // overrides the permission bits, and the row cannot produce EACCES.
            if (::faccessat(AT_FDCWD, QFile::encodeName(refusal == Refusal::ReadOnlyFolder ? folder : file).constData(),
                            W_OK, AT_EACCESS) == 0) {
                // Write permission is given back before skipping, since QSKIP returns at once and
                // the restore below would not run.
                QFile::setPermissions(refusal == Refusal::ReadOnlyFolder ? folder : file,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("permission bits are not enforced for this process");
            }
        }
        message = failureOf([&] {
            if (picture)
                savePicturePng(image, file);
            else
                saveTextList(file, lines);
        });
    }
    // Gives the folder write permission back on every row, so the checks can read and cleanup can
    // remove it. In rows that never changed the folder this only sets the same mode again.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (refusal == Refusal::ReadOnlyFile)
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

    // systemText(error) is the system's text for the row's errno. In the full-disk rows that is
    // the ENOSPC text.
    QCOMPARE(message, QStringLiteral("Unable to write file \"%1\": %2").arg(file, systemText(error)));
    // The FolderMissing row has no old file, so there is nothing to compare.
    if (refusal != Refusal::FolderMissing)
        QCOMPARE(readBytes(file), old);
    // Equal lists mean no temporary file was left beside the old one.
    QCOMPARE(entries(folder), before);
}

void PlatformFilesTest::replacedFileKeepsLinkAndPermissions()
{
    // The list is a link into another folder: the link stays, its target is
    // replaced, and the target keeps its permission bits.
    QVERIFY(QDir().mkdir(path("real")));
    QVERIFY(writeBytes(path("real/list.txt"), "old\r\n"));
    // 0640 is a mode chosen to differ from a plain new file, so a replacement that did not take
    // over the old mode would fail the check below.
    QVERIFY(::chmod(QFile::encodeName(path("real/list.txt")).constData(), 0640) == 0);
    QVERIFY(QFile::link(path("real/list.txt"), path("list.txt")));

    // The save goes through the link name, not through the target.
    saveTextList(path("list.txt"), {"new"});

    // fileType reports S_IFLNK here, so it does not follow links, and the name must still be a
    // link after the save.
    QCOMPARE(fileType(path("list.txt")), mode_t(S_IFLNK));
    QCOMPARE(readBytes(path("real/list.txt")), QByteArray("new\r\n"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path("real/list.txt")).constData(), &st) == 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    QCOMPARE(int(st.st_mode & 07777), 0640);
    // The target's folder holds only the target, with nothing left over from the replacement.
    QCOMPARE(entries(path("real")), QStringList{QStringLiteral("list.txt")});
}

void PlatformFilesTest::picturesSavedOnTwoThreads()
{
    // The undo backup may be encoded away from the window's thread.
    const QImage first = noisePicture(300);
    // The two pictures have different sides, so they and their files differ and cannot be
    // confused.
    const QImage second = noisePicture(301);
    QString failure;
    // The second save runs on another thread while the first runs here. failureOf catches on that
    // thread, since an exception escaping a std::thread function calls std::terminate.
    std::thread other([&] { failure = failureOf([&] { savePicturePng(second, path("second.png")); }); });
    savePicturePng(first, path("first.png"));
    // join must come before failure is read, because the other thread writes it by reference.
    other.join();
    QCOMPARE(failure, QString());
    // The loaded picture is converted to the original's format so that QImage equality compares
    // pixels, not formats.
    QCOMPARE(loadPicture(path("first.png")).convertToFormat(QImage::Format_RGB32), first);
    QCOMPARE(loadPicture(path("second.png")).convertToFormat(QImage::Format_RGB32), second);
    // Only the two pictures may be there, with no temporary file from either writer.
    QCOMPARE(entries(dir.path()), (QStringList{"first.png", "second.png"}));
}

// ---- pictures -----------------------------------------------------------------------

void PlatformFilesTest::pictureSizeIsCheckedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QString>("refused"); // the size named in the message; empty: loaded

    // 64 MB is 4096 × 4096 pixels of four bytes; sixteen bits a channel take eight.
    QTest::newRow("4096 × 4096 RGB: exactly the limit") << zeroPng(4096, 4096, 8, 2, true) << QString();
    // 4097 × 4096 × 4 = 67 125 248 bytes, which is 16 384 bytes over the 67 108 864 of 64 MB. One
    // more row does the same.
    QTest::newRow("4097 × 4096 RGB") << zeroPng(4097, 4096, 8, 2, false) << QStringLiteral("4097 × 4096");
    QTest::newRow("4096 × 4097 RGB") << zeroPng(4096, 4097, 8, 2, false) << QStringLiteral("4096 × 4097");
    // The file is tiny but declares ten billion pixels, so the refusal must come from the header
    // before any memory is taken.
    QTest::newRow("100000 × 100000 RGB") << zeroPng(100000, 100000, 8, 2, false)
                                         << QStringLiteral("100000 × 100000");
    // 8192 × 8193 is over 64 MB even at one byte a pixel: 8192 bytes past 8192 × 8192.
    QTest::newRow("8192 × 8193 grey, one byte a pixel") << zeroPng(8192, 8193, 8, 0, false)
                                                        << QStringLiteral("8192 × 8193");
    // 2896² × 8 = 67 094 528 bytes, just within the limit. 2897² × 8 = 67 140 872 bytes is over
    // it.
    QTest::newRow("2896 × 2896 RGBA, 16 bits: within") << zeroPng(2896, 2896, 16, 6, true) << QString();
    QTest::newRow("2897 × 2897 RGBA, 16 bits") << zeroPng(2897, 2897, 16, 6, false) << QStringLiteral("2897 × 2897");
}

void PlatformFilesTest::pictureSizeIsCheckedBeforeDecoding()
{
    QFETCH(QByteArray, png);
    QFETCH(QString, refused);
    const QString file = path("JO31AA20k.png");
    QVERIFY(writeBytes(file, png));
    QImage image;
    // image stays a null QImage whenever the load throws.
    const QString message = failureOf([&] { image = loadPicture(file); });
    if (refused.isEmpty()) {
        QCOMPARE(message, QString());
        // PictureMemoryLimit bounds the bytes of the decoded picture, whatever format the loader
        // chose.
        QVERIFY(image.sizeInBytes() <= PictureMemoryLimit);
        // Masking with 0xffffff ignores the alpha byte, so the check holds whether or not the
        // decoded picture has alpha.
        QCOMPARE(image.pixel(image.width() - 1, image.height() - 1) & 0xffffffu, 0u);
    } else {
        // refused is the "W × H" text that the message names, for example "4097 × 4096".
        QCOMPARE(message, QStringLiteral("Unable to load picture \"%1\": The picture is %2 pixels, more than the "
                                         "64 MB a picture may take in memory")
                              .arg(file, refused));
    }
}

void PlatformFilesTest::pictureFileTooLarge()
{
    const QString file = path("JO31AA20k.png");
    // Starts from a valid 16 × 16 PNG, so only the size of the file can cause the refusal.
    QVERIFY(writeBytes(file, zeroPng(16, 16, 8, 2, true)));
    // Grown to 64 MB and one byte without writing them: the file stays sparse.
    QVERIFY(::truncate(QFile::encodeName(file).constData(), PictureFileLimit + 1) == 0);
    // The start of the file is a valid PNG, so the refusal must come from the file's size before
    // any decoding.
    QCOMPARE(failureOf([&] { loadPicture(file); }),
             QStringLiteral("Unable to load picture \"%1\": The file is larger than 64 MB, the most that is read from "
                            "a file of its kind")
                 .arg(file));
}

void PlatformFilesTest::onlyPngIsDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");

    // Found by fuzzing: the GIF reader reports 256 × 302 pixels for this file and
    // then decodes it into 65289 × 302, 79 MB.
    QTest::newRow("GIF that decodes wider than it declares")
        << QByteArray::fromBase64("R0lGODlhCf8AAIAAAAH//wAAACH5BAEAAAAALAAALgAAAQABAAACAkYBADs=") << false;
    // A BMP file, which the loader must refuse even though it is a picture format.
    QTest::newRow("BMP") << QByteArray::fromHex("424d3a0000000000000036000000280000000100000001000000010018000000000004"
                                                "000000130b0000130b000000000000000000000000ff00")
                         << false;
    QTest::newRow("text") << QByteArray("JO31\r\nFN20\r\n") << false;
    // A 3 × 2 PNG, the only row that loads. The size is checked below.
    QTest::newRow("PNG") << zeroPng(3, 2, 8, 2, true) << true;
}

void PlatformFilesTest::onlyPngIsDecoded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    // Every row is saved under a .png name, so the name alone must not make the loader accept a
    // file.
    const QString file = path("JO31AA20k.png");
    QVERIFY(writeBytes(file, bytes));
    QImage image;
    const QString message = failureOf([&] { image = loadPicture(file); });
    QCOMPARE(message, loads ? QString() : QStringLiteral("Unable to load picture \"%1\": Not a PNG picture").arg(file));
    // A null QImage has size 0 × 0, which is what a refused load leaves in image.
    QCOMPARE(image.size(), loads ? QSize(3, 2) : QSize(0, 0));
}

void PlatformFilesTest::leftoversOfAKilledWriterAreRemoved()
{
    const QString name = path(QStringLiteral("t1.txt"));
    // The file the killed writer was about to replace.
    QVERIFY(writeBytes(name, "previous\n"));

    // A writer killed mid-write (SIGKILL: nothing of it runs after) leaves its
    // new version beside the file.
    const pid_t killed = ::fork();
    QVERIFY(killed >= 0);
    if (killed == 0) {
        // ReplacingFile is given 15 bytes, exactly the length of "half of the new".
        kovrim::platform::ReplacingFile file(name);
        file.write("half of the new", 15);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(killed, &status, 0), killed);
    // The status must show death by SIGKILL, not the _exit(1) after it.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The leftover's name starts with the target's name, ".kovrim-", the child's pid and "-".
    const QString left = QStringLiteral("t1.txt.kovrim-%1-").arg(killed);
    QStringList before = entries(dir.path());
    // t1.txt is a prefix of the leftover's name and sorts first, so the leftover is the second
    // entry.
    QCOMPARE(before.size(), 2);
    QVERIFY2(before[1].startsWith(left), qPrintable(before.join(u' ')));

    // Beside it: a writer that still runs (this process), the user's own files
    // whose names merely look alike, another file's leftover and a folder.
    const QString running = QStringLiteral("t1.txt.kovrim-%1-live").arg(::getpid());
    // These names look like a leftover, but the save must keep every one of them.
    const QStringList kept{running, QStringLiteral("t1.txt.kovrim-notes"), QStringLiteral("t1.txt.kovrim-12-34-56"),
                           QStringLiteral("t1.txt.bak"), QStringLiteral("t2.txt.kovrim-%1-x").arg(killed)};
    for (const QString& other : kept)
        QVERIFY(writeBytes(path(other), "kept\n"));
    // A folder named exactly like a leftover of the killed writer must survive as well.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("t1.txt.kovrim-%1-folder").arg(killed)));

    // This save of t1.txt is the call that must remove the killed writer's leftover.
    kovrim::platform::saveFileBytes(name, "new\n");
    QCOMPARE(readBytes(name), QByteArray("new\n"));
    // The expected entries are everything in kept, the target and the folder, without the killed
    // writer's file.
    QStringList expected = kept;
    expected << QStringLiteral("t1.txt") << QStringLiteral("t1.txt.kovrim-%1-folder").arg(killed);
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    // The kept files must keep their content, not only their names.
    for (const QString& other : kept)
        QCOMPARE(readBytes(path(other)), QByteArray("kept\n"));
}

// QTEST_MAIN supplies main, which runs the private slots in the order they are declared.
QTEST_MAIN(PlatformFilesTest)
#include "PlatformFilesTest.moc"
