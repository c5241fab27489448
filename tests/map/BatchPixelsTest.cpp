// The fast path drawing against QPainter's: end circles, "Tx" marks, legends and
// line bodies must come out pixel for pixel as QPainter draws them; only the
// rounded ends of a line, within a pen's width of its two end points, may differ.
// First path by path on a patterned background, then a whole spot batch through
// the window against the same spots drawn the plain way.

#include "WindowFixture.h"

#include "geodesy/Constants.h"
#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "geodesy/MapGeometry.h"
#include "mainwindow/SpotListBox.h"
#include "map/PathPainter.h"

#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <random>
#include <vector>

using kovrim::TForm01;
using namespace kovrim;
using namespace kovrim::test;

namespace {

const PixelPoint Centre{FullMapCentre, FullMapCentre};

// A background where every pixel differs from its neighbours, so that a pixel
// copied where nothing was drawn shows.
QImage patterned()
{
    QImage image(FullSize, FullSize, QImage::Format_RGB32);
    for (int y = 0; y < FullSize; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < FullSize; ++x)
            row[x] = qRgb((x * 7 + y) % 256, (y * 13 + x * 3) % 256, (x ^ y) % 256);
    }
    return image;
}

// Pixels whose middle lies within a pen's width (and a pixel and a half of
// rounding) of an end of a line: where the two drawings may differ.
bool nearLineEnd(int x, int y, PixelPoint end, int halfWidth)
{
    const double r = halfWidth + 2.0;
    auto near = [&](PixelPoint p) {
        const double dx = x + 0.5 - p.x, dy = y + 0.5 - p.y;
        return dx * dx + dy * dy <= r * r;
    };
    return near(Centre) || near(end);
}

struct Difference {
    int pixels = 0;      ///< differing pixels away from the line's ends
    QPoint first{-1, -1};
};

Difference compareOutsideEnds(const QImage& a, const QImage& b, const QRect& area,
                              const std::vector<std::pair<PixelPoint, int>>& ends)
{
    Difference d;
    const QRect r = area.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (ra[x] == rb[x])
                continue;
            const bool allowed = std::any_of(ends.begin(), ends.end(),
                                             [&](const auto& e) { return nearLineEnd(x, y, e.first, e.second); });
            if (!allowed && d.pixels++ == 0)
                d.first = QPoint(x, y);
        }
    }
    return d;
}

void restore(QImage& image, const QImage& background, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::copy_n(background.constScanLine(y) + r.left() * 4, r.width() * 4, image.scanLine(y) + r.left() * 4);
}

// The place of one path with its texts, generously.
QRect pathArea(PixelPoint end)
{
    return QRect(QPoint(std::min(end.x, Centre.x), std::min(end.y, Centre.y)),
                 QPoint(std::max(end.x, Centre.x), std::max(end.y, Centre.y)))
        .adjusted(-300, -30, 300, 30);
}

// A path with its legend on: the label as the window makes it, "grid call",
// the mark when the other station transmitted, then the lines the legend leaves out.
PathStyle legendPath(PixelPoint end, const QString& words, bool mark, int weight, QColor brush,
                     QColor pen = QColor(0, 0, 160))
{
    PathStyle style;
    style.end = end;
    style.weight = weight;
    style.penColor = pen;
    style.brushColor = brush;
    style.label = words + (mark ? QStringLiteral(" Tx") : QString())
                  + QStringLiteral("\r\n14 -7 dB 5.012W\r\n2024-05-01 10:22\r\nα=12.34° 1234 km");
    style.fullLegend = true;
    return style;
}

// Draws each path the fast way on one copy of the background and the plain way
// on another, compares what the path touched within `area` and puts the
// background back; an empty text when all came out the same.
template <class Area>
QString compareEach(const std::vector<PathStyle>& paths, PathPainter& fastPainter, QImage& fast, QImage& plain,
                    const QImage& background, Area area)
{
    PathPainter plainPainter;
    QPainter pf(&fast), pp(&plain);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const PathStyle& style = paths[i];
        fastPainter.paint(pf, style);
        plainPainter.paintPlain(pp, style);
        const QRect r = area(style);
        const Difference d =
            compareOutsideEnds(fast, plain, r, {{style.end, PathPenForWeight(style.weight).halfWidth}});
        if (d.pixels != 0)
            return QStringLiteral("path %1 to (%2, %3), label \"%4\": %5 pixels differ, first at (%6, %7)")
                .arg(i).arg(style.end.x).arg(style.end.y).arg(style.label.left(40)).arg(d.pixels)
                .arg(d.first.x()).arg(d.first.y());
        restore(fast, background, r);
        restore(plain, background, r);
    }
    return {};
}

// The rows a path's legend can reach, across the whole bitmap, and its line.
QRect legendBand(const PathStyle& style)
{
    return QRect(0, style.end.y - 40, FullSize, 80).united(pathArea(style.end));
}

} // namespace

class BatchPixelsTest : public QObject {
    Q_OBJECT

private slots:
    void pathByPath_data();
    void pathByPath();
    void batchThroughTheWindow_data();
    void batchThroughTheWindow();
    void legendsPathByPath_data();
    void legendsPathByPath();
    void legendsOverlapInDrawingOrder();
    void legendsUnderOtherTextHints();
    void legendsBeyondWhatIsKept();
};

void BatchPixelsTest::pathByPath_data()
{
    QTest::addColumn<int>("snr");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<bool>("legend");

    QTest::newRow("3-pixel pen, yellow box") << -20 << QColor(0, 0, 160) << QColor(Qt::yellow) << false;
    QTest::newRow("7-pixel pen, yellow box") << 0 << QColor(0, 128, 0) << QColor(Qt::yellow) << false;
    QTest::newRow("11-pixel pen, white box") << 15 << QColor(128, 128, 0) << QColor(Qt::white) << false;
    QTest::newRow("7-pixel pen, full legend") << 3 << QColor(128, 0, 0) << QColor(Qt::yellow) << true;
    QTest::newRow("11-pixel pen, full legend, white box") << 20 << QColor(0, 0, 160) << QColor(Qt::white) << true;
}

void BatchPixelsTest::pathByPath()
{
    QFETCH(int, snr);
    QFETCH(QColor, pen);
    QFETCH(QColor, brush);
    QFETCH(bool, legend);

    const QImage background = patterned();
    QImage fast = background, plain = background;
    PathPainter fastPainter, plainPainter;
    QPainter pf(&fast), pp(&plain);
    const int weight = int((5LL * snr + 150) / 30);
    const int halfWidth = PathPenForWeight(weight).halfWidth;

    // Ends all round home and beyond the bitmap, some on the centre column and
    // row, some close to the bitmap's edges, and one on home itself.
    std::mt19937 rng(unsigned(snr + 100));
    std::uniform_int_distribution<int> anywhere(-250, FullSize + 250), inside(0, FullSize - 1), edge(-14, 14);
    std::vector<PixelPoint> ends = {Centre, {579, 100}, {579, 1050}, {100, 579}, {1050, 579}, {580, 579}, {579, 578}};
    for (int i = 0; i < 140; ++i)
        ends.push_back({inside(rng), inside(rng)});
    for (int i = 0; i < 30; ++i)
        ends.push_back({anywhere(rng), anywhere(rng)});
    for (int i = 0; i < 20; ++i) {
        ends.push_back({edge(rng) + (i % 2 ? 0 : FullSize - 1), inside(rng)});
        ends.push_back({inside(rng), edge(rng) + (i % 2 ? 0 : FullSize - 1)});
    }

    int n = 0;
    for (const PixelPoint& end : ends) {
        PathStyle style;
        style.end = end;
        style.weight = weight;
        style.penColor = pen;
        style.brushColor = brush;
        style.label = QStringLiteral("JO31LE Q%1ABC%2\r\n14 -7 dB 5.012W\r\n2024-05-01 10:22\r\nα=12.34° 1234 km")
                          .arg(n % 10)
                          .arg(n % 3 ? QStringLiteral(" Tx") : QString());
        style.fullLegend = legend;
        fastPainter.paint(pf, style);
        plainPainter.paintPlain(pp, style);
        const QRect area = pathArea(end);
        const Difference d = compareOutsideEnds(fast, plain, area, {{end, halfWidth}});
        QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("path %1 to (%2, %3): %4 pixels differ, first at (%5, %6)")
                                               .arg(n).arg(end.x).arg(end.y).arg(d.pixels)
                                               .arg(d.first.x()).arg(d.first.y())));
        restore(fast, background, area);
        restore(plain, background, area);
        ++n;
    }
    // The paths inside the bitmap were drawn the fast way, not handed to QPainter.
    QVERIFY2(fastPainter.counts().direct > fastPainter.counts().plain,
             qPrintable(QStringLiteral("%1 direct, %2 plain").arg(fastPainter.counts().direct).arg(fastPainter.counts().plain)));
}

void BatchPixelsTest::batchThroughTheWindow_data()
{
    QTest::addColumn<bool>("legend");
    QTest::addColumn<bool>("smallMap");

    QTest::newRow("marks only, whole earth") << false << false;
    QTest::newRow("legends, whole earth") << true << false;
    QTest::newRow("marks only, 1000 km: ends beyond the rim") << false << true;
    QTest::newRow("legends, 1000 km: ends beyond the rim") << true << true;
}

void BatchPixelsTest::batchThroughTheWindow()
{
    QFETCH(bool, legend);
    QFETCH(bool, smallMap);

    WindowSession s;
    const char* home = "JN58TD";
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QString::fromLatin1(home)});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(QStringLiteral("JN58TD20k.png"), QColor(200, 220, 240));
    s.folder.writePicture(QStringLiteral("JN58TD1k.png"), QColor(220, 240, 200));
    s.folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));

    // Stations all round home, near and far; every third one heard at home (a
    // "Tx" mark), SNRs for all three pen widths.
    long double latMe = 0, lonMe = 0;
    GridToLatLon(home, latMe, lonMe);
    const long double radiusKm = smallMap ? 1000 : 20000;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> field(0, 17), digit(0, 9), sub(0, 23);
    const int snrs[] = {-20, 0, 15};
    struct Expected {
        PathStyle style;
        int halfWidth;
    };
    std::vector<Expected> expected;
    QStringList rows;
    for (int i = 0; i < 90; ++i) {
        std::string grid;
        if (smallMap && i % 2 == 0) {
            // Near home: within and just beyond the 1000 km rim.
            grid = {'J', 'N', char('3' + digit(rng) % 5), char('5' + digit(rng) % 5), char('A' + sub(rng)), char('A' + sub(rng))};
        } else {
            grid = {char('A' + field(rng)), char('A' + field(rng)), char('0' + digit(rng)), char('0' + digit(rng)),
                    char('A' + sub(rng)), char('A' + sub(rng))};
        }
        const QString call = QStringLiteral("Q%1K%2").arg(i % 10).arg(QChar('A' + i % 26));
        const bool heardAtHome = i % 3 == 0;
        const int snr = snrs[i % 3 == 0 ? (i / 3) % 3 : i % 3];
        const QString g = QString::fromStdString(grid);
        const QString tx = heardAtHome ? g : QString::fromLatin1(home);
        const QString rx = heardAtHome ? QString::fromLatin1(home) : g;
        rows << QStringLiteral("2024-05-01 10:%1   %2   14.097100   %3   0   %4   +37   5.012   %5   %6   600   1")
                    .arg(i % 60, 2, 10, QChar('0'))
                    .arg(heardAtHome ? call : QStringLiteral("Q0HOME"), -8)
                    .arg(snr)
                    .arg(tx, -8)
                    .arg(heardAtHome ? QStringLiteral("Q0HOME") : call, -8)
                    .arg(rx, -8);

        long double lat = 0, lon = 0;
        QVERIFY(GridToLatLon(grid, lat, lon));
        const GreatCircle gc = SolveGreatCircle(latMe, lonMe, lat, lon);
        Expected e;
        e.style.end = ProjectToFullMap(gc.distanceKm, gc.alpha, radiusKm);
        e.style.weight = int((5LL * snr + 150) / 30);
        e.style.penColor = QColor(0, 0, 160);
        e.style.label = g + QLatin1Char(' ') + call + (heardAtHome ? QStringLiteral(" Tx") : QString()) + QStringLiteral("\r\n");
        e.style.fullLegend = legend;
        e.halfWidth = PathPenForWeight(e.style.weight).halfWidth;
        expected.push_back(e);
    }
    s.folder.writeLines(QStringLiteral("t1.txt"), rows);

    TForm01& w = s.open();
    if (smallMap) {
        w.RB1000->click();
        QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);
    }
    QCOMPARE(double(w.MapRadiusKm), double(radiusKm));
    w.EdMaxkm->setText(QStringLiteral("0"));
    w.CBlegende->setChecked(legend);
    w.RB1->click();
    QCOMPARE(w.ListBox1->count(), rows.size());

    // The same spots the plain way, on the map as it is before the batch.
    QImage plain = fullMapCopy(w);
    {
        QPainter p(&plain);
        PathPainter painter;
        for (Expected& e : expected) {
            e.style.brushColor = w.Image2->brushColor;
            painter.paintPlain(p, e.style);
        }
    }

    QTest::mouseClick(w.BtGo, Qt::LeftButton);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(w.SpotLineIndex, rows.size());

    std::vector<std::pair<PixelPoint, int>> ends;
    int outside = 0;
    for (const Expected& e : expected) {
        ends.push_back({e.style.end, e.halfWidth});
        outside += !QRect(0, 0, FullSize, FullSize).contains(e.style.end.x, e.style.end.y);
    }
    if (smallMap)
        QVERIFY2(outside > 10, qPrintable(QString::number(outside)));
    const Difference d = compareOutsideEnds(fullMapCopy(w), plain, QRect(0, 0, FullSize, FullSize), ends);
    QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("%1 pixels differ, first at (%2, %3)")
                                           .arg(d.pixels).arg(d.first.x()).arg(d.first.y())));
}

void BatchPixelsTest::legendsPathByPath_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<bool>("copied"); // an opaque box: most legends copied, not drawn

    QTest::newRow("3-pixel pen, yellow box") << 2 << QColor(Qt::yellow) << true;
    QTest::newRow("7-pixel pen, white box") << 5 << QColor(Qt::white) << true;
    QTest::newRow("11-pixel pen, dark box") << 9 << QColor(30, 60, 90) << true;
    QTest::newRow("half-transparent box: QPainter throughout") << 5 << QColor(255, 255, 0, 128) << false;
}

// Texts met again and again, at places all over the bitmap: left and right of
// home (the mark after or before the words), at the four edges and corners
// (part of the text beyond the bitmap), beyond it altogether, and texts that
// are not plain ASCII: accents, Greek, CJK, combining marks, a tab, a label cut
// to its 255 bytes in the middle of a character.
void BatchPixelsTest::legendsPathByPath()
{
    QFETCH(int, weight);
    QFETCH(QColor, brush);
    QFETCH(bool, copied);

    const QStringList words = {
        QStringLiteral("JO31LE Q1ABC"),
        QStringLiteral("FN20QI W1AW/P"),
        QStringLiteral("JN58TD ÄÖÜß-Ærø"),
        QStringLiteral("KM18UT Ωμέγα"),
        QStringLiteral("PM95VQ 東京局"),
        QStringLiteral("JJ00AA e\u0301\u0301\u0301x"),
        QStringLiteral("IO91WM\tG4ABC"),
        QStringLiteral("RE78IR ") + QString(124, QChar(0x00E9)), // cut to 255 bytes by the drawing
        QStringLiteral("Tx"),
        QStringLiteral("AA00AA Wjgypq"),
    };
    const std::vector<PixelPoint> ends = {
        {300, 420},  {860, 700},  {200, 579},  {1000, 579}, // left and right of home
        {578, 300},  {579, 900},                            // just left of and on the centre column
        {30, 500},   {1130, 640}, {400, 4},    {700, 1153}, // the four edges
        {6, 5},      {1152, 3},   {2, 1155},   {1154, 1151}, // the four corners
        {-40, 300},  {1200, 800},                           // beyond the bitmap
    };
    std::vector<PathStyle> paths;
    // Each text three times over at different places: the first draws it, the
    // second makes its picture, the third copies it.
    for (int round = 0; round < 3; ++round)
        for (int w = 0; w < words.size(); ++w)
            for (std::size_t e = 0; e < ends.size(); ++e)
                if ((w + e + round) % 3 == 0)
                    for (bool mark : {false, true})
                        paths.push_back(legendPath(ends[e], words[w], mark, weight, brush));

    const QImage background = patterned();
    QImage fast = background, plain = background;
    PathPainter fastPainter;
    const QString failure = compareEach(paths, fastPainter, fast, plain, background, legendBand);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const PathPainter::Counts& counts = fastPainter.counts();
    if (copied)
        QVERIFY2(counts.direct > counts.plain, qPrintable(QStringLiteral("%1 direct, %2 plain").arg(counts.direct).arg(counts.plain)));
    else
        QCOMPARE(counts.direct, quint64(0));
}

// Paths whose circles, lines and legends lie over each other, in two box
// colours, drawn one after the other without putting anything back: each must
// cover the ones before it exactly as QPainter's drawing does.
void BatchPixelsTest::legendsOverlapInDrawingOrder()
{
    const QImage background = patterned();
    QImage fast = background, plain = background;
    std::vector<PathStyle> paths;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> jitter(-25, 25);
    const QColor brushes[] = {QColor(Qt::yellow), QColor(Qt::white)};
    const QColor pens[] = {QColor(0, 0, 160), QColor(128, 0, 0), QColor(0, 128, 0)};
    const PixelPoint clusters[] = {{330, 420}, {840, 690}};
    for (int i = 0; i < 120; ++i) {
        const PixelPoint c = clusters[i % 2];
        // Few texts, so that most are copied from their pictures.
        paths.push_back(legendPath({c.x + jitter(rng), c.y + jitter(rng)}, QStringLiteral("JO%1LE Q%2XYZ").arg(i % 4).arg(i % 3),
                                   i % 5 == 0, 1 + i % 10, brushes[(i / 2) % 2], pens[i % 3]));
    }
    PathPainter fastPainter, plainPainter;
    {
        QPainter pf(&fast), pp(&plain);
        for (const PathStyle& style : paths) {
            fastPainter.paint(pf, style);
            plainPainter.paintPlain(pp, style);
        }
    }
    std::vector<std::pair<PixelPoint, int>> ends;
    for (const PathStyle& style : paths)
        ends.push_back({style.end, PathPenForWeight(style.weight).halfWidth});
    const Difference d = compareOutsideEnds(fast, plain, QRect(0, 0, FullSize, FullSize), ends);
    QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("%1 pixels differ, first at (%2, %3)")
                                           .arg(d.pixels).arg(d.first.x()).arg(d.first.y())));
    QVERIFY(fastPainter.counts().direct > 2 * fastPainter.counts().plain);
}

// One path painter drawing the same texts on two maps, one of whose painters
// does not smooth its text: a picture of one is never copied onto the other.
void BatchPixelsTest::legendsUnderOtherTextHints()
{
    const QImage background = patterned();
    {
        // Where the font draws its own way whatever the hint, there is nothing to tell apart.
        QImage a = background, b = background;
        QPainter pa(&a), pb(&b);
        pb.setRenderHint(QPainter::TextAntialiasing, false);
        const PathStyle style = legendPath({300, 300}, QStringLiteral("JO31LE Q0AWX"), true, 3, Qt::yellow);
        PathPainter().paintPlain(pa, style);
        PathPainter().paintPlain(pb, style);
        pa.end();
        pb.end();
        if (a == b)
            QSKIP("text is drawn alike with and without smoothing on this platform");
    }
    QImage smooth = background, rough = background, smoothPlain = background, roughPlain = background;
    PathPainter fastPainter, plainPainter;
    std::vector<std::pair<PixelPoint, int>> smoothEnds, roughEnds;
    {
        QPainter ps(&smooth), pr(&rough), pps(&smoothPlain), ppr(&roughPlain);
        pr.setRenderHint(QPainter::TextAntialiasing, false);
        ppr.setRenderHint(QPainter::TextAntialiasing, false);
        // Two texts, each written twice on one map (its picture is made), then
        // twice on the other, and so on.
        for (int i = 0; i < 24; ++i) {
            const PixelPoint end{250 + 60 * (i % 6), 200 + 70 * (i / 6) + 10 * (i % 2)};
            const PathStyle style = legendPath(end, QStringLiteral("JO31LE Q%1AWX").arg(i % 2), true, 3, Qt::yellow);
            const bool onRough = (i / 4) % 2 == 1;
            fastPainter.paint(onRough ? pr : ps, style);
            plainPainter.paintPlain(onRough ? ppr : pps, style);
            (onRough ? roughEnds : smoothEnds).push_back({end, 1});
        }
    }
    const QRect all(0, 0, FullSize, FullSize);
    Difference d = compareOutsideEnds(smooth, smoothPlain, all, smoothEnds);
    QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("smooth: %1 pixels differ, first at (%2, %3)")
                                           .arg(d.pixels).arg(d.first.x()).arg(d.first.y())));
    d = compareOutsideEnds(rough, roughPlain, all, roughEnds);
    QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("rough: %1 pixels differ, first at (%2, %3)")
                                           .arg(d.pixels).arg(d.first.x()).arg(d.first.y())));
}

// More different texts than a path painter keeps pictures of, each written
// twice, then the first of them again: the oldest make room for the newest and
// are made afresh when they come back, and every path still comes out as
// QPainter draws it.
void BatchPixelsTest::legendsBeyondWhatIsKept()
{
    std::vector<PathStyle> paths;
    auto add = [&](int n) {
        const PixelPoint end{579 + (n % 2 ? 40 : -40), 100 + (n * 7) % 950};
        const PathStyle style = legendPath(end, QStringLiteral("JO31LE Q%1ABC").arg(n), n % 3 == 0, 3, Qt::yellow);
        paths.push_back(style);
        paths.push_back(style);
    };
    for (int n = 0; n < 9000; ++n)
        add(n);
    for (int n = 0; n < 40; ++n)
        add(n);

    const QImage background = patterned();
    QImage fast = background, plain = background;
    PathPainter fastPainter;
    const QString failure = compareEach(paths, fastPainter, fast, plain, background, [](const PathStyle& s) {
        return QRect(s.end.x - 170, s.end.y - 14, 340, 28).united(pathArea(s.end).adjusted(300, 30, -300, -30));
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(fastPainter.counts().direct > 2 * fastPainter.counts().plain);
}

QTEST_MAIN(BatchPixelsTest)
#include "BatchPixelsTest.moc"
