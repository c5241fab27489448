// Saving and copying the drawn map from the view's right-click menu: the picture
// holds the paths of the full-size map and the markers scaled up to it; a failed
// save shows the error box with the system's reason, leaves nothing new under the
// chosen name and an older file of that name whole, and never replaces a special
// file.

#include "SpecialFiles.h"
#include "WindowFixture.h"

#include "map/MapExport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QColor Background(180, 200, 230);
const QColor PathColour(128, 0, 0);
const QColor MarkerFill(255, 0, 0);

// Home 0°N 0°E; MJ00 lies 60° east: full-size end (759, 579), view marker at
// (354, 270), i.e. its square from (351, 267), 6 × 6.
void openWithPath(WindowSession& s)
{
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JJ00AA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(QStringLiteral("JJ00AA20k.png"), Background);
    s.open();
    calculate(*s.window, QStringLiteral("MJ00"));
    QCOMPARE(s.window->Markers.count(), 1);
}

QAction* menuAction(TForm01& w, const char* name)
{
    return w.Image1->contextMenu()->findChild<QAction*>(QString::fromLatin1(name));
}

struct Chooser {
    explicit Chooser(QString name) { kovrim::SetMapFileNameChooser([name] { return name; }); }
    ~Chooser() { kovrim::SetMapFileNameChooser({}); }
};

} // namespace

class MapExportTest : public QObject {
    Q_OBJECT

private slots:
    void rightClickShowsMenu();
    void savedPictureHoldsPathAndMarker_data();
    void savedPictureHoldsPathAndMarker();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void specialFileIsNeverReplaced_data();
    void specialFileIsNeverReplaced();
    void failedWriteKeepsOlderFile_data();
    void failedWriteKeepsOlderFile();
    void cancelSavesNothing();
    void copyPutsPictureOnClipboard();
};

void MapExportTest::rightClickShowsMenu()
{
    WindowSession s;
    openWithPath(s);
    TForm01& w = *s.window;
    const QImage map = fullMapCopy(w);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(100, 100), w.Image1->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(w.Image1, &menu);
    QTRY_VERIFY(w.Image1->contextMenu()->isVisible());
    QStringList texts;
    for (QAction* a : w.Image1->contextMenu()->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Save map as…"), QStringLiteral("Copy map")}));
    w.Image1->contextMenu()->hide();
    // A left click still does nothing.
    QTest::mouseClick(w.Image1, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(fullMapCopy(w), map);
    QCOMPARE(w.Markers.count(), 1);
}

void MapExportTest::savedPictureHoldsPathAndMarker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("PNG") << "map.png" << QByteArray("png");
    QTest::newRow("JPEG by its suffix") << "map.JPG" << QByteArray("jpeg");
}

void MapExportTest::savedPictureHoldsPathAndMarker()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    WindowSession s;
    openWithPath(s);
    TForm01& w = *s.window;
    const QImage map = fullMapCopy(w);
    const Chooser chooser(s.folder.filePath(name));

    menuAction(w, "SaveMapAs")->trigger();

    QVERIFY2(s.boxes.errors.isEmpty(), qPrintable(s.boxes.errors.join(u'|')));
    QImageReader reader(s.folder.filePath(name));
    QCOMPARE(reader.format(), format);
    const QImage saved = reader.read();
    QCOMPARE(saved.size(), QSize(FullSize, FullSize));
    const bool exact = format == "png";
    auto near = [exact](QColor a, QColor b) {
        const int tolerance = exact ? 0 : 24;
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
               && std::abs(a.blue() - b.blue()) <= tolerance;
    };
    // The path's line between home and the end circle, and the background.
    QVERIFY(near(saved.pixel(680, 579), PathColour));
    QVERIFY(near(saved.pixel(300, 300), Background));
    // The marker's square (351, 267) + 6 scales to (753, 573) + 13: filled red
    // just below its middle, where the full-size map itself has the yellow inside
    // of the end circle.
    QVERIFY(near(saved.pixel(759, 582), MarkerFill));
    QCOMPARE(QColor(map.pixel(759, 582)), QColor(255, 255, 0));
    QCOMPARE(fullMapCopy(w), map); // the map itself is left as it was
}

void MapExportTest::failedSaveLeavesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder that does not exist") << "missing/map.png";
    QTest::newRow("name of a folder") << "afolder";
}

void MapExportTest::failedSaveLeavesNothing()
{
    QFETCH(QString, name);
    WindowSession s;
    openWithPath(s);
    TForm01& w = *s.window;
    QVERIFY(QDir(s.folder.path()).mkdir(QStringLiteral("afolder")));
    const QStringList before = QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const Chooser chooser(s.folder.filePath(name));

    menuAction(w, "SaveMapAs")->trigger();

    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.first().contains(name.section(u'/', -1)), qPrintable(s.boxes.errors.first()));
    QCOMPARE(QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QVERIFY(QFileInfo(s.folder.filePath(QStringLiteral("afolder"))).isDir());
}

void MapExportTest::specialFileIsNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "fifo" << "Is a named pipe (FIFO), not a regular file";
    QTest::newRow("device like /dev/full") << "device" << "Is a character device, not a regular file";
    QTest::newRow("link to a named pipe") << "link to pipe" << "Is a named pipe (FIFO), not a regular file";
    QTest::newRow("folder named like a picture") << "folder" << "Is a directory";
}

void MapExportTest::specialFileIsNeverReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    WindowSession s;
    openWithPath(s);
    const QString name = QStringLiteral("map.png");
    const QString path = s.folder.filePath(name);
    mode_t type = 0;
    if (kind == QLatin1String("fifo")) {
        QVERIFY(makeSpecial(path, Special::Fifo));
        type = S_IFIFO;
    } else if (kind == QLatin1String("device")) {
        // A node of our own for the machine's full device, so a fault replaces
        // nothing of the machine's.
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            QSKIP("making a device node needs root");
        type = S_IFCHR;
    } else if (kind == QLatin1String("link to pipe")) {
        // Never a link to a device of the machine's: a fault would replace it.
        QVERIFY(makeSpecial(s.folder.filePath(QStringLiteral("pipe")), Special::Fifo));
        QVERIFY(QFile::link(QStringLiteral("pipe"), path));
        type = S_IFLNK;
    } else {
        QVERIFY(makeSpecial(path, Special::Folder));
        type = S_IFDIR;
    }
    const QStringList before = QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const Chooser chooser(s.folder.filePath(name));
    const Watchdog watchdog("saving the map onto a special file");

    menuAction(*s.window, "SaveMapAs")->trigger();

    QCOMPARE(s.boxes.errors.size(), 1);
    QCOMPARE(s.boxes.errors.first(), QStringLiteral("Unable to write file \"%1\": %2").arg(s.folder.filePath(name), reason));
    QCOMPARE(fileType(path), type);
    QCOMPARE(QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), before);
}

void MapExportTest::failedWriteKeepsOlderFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "map.png";
    QTest::newRow("JPEG") << "map.jpg";
}

// A write the system refuses part-way, as on a full disk: the file-size limit
// refuses every byte past the first few kilobytes with "File too large".
void MapExportTest::failedWriteKeepsOlderFile()
{
    QFETCH(QString, name);
    WindowSession s;
    openWithPath(s);
    const QByteArray older(3000, 'o');
    {
        QFile file(s.folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }
    const QStringList before = QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const Chooser chooser(s.folder.filePath(name));
    {
        const FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        menuAction(*s.window, "SaveMapAs")->trigger();
    }

    QCOMPARE(s.boxes.errors, QStringList{QStringLiteral("Unable to write file \"%1\": File too large").arg(s.folder.filePath(name))});
    QFile file(s.folder.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), older);
    QCOMPARE(QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void MapExportTest::cancelSavesNothing()
{
    WindowSession s;
    openWithPath(s);
    const QStringList before = QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Chooser chooser{QString()};
    menuAction(*s.window, "SaveMapAs")->trigger();
    QCOMPARE(QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(s.boxes.errors.isEmpty());
}

void MapExportTest::copyPutsPictureOnClipboard()
{
    WindowSession s;
    openWithPath(s);
    TForm01& w = *s.window;
    menuAction(w, "CopyMap")->trigger();
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied, kovrim::ComposeMapPicture(w.Image2->bitmap(), w.Markers));
    QCOMPARE(QColor(copied.pixel(759, 582)), MarkerFill);
    QCOMPARE(QColor(copied.pixel(680, 579)), PathColour);
}

QTEST_MAIN(MapExportTest)
#include "MapExportTest.moc"
