// The map object on its own, with no window: backgrounds, a path with its marker,
// the undo backup taken and brought back, the batch that must draw what single
// paths draw, and the picture for export.

#include "map/MapCanvas.h"

#include "geodesy/Constants.h"
#include "platform/Boxes.h"
#include "platform/Colours.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kovrim;

namespace {

const QColor Background(180, 200, 230);
constexpr platform::ColorRef Maroon = 0x000080; // (128, 0, 0)
constexpr platform::ColorRef Red = 0x0000FF;    // (255, 0, 0)

/// A temporary folder made current, with the boxes recorded.
class Scratch {
public:
    Scratch() : previous_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
        platform::setErrorBoxHandler([this](const QString& t) { errors << t; });
        platform::setMessageBoxHandler([this](const QString& t) { messages << t; });
    }
    ~Scratch()
    {
        platform::setErrorBoxHandler({});
        platform::setMessageBoxHandler({});
        QDir::setCurrent(previous_);
    }
    void writePicture(const QString& name, QColor colour) const
    {
        QImage picture(FullMapSize, FullMapSize, QImage::Format_RGB32);
        picture.fill(colour);
        QVERIFY(picture.save(name, "PNG"));
    }
    QStringList errors;
    QStringList messages;

private:
    QString previous_;
    QTemporaryDir dir_;
};

/// Home 0°N 0°E to a station on the equator 60° east: 6666.67 km at 90°, which
/// lies 180 full-size pixels east of the centre on the 20000 km map, (759, 579),
/// and on the view at 759 · 540 / 1158 = 353.9 → (354, 270).
PathDrawing eastPath(MapCanvas& map, platform::ColorRef pathColor, int weight = 3)
{
    const PathSolution& solved = map.solve(0, 0, 0, 60);
    PathDrawing path;
    path.weight = weight;
    path.label = QStringLiteral("MJ00 Q1AAA");
    path.azimuth = solved.gc.alpha;
    path.distanceKm = solved.gc.distanceKm;
    path.mapRadiusKm = 20000;
    path.pathColor = pathColor;
    path.markerColor = Red;
    return path;
}

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

} // namespace

class MapCanvasTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::setDecimalSeparatorOverride(QChar(u'.')); }
    void cleanup() { platform::setDecimalSeparatorOverride(std::nullopt); }
    void backgroundOfHome_data();
    void backgroundOfHome();
    void pathWithMarker();
    void undoBringsBackTheMapAndTheMarker();
    void batchDrawsWhatSinglePathsDraw();
    void exportPictureHoldsTheMarkers();
    void weightForSnr_data();
    void weightForSnr();
};

void MapCanvasTest::backgroundOfHome_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("message");
    QTest::newRow("six characters and a word") << "jo31aa home" << true << QString();
    QTest::newRow("four characters") << "JO31" << false
        << "JO3120k.png\r\nis too short for the big circle filename.\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png";
}

void MapCanvasTest::backgroundOfHome()
{
    QFETCH(QString, home);
    QFETCH(bool, loaded);
    QFETCH(QString, message);
    Scratch scratch;
    scratch.writePicture(QStringLiteral("JO31AA20k.png"), Background);
    MapCanvas map;
    const QImage before = rgb(map.fullMap());

    QCOMPARE(map.loadBackground(home, QStringLiteral("20k.png")), loaded);

    QCOMPARE(scratch.errors, QStringList{});
    QCOMPARE(scratch.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    if (loaded) {
        QCOMPARE(QColor(map.fullMap().pixel(300, 300)), Background);
        QCOMPARE(map.brushColor(), QColor(255, 255, 0));
    } else {
        QCOMPARE(rgb(map.fullMap()), before);
        QCOMPARE(map.brushColor(), QColor(Qt::white));
    }
}

void MapCanvasTest::pathWithMarker()
{
    Scratch scratch;
    MapCanvas map;
    const PixelPoint end = map.drawPath(eastPath(map, Maroon));

    QCOMPARE(end.x, 759);
    QCOMPARE(end.y, 579);
    QCOMPARE(map.markers().count(), 1);
    map.markers().forEach([](const Marker& m) {
        QCOMPARE(m.left, 351);
        QCOMPARE(m.top, 267);
        QCOMPARE(m.size, 6);
        QCOMPARE(m.hint, QStringLiteral("MJ00 Q1AAA"));
    });
    // The line between home and the end circle, the circle's brush inside it,
    // and the map beyond the end untouched.
    QCOMPARE(QColor(map.fullMap().pixel(680, 579)), QColor(128, 0, 0));
    QCOMPARE(QColor(map.fullMap().pixel(759, 582)), QColor(Qt::white));
    QCOMPARE(QColor(map.fullMap().pixel(900, 579)), QColor(Qt::white));
    QVERIFY(!map.undoAvailable()); // nothing was asked to be backed up
    QVERIFY(!QFileInfo::exists(MapCanvas::UndoBackupFile));
}

void MapCanvasTest::undoBringsBackTheMapAndTheMarker()
{
    Scratch scratch;
    MapCanvas map;
    QVERIFY(!map.restoreUndoBackup()); // nothing to take back yet
    map.drawPath(eastPath(map, Maroon));
    const QImage first = rgb(map.fullMap());

    map.saveUndoBackup();
    QVERIFY(map.undoAvailable());
    map.drawPath(eastPath(map, 0x00FF00, 10));
    QVERIFY(rgb(map.fullMap()) != first);
    QCOMPARE(map.markers().count(), 1); // the same place: the marker is replaced

    QVERIFY(map.restoreUndoBackup());
    QCOMPARE(rgb(map.fullMap()), first);
    QCOMPARE(map.markers().count(), 0);
    QVERIFY(!map.undoAvailable());
    QVERIFY(!map.restoreUndoBackup()); // one step only
    QCOMPARE(scratch.errors, QStringList{});
}

void MapCanvasTest::batchDrawsWhatSinglePathsDraw()
{
    Scratch scratch;
    MapCanvas single;
    MapCanvas batch;
    const long double stations[][2] = {{0, 60}, {45, -30}, {-33.9L, 151.2L}, {0, 60}, {89.5L, 10}, {-60, -170}};
    const auto pathTo = [](MapCanvas& map, const long double* station, int i) {
        const PathSolution& solved = map.solve(51.5L, 7.5L, station[0], station[1]);
        PathDrawing path;
        path.weight = i * 2;
        path.label = QStringLiteral("STATION %1 Tx").arg(i);
        path.azimuth = solved.gc.alpha;
        path.distanceKm = solved.gc.distanceKm;
        path.pathColor = 0xA00000;
        path.markerColor = 0xFFFF00;
        path.fullLegend = i % 2 == 1;
        map.drawPath(path);
    };
    for (int i = 0; i < 6; ++i)
        pathTo(single, stations[i], i);
    batch.beginBatch();
    QVERIFY(batch.inBatch());
    for (int i = 0; i < 6; ++i)
        pathTo(batch, stations[i], i);
    batch.endBatch();
    QVERIFY(!batch.inBatch());

    QCOMPARE(rgb(batch.fullMap()), rgb(single.fullMap()));
    QCOMPARE(batch.markers().count(), single.markers().count());
}

void MapCanvasTest::exportPictureHoldsTheMarkers()
{
    Scratch scratch;
    MapCanvas map;
    map.drawPath(eastPath(map, Maroon));
    const QImage before = rgb(map.fullMap());
    const QImage picture = map.exportPicture();

    QCOMPARE(picture.size(), QSize(FullMapSize, FullMapSize));
    // The marker's square (351, 267) + 6 scales to (753, 573) + 13: filled red
    // over the white inside of the end circle.
    QCOMPARE(QColor(picture.pixel(759, 582)), QColor(255, 0, 0));
    QCOMPARE(QColor(picture.pixel(680, 579)), QColor(128, 0, 0));
    QCOMPARE(rgb(map.fullMap()), before); // the map itself is left as it was
}

void MapCanvasTest::weightForSnr_data()
{
    QTest::addColumn<int>("snr");
    QTest::addColumn<int>("weight");
    QTest::newRow("calculate's -10 dB") << -10 << 3;
    QTest::newRow("-40 dB truncates toward zero") << -40 << -1;
    QTest::newRow("+20 dB") << 20 << 8;
    QTest::newRow("int32 max") << 2147483647 << 357913946;
    QTest::newRow("int32 min") << int(-2147483647 - 1) << -357913936;
}

void MapCanvasTest::weightForSnr()
{
    QFETCH(int, snr);
    QFETCH(int, weight);
    QCOMPARE(MapCanvas::WeightForSnr(snr), weight);
}

QTEST_MAIN(MapCanvasTest)
#include "MapCanvasTest.moc"
