// Paths on the full-size map, measured in its pixels. Home is 0°N 0°E (JJ00AA),
// so the stations used lie due east, north or west along the pixel axes and their
// end points come out as whole pixels by hand: r = d · 540 / 20000 with
// d = angle · 20000 / 180, i.e. r = 3 px per degree of arc:
//   MJ00  0°N 60°E  east  60° → (579 + 180, 579) = (759, 579)
//   GJ00  0°N 60°W  west  60° → (399, 579)
//   JR00 80°N  0°E  north 80° → (579, 579 − 240) = (579, 339)
// A line across a horizontal or vertical path shows the pen width directly.

#include "WindowFixture.h"

#include "map/MarkerList.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QColor Background(180, 200, 230);
const QColor PathColour(128, 0, 0);
const QColor Yellow(255, 255, 0);

struct Station {
    const char* entry;
    long double lat;
    long double lon;
    QPoint end; // full-size pixels
};
const Station East{"MJ00", 0, 60, QPoint(759, 579)};
const Station West{"GJ00", 0, -60, QPoint(399, 579)};
const Station North{"JR00", 80, 0, QPoint(579, 339)};

const Station& station(const QString& name)
{
    return name == QLatin1String("east") ? East : name == QLatin1String("west") ? West : North;
}

void openEquatorHome(WindowSession& s)
{
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JJ00AA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(QStringLiteral("JJ00AA20k.png"), Background);
    s.folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));
    s.open();
}

// A spot line's drawing step: the station's coordinates, then the arrow.
void drawSpot(TForm01& w, const Station& st, const QString& legend, int snr)
{
    w.LatDX = st.lat;
    w.LonDX = st.lon;
    w.DrawArrow(legend, snr, true);
}

bool isPath(const QImage& map, int x, int y) { return QColor(map.pixel(x, y)) == PathColour; }
bool isBackground(const QImage& map, int x, int y) { return QColor(map.pixel(x, y)) == Background; }

// First and last path-coloured pixel on a run of pixels across the path, and
// whether everything between them is path-coloured.
struct Run {
    int first = -1;
    int last = -1;
    bool solid = true;
    int width() const { return first < 0 ? 0 : last - first + 1; }
};
Run pathRun(const QImage& map, QPoint from, QPoint step, int count)
{
    Run run;
    for (int i = 0; i < count; ++i) {
        const QPoint p = from + step * i;
        if (isPath(map, p.x(), p.y())) {
            if (run.first < 0)
                run.first = i;
            else if (run.last != i - 1)
                run.solid = false;
            run.last = i;
        }
    }
    return run;
}

// Pixels that are not background in a rectangle of the full-size map.
int paintedIn(const QImage& map, QRect r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += isBackground(map, x, y) ? 0 : 1;
    return n;
}

int roundHalfEven(long double v) { return int(std::nearbyint(v)); }

} // namespace

class PathDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void penWidth_data();
    void penWidth();
    void calculatePenIsThreePixels();
    void markerAtViewPoint_data();
    void markerAtViewPoint();
    void endCircleCentredOffAxis();
    void text_data();
    void text();
    void viewFollowsMap();
};

void PathDrawingTest::penWidth_data()
{
    QTest::addColumn<int>("snr");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<int>("pen");

    // weight = (5 · SNR + 150) div 30, truncated toward zero, clamped to 1..10
    QTest::newRow("-10 dB: weight 3") << -10 << "east" << 3;
    QTest::newRow("+3 dB: weight 5") << 3 << "north" << 7;
    QTest::newRow("+12 dB: weight 7") << 12 << "east" << 11;
    QTest::newRow("-40 dB: weight -1 clamped to 1") << -40 << "north" << 3;
    QTest::newRow("-7 dB: weight 3, last thin") << -7 << "north" << 3;
    QTest::newRow("-6 dB: weight 4, first medium") << -6 << "east" << 7;
    QTest::newRow("+11 dB: weight 6, last medium") << 11 << "north" << 7;
    QTest::newRow("+30 dB: weight 10") << 30 << "east" << 11;
    QTest::newRow("+100 dB: weight 21 clamped to 10") << 100 << "north" << 11;
}

void PathDrawingTest::penWidth()
{
    QFETCH(int, snr);
    QFETCH(QString, direction);
    QFETCH(int, pen);

    WindowSession s;
    openEquatorHome(s);
    TForm01& w = *s.window;
    const Station& st = station(direction);
    const bool east = direction == QLatin1String("east");

    drawSpot(w, st, QStringLiteral("%1 Q1AAA").arg(QLatin1String(st.entry)), snr);
    const QImage& map = w.Image2->bitmap();

    // Across the line halfway out, and along the axis from centre to end.
    const QPoint mid = (QPoint(579, 579) + st.end) / 2;
    const QPoint across = east ? QPoint(0, 1) : QPoint(1, 0);
    const Run line = pathRun(map, mid - across * 20, across, 41);
    QCOMPARE(line.width(), pen);
    QVERIFY(line.solid);
    QCOMPARE(line.first + line.last, 40); // centred on the axis
    const QPoint along = east ? QPoint(1, 0) : QPoint(0, -1);
    for (int i = 0; i <= 150; i += 10)
        QVERIFY2(isPath(map, 579 + along.x() * i, 579 + along.y() * i), qPrintable(QString::number(i)));

    // The end circle: 12 px across its stroke's middle, drawn with the same pen,
    // centred on the end point; seen across the path at the end point.
    const Run circle = pathRun(map, st.end - across * 20, across, 41);
    QVERIFY2(std::abs(circle.width() - (12 + pen)) <= 1, qPrintable(QString::number(circle.width())));
    QVERIFY2(std::abs(circle.first + circle.last - 40) <= 1, qPrintable(QStringLiteral("%1..%2").arg(circle.first).arg(circle.last)));
    // Nothing beyond the circle on the far side: the line stops at the end point.
    const QPoint beyond = st.end + along * (6 + pen / 2 + 3);
    QVERIFY(isBackground(map, beyond.x(), beyond.y()));
    QCOMPARE(s.boxes.errors, QStringList{});
}

void PathDrawingTest::calculatePenIsThreePixels()
{
    WindowSession s;
    openEquatorHome(s);
    TForm01& w = *s.window;

    calculate(w, QStringLiteral("MJ00 Q1AAA"));

    const Run line = pathRun(w.Image2->bitmap(), QPoint(669, 559), QPoint(0, 1), 41);
    QCOMPARE(line.width(), 3);
    QCOMPARE(line.first + line.last, 40);
    QCOMPARE(pixelColour(w.Image2->bitmap(), 759, 576), Yellow); // inside the end circle
}

void PathDrawingTest::markerAtViewPoint_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("km");
    QTest::addColumn<QPoint>("full"); // end point, full-size pixels
    QTest::addColumn<QPoint>("view"); // marker centre

    // Home JO31AA, 51°N 6°E. Distances and azimuths from the law of cosines;
    // full = (579 + r sin α, 579 − r cos α), r = d · 540 / km; view = full / 2.14444444,
    // both rounded half to even.
    // FN20: 6164.91 km at 292.978°: (425.76, 514.02); view (198.65, 239.69)
    QTest::newRow("FN20, north-west") << QStringLiteral("FN20") << 20000 << QPoint(426, 514) << QPoint(199, 240);
    // QF22: 16431.79 km at 82.689°: (1019.05, 522.54); view (475.18, 243.89)
    QTest::newRow("QF22, east, far") << QStringLiteral("QF22") << 20000 << QPoint(1019, 523) << QPoint(475, 244);
    // JN78 (48°N 14°E): 666.08 km at 116.915°: (595.04, 587.14); view (277.46, 273.73);
    // on the 3000 km map (685.91, 633.27), view (319.90, 295.18); on the 1000 km
    // map (899.72, 741.82), view (419.69, 346.01)
    QTest::newRow("JN78, near") << QStringLiteral("JN78") << 20000 << QPoint(595, 587) << QPoint(277, 274);
    QTest::newRow("JN78 on the 3000 km map") << QStringLiteral("JN78") << 3000 << QPoint(686, 633) << QPoint(320, 295);
    QTest::newRow("JN78 on the 1000 km map") << QStringLiteral("JN78") << 1000 << QPoint(900, 742) << QPoint(420, 346);
    // 579 / 2.14444444 = 270.0000006
    QTest::newRow("home itself, distance 0") << QStringLiteral("JO31") << 20000 << QPoint(579, 579) << QPoint(270, 270);
    // Beyond the rim: the marker lies outside the view and still counts.
    QTest::newRow("FN20 beyond the 1000 km rim") << QStringLiteral("FN20") << 1000 << QPoint(-2486, -721) << QPoint(-1159, -336);
}

void PathDrawingTest::markerAtViewPoint()
{
    QFETCH(QString, entry);
    QFETCH(int, km);
    QFETCH(QPoint, full);
    QFETCH(QPoint, view);

    // The view point is also worked out here from the full-size point, as a check
    // on the table.
    QCOMPARE(roundHalfEven(full.x() / 2.14444444L), view.x());
    QCOMPARE(roundHalfEven(full.y() / 2.14444444L), view.y());

    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31AA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(fallbackPictureName(), Background);
    TForm01& w = s.open();
    if (km != 20000) {
        (km == 3000 ? w.RB3000 : w.RB1000)->click();
        QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);
        QCOMPARE(double(w.MapRadiusKm), double(km));
    }

    calculate(w, entry);

    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    const kovrim::Marker m = w.Markers.markers().front();
    QCOMPARE(QPoint(m.left + 3, m.top + 3), view);
    QCOMPARE(m.size, 6);
    QCOMPARE(m.color, kovrim::platform::ColorRef(0x0000FF));

    const QImage& map = w.Image2->bitmap();
    if (QRect(0, 0, FullSize, FullSize).contains(full)) {
        // The end circle's stroke crosses the vertical through the end point 6 px
        // above and below it; the line (none at distance 0) runs through its middle.
        if (full != QPoint(579, 579))
            QVERIFY(isPath(map, full.x(), full.y()));
        QVERIFY(isPath(map, full.x(), full.y() - 6) || isPath(map, full.x() - 1, full.y() - 6) || isPath(map, full.x() + 1, full.y() - 6));
        QVERIFY(isPath(map, full.x(), full.y() + 6) || isPath(map, full.x() - 1, full.y() + 6) || isPath(map, full.x() + 1, full.y() + 6));
        // The marker is drawn over the view in its fill colour.
        QCOMPARE(pixelColour(w.Image1->composed(), view.x(), view.y()), QColor(255, 0, 0));
        QVERIFY(pixelColour(w.Image1->bitmap(), view.x(), view.y()) != QColor(255, 0, 0));
    } else {
        // Cut off by the bitmap's bounds: the line from (579, 579) towards
        // (−2486, −721) leaves through the left edge at y = 579 − 579 · 1300 / 3065
        // = 333.4.
        QVERIFY(pathRun(map, QPoint(0, 323), QPoint(0, 1), 21).width() > 0);
        QVERIFY(pathRun(map, QPoint(0, 0), QPoint(0, 1), 320).width() == 0);
    }
    QCOMPARE(s.boxes.errors, QStringList{});
}

void PathDrawingTest::endCircleCentredOffAxis()
{
    // JO31AA → FN20 ends at (426, 514), a direction no pixel axis follows. The
    // inside of the circle (brush colour), split by the line through its centre,
    // is still symmetric about the end point.
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31AA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(QStringLiteral("JO31AA20k.png"), Background);
    TForm01& w = s.open();

    calculate(w, QStringLiteral("FN20"));

    const QImage& map = w.Image2->bitmap();
    QRect inside;
    for (int y = 514 - 10; y <= 514 + 10; ++y)
        for (int x = 426 - 10; x <= 426 + 10; ++x)
            if (QColor(map.pixel(x, y)) == Yellow)
                inside |= QRect(x, y, 1, 1);
    QVERIFY(!inside.isEmpty());
    QVERIFY2(std::abs(inside.left() + inside.right() - 2 * 426) <= 1, qPrintable(QStringLiteral("x %1..%2").arg(inside.left()).arg(inside.right())));
    QVERIFY2(std::abs(inside.top() + inside.bottom() - 2 * 514) <= 1, qPrintable(QStringLiteral("y %1..%2").arg(inside.top()).arg(inside.bottom())));
    QVERIFY(inside.width() <= 10 && inside.height() <= 10);
}

void PathDrawingTest::text_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("legend");
    QTest::addColumn<bool>("fullLegend");
    QTest::addColumn<int>("side"); // 0 none, 1 right of the end, -1 left of it
    QTest::addColumn<bool>("longText");

    QTest::newRow("no Tx, no legend: no text") << "east" << "MJ00 Q1AAA" << false << 0 << false;
    QTest::newRow("Tx mark right of an eastern end") << "east" << "MJ00 Q1AAA Tx" << false << 1 << false;
    QTest::newRow("Tx mark left of a western end") << "west" << "GJ00 Q1AAA Tx" << false << -1 << false;
    QTest::newRow("upper-case TX is no mark") << "east" << "MJ00 Q1AAA TX" << false << 0 << false;
    QTest::newRow("Tx without a blank is no mark") << "east" << "MJ00 Q1AAATx" << false << 0 << false;
    QTest::newRow("legend right of an eastern end") << "east" << "MJ00 Q1AAA" << true << 1 << true;
    QTest::newRow("legend left of a western end") << "west" << "GJ00 Q1AAA" << true << -1 << true;
    QTest::newRow("legend with Tx on the left") << "west" << "GJ00 Q1AAA Tx" << true << -1 << true;
    QTest::newRow("centre column counts as right") << "north" << "JR00 Q1AAA" << true << 1 << true;
    QTest::newRow("Tx mark on the centre column goes right") << "north" << "JR00 Q1AAA Tx" << false << 1 << false;
}

void PathDrawingTest::text()
{
    QFETCH(QString, direction);
    QFETCH(QString, legend);
    QFETCH(bool, fullLegend);
    QFETCH(int, side);
    QFETCH(bool, longText);

    WindowSession s;
    openEquatorHome(s);
    TForm01& w = *s.window;
    w.CBlegende->setChecked(fullLegend);
    const Station& st = station(direction);

    drawSpot(w, st, legend, -10); // weight 3, pen 3
    const QImage& map = w.Image2->bitmap();

    // Text rows start 8 px above the end point; the circle reaches 7.5 px out and
    // the 3-pixel line keeps within a pixel of the axis, so rows −8..−3 beside the
    // circle hold text only.
    const int X = st.end.x();
    const int Y = st.end.y();
    const QRect right(X + 9, Y - 8, 60, 6);
    const QRect left(X - 9 - 59, Y - 8, 60, 6);
    QCOMPARE(paintedIn(map, right) > 0, side == 1);
    QCOMPARE(paintedIn(map, left) > 0, side == -1);
    if (side == 0)
        return;

    const QRect textSide = side > 0 ? right : left;
    // The text's box is opaque, in the brush colour, and starts at row Y − 8.
    QVERIFY(paintedIn(map, textSide.adjusted(0, -1, 0, -textSide.height())) == 0); // row Y − 9
    QVERIFY(paintedIn(map, textSide.adjusted(0, 0, 0, 1 - textSide.height())) > 0); // row Y − 8
    int yellow = 0;
    for (int y = textSide.top(); y <= textSide.bottom(); ++y)
        for (int x = textSide.left(); x <= textSide.right(); ++x)
            yellow += QColor(map.pixel(x, y)) == Yellow ? 1 : 0;
    QVERIFY(yellow > 0);
    // The letters are black, whatever the colour of the path: not one pixel of
    // the box takes the path's colour, and the darkest stroke pixel is black
    // blended into the yellow box (red and green equal), not maroon.
    QColor darkest = Yellow;
    for (int y = textSide.top(); y <= textSide.bottom(); ++y)
        for (int x = textSide.left(); x <= textSide.right(); ++x) {
            QVERIFY2(!isPath(map, x, y), qPrintable(QStringLiteral("path colour at %1,%2").arg(x).arg(y)));
            const QColor c(map.pixel(x, y));
            if (c.red() + c.green() < darkest.red() + darkest.green())
                darkest = c;
        }
    QVERIFY2(darkest.red() < 128 && std::abs(darkest.red() - darkest.green()) <= 2 && darkest.blue() == 0,
             qPrintable(darkest.name()));
    // "Tx" alone ends within about 20 px of the end point; the legend reaches beyond 40.
    const QRect far = side > 0 ? QRect(X + 35, Y - 8, 40, 6) : QRect(X - 35 - 39, Y - 8, 40, 6);
    QCOMPARE(paintedIn(map, far) > 0, longText);
}

void PathDrawingTest::viewFollowsMap()
{
    WindowSession s;
    openEquatorHome(s);
    TForm01& w = *s.window;
    const QImage viewBefore = w.Image1->bitmap().copy();
    QCOMPARE(pixelColour(viewBefore, 354, 270), Background);

    calculate(w, QStringLiteral("MJ00"));

    // The end (759, 579) is (354, 270) on the view; the path now shows there, and
    // the view is the whole map scaled: corners keep the background.
    const QImage& view = w.Image1->bitmap();
    QCOMPARE(view.size(), QSize(ViewSide, ViewSide));
    int changed = 0;
    for (int y = 268; y <= 272; ++y)
        for (int x = 300; x <= 356; ++x)
            changed += view.pixel(x, y) != viewBefore.pixel(x, y) ? 1 : 0;
    QVERIFY(changed > 20);
    for (const QPoint p : {QPoint(0, 0), QPoint(539, 0), QPoint(0, 539), QPoint(539, 539), QPoint(270, 100)})
        QCOMPARE(pixelColour(view, p.x(), p.y()), Background);
    // Nothing but the stretch copy: a view pixel on the path is darker than the background.
    QVERIFY(QColor(view.pixel(330, 270)).lightness() < Background.lightness());
}

QTEST_MAIN(PathDrawingTest)
#include "PathDrawingTest.moc"
