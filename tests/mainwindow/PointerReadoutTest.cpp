// The pointer readout over the map view: azimuth and distance from home under
// the pointer. Expected values are worked by hand from the inverse projection:
// e = (x − 270) / 251.8135, n = (270 − y) / 251.8135, r = √(e² + n²), shown only
// for 0.001 < r < 1.05; distance r · radius, azimuth atan2(e, n) from north.

#include "WindowFixture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

void moveTo(TForm01& w, QPoint p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w.Image1->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.Image1, &move);
}

void openWindow(WindowSession& s)
{
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JJ00AA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    for (const char* suffix : {"20k.png", "1k.png"})
        s.folder.writePicture(QStringLiteral("JJ00AA") + QLatin1String(suffix), QColor(180, 200, 230));
    s.open();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class PointerReadoutTest : public QObject {
    Q_OBJECT

private slots:
    void readout_data();
    void readout();
    void commaLocale();
    void leavingKeepsReadoutAndClickChangesNothing();
    void movesDoNotRepaintTheMap();
};

void PointerReadoutTest::readout_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("smallMap"); // 1000 km instead of 20000 km
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("azimuth");

    QTest::newRow("centre: nothing") << QPoint(270, 270) << false << "" << "";
    QTest::newRow("one pixel off the centre is shown") << QPoint(271, 270) << false << "79 km" << "90.0°";
    QTest::newRow("north near the rim") << QPoint(270, 19) << false << "19935 km" << "0.0°";
    QTest::newRow("north near the rim, 1000 km map") << QPoint(270, 19) << true << "997 km" << "0.0°";
    QTest::newRow("east") << QPoint(521, 270) << false << "19935 km" << "90.0°";
    QTest::newRow("south") << QPoint(270, 521) << false << "19935 km" << "180.0°";
    QTest::newRow("west") << QPoint(19, 270) << false << "19935 km" << "270.0°";
    QTest::newRow("north-east") << QPoint(400, 140) << false << "14602 km" << "45.0°";
    QTest::newRow("north-west") << QPoint(100, 100) << false << "19095 km" << "315.0°";
    // atan2(e, n) with east first: swapping them would read 26.6°.
    QTest::newRow("east of north-east") << QPoint(370, 220) << false << "8880 km" << "63.4°";
    QTest::newRow("264 px out, beyond the rim: still shown") << QPoint(270, 6) << false << "20968 km" << "0.0°";
    QTest::newRow("265 px out: nothing") << QPoint(270, 5) << false << "" << "";
    QTest::newRow("view corner: nothing") << QPoint(0, 0) << false << "" << "";
}

void PointerReadoutTest::readout()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, smallMap);
    QFETCH(QString, distance);
    QFETCH(QString, azimuth);

    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    if (smallMap) {
        w.RB1000->setChecked(true);
        QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);
        QCOMPARE(double(w.MapRadiusKm), 1000.0);
    }
    moveTo(w, QPoint(300, 300)); // something else first, so an empty result shows
    moveTo(w, pointer);

    QCOMPARE(w.LMouseR->text(), distance);
    QCOMPARE(w.LMouseAlpha->text(), azimuth);
    QCOMPARE(w.PointerX, pointer.x());
    QCOMPARE(w.PointerY, pointer.y());
    QVERIFY2(s.boxes.errors.isEmpty(), qPrintable(s.boxes.errors.join(u'|')));
}

void PointerReadoutTest::commaLocale()
{
    WindowSession s;
    openWindow(s);
    kovrim::platform::setDecimalSeparatorOverride(QChar(u','));
    moveTo(*s.window, QPoint(400, 140));
    QCOMPARE(s.window->LMouseAlpha->text(), QStringLiteral("45,0°"));
    QCOMPARE(s.window->LMouseR->text(), QStringLiteral("14602 km"));
}

void PointerReadoutTest::leavingKeepsReadoutAndClickChangesNothing()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    moveTo(w, QPoint(400, 140));
    const QImage view = w.Image1->composed();

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.Image1, &leave);
    QTest::mouseClick(w.Image1, Qt::LeftButton, {}, QPoint(400, 140));

    QCOMPARE(w.LMouseR->text(), QStringLiteral("14602 km"));
    QCOMPARE(w.LMouseAlpha->text(), QStringLiteral("45.0°"));
    QCOMPARE(w.Image1->composed(), view);
    QCOMPARE(w.Markers.count(), 0);
    // Outside the readout the position is recorded all the same.
    moveTo(w, QPoint(2, 3));
    QCOMPARE(w.PointerX, 2);
    QCOMPARE(w.PointerY, 3);
}

void PointerReadoutTest::movesDoNotRepaintTheMap()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    QTest::qWait(50);
    PaintCounter counter;
    w.Image1->installEventFilter(&counter);
    for (int x = 100; x < 440; x += 7)
        moveTo(w, QPoint(x, x / 2 + 60));
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);
    QVERIFY(!w.LMouseR->text().isEmpty());
}

QTEST_MAIN(PointerReadoutTest)
#include "PointerReadoutTest.moc"
