// The sun command: four marks on the view for a fixed clock, never on the
// full-size map, gone with the next renewal of the view. The pixel positions are
// the worked values for home 50°N 8°E (JO40) at 14:00 local time on 21 June,
// zone offset −120: date line (303, 92), sub-solar point (259, 307), north pole
// (270, 214), south pole (270, 466).

#include "WindowFixture.h"

#include "platform/Clock.h"

#include <QLabel>
#include <QRadioButton>

using kovrim::LocalTimeRecord;
using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QColor Background(180, 200, 230);
const QColor Blue(0, 0, 255);
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);
const QColor Yellow(255, 255, 0);

LocalTimeRecord at(int hour, int minute, int second, int day = 21)
{
    LocalTimeRecord t;
    t.year = 2026;
    t.month = 6;
    t.day = std::uint16_t(day);
    t.hour = std::uint16_t(hour);
    t.minute = std::uint16_t(minute);
    t.second = std::uint16_t(second);
    return t;
}

void setClock(const LocalTimeRecord& t, int offset = -120)
{
    kovrim::platform::ClockReading r;
    r.localTime = t;
    r.zoneOffsetMinutes = offset;
    kovrim::platform::setClockOverride(r);
}

struct SunSession : WindowSession {
    explicit SunSession(const QString& home = QStringLiteral("JO40AA"))
    {
        folder.writeLines(QStringLiteral("mylocs.txt"), {home});
        folder.writeLines(QStringLiteral("morleskentries.txt"), {});
        for (const char* suffix : {"20k.png", "10k.png"})
            folder.writePicture(home.left(6).toUpper() + QLatin1String(suffix), Background);
        folder.writePicture(fallbackPictureName(), Background);
        open();
    }
    ~SunSession() { kovrim::platform::setClockOverride(std::nullopt); }
    void pressSun() { QTest::mouseClick(window->BtSun, Qt::LeftButton); }
};

QColor viewPixel(const TForm01& w, int x, int y) { return QColor(w.Image1->bitmap().pixel(x, y)); }

int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == colour ? 1 : 0;
    return n;
}

} // namespace

class SunOverlayTest : public QObject {
    Q_OBJECT

private slots:
    void marksOnTheViewOnly();
    void pressesAndTheClock();
    void notDrawn_data();
    void notDrawn();
    void renewalRemovesMarks();
    void marksStayThroughMarkerChanges();
    void unparseableHomeTypedLater();
};

void SunOverlayTest::marksOnTheViewOnly()
{
    SunSession s;
    TForm01& w = *s.window;
    setClock(at(14, 0, 0)); // second 0 after start-up: the first press still shows the sun
    const QImage full = fullMapCopy(w);
    QVERIFY(w.BtSun->isEnabled());

    s.pressSun();

    QCOMPARE(w.LpfCount->text(), QStringLiteral("14:0:0"));
    // Crosses: the centre and the ends of both arms, 4 px out.
    for (const QPoint pole : {QPoint(270, 214), QPoint(270, 466)})
        for (const QPoint d : {QPoint(0, 0), QPoint(0, -4), QPoint(0, 4), QPoint(-4, 0), QPoint(4, 0)})
            QCOMPARE(viewPixel(w, pole.x() + d.x(), pole.y() + d.y()), Blue);
    QCOMPARE(viewPixel(w, 270 + 1, 214 + 1), Background); // between the arms
    // Date line: green inside a blue ring of radius 4.
    QCOMPARE(viewPixel(w, 303, 92), Green);
    QCOMPARE(viewPixel(w, 303 - 4, 92), Blue);
    QCOMPARE(viewPixel(w, 303, 92 - 4), Blue);
    QCOMPARE(viewPixel(w, 303 - 6, 92), Background);
    // Sub-solar point: yellow inside a red ring of radius 6.
    QCOMPARE(viewPixel(w, 259, 307), Yellow);
    QCOMPARE(viewPixel(w, 259 - 6, 307), Red);
    QCOMPARE(viewPixel(w, 259, 307 - 6), Red);
    QCOMPARE(viewPixel(w, 259 - 8, 307), Background);

    // Nothing reaches the full-size map, so neither its backup nor the magnifier.
    QCOMPARE(fullMapCopy(w), full);
    QVERIFY(!s.folder.exists(QStringLiteral("ctrlzbackup.png")));
    QVERIFY(!w.UndoAvailable);
}

void SunOverlayTest::pressesAndTheClock()
{
    SunSession s;
    TForm01& w = *s.window;
    setClock(at(14, 0, 0));
    s.pressSun();
    const QImage first = w.Image1->bitmap().copy();

    // Again within the same second: nothing at all, not even the time.
    w.LpfCount->setText(QStringLiteral("x"));
    setClock(at(14, 0, 0));
    s.pressSun();
    QCOMPARE(w.LpfCount->text(), QStringLiteral("x"));
    QCOMPARE(w.Image1->bitmap(), first);

    // Whole minutes later the seconds agree, and the sun is still shown.
    setClock(at(14, 2, 0));
    s.pressSun();
    QCOMPARE(w.LpfCount->text(), QStringLiteral("14:2:0"));
    QVERIFY(w.LastSunTime == at(14, 2, 0));
    // A day later at the same time of day, too.
    setClock(at(14, 2, 0, 22));
    s.pressSun();
    QVERIFY(w.LastSunTime == at(14, 2, 0, 22));

    // An hour later the sun stands 15° further west: a second yellow disc, the
    // first one kept (nothing is erased).
    const int yellowBefore = countColour(w.Image1->bitmap(), Yellow);
    setClock(at(15, 0, 0));
    s.pressSun();
    QCOMPARE(viewPixel(w, 259, 307), Yellow);
    QVERIFY(countColour(w.Image1->bitmap(), Yellow) > yellowBefore + 40);

    setClock(at(9, 5, 7));
    s.pressSun();
    QCOMPARE(w.LpfCount->text(), QStringLiteral("9:5:7"));
}

void SunOverlayTest::notDrawn_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("smallMap");
    QTest::newRow("10000 km map") << "JO40AA" << true;
    QTest::newRow("no home decoded since start-up") << "JS31" << false;
}

void SunOverlayTest::notDrawn()
{
    QFETCH(QString, home);
    QFETCH(bool, smallMap);
    SunSession s(home);
    TForm01& w = *s.window;
    if (smallMap) {
        w.RB10000->setChecked(true);
        QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);
        QVERIFY(!w.BtSun->isEnabled());
    }
    const QString count = w.LpfCount->text();
    const QImage view = w.Image1->bitmap().copy();
    setClock(at(14, 0, 1));
    w.ShowSun();
    QCOMPARE(w.Image1->bitmap(), view);
    QCOMPARE(w.LpfCount->text(), count);
    QVERIFY(w.LastSunTime == LocalTimeRecord{});
}

void SunOverlayTest::renewalRemovesMarks()
{
    SunSession s;
    TForm01& w = *s.window;
    setClock(at(14, 0, 0));
    s.pressSun();
    QCOMPARE(viewPixel(w, 303, 92), Green);

    calculate(w, QStringLiteral("FN20")); // a path renews the view
    QCOMPARE(viewPixel(w, 303, 92), Background);
    QCOMPARE(viewPixel(w, 259, 307), Background);
    QCOMPARE(viewPixel(w, 270, 466), Background);

    setClock(at(14, 0, 5));
    s.pressSun();
    QCOMPARE(viewPixel(w, 303, 92), Green);
    QTest::mouseClick(w.BtCtlZ, Qt::LeftButton); // so does the undo
    QCOMPARE(viewPixel(w, 303, 92), Background);
}

void SunOverlayTest::marksStayThroughMarkerChanges()
{
    SunSession s;
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("FN20"));
    setClock(at(14, 0, 0));
    s.pressSun();
    const QImage marked = w.Image1->bitmap().copy();

    // Typing another home, a repaint and a pointer move keep the marks.
    setHome(w, QStringLiteral("JO41"));
    w.Image1->repaint();
    QTest::mouseMove(w.Image1, QPoint(100, 100));
    QCOMPARE(w.Image1->bitmap(), marked);
    QCOMPARE(QColor(w.Image1->composed().pixel(303, 92)), Green);
}

// A home text that does not decode leaves the labels as they were and the
// decoder's partial values in the home position (JS31: −90°, 0°, the south
// pole): the sun is drawn from there, without a crash.
void SunOverlayTest::unparseableHomeTypedLater()
{
    SunSession s;
    TForm01& w = *s.window;
    setHome(w, QStringLiteral("JS31"));
    QCOMPARE(w.LLonme->text(), QStringLiteral("Long=0.000000°")); // from "J", the last text that decoded
    QCOMPARE(double(w.LatMe), -90.0);
    setClock(at(14, 0, 0));
    s.pressSun();
    QCOMPARE(w.LpfCount->text(), QStringLiteral("14:0:0"));
    // Seen from the south pole, the south pole mark sits on the centre.
    QCOMPARE(viewPixel(w, 270, 270), Blue);
    QVERIFY(s.boxes.errors.isEmpty());
}

QTEST_MAIN(SunOverlayTest)
#include "SunOverlayTest.moc"
