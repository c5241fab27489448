// The magnifier: a 300 × 300 full-size snapshot around the double-clicked view
// point (clamped to 75..465, times 2.144444444), the markers of that area as
// 12 × 12 circles on Panel1, the width of the area in km and a readout of its own
// (centre 579, 540.2331617414159 pixels per map radius). The main window is a
// fake here: a map whose every pixel tells its own coordinates.

#include "magnifier/MagnifierControls.h"
#include "magnifier/TForm3.h"
#include "map/MainMapAccess.h"
#include "platform/Boxes.h"
#include "platform/Colours.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <memory>

using kovrim::MagnifierShape;
using kovrim::Marker;
using kovrim::TForm3;
using kovrim::platform::ColorRef;

namespace {

constexpr int FullSize = 1158;

// Pixel (x, y) of the fake map: red and green hold the low bytes of x and y,
// blue their high bits, so every pixel of the map is different.
QRgb codedPixel(int x, int y) { return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)); }
QPoint decodePixel(QRgb c)
{
    return QPoint(((qBlue(c) >> 4) << 8) | qRed(c), ((qBlue(c) & 0xF) << 8) | qGreen(c));
}

class FakeMainMap : public kovrim::MainMapAccess {
public:
    FakeMainMap() : map(FullSize, FullSize, QImage::Format_RGB32)
    {
        for (int y = 0; y < FullSize; ++y) {
            auto* line = reinterpret_cast<QRgb*>(map.scanLine(y));
            for (int x = 0; x < FullSize; ++x)
                line[x] = codedPixel(x, y);
        }
    }
    const QImage& fullSizeMap() const override { return map; }
    const kovrim::MarkerList& stationMarkers() const override { return markers; }
    QPoint lastPointer() const override { return pointer; }
    long double mapRadiusKm() const override { return radiusKm; }

    /// A marker as the paths place them (half size 3) whose square starts at (left, top).
    void addMarker(int left, int top, ColorRef colour = 0x0000FF, const QString& hint = QStringLiteral("JO31"))
    {
        markers.CreateMarker(left + 3, top + 3, 3, colour, hint);
    }

    QImage map;
    kovrim::MarkerList markers;
    QPoint pointer;
    long double radiusKm = 20000;
};

/// The first pixel of the magnifier's bitmap that is not the map pixel
/// (left + x, top + y), as "x,y", or empty when all 300 × 300 match.
QString firstWrongPixel(const QImage& bitmap, int left, int top)
{
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (decodePixel(bitmap.pixel(x, y)) != QPoint(left + x, top + y))
                return QStringLiteral("%1,%2").arg(x).arg(y);
    return {};
}

/// A pointer move over the magnifier's image, as the platform delivers it.
void movePointer(TForm3& w, int x, int y)
{
    const QPoint local(x, y);
    QMouseEvent move(QEvent::MouseMove, local, w.Image1->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.Image1, &move);
}

/// What a tooltip shows of its text: Qt renders text that looks like markup as
/// rich text, anything else as it is.
QString shownText(const QString& tooltip)
{
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument doc;
    doc.setHtml(tooltip);
    return doc.toPlainText();
}

/// Asks the widget for a tooltip at its point p; the shown text, or empty when none shows.
QString tooltipAt(QWidget* widget, QPoint p)
{
    // A hidden tooltip fades out for a moment; wait until the last one is gone.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(the previous tooltip stays)");
    QHelpEvent help(QEvent::ToolTip, p, widget->mapToGlobal(p));
    QApplication::sendEvent(widget, &help);
    if (!QToolTip::isVisible())
        return {};
    const QString text = shownText(QToolTip::text());
    QToolTip::hideText();
    return text;
}

struct Circle {
    int left, top, width, height;
    ColorRef colour;
    int tag;
    QString hint;
    bool operator==(const Circle&) const = default;
};
QList<Circle> circles(const TForm3& w)
{
    QList<Circle> list;
    for (const MagnifierShape& s : w.MagnifierShapes)
        list << Circle{s.left, s.top, s.width, s.height, s.color, s.tag, s.hint};
    return list;
}

} // namespace

namespace QTest {
template <> char* toString(const Circle& c)
{
    return qstrdup(QStringLiteral("(%1,%2 %3x%4 #%5 tag %6 \"%7\")")
                       .arg(c.left).arg(c.top).arg(c.width).arg(c.height)
                       .arg(c.colour, 6, 16, QChar(u'0')).arg(c.tag).arg(c.hint)
                       .toUtf8().constData());
}
} // namespace QTest

class MagnifierTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsHidden();
    void controls_data();
    void controls();
    void openArea_data();
    void openArea();
    void mapOfWrongSize_data();
    void mapOfWrongSize();
    void widthLabel_data();
    void widthLabel();
    void readout_data();
    void readout();
    void snapshotIgnoresLaterChanges();
    void markerWindow_data();
    void markerWindow();
    void circlesKeepOrderColourAndHint();
    void hintCut_data();
    void hintCut();
    void circleTooltips();
    void circlesArePainted();
    void closeAndReopen();

private:
    QStringList errorBoxes_;
};

void MagnifierTest::initTestCase()
{
    kovrim::platform::setErrorBoxHandler([this](const QString& text) { errorBoxes_ << text; });
    kovrim::platform::setMessageBoxHandler([this](const QString& text) { errorBoxes_ << text; });
}

void MagnifierTest::init()
{
    errorBoxes_.clear();
    kovrim::platform::setDecimalSeparatorOverride(QChar(u'.'));
}

void MagnifierTest::cleanup()
{
    kovrim::platform::setDecimalSeparatorOverride(std::nullopt);
    QCOMPARE(errorBoxes_, QStringList());
}

void MagnifierTest::startsHidden()
{
    TForm3 w;
    QVERIFY(!w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Kovrim 2xZoom"));
    QCOMPARE(w.size(), QSize(332, 376));
    QCOMPARE(w.minimumSize(), QSize(332, 376));
    QCOMPARE(w.maximumSize(), QSize(332, 376));
    QCOMPARE(w.pos(), QPoint(515, 110));
    QVERIFY(w.MagnifierShapes.empty());

    QCOMPARE(w.Image1->bitmap().size(), QSize(300, 300));
    QCOMPARE(w.Image1->cursor().shape(), Qt::CrossCursor);
    QVERIFY(w.Image1->hasMouseTracking());
    QCOMPARE(w.Panel1->palette().color(QPalette::Window), QColor(128, 64, 64));
    QCOMPARE(w.Panel1->caption(), QStringLiteral("Panel1"));

    // Readouts in a fixed-pitch font, so the numbers do not jump while the pointer moves.
    for (QLabel* l : {w.Label2, w.Label3}) {
        QCOMPARE(l->font().pixelSize(), 13);
        QVERIFY2(QFontInfo(l->font()).fixedPitch(), qPrintable(QFontInfo(l->font()).family()));
    }
    QCOMPARE(w.Label1->font().pixelSize(), 12);
    QVERIFY(!QFontInfo(w.Label1->font()).fixedPitch());
    QCOMPARE(w.Label1->toolTip(),
             QStringLiteral("Square magnifying glass.\nActivated by doubleclick\non the Great Circle image."));
}

void MagnifierTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // width −1: sized to its caption
    QTest::addColumn<QString>("caption");

    QTest::newRow("Panel1") << "Panel1" << "Form3" << QRect(8, 32, 316, 316) << QString();
    QTest::newRow("Image1") << "Image1" << "Panel1" << QRect(8, 8, 300, 300) << QString();
    QTest::newRow("Label2, azimuth") << "Label2" << "Form3" << QRect(16, 8, -1, -1) << "Label2";
    QTest::newRow("Label3, distance") << "Label3" << "Form3" << QRect(104, 9, -1, -1) << "Label3";
    QTest::newRow("Label1, width") << "Label1" << "Form3" << QRect(104, 352, -1, -1) << "Label1";
}

void MagnifierTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    TForm3 w;
    auto* c = w.findChild<QWidget*>(name);
    QVERIFY(c);
    QCOMPARE(c->parentWidget()->objectName(), parent);
    QCOMPARE(c->pos(), geometry.topLeft());
    if (geometry.width() >= 0)
        QCOMPARE(c->size(), geometry.size());
    if (auto* label = qobject_cast<QLabel*>(c)) {
        QCOMPARE(label->text(), caption);
        QVERIFY(label->width() >= label->sizeHint().width());
    }
}

void MagnifierTest::openArea_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("source");

    // 161 = rnd(75 × 2.144444444), 579 = rnd(270 × …), 997 = rnd(465 × …); minus 150.
    QTest::newRow("home in the middle") << QPoint(270, 270) << QPoint(429, 429);
    QTest::newRow("left of the clamp range") << QPoint(10, 300) << QPoint(11, 493);
    QTest::newRow("no pointer move yet") << QPoint(0, 0) << QPoint(11, 11);
    QTest::newRow("view corner") << QPoint(539, 539) << QPoint(847, 847);
    QTest::newRow("far outside the view") << QPoint(-5000, 99999) << QPoint(11, 847);
    QTest::newRow("just inside the clamp range") << QPoint(76, 464) << QPoint(13, 845);
}

void MagnifierTest::openArea()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, source);

    FakeMainMap main;
    main.pointer = pointer;
    TForm3 w;
    w.OpenMagnifier(main);

    QVERIFY(w.isVisible());
    QCOMPARE(QPoint(w.SourceLeft, w.SourceTop), source);
    QCOMPARE(w.Image1->bitmap().size(), QSize(300, 300));
    QCOMPARE(firstWrongPixel(w.Image1->bitmap(), source.x(), source.y()), QString());
}

void MagnifierTest::mapOfWrongSize_data()
{
    QTest::addColumn<QSize>("mapSize");
    QTest::newRow("no map") << QSize();
    QTest::newRow("small map") << QSize(500, 500);
}

void MagnifierTest::mapOfWrongSize()
{
    QFETCH(QSize, mapSize);

    FakeMainMap main;
    main.map = mapSize.isValid() ? main.map.copy(0, 0, mapSize.width(), mapSize.height()) : QImage();
    main.pointer = QPoint(200, 200); // area 279..578, beyond the small map's 500
    TForm3 w;
    w.OpenMagnifier(main);

    const QImage& bitmap = w.Image1->bitmap();
    QCOMPARE(bitmap.size(), QSize(300, 300));
    QCOMPARE(QColor(bitmap.pixel(299, 299)), QColor(Qt::black));
    if (mapSize.isValid())
        QCOMPARE(decodePixel(bitmap.pixel(0, 0)), QPoint(279, 279));
    // The readout does not need the picture: (578, 578) is one pixel up and left of home.
    movePointer(w, 299, 299);
    QCOMPARE(w.Label3->text(), QStringLiteral("52 km"));
    QCOMPARE(w.Label2->text(), QStringLiteral("315.0°"));
}

void MagnifierTest::widthLabel_data()
{
    QTest::addColumn<double>("radiusKm");
    QTest::addColumn<QString>("caption");

    // radius × 2.144444444 × 300 / 1158: 300 full-size pixels in km.
    QTest::newRow("20000 km") << 20000.0 << "<--- 11111 km --->";
    QTest::newRow("10000 km") << 10000.0 << "<--- 5556 km --->";
    QTest::newRow("3000 km") << 3000.0 << "<--- 1667 km --->";
    QTest::newRow("1000 km") << 1000.0 << "<--- 556 km --->";
}

void MagnifierTest::widthLabel()
{
    QFETCH(double, radiusKm);
    QFETCH(QString, caption);

    FakeMainMap main;
    main.radiusKm = radiusKm;
    main.pointer = QPoint(300, 200);
    TForm3 w;
    w.OpenMagnifier(main);

    QCOMPARE(w.Label1->text(), caption);
    QVERIFY(w.Label1->width() >= w.Label1->sizeHint().width());
    QCOMPARE(double(w.MagnifierRadiusKm), radiusKm);
}

void MagnifierTest::readout_data()
{
    QTest::addColumn<QPoint>("pointer"); // on the main view, when opened
    QTest::addColumn<double>("radiusKm");
    QTest::addColumn<QPoint>("at");      // on the magnifier's image
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("azimuth");

    // With the area (429, 429)–(729, 729) home is at the image's (150, 150).
    const QPoint home(270, 270);
    QTest::newRow("north") << home << 20000.0 << QPoint(150, 0) << QChar(u'.') << "5553 km" << "0.0°";
    QTest::newRow("east") << home << 20000.0 << QPoint(299, 150) << QChar(u'.') << "5516 km" << "90.0°";
    QTest::newRow("south") << home << 20000.0 << QPoint(150, 299) << QChar(u'.') << "5516 km" << "180.0°";
    QTest::newRow("west") << home << 20000.0 << QPoint(0, 150) << QChar(u'.') << "5553 km" << "270.0°";
    QTest::newRow("on home") << home << 20000.0 << QPoint(150, 150) << QChar(u'.') << "" << "";
    QTest::newRow("one pixel east of home") << home << 20000.0 << QPoint(151, 150) << QChar(u'.') << "37 km" << "90.0°";
    // 149 east, 150 north: a little less than 45°, not a little more.
    QTest::newRow("east of north-east") << home << 20000.0 << QPoint(299, 0) << QChar(u'.') << "7827 km" << "44.8°";
    QTest::newRow("south of south-west") << home << 20000.0 << QPoint(0, 299) << QChar(u'.') << "7827 km" << "225.2°";
    QTest::newRow("just west of north") << home << 20000.0 << QPoint(149, 0) << QChar(u'.') << "5553 km" << "359.6°";
    QTest::newRow("north on the 1000 km map") << home << 1000.0 << QPoint(150, 0) << QChar(u'.') << "278 km" << "0.0°";
    QTest::newRow("comma as separator") << home << 20000.0 << QPoint(299, 0) << QChar(u',') << "7827 km" << "44,8°";
    // Area (11, 429)–(311, 729): 567 pixels west of home is inside 1.05 radii, 568 is not.
    QTest::newRow("west, inside 1.05 radii") << QPoint(10, 270) << 20000.0 << QPoint(1, 150) << QChar(u'.') << "20991 km" << "270.0°";
    QTest::newRow("west, beyond 1.05 radii") << QPoint(10, 270) << 20000.0 << QPoint(0, 150) << QChar(u'.') << "" << "";
    QTest::newRow("corner of the map") << QPoint(500, 500) << 20000.0 << QPoint(299, 299) << QChar(u'.') << "" << "";
}

void MagnifierTest::readout()
{
    QFETCH(QPoint, pointer);
    QFETCH(double, radiusKm);
    QFETCH(QPoint, at);
    QFETCH(QChar, separator);
    QFETCH(QString, distance);
    QFETCH(QString, azimuth);

    kovrim::platform::setDecimalSeparatorOverride(separator);
    FakeMainMap main;
    main.pointer = pointer;
    main.radiusKm = radiusKm;
    TForm3 w;
    w.OpenMagnifier(main);
    // Until the pointer moves over the image the readout shows its initial captions.
    QCOMPARE(w.Label3->text(), QStringLiteral("Label3"));
    QCOMPARE(w.Label2->text(), QStringLiteral("Label2"));

    movePointer(w, at.x(), at.y());

    QCOMPARE(double(w.FullX), double(w.SourceLeft + at.x()));
    QCOMPARE(double(w.FullY), double(w.SourceTop + at.y()));
    QCOMPARE(w.Label3->text(), distance);
    QCOMPARE(w.Label2->text(), azimuth);
    QVERIFY(w.Label3->width() >= w.Label3->sizeHint().width());
    QVERIFY(w.Label2->width() >= w.Label2->sizeHint().width());
}

void MagnifierTest::snapshotIgnoresLaterChanges()
{
    FakeMainMap main;
    main.pointer = QPoint(270, 270);
    main.addMarker(250, 250);
    TForm3 w;
    w.OpenMagnifier(main);

    // Another radius, new paths and markers, a new pointer position on the main window.
    main.radiusKm = 1000;
    main.map.fill(Qt::red);
    main.addMarker(260, 260);
    main.pointer = QPoint(100, 100);

    movePointer(w, 150, 0);
    QCOMPARE(w.Label3->text(), QStringLiteral("5553 km"));
    QCOMPARE(w.Label1->text(), QStringLiteral("<--- 11111 km --->"));
    QCOMPARE(firstWrongPixel(w.Image1->bitmap(), 429, 429), QString());
    QCOMPARE(w.MagnifierShapes.size(), std::size_t(1));
}

void MagnifierTest::markerWindow_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("marker"); // left, top on the view
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QPoint>("circle"); // left, top on Panel1

    // Pointer (270, 270): markers with 197 < left, top < 338; area from 429.
    // Circle = rnd(marker × 2.1444444) − 429 + 8.
    const QPoint home(270, 270);
    QTest::newRow("near home") << home << QPoint(250, 250) << true << QPoint(115, 115);
    QTest::newRow("left 337") << home << QPoint(337, 250) << true << QPoint(302, 115);
    QTest::newRow("left 338") << home << QPoint(338, 250) << false << QPoint();
    QTest::newRow("left 198") << home << QPoint(198, 250) << true << QPoint(4, 115);
    QTest::newRow("left 197") << home << QPoint(197, 250) << false << QPoint();
    QTest::newRow("top 337") << home << QPoint(250, 337) << true << QPoint(115, 302);
    QTest::newRow("top 338") << home << QPoint(250, 338) << false << QPoint();
    QTest::newRow("top 198") << home << QPoint(250, 198) << true << QPoint(115, 4);
    QTest::newRow("top 197") << home << QPoint(250, 197) << false << QPoint();
    // Pointer (10, 300) counts as (75, 300): lefts 3..142; area from (11, 493).
    QTest::newRow("clamped, left 3") << QPoint(10, 300) << QPoint(3, 300) << true << QPoint(3, 158);
    QTest::newRow("clamped, left 142") << QPoint(10, 300) << QPoint(142, 300) << true << QPoint(302, 158);
    QTest::newRow("clamped, left 2 near the real pointer") << QPoint(10, 300) << QPoint(2, 300) << false << QPoint();
}

void MagnifierTest::markerWindow()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, marker);
    QFETCH(bool, taken);
    QFETCH(QPoint, circle);

    FakeMainMap main;
    main.pointer = pointer;
    main.addMarker(marker.x(), marker.y());
    TForm3 w;
    w.OpenMagnifier(main);

    QCOMPARE(w.MagnifierShapes.size(), std::size_t(taken ? 1 : 0));
    if (taken)
        QCOMPARE(QPoint(w.MagnifierShapes[0].left, w.MagnifierShapes[0].top), circle);
}

void MagnifierTest::circlesKeepOrderColourAndHint()
{
    FakeMainMap main;
    main.pointer = QPoint(270, 270);
    main.addMarker(250, 250, 0x0000FF, QStringLiteral("FN20 Q1AAA\r\nα=292.98° 6165 km"));
    main.addMarker(100, 100, 0x00FF00, QStringLiteral("far away"));
    main.addMarker(300, 220, 0x00FF00, QStringLiteral("JO31"));
    main.addMarker(250, 250, 0xFF8000, QStringLiteral("same place, another station"));
    TForm3 w;
    w.OpenMagnifier(main);

    // 300 × 2.1444444 = 643.3 → 643 − 429 + 8; 220 × 2.1444444 = 471.8 → 472 − 429 + 8.
    const QList<Circle> expected{
        {115, 115, 12, 12, 0x0000FF, 0, QStringLiteral("FN20 Q1AAA\r\nα=292.98° 6165 km")},
        {222, 51, 12, 12, 0x00FF00, 1, QStringLiteral("JO31")},
        {115, 115, 12, 12, 0xFF8000, 2, QStringLiteral("same place, another station")},
    };
    QCOMPARE(circles(w), expected);
}

void MagnifierTest::hintCut_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("kept");

    const QString a254(254, u'a');
    QTest::newRow("255 ASCII kept whole") << QString(255, u'x') << QString(255, u'x');
    QTest::newRow("300 ASCII cut to 255") << QString(300, u'x') << QString(255, u'x');
    QTest::newRow("line breaks count two bytes") << QString(127, u'x') + QStringLiteral("\r\n") + QString(200, u'y')
                                                 << QString(127, u'x') + QStringLiteral("\r\n") + QString(126, u'y');
    // ä takes two bytes: 127 of them are 254 bytes, the 128th would need 256.
    QTest::newRow("two-byte letters") << QString(200, u'ä') << QString(127, u'ä');
    QTest::newRow("two-byte letter not split") << a254 + QStringLiteral("ä") << a254;
    QTest::newRow("two-byte letter just fits") << a254.left(253) + QStringLiteral("ä!") << a254.left(253) + QStringLiteral("ä");
    QTest::newRow("three-byte sign not split") << a254.left(253) + QStringLiteral("€") << a254.left(253);
    QTest::newRow("three-byte sign just fits") << a254.left(252) + QStringLiteral("€€") << a254.left(252) + QStringLiteral("€");
    // 😀 takes four bytes and two UTF-16 units; a cut between them would leave half a pair.
    QTest::newRow("four-byte sign not split") << a254.left(252) + QStringLiteral("😀") << a254.left(252);
    QTest::newRow("four-byte sign just fits") << a254.left(251) + QStringLiteral("😀😀") << a254.left(251) + QStringLiteral("😀");
    QTest::newRow("empty") << QString() << QString();
}

void MagnifierTest::hintCut()
{
    QFETCH(QString, hint);
    QFETCH(QString, kept);

    FakeMainMap main;
    main.pointer = QPoint(270, 270);
    main.addMarker(250, 250, 0x0000FF, hint);
    TForm3 w;
    w.OpenMagnifier(main);
    w.AddShape(260, 260, 6, 6, 0x00FF00, hint);

    QCOMPARE(w.MagnifierShapes.size(), std::size_t(2));
    QCOMPARE(w.MagnifierShapes[0].hint, kept);
    QCOMPARE(w.MagnifierShapes[1].hint, kept);
    QVERIFY(w.MagnifierShapes[0].hint.toUtf8().size() <= 255);
}

void MagnifierTest::circleTooltips()
{
    FakeMainMap main;
    main.pointer = QPoint(270, 270);
    main.addMarker(250, 250, 0x0000FF, QStringLiteral("JO32 <b>QRP</b>\r\nα=12.30°  99 km & more"));
    main.addMarker(198, 250, 0x00FF00, QStringLiteral("west edge"));
    TForm3 w;
    w.OpenMagnifier(main);
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The first circle covers Panel1's 115..126, that is Image1's 107..118.
    const QString first = QStringLiteral("JO32 <b>QRP</b>\nα=12.30°  99 km & more");
    QCOMPARE(tooltipAt(w.Image1, QPoint(112, 112)), first);
    QCOMPARE(tooltipAt(w.Image1, QPoint(107, 107)), first);
    QCOMPARE(tooltipAt(w.Image1, QPoint(118, 118)), first);
    QCOMPARE(tooltipAt(w.Image1, QPoint(119, 112)), QString());
    // The second reaches from Panel1's 4 over the panel's rim into the image.
    QCOMPARE(tooltipAt(w.Panel1, QPoint(5, 120)), QStringLiteral("west edge"));
    QCOMPARE(tooltipAt(w.Image1, QPoint(2, 112)), QStringLiteral("west edge"));
    QCOMPARE(tooltipAt(w.Panel1, QPoint(3, 120)), QString());

    // The tip stays while the pointer moves inside the circle and goes when it leaves.
    QHelpEvent help(QEvent::ToolTip, QPoint(112, 112), w.Image1->mapToGlobal(QPoint(112, 112)));
    QApplication::sendEvent(w.Image1, &help);
    QVERIFY(QToolTip::isVisible());
    movePointer(w, 108, 117);
    QTest::qWait(500); // longer than a tip takes to fade out
    QVERIFY(QToolTip::isVisible());
    movePointer(w, 130, 112);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 2000);

    // Over a circle the pointer is the arrow; the readout still follows it.
    movePointer(w, 112, 112);
    QCOMPARE(w.Image1->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w.Label2->text(), QStringLiteral("315.0°"));
    movePointer(w, 150, 0);
    QCOMPARE(w.Image1->cursor().shape(), Qt::CrossCursor);
}

void MagnifierTest::circlesArePainted()
{
    FakeMainMap main;
    main.pointer = QPoint(270, 270);
    main.addMarker(250, 250, 0x0000FF);         // (255,0,0) at Panel1 (115, 115)
    main.addMarker(198, 250, 0x00FF00);         // (0,255,0) at Panel1 (4, 115)
    TForm3 w;
    w.OpenMagnifier(main);

    const QImage panel = w.Panel1->grab().toImage();
    QCOMPARE(QColor(panel.pixel(121, 121)), QColor(255, 0, 0));
    QCOMPARE(QColor(panel.pixel(115, 121)), QColor(Qt::black));
    // Beside the circle the map shows: panel (114, 121) is image (106, 113).
    QCOMPARE(decodePixel(panel.pixel(114, 121)), QPoint(429 + 106, 429 + 113));
    // The second circle also shows on the panel's rim left of the image.
    QCOMPARE(QColor(panel.pixel(5, 121)), QColor(0, 255, 0));
    QCOMPARE(QColor(panel.pixel(10, 121)), QColor(0, 255, 0));
    QCOMPARE(QColor(panel.pixel(2, 60)), QColor(128, 64, 64));

    // The bitmap itself stays the plain map.
    QCOMPARE(firstWrongPixel(w.Image1->bitmap(), 429, 429), QString());
}

void MagnifierTest::closeAndReopen()
{
    FakeMainMap main;
    main.pointer = QPoint(270, 270);
    main.addMarker(250, 250, 0x0000FF, QStringLiteral("A"));
    main.addMarker(280, 260, 0x0000FF, QStringLiteral("B"));
    main.addMarker(100, 110, 0x00FF00, QStringLiteral("C"));
    TForm3 w;
    w.OpenMagnifier(main);
    QCOMPARE(w.MagnifierShapes.size(), std::size_t(2));

    // A second double click without closing replaces the circles, too.
    w.OpenMagnifier(main);
    QCOMPARE(w.MagnifierShapes.size(), std::size_t(2));

    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QVERIFY(w.MagnifierShapes.empty());
    QCOMPARE(firstWrongPixel(w.Image1->bitmap(), 429, 429), QString());
    const QImage panel = w.Panel1->grab().toImage();
    QCOMPARE(decodePixel(panel.pixel(121, 121)), QPoint(429 + 113, 429 + 113));

    // Around C: pointer (100, 100), area from rnd(100 × 2.144444444) − 150 = 64.
    main.pointer = QPoint(100, 100);
    w.OpenMagnifier(main);
    QVERIFY(w.isVisible());
    // 100 × 2.1444444 = 214.4 → 214 − 64 + 8; 110 × 2.1444444 = 235.9 → 236 − 64 + 8.
    QCOMPARE(circles(w), (QList<Circle>{{158, 180, 12, 12, 0x00FF00, 0, QStringLiteral("C")}}));
}

QTEST_MAIN(MagnifierTest)
#include "MagnifierTest.moc"
