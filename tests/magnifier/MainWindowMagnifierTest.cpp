// The magnifier opened from the main window as a user opens it: a move over the
// view, then a double click. It shows the full-size map pixel for pixel and the
// markers of the area, never the sun marks, and does not follow later drawing.

#include "WindowFixture.h"

#include "magnifier/MagnifierControls.h"
#include "magnifier/TForm3.h"
#include "platform/Clock.h"

#include <QLabel>
#include <QMouseEvent>

using kovrim::TForm01;
using kovrim::TForm3;
using namespace kovrim::test;

namespace {

void moveTo(TForm01& w, QPoint p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w.Image1->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.Image1, &move);
}

void doubleClick(TForm01& w, QPoint p)
{
    moveTo(w, p);
    QTest::mouseDClick(w.Image1, Qt::LeftButton, {}, p);
}

struct MagnifierSession : WindowSession {
    TForm3 magnifier;
    MagnifierSession()
    {
        folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO40AA")});
        folder.writeLines(QStringLiteral("morleskentries.txt"), {});
        // A picture whose every pixel tells where it lies, so a copy can be checked.
        QImage picture(FullSize, FullSize, QImage::Format_RGB32);
        for (int y = 0; y < FullSize; ++y)
            for (int x = 0; x < FullSize; ++x)
                picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)));
        QVERIFY(picture.save(folder.filePath(QStringLiteral("JO40AA20k.png"))));
        open();
        window->setCompanionWindows(nullptr, &magnifier);
    }
    ~MagnifierSession()
    {
        kovrim::platform::setClockOverride(std::nullopt);
        magnifier.close();
    }
};

bool shows(const TForm3& m, const QImage& full, QPoint topLeft)
{
    return m.Image1->bitmap() == full.copy(QRect(topLeft, QSize(300, 300))).convertToFormat(m.Image1->bitmap().format());
}

} // namespace

class MainWindowMagnifierTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheDoubleClickedArea_data();
    void opensOnTheDoubleClickedArea();
    void neverShowsSunMarks();
    void takesOverMarkersAndKeepsItsSnapshot();
};

void MainWindowMagnifierTest::opensOnTheDoubleClickedArea_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("moved"); // a move before the double click
    QTest::addColumn<QPoint>("topLeft");

    QTest::newRow("home") << QPoint(270, 270) << true << QPoint(429, 429);
    QTest::newRow("left edge: clamped to 75") << QPoint(10, 300) << true << QPoint(11, 493);
    QTest::newRow("outside the disc, bottom right corner") << QPoint(539, 539) << true << QPoint(847, 847);
    QTest::newRow("no move yet: pointer (0, 0)") << QPoint(0, 0) << false << QPoint(11, 11);
}

void MainWindowMagnifierTest::opensOnTheDoubleClickedArea()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, moved);
    QFETCH(QPoint, topLeft);

    MagnifierSession s;
    TForm01& w = *s.window;
    QVERIFY(!s.magnifier.isVisible());
    if (moved)
        doubleClick(w, pointer);
    else
        w.Image1DblClick();

    QVERIFY(s.magnifier.isVisible());
    QCOMPARE(QPoint(s.magnifier.SourceLeft, s.magnifier.SourceTop), topLeft);
    QVERIFY(shows(s.magnifier, w.Image2->bitmap(), topLeft));
    QCOMPARE(s.magnifier.Label1->text(), QStringLiteral("<--- 11111 km --->"));
    QVERIFY2(s.boxes.errors.isEmpty(), qPrintable(s.boxes.errors.join(u'|')));
}

void MainWindowMagnifierTest::neverShowsSunMarks()
{
    MagnifierSession s;
    TForm01& w = *s.window;
    kovrim::platform::ClockReading clock;
    clock.localTime.year = 2026;
    clock.localTime.month = 6;
    clock.localTime.day = 21;
    clock.localTime.hour = 14;
    clock.zoneOffsetMinutes = -120;
    kovrim::platform::setClockOverride(clock);
    QTest::mouseClick(w.BtSun, Qt::LeftButton);
    QCOMPARE(QColor(w.Image1->bitmap().pixel(259, 307)), QColor(255, 255, 0)); // the sun on the view

    doubleClick(w, QPoint(259, 307));
    QVERIFY(shows(s.magnifier, w.Image2->bitmap(), QPoint(s.magnifier.SourceLeft, s.magnifier.SourceTop)));
}

void MainWindowMagnifierTest::takesOverMarkersAndKeepsItsSnapshot()
{
    MagnifierSession s;
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("JO30 near"));  // a few hundred km south: inside the area
    calculate(w, QStringLiteral("FN20 far"));  // across the Atlantic: outside it
    QCOMPARE(w.Markers.count(), 2);

    doubleClick(w, QPoint(270, 270));
    QCOMPARE(int(s.magnifier.MagnifierShapes.size()), 1);
    const auto& circle = s.magnifier.MagnifierShapes.front();
    QVERIFY2(circle.hint.startsWith(QStringLiteral("JO30 NEAR\r\n")), qPrintable(circle.hint));
    QCOMPARE(circle.tag, 0);
    QCOMPARE(circle.color, kovrim::platform::ColorRef(0x0000FF));
    const QImage snapshot = s.magnifier.Image1->bitmap().copy();

    // Later drawing on the main map does not reach the open magnifier.
    calculate(w, QStringLiteral("JO41"));
    QCOMPARE(s.magnifier.Image1->bitmap(), snapshot);
    QCOMPARE(int(s.magnifier.MagnifierShapes.size()), 1);

    // Closing hides it and drops the circles; the next double click takes over
    // what is there now.
    s.magnifier.close();
    QVERIFY(!s.magnifier.isVisible());
    QVERIFY(s.magnifier.MagnifierShapes.empty());
    doubleClick(w, QPoint(270, 270));
    QCOMPARE(int(s.magnifier.MagnifierShapes.size()), 2);
}

QTEST_MAIN(MainWindowMagnifierTest)
#include "MainWindowMagnifierTest.moc"
