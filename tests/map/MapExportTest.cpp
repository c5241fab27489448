// Saving and copying the drawn map from the view's right-click menu: the picture
// holds the paths of the full-size map and the markers scaled up to it; a failed
// save shows the error box and leaves nothing under the chosen name.

#include "WindowFixture.h"

#include "map/MapExport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>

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
