// Station markers: one per station and place, keyed on the first 8 bytes of
// the label with a..z upper-cased; cleared with a new background; the newest
// removed by the undo. Marker places are view pixels.

#include "WindowFixture.h"

#include "map/MarkerList.h"

#include <QHelpEvent>
#include <QLabel>
#include <QRadioButton>
#include <QTextDocument>
#include <QToolTip>

using kovrim::Marker;
using kovrim::TForm01;
using kovrim::platform::ColorRef;
using namespace kovrim::test;

namespace {

void openWindow(WindowSession& s, const QStringList& history = {})
{
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31AA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), history);
    s.folder.writePicture(QStringLiteral("JO31AA20k.png"), QColor(180, 200, 230));
    s.open();
}

QStringList hints(const TForm01& w)
{
    QStringList list;
    for (const Marker& m : w.Markers.markers())
        list << m.hint;
    return list;
}

// The text a tooltip shows: rich text is rendered, so tags are not seen.
QString shownToolTip()
{
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText().replace(QChar(0x00A0), u' ').replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
}

QString toolTipAt(TForm01& w, QPoint viewPoint)
{
    QHelpEvent help(QEvent::ToolTip, viewPoint, w.Image1->mapToGlobal(viewPoint));
    QApplication::sendEvent(w.Image1, &help);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
        return QStringLiteral("<no tooltip>");
    const QString shown = shownToolTip();
    QToolTip::hideText();
    return shown;
}

} // namespace

class MarkerTest : public QObject {
    Q_OBJECT

private slots:
    void sameStationTwice();
    void placeMarker_data();
    void placeMarker();
    void placeReplacesOldestOfTwins();
    void tooltipShowsLabel();
    void tooltipIsPlainText_data();
    void tooltipIsPlainText();
    void clearedByNewBackground();
    void clearOnEmptyList();
    void deleteLastMarker();
};

void MarkerTest::sameStationTwice()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("QF22"));

    calculate(w, QStringLiteral("fn20 q1aaa"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("2"));
    calculate(w, QStringLiteral("FN20 Q1AAA NEW"));

    // Same key "FN20 Q1A", same place: the newer replaces the older, at the end.
    QCOMPARE(w.LpfCount->text(), QStringLiteral("2"));
    QCOMPARE(hints(w), (QStringList{QStringLiteral("QF22\r\nα=82.69° 16432 km"),
                                    QStringLiteral("FN20 Q1AAA NEW\r\nα=292.98° 6165 km")}));

    // The newer colour too: a spot path in another colour to the same station.
    w.MarkerColor = 0x00FF00;
    w.DrawArrow(QStringLiteral("FN20 Q1AAA Tx"), 0, false);
    QCOMPARE(w.Markers.count(), 2);
    QCOMPARE(w.Markers.markers().back().color, ColorRef(0x00FF00));
    QCOMPARE(w.Markers.markers().back().hint, QStringLiteral("FN20 Q1AAA Tx\r\nα=292.98° 6165 km"));
}

void MarkerTest::placeMarker_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("samePlace");
    QTest::addColumn<int>("count");

    QTest::newRow("same label") << "FN20 Q1AAA" << "FN20 Q1AAA" << true << 1;
    QTest::newRow("differ in letter case only") << "fn20 q1aaa" << "FN20 Q1AAA" << true << 1;
    QTest::newRow("differ after the 8th character") << "FN20 Q1AAA\r\nα=292.98° 6165 km" << "FN20 Q1AZZ\r\nα=1.00° 1 km" << true << 1;
    QTest::newRow("differ in the 8th character") << "FN20 Q1A" << "FN20 Q1B" << true << 2;
    QTest::newRow("same key elsewhere") << "FN20 Q1AAA" << "FN20 Q1AAA" << false << 2;
    QTest::newRow("short label is its own key") << "FN2" << "fn2" << true << 1;
    QTest::newRow("short label is not a prefix key") << "FN20" << "FN20 Q1AAA" << true << 2;
    // Ä takes two bytes: four of them fill the key.
    QTest::newRow("non-ASCII letters count as bytes") << QStringLiteral("ÄÄÄÄ1") << QStringLiteral("ÄÄÄÄ2") << true << 1;
    QTest::newRow("non-ASCII letters keep their case") << QStringLiteral("ä") << QStringLiteral("Ä") << true << 2;
}

void MarkerTest::placeMarker()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, samePlace);
    QFETCH(int, count);

    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;

    w.PlaceMarker(100, 120, 3, 0x0000FF, first);
    w.PlaceMarker(samePlace ? 100 : 101, 120, 3, 0x00FF00, second);

    QCOMPARE(w.Markers.count(), count);
    QCOMPARE(w.LpfCount->text(), QString::number(count));
    const QStringList expected = count == 1 ? QStringList{second} : QStringList{first, second};
    QCOMPARE(hints(w), expected);
    const Marker newest = w.Markers.markers().back();
    QCOMPARE(newest.left, samePlace ? 97 : 98);
    QCOMPARE(newest.top, 117);
    QCOMPARE(newest.color, ColorRef(0x00FF00));
}

void MarkerTest::placeReplacesOldestOfTwins()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;

    // Created directly, two markers can share key and place.
    w.CreateMarker(50, 60, 3, 0x0000FF, QStringLiteral("JN78 Q1A one"));
    w.CreateMarker(50, 60, 3, 0x0000FF, QStringLiteral("JN78 Q1A two"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("2"));
    w.PlaceMarker(50, 60, 3, 0x0000FF, QStringLiteral("JN78 Q1A three"));

    QCOMPARE(hints(w), (QStringList{QStringLiteral("JN78 Q1A two"), QStringLiteral("JN78 Q1A three")}));
}

void MarkerTest::tooltipShowsLabel()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("fn20 q1aaa"));
    calculate(w, QStringLiteral("QF22"));

    // FN20's marker is centred on view (199, 240), covering 196..201 × 237..242.
    const QString fn20 = QStringLiteral("FN20 Q1AAA\r\nα=292.98° 6165 km");
    for (const QPoint p : {QPoint(199, 240), QPoint(196, 237), QPoint(201, 242)}) {
        const Marker* m = w.Markers.markerAt(p);
        QVERIFY(m);
        QCOMPARE(m->hint, fn20);
    }
    QVERIFY(!w.Markers.markerAt(QPoint(195, 240)));
    QVERIFY(!w.Markers.markerAt(QPoint(199, 243)));
    QCOMPARE(w.Markers.markerAt(QPoint(475, 244))->hint, QStringLiteral("QF22\r\nα=82.69° 16432 km"));

    // Resting the pointer on the marker shows the label, one line per line.
    QCOMPARE(toolTipAt(w, QPoint(199, 240)), QStringLiteral("FN20 Q1AAA\nα=292.98° 6165 km"));
}

void MarkerTest::tooltipIsPlainText_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("bold tags") << QStringLiteral("fn20 <b>qrp</b> 5w");
    QTest::newRow("image tag") << QStringLiteral("fn20 <img src=\"logo.png\">");
    QTest::newRow("entity") << QStringLiteral("fn20 a&amp;b <3");
    QTest::newRow("two blanks") << QStringLiteral("fn20 q1aaa  portable");
}

// A description is the user's own text: a tooltip shows it as it stands, tags
// and all, with its line break.
void MarkerTest::tooltipIsPlainText()
{
    QFETCH(QString, entry);
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, entry);
    QCOMPARE(w.Markers.count(), 1);
    const QString label = w.Markers.markers().front().hint;
    QVERIFY(label.startsWith(entry.toUpper().left(4)));
    QCOMPARE(toolTipAt(w, QPoint(199, 240)), QString(label).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void MarkerTest::clearedByNewBackground()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("FN20"));
    calculate(w, QStringLiteral("QF22"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("2"));
    QCOMPARE(pixelColour(w.Image1->composed(), 199, 240), QColor(255, 0, 0));

    QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);

    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(pixelColour(w.Image1->composed(), 199, 240), QColor(180, 200, 230));
}

void MarkerTest::clearOnEmptyList()
{
    // Without a history file the count keeps its design caption at start-up; a
    // background load with no markers shows "0".
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31AA")});
    s.folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));
    TForm01& w = s.open();
    QCOMPARE(w.LpfCount->text(), QStringLiteral("LpfCount"));

    QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);

    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
}

void MarkerTest::deleteLastMarker()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;

    w.DeleteLastMarker(); // nothing to remove
    QVERIFY(w.Markers.isEmpty());

    w.PlaceMarker(10, 10, 3, 0x0000FF, QStringLiteral("JN78 one"));
    w.PlaceMarker(20, 20, 3, 0x0000FF, QStringLiteral("JN78 two"));
    w.PlaceMarker(30, 30, 3, 0x0000FF, QStringLiteral("JN78 three"));
    w.DeleteLastMarker();
    QCOMPARE(hints(w), (QStringList{QStringLiteral("JN78 one"), QStringLiteral("JN78 two")}));
    // A replacement is the newest: it goes first.
    w.PlaceMarker(10, 10, 3, 0x0000FF, QStringLiteral("JN78 one again"));
    w.DeleteLastMarker();
    QCOMPARE(hints(w), QStringList{QStringLiteral("JN78 two")});
    w.DeleteLastMarker();
    w.DeleteLastMarker();
    QVERIFY(w.Markers.isEmpty());
}

QTEST_MAIN(MarkerTest)
#include "MarkerTest.moc"
