// Files that are not what their names promise, and disks that refuse a write, met
// where a user meets them: at start-up, on "calc", on "^Z", on closing the window
// and in the editor. Nothing may hang or take unbounded memory; the error box names
// the file and gives the system's reason; what was on disk stays whole.
//
// A named pipe would hold a blocking open forever, so each case runs under a
// watchdog that ends the program with a clear message instead of letting the
// test time out. The full-disk cases mount a small tmpfs, which needs root; they
// are skipped with the reason where that is not possible.

#include "PngBytes.h"
#include "SpecialFiles.h"
#include "WindowFixture.h"

#include "editor/TForm2.h"
#include "map/MapExport.h"

#include <QAction>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

using kovrim::TForm01;
using kovrim::TForm2;
using namespace kovrim::test;

namespace {

const QString MyLocs = QStringLiteral("mylocs.txt");
const QString History = QStringLiteral("morleskentries.txt");
const QString Backup = QStringLiteral("ctrlzbackup.png");
const QString NameHistory = QStringLiteral("edfilenames.txt");
const QString Home = QStringLiteral("JO31AA");
const QString HomePicture = QStringLiteral("JO31AA20k.png");
const QColor Green(0, 160, 0);

// ---- pictures -------------------------------------------------------------------

/// An 8-bit RGB PNG of black pixels; see zeroPng.
QByteArray blackPng(quint32 width, quint32 height, bool complete) { return zeroPng(width, height, 8, 2, complete); }

// ---- a small disk ---------------------------------------------------------------

/// A small tmpfs mounted on a folder inside the work folder and made the current
/// folder while it lives, so the windows' bare names land on it.
class SmallDisk {
public:
    explicit SmallDisk(const WorkFolder& folder)
        : outside_(folder.path()), path_(folder.filePath(QStringLiteral("disk"))), mount_(path_, "size=2m")
    {
        // The current folder still refers to the folder under the mount: enter it again.
        if (mount_.mounted())
            QDir::setCurrent(path_);
    }
    ~SmallDisk()
    {
        if (mount_.mounted())
            QDir::setCurrent(outside_); // before the mount goes
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mount_.mounted(); }
    QString error() const { return mount_.error(); }

    /// Writes a filler file until the disk refuses with "No space left on device".
    bool fill() const
    {
        QFile filler(path_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        // Not a single byte more fits.
        QFile probe(path_ + QStringLiteral("/probe"));
        const bool full = probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && probe.write("x", 1) != 1;
        probe.close();
        probe.remove();
        return full;
    }
    /// Every entry of the disk, sorted by name.
    QStringList files() const
    {
        return QDir(path_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                     QDir::Name);
    }

private:
    QString outside_;
    QString path_;
    TmpfsMount mount_;
};

// ---- the window -----------------------------------------------------------------

/// The files of a start-up that reports nothing: a home locator with its picture,
/// a history of two entries.
void writeStartFiles(const WorkFolder& folder)
{
    folder.writeLines(MyLocs, {Home});
    folder.writeLines(History, {QStringLiteral("QF22"), QStringLiteral("JO31")});
    folder.writePicture(HomePicture, Green);
}

/// The same in the current folder, for a disk mounted over the work folder.
void writeStartFilesHere()
{
    const auto write = [](const QString& name, const QByteArray& bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    write(MyLocs, Home.toUtf8() + "\r\n");
    write(History, "QF22\r\nJO31\r\n");
    QImage picture(FullSize, FullSize, QImage::Format_RGB32);
    picture.fill(Green);
    QVERIFY(picture.save(HomePicture, "PNG"));
}

QByteArray readHere(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void pressUndo(TForm01& w) { QTest::mouseClick(w.BtCtlZ, Qt::LeftButton); }

/// The entries of a disk once the filler has been added, sorted as files() sorts.
QStringList withFiller(QStringList files)
{
    files << QStringLiteral("filler");
    files.sort();
    return files;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

Q_DECLARE_METATYPE(Special)
Q_DECLARE_METATYPE(std::optional<Special>)

class HostileFilesTest : public QObject {
    Q_OBJECT

private slots:
    void startUpWithSpecialFile_data();
    void startUpWithSpecialFile();
    void startUpWithOversizedList_data();
    void startUpWithOversizedList();
    void editorWithSpecialFile_data();
    void editorWithSpecialFile();
    void editorNameHistoryIsPipe();
    void editorFileTooLongToShow_data();
    void editorFileTooLongToShow();

    void fullDiskAtHistorySave();
    void fullDiskAtUndoBackup();
    void fullDiskAtMapExport_data();
    void fullDiskAtMapExport();

    void undoBackupIsFolder_data();
    void undoBackupIsFolder();

    void namedBackgroundIsSpecial_data();
    void namedBackgroundIsSpecial();
    void hugePicture_data();
    void hugePicture();
    void hugePictureIsNeverDecoded();

    void messageWithNulIsShownWhole();
};

// ---- start-up -------------------------------------------------------------------

void HostileFilesTest::startUpWithSpecialFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Special>("kind");
    QTest::addColumn<QString>("reason");

    const QString pipe = QStringLiteral("Is a named pipe (FIFO), not a regular file");
    const QString folder = QStringLiteral("Is a directory");
    const QString socket = QStringLiteral("Is a socket, not a regular file");
    const QString device = QStringLiteral("Is a character device, not a regular file");
    for (const QString& name : {MyLocs, History}) {
        const QByteArray n = name.toUtf8();
        QTest::newRow(n + " is a named pipe") << name << Special::Fifo << pipe;
        QTest::newRow(n + " is a folder") << name << Special::Folder << folder;
        QTest::newRow(n + " is a socket") << name << Special::Socket << socket;
        QTest::newRow(n + " links to /dev/zero") << name << Special::LinkToDevZero << device;
    }
}

void HostileFilesTest::startUpWithSpecialFile()
{
    QFETCH(QString, name);
    QFETCH(Special, kind);
    QFETCH(QString, reason);

    WindowSession s;
    writeStartFiles(s.folder);
    QVERIFY(QFile::remove(s.folder.filePath(name)));
    QVERIFY2(makeSpecial(name, kind), qPrintable(name));

    TForm01* w = nullptr;
    {
        const Watchdog watchdog("opening the main window");
        w = &s.open();
    }
    QVERIFY(w->isVisible());
    QCOMPARE(s.boxes.errors, QStringList{QStringLiteral("Unable to open file \"%1\": %2").arg(name, reason)});

    // Start-up went on as for a missing file.
    QCOMPARE(double(w->MapRadiusKm), 20000.0);
    QCOMPARE(w->Lrterr->text(), QStringLiteral("r-terr=6366.198 km"));
    QCOMPARE(w->PathColor, kovrim::platform::ColorRef(0x000080));
    if (name == MyLocs) {
        QCOMPARE(w->CBMyEntry->count(), 0);
        QCOMPARE(w->LLatme->text(), QStringLiteral("LLatme"));
        QCOMPARE(comboItems(w->EntryCombobox), (QStringList{QStringLiteral("QF22"), QStringLiteral("JO31")}));
        setHome(*w, Home);
    } else {
        QCOMPARE(w->EntryCombobox->count(), 0);
        QCOMPARE(w->LLatme->text(), QStringLiteral("Lati=51.000000°"));
    }

    // The window works, and closing it writes nothing over the special file.
    calculate(*w, QStringLiteral("FN20"));
    QCOMPARE(w->Markers.count(), 1);
    {
        const Watchdog watchdog("closing the main window");
        s.close();
    }
    QCOMPARE(s.boxes.errors.size(), 1);
    QCOMPARE(fileType(s.folder.filePath(name)), typeOf(kind));
}

void HostileFilesTest::startUpWithOversizedList_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("home locators") << MyLocs;
    QTest::newRow("entry history") << History;
}

void HostileFilesTest::startUpWithOversizedList()
{
    // A list of a thousand times its real length is refused before it is read,
    // and the history is not written over it at close.
    QFETCH(QString, name);

    WindowSession s;
    writeStartFiles(s.folder);
    QByteArray big;
    while (big.size() <= 1024 * 1024)
        big += "JO31AA\r\n";
    s.folder.writeBytes(name, big);

    TForm01& w = s.open();
    QCOMPARE(s.boxes.errors,
             QStringList{QStringLiteral("Unable to open file \"%1\": The file is larger than 1 MB, the most that is "
                                        "read from a file of its kind")
                             .arg(name)});
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    if (name == History)
        calculate(w, QStringLiteral("FN20"));
    s.close();
    QCOMPARE(s.boxes.errors.size(), 1);
    QCOMPARE(readHere(s.folder.filePath(name)), big);
}

// ---- editor ---------------------------------------------------------------------

void HostileFilesTest::editorWithSpecialFile_data()
{
    QTest::addColumn<Special>("kind");
    QTest::addColumn<bool>("save"); // "!" (save) instead of "load"
    QTest::addColumn<QString>("error");

    QTest::newRow("load a named pipe")
        << Special::Fifo << false
        << QStringLiteral("Unable to open file \"t1.txt\": Is a named pipe (FIFO), not a regular file");
    QTest::newRow("load a link to /dev/zero")
        << Special::LinkToDevZero << false
        << QStringLiteral("Unable to open file \"t1.txt\": Is a character device, not a regular file");
    QTest::newRow("load a folder") << Special::Folder << false
                                   << QStringLiteral("Unable to open file \"t1.txt\": Is a directory");
    QTest::newRow("save over a named pipe")
        << Special::Fifo << true
        << QStringLiteral("Unable to write file \"t1.txt\": Is a named pipe (FIFO), not a regular file");
    QTest::newRow("save over a link to /dev/zero")
        << Special::LinkToDevZero << true
        << QStringLiteral("Unable to write file \"t1.txt\": Is a character device, not a regular file");
}

void HostileFilesTest::editorWithSpecialFile()
{
    QFETCH(Special, kind);
    QFETCH(bool, save);
    QFETCH(QString, error);

    WorkFolder folder;
    BoxRecorder boxes;
    folder.writeLines(NameHistory, {QStringLiteral("t1.txt")});
    QVERIFY(makeSpecial(QStringLiteral("t1.txt"), kind));

    TForm2 editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.CBfilename->currentText(), QStringLiteral("t1.txt"));
    if (save)
        editor.Memo1->setPlainText(QStringLiteral("JO31\nFN20"));
    {
        const Watchdog watchdog(save ? "saving in the editor" : "loading in the editor");
        QTest::mouseClick(save ? editor.BTsavetofile : editor.BTloadfromfile, Qt::LeftButton);
    }
    QCOMPARE(boxes.errors, QStringList{error});
    QCOMPARE(editor.Eisfilename->text(), QString());
    QCOMPARE(editor.Memo1->toPlainText(), save ? QStringLiteral("JO31\nFN20") : QString());
    QCOMPARE(fileType(folder.filePath(QStringLiteral("t1.txt"))), typeOf(kind));
    // Nothing was written beside it either.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System).size(), 2);
}

void HostileFilesTest::editorNameHistoryIsPipe()
{
    WorkFolder folder;
    BoxRecorder boxes;
    QVERIFY(makeSpecial(NameHistory, Special::Fifo));
    std::optional<TForm2> editor;
    {
        const Watchdog watchdog("creating the editor");
        editor.emplace();
    }
    QCOMPARE(boxes.errors, QStringList{QStringLiteral("Unable to open file \"edfilenames.txt\": Is a named pipe "
                                                      "(FIFO), not a regular file")});
    QCOMPARE(editor->CBfilename->count(), 0);
}

void HostileFilesTest::editorFileTooLongToShow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: loaded

    const QByteArray row = "2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852\r\n";
    QTest::newRow("a line of 64 KB") << (row + QByteArray(64 * 1024, 'x') + "\r\n" + row) << QString();
    QTest::newRow("a line of 64 KB and one byte")
        << (row + QByteArray(64 * 1024 + 1, 'x') + "\r\n" + row)
        << QStringLiteral("Unable to open file \"t1.txt\": Line 2 is longer than 64 KB, the longest line the editor "
                          "shows");
    QTest::newRow("one line of 10 MB without a break")
        << QByteArray(10 * 1024 * 1024, 'x')
        << QStringLiteral("Unable to open file \"t1.txt\": Line 1 is longer than 64 KB, the longest line the editor "
                          "shows");
    QByteArray big;
    while (big.size() <= 16 * 1024 * 1024)
        big += row;
    QTest::newRow("more than 16 MB of short lines")
        << big
        << QStringLiteral("Unable to open file \"t1.txt\": The file is larger than 16 MB, the most that is read from "
                          "a file of its kind");
}

void HostileFilesTest::editorFileTooLongToShow()
{
    // The text box lays out a line whole: a line of megabytes would hold the
    // window for minutes, so the editor refuses what it cannot show quickly.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    WorkFolder folder;
    BoxRecorder boxes;
    folder.writeLines(NameHistory, {QStringLiteral("t1.txt")});
    folder.writeBytes(QStringLiteral("t1.txt"), bytes);

    TForm2 editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.Memo1->setPlainText(QStringLiteral("typed"));
    QTest::mouseClick(editor.BTloadfromfile, Qt::LeftButton);

    if (error.isEmpty()) {
        QCOMPARE(boxes.errors, QStringList{});
        QCOMPARE(editor.Memo1->toPlainText(), QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(editor.Eisfilename->text(), QStringLiteral("t1.txt"));
    } else {
        QCOMPARE(boxes.errors, QStringList{error});
        QCOMPARE(editor.Memo1->toPlainText(), QString());
        QCOMPARE(editor.Eisfilename->text(), QString());
    }
    // The file itself is untouched.
    QCOMPARE(readHere(folder.filePath(QStringLiteral("t1.txt"))), bytes);
}

// ---- full disk ------------------------------------------------------------------

void HostileFilesTest::fullDiskAtHistorySave()
{
    WindowSession s;
    const SmallDisk disk(s.folder);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN): ") +
                         disk.error()));
    writeStartFilesHere();
    TForm01& w = s.open();
    QCOMPARE(s.boxes.errors, QStringList{});
    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(comboItems(w.EntryCombobox).first(), QStringLiteral("FN20"));
    const QStringList filesBefore = disk.files();

    QVERIFY(disk.fill());
    s.close();

    QCOMPARE(s.boxes.errors,
             QStringList{QStringLiteral("Unable to write file \"morleskentries.txt\": ") + systemText(ENOSPC)});
    QCOMPARE(systemText(ENOSPC), QStringLiteral("No space left on device"));
    // The old history is whole, and no half-written file is left beside it.
    QCOMPARE(readHere(History), QByteArray("QF22\r\nJO31\r\n"));
    QCOMPARE(disk.files(), withFiller(filesBefore));
}

void HostileFilesTest::fullDiskAtUndoBackup()
{
    WindowSession s;
    const SmallDisk disk(s.folder);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN): ") +
                         disk.error()));
    writeStartFilesHere();
    TForm01& w = s.open();
    const QImage background = fullMapCopy(w);
    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(s.boxes.errors, QStringList{});
    const QImage firstPath = fullMapCopy(w);
    QVERIFY(firstPath != background);
    const QByteArray backupBefore = readHere(Backup);
    QVERIFY(!backupBefore.isEmpty());
    const QStringList filesBefore = disk.files();

    QVERIFY(disk.fill());
    calculate(w, QStringLiteral("QF22"));

    QCOMPARE(s.boxes.errors, QStringList{QStringLiteral("Unable to write file \"ctrlzbackup.png\": No space left on device")});
    // The command ended before drawing; the earlier backup is whole and still brings
    // back the map as it was before the first path.
    QCOMPARE(fullMapCopy(w), firstPath);
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(readHere(Backup), backupBefore);
    QCOMPARE(disk.files(), withFiller(filesBefore));
    QVERIFY(w.UndoAvailable);
    pressUndo(w);
    QCOMPARE(fullMapCopy(w), background);
    QCOMPARE(s.boxes.errors.size(), 1);
}

void HostileFilesTest::fullDiskAtMapExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "map.png";
    QTest::newRow("JPEG") << "map.jpg";
}

void HostileFilesTest::fullDiskAtMapExport()
{
    QFETCH(QString, name);
    WindowSession s;
    const SmallDisk disk(s.folder);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN): ") +
                         disk.error()));
    writeStartFilesHere();
    TForm01& w = s.open();
    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(s.boxes.errors, QStringList{});
    // An older picture of that name, which the failed save must leave whole.
    const QByteArray older(1000, 'p');
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }
    const QStringList filesBefore = disk.files();
    kovrim::SetMapFileNameChooser([name] { return name; });

    QVERIFY(disk.fill());
    w.Image1->contextMenu()->findChild<QAction*>(QStringLiteral("SaveMapAs"))->trigger();
    kovrim::SetMapFileNameChooser({});

    QCOMPARE(s.boxes.errors,
             QStringList{QStringLiteral("Unable to write file \"%1\": No space left on device").arg(name)});
    QCOMPARE(readHere(name), older);
    QCOMPARE(disk.files(), withFiller(filesBefore));
}

// ---- undo backup replaced by a folder ---------------------------------------------

void HostileFilesTest::undoBackupIsFolder_data()
{
    QTest::addColumn<bool>("beforeTheBackup"); // the folder is there before the backup is written
    QTest::newRow("when the backup is written") << true;
    QTest::newRow("when the backup is read back") << false;
}

void HostileFilesTest::undoBackupIsFolder()
{
    QFETCH(bool, beforeTheBackup);

    WindowSession s;
    writeStartFiles(s.folder);
    TForm01& w = s.open();
    const QImage background = fullMapCopy(w);
    if (beforeTheBackup)
        QVERIFY(QDir().mkdir(Backup));
    calculate(w, QStringLiteral("FN20"));

    if (beforeTheBackup) {
        QCOMPARE(s.boxes.errors, QStringList{QStringLiteral("Unable to write file \"ctrlzbackup.png\": Is a directory")});
        QCOMPARE(fullMapCopy(w), background);
        QCOMPARE(w.Markers.count(), 0);
        QVERIFY(!w.UndoAvailable);
    } else {
        QCOMPARE(s.boxes.errors, QStringList{});
        const QImage drawn = fullMapCopy(w);
        QVERIFY(QFile::remove(Backup));
        QVERIFY(QDir().mkdir(Backup));
        pressUndo(w);
        QCOMPARE(s.boxes.errors, QStringList{QStringLiteral("Unable to load picture \"ctrlzbackup.png\": Is a directory")});
        QCOMPARE(fullMapCopy(w), drawn);
        QCOMPARE(w.Markers.count(), 1);
        QVERIFY(w.UndoAvailable);
    }
    QVERIFY(QFileInfo(Backup).isDir());
}

// ---- a named background that is not a picture file -------------------------------

void HostileFilesTest::namedBackgroundIsSpecial_data()
{
    QTest::addColumn<std::optional<Special>>("kind"); // none: a damaged PNG file
    QTest::addColumn<QString>("error");

    const QString prefix = QStringLiteral("Unable to load picture \"JO31AA20k.png\": ");
    QTest::newRow("named pipe") << std::optional(Special::Fifo)
                                << prefix + QStringLiteral("Is a named pipe (FIFO), not a regular file");
    QTest::newRow("folder") << std::optional(Special::Folder) << prefix + QStringLiteral("Is a directory");
    QTest::newRow("link to /dev/zero") << std::optional(Special::LinkToDevZero)
                                       << prefix + QStringLiteral("Is a character device, not a regular file");
    // A damaged picture has always given way to the blank one without a word.
    QTest::newRow("damaged picture") << std::optional<Special>() << QString();
}

void HostileFilesTest::namedBackgroundIsSpecial()
{
    QFETCH(std::optional<Special>, kind);
    QFETCH(QString, error);

    const QColor grey(200, 200, 200);
    WindowSession s;
    writeStartFiles(s.folder);
    s.folder.writePicture(fallbackPictureName(), grey);
    QVERIFY(QFile::remove(s.folder.filePath(HomePicture)));
    if (kind)
        QVERIFY(makeSpecial(HomePicture, *kind));
    else
        s.folder.writeBytes(HomePicture, blackPng(1158, 1158, true).left(200));

    TForm01* w = nullptr;
    {
        const Watchdog watchdog("opening the main window");
        w = &s.open();
    }
    QCOMPARE(s.boxes.errors, error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(pixelColour(fullMapCopy(*w), 579, 579), grey);
    QCOMPARE(double(w->MapRadiusKm), 20000.0);

    // "GC" meets the same file again: the same report, and the window goes on.
    {
        const Watchdog watchdog("pressing GC");
        QTest::mouseClick(w->BtLoadJpg, Qt::LeftButton);
    }
    QCOMPARE(s.boxes.errors.size(), error.isEmpty() ? 0 : 2);
    calculate(*w, QStringLiteral("FN20"));
    QCOMPARE(w->Markers.count(), 1);
    if (kind)
        QCOMPARE(fileType(s.folder.filePath(HomePicture)), typeOf(*kind));
}

// ---- pictures that declare a huge size ----------------------------------------------

void HostileFilesTest::hugePicture_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("blank background at start-up") << fallbackPictureName();
    QTest::newRow("named background: reported, the blank one is shown") << HomePicture;
    QTest::newRow("undo backup") << Backup;
}

void HostileFilesTest::hugePicture()
{
    QFETCH(QString, where);

    const QByteArray huge = blackPng(100000, 100000, false);
    const QString refused = QStringLiteral("Unable to load picture \"%1\": The picture is 100000 × 100000 pixels, "
                                           "more than the 64 MB a picture may take in memory")
                                .arg(where);
    const QColor grey(200, 200, 200);
    WindowSession s;
    writeStartFiles(s.folder);
    s.folder.writePicture(fallbackPictureName(), grey);
    if (where == fallbackPictureName()) {
        // A home whose picture does not exist: the blank background is loaded.
        s.folder.writeLines(MyLocs, {QStringLiteral("JO31 home")});
        s.folder.writeBytes(fallbackPictureName(), huge);
    } else if (where == HomePicture) {
        s.folder.writeBytes(HomePicture, huge);
    }
    TForm01& w = s.open();

    if (where == fallbackPictureName()) {
        QCOMPARE(s.boxes.errors, QStringList{refused});
        QCOMPARE(double(w.MapRadiusKm), 20000.0);
        QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
        return;
    }
    if (where == HomePicture) {
        // A refused named picture is reported, and the blank one takes its place.
        QCOMPARE(s.boxes.errors, QStringList{refused});
        QCOMPARE(pixelColour(fullMapCopy(w), 579, 579), grey);
        QCOMPARE(double(w.MapRadiusKm), 20000.0);
        return;
    }

    calculate(w, QStringLiteral("FN20"));
    const QImage drawn = fullMapCopy(w);
    s.folder.writeBytes(Backup, huge);
    pressUndo(w);
    QCOMPARE(s.boxes.errors, QStringList{refused});
    QCOMPARE(fullMapCopy(w), drawn);
    QCOMPARE(w.Markers.count(), 1);
    QVERIFY(w.UndoAvailable);
}

void HostileFilesTest::hugePictureIsNeverDecoded()
{
    // 7000 × 7000 is 196 MB decoded: within what the image library itself allows,
    // far beyond a background. The file is complete and valid, so only the size
    // check stands between it and the memory.
    const QByteArray picture = blackPng(7000, 7000, true);
    QVERIFY(picture.size() < 1024 * 1024);

    WindowSession s;
    writeStartFiles(s.folder);
    TForm01& w = s.open();
    calculate(w, QStringLiteral("FN20"));
    const QImage drawn = fullMapCopy(w);
    s.folder.writeBytes(Backup, picture);

    const long before = peakMemoryMb();
    pressUndo(w);
    const long grown = peakMemoryMb() - before;

    QCOMPARE(s.boxes.errors, QStringList{QStringLiteral("Unable to load picture \"ctrlzbackup.png\": The picture is "
                                                        "7000 × 7000 pixels, more than the 64 MB a picture may take "
                                                        "in memory")});
    QVERIFY2(grown < 64, qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grown)));
    QCOMPARE(fullMapCopy(w), drawn);
}

// ---- messages -------------------------------------------------------------------

void HostileFilesTest::messageWithNulIsShownWhole()
{
    // A name history edited by hand may hold any byte. The system would read the
    // name only up to the NUL and open "t1" instead; the name is refused before
    // anything is opened, and the message shows it whole, the NUL as a visible sign.
    WorkFolder folder;
    BoxRecorder boxes;
    folder.writeBytes(NameHistory, QByteArray("t1\0.txt\r\n", 9));
    folder.writeLines(QStringLiteral("t1"), {QStringLiteral("not this file")});

    TForm2 editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QString name = QStringLiteral("t1") + QChar(u'\0') + QStringLiteral(".txt");
    QCOMPARE(editor.CBfilename->currentText(), name);
    QTest::mouseClick(editor.BTloadfromfile, Qt::LeftButton);

    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().contains(QStringLiteral("\"t1") + QChar(0x2400) + QStringLiteral(".txt\"")),
             qPrintable(boxes.errors.first()));
    QCOMPARE(editor.Memo1->toPlainText(), QString());
}

QTEST_MAIN(HostileFilesTest)
#include "HostileFilesTest.moc"
