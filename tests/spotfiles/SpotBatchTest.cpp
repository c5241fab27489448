// The button "go": all remaining spot lines in one click, with one undo backup
// for the whole batch; the undo after a batch and after a single line; and a
// batch giving exactly the map, markers and labels that pressing "1" line by
// line gives, although the window brings its view and captions up to date only
// once, at the end of the batch.

#include "SpotWindowSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>


using namespace spotfiles;

namespace {

SpotWords received(QByteArray txGrid, QByteArray txCall)
{
    SpotWords w;
    w.txGrid = std::move(txGrid);
    w.txCall = std::move(txCall);
    return w;
}

SpotWords sent(QByteArray rxGrid, QByteArray rxCall)
{
    SpotWords w;
    w.txGrid = "FN20qi";
    w.rxGrid = std::move(rxGrid);
    w.rxCall = std::move(rxCall);
    return w;
}

template <class Change> QByteArray changed(SpotWords w, Change change)
{
    change(w);
    return w.row();
}

QStringList describeMarkers(const kovrim::MarkerList& markers)
{
    QStringList out;
    for (const kovrim::Marker& m : markers.markers())
        out << QStringLiteral("%1,%2 %3 %4 %5").arg(m.left).arg(m.top).arg(m.size).arg(colourText(m.color), m.hint);
    return out;
}

QStringList describeCaptions(const std::map<QString, QString>& captions)
{
    QStringList out;
    for (const auto& [name, text] : captions)
        out << name + QLatin1Char('=') + text;
    return out;
}

/// Everything a user can see after the spot lines are processed.
struct Outcome {
    QImage map;
    QImage view;
    QImage composed;
    QStringList markers;
    QStringList captions;
    QStringList errors;
    int spotLine = 0;
    int selected = 0;
};

/// Loads the rows as t1.txt at home FN20qi and presses "go" (or "1") until the
/// list is exhausted; a bad line stops a batch, so "go" may take several clicks.
Outcome processAll(const QByteArrayList& rows, bool batch)
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", rows);
    s.select(w.RB1);
    s.errors.clear();
    for (int guard = 0; w.SpotLineIndex < w.ListBox1->count() && guard <= rows.size(); ++guard) {
        if (batch)
            s.pressGo();
        else
            s.pressOne();
    }
    Outcome o;
    o.map = w.Image2->bitmap().copy();
    o.view = w.Image1->bitmap().copy();
    o.composed = w.Image1->composed();
    o.markers = describeMarkers(w.Markers);
    o.captions = describeCaptions(s.captions());
    o.errors = s.errors;
    o.spotLine = w.SpotLineIndex;
    o.selected = w.ListBox1->selectedIndex();
    return o;
}

/// Rows of a long file: spots sent from home, received at home, under the
/// minimum distance, without home, and too short, in turn; every other station
/// in a grid of its own so no marker replaces another.
struct GeneratedSpots {
    QByteArrayList rows;
    int drawn = 0;
    QString lastSourceGrid;
};

GeneratedSpots generateSpots(int count)
{
    GeneratedSpots g;
    for (int i = 0; i < count; ++i) {
        const QByteArray grid = QByteArray() + char('A' + i % 18) + char('A' + (i / 18) % 18) + char('0' + i % 10) +
                                char('0' + (i * 3) % 10) + char('a' + (i * 7) % 24) + char('a' + (i * 11) % 24);
        const QByteArray call = QByteArray("Q7") + char('A' + i % 26) + char('A' + (i / 26) % 26) + 'X';
        SpotWords w;
        w.snr = QByteArray::number(-30 + (i * 7) % 45);
        w.dist = QByteArray::number(600 + 97 * i);
        switch (i % 5) {
        case 0:
            w = sent(grid, call);
            w.snr = QByteArray::number(-30 + (i * 7) % 45);
            g.rows << w.row();
            ++g.drawn;
            g.lastSourceGrid.clear();
            break;
        case 1:
            w.txGrid = grid;
            w.txCall = call;
            g.rows << w.row();
            ++g.drawn;
            g.lastSourceGrid = QString::fromLatin1(grid.toUpper() + ' ' + call + " Tx");
            break;
        case 2:
            w.txGrid = grid;
            w.dist = "100";
            g.rows << w.row();
            break;
        case 3:
            w.txGrid = grid;
            w.rxGrid = "KP20le";
            g.rows << w.row();
            break;
        default:
            g.rows << ShortRow;
        }
    }
    return g;
}

/// A month of the spot database's archive, small: rows between two stations
/// elsewhere, one in eight sent or heard by home (its grid in any letter case),
/// among them comments, the archive's header, damaged rows, listing rows and
/// short lines. Most lines cannot hold home's grid and are passed over unread.
QByteArrayList archiveMonth(int count)
{
    QByteArrayList rows;
    for (int i = 0; i < count; ++i) {
        const QByteArray grid = QByteArray() + char('A' + (i * 5) % 18) + char('A' + (i * 7) % 18) + char('0' + i % 10) +
                                char('0' + (i * 3) % 10) + char('a' + (i * 7) % 24) + char('a' + (i * 11) % 24);
        switch (i % 23) {
        case 5:
            rows << "# May 2024";
            continue;
        case 11:
            rows << "id,time,reporter,reporter_grid,snr,frequency,call,grid,power,drift,distance";
            continue;
        case 13:
            rows << ShortRow;
            continue;
        case 17: // a listing row without home, a bad distance in one of them
            rows << changed(received(grid, "Q5LST"), [i](SpotWords& x) {
                x.rxGrid = "KP20le";
                x.dist = i == 86 ? "far" : x.dist;
            });
            continue;
        default:
            break;
        }
        static const char* homes[] = {"FN20qi", "fn20QI", "FN20QI", "fn20qi"};
        QByteArray tx = grid, rx = QByteArray("KP") + grid.mid(2);
        if (i % 8 == 0)
            (i % 16 == 0 ? tx : rx) = homes[(i / 8) % 4];
        const QByteArray snr = i % 19 == 3 ? QByteArray("x") : QByteArray::number(-30 + (i * 7) % 45);
        rows << QByteArray::number(7000000000LL + i) + ',' + QByteArray::number(1714521600 + 120 * i) + ",Q" +
                    QByteArray::number(i % 10) + "RX," + rx + ',' + snr + ",14.097100,Q" + QByteArray::number(i % 7) +
                    "TX," + tx + ",37,0," + QByteArray::number(300 + (i * 389) % 18000) + ",296,14,2.6.1,1";
    }
    return rows;
}

} // namespace

class SpotBatchTest : public QObject {
    Q_OBJECT

private slots:
    void batchPassesOverAllButOne();
    void invalidIntegerStopsBatch();
    void undoAfterBatch();
    void undoAfterSingleLine_data();
    void undoAfterSingleLine();
    void batchMatchesLineByLine_data();
    void batchMatchesLineByLine();
    void archiveBatchMatchesLineByLine();
};

void SpotBatchTest::batchPassesOverAllButOne()
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    const QByteArray underMinimum = changed(received("KP20le", "Q2BBB"), [](SpotWords& x) { x.dist = "120"; });
    const QByteArray withoutHome = changed(received("KP20le", "Q2BBB"), [](SpotWords& x) { x.rxGrid = "JO31le"; });
    s.writeSpots("t1.txt", {ExampleRow, ShortRow, underMinimum, withoutHome, received("PM95vq", "Q3CCC").row()});
    s.select(w.RB1);
    s.pressOne();
    QCOMPARE(w.Markers.count(), 1);
    s.removeBackup();

    s.pressGo();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 2);
    QVERIFY(w.Markers.markers().back().hint.startsWith(QStringLiteral("PM95VQ Q3CCC Tx\r\n")));
    QCOMPARE(w.SpotLineIndex, 5);
    QCOMPARE(w.UndoLineIndex, 1);
    QCOMPARE(w.ListBox1->selectedIndex(), 4);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("2"));
    QCOMPARE(w.ESrcGrid->text(), QStringLiteral("PM95VQ Q3CCC Tx"));
    QVERIFY(s.backupExists());
}

void SpotBatchTest::invalidIntegerStopsBatch()
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    const QByteArray bad = changed(received("KP20le", "Q2BBB"), [](SpotWords& x) { x.dist = "6x00"; });
    const SpotWords last = received("PM95vq", "Q3CCC");
    s.writeSpots("t1.txt", {ExampleRow, bad, last.row(), ShortRow});
    s.select(w.RB1);
    s.errors.clear();

    s.pressGo();

    QCOMPARE(s.errors, QStringList{QStringLiteral("\"6X00\" is an invalid integer")});
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.SpotLineIndex, 2);
    QCOMPARE(w.UndoLineIndex, 0);
    QCOMPARE(w.ListBox1->selectedIndex(), 2);
    // The labels are up to date although the batch ended early.
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QCOMPARE(w.LLatDX->text(), QStringLiteral("Lati=51.166667°"));
    QCOMPARE(w.ESrcGrid->text(), QStringLiteral("JO31LE Q1AAA Tx"));
    QCOMPARE(w.LfullLine->text(), QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km"));
    QImage blankView(w.Image1->bitmap().size(), QImage::Format_RGB32);
    blankView.fill(Qt::white);
    QVERIFY2(!samePixels(w.Image1->bitmap(), blankView), "the view shows no arrow");

    // A second "go" goes on after the bad line.
    s.pressGo();
    QCOMPARE(s.errors.size(), 1);
    QCOMPARE(w.Markers.count(), 2);
    QVERIFY(w.Markers.markers().back().hint.startsWith(QStringLiteral("PM95VQ Q3CCC Tx\r\n")));
    QCOMPARE(w.SpotLineIndex, 4);
    QCOMPARE(w.UndoLineIndex, 2);
    QCOMPARE(w.ESrcGrid->text(), QStringLiteral("PM95VQ Q3CCC Tx"));
}

void SpotBatchTest::undoAfterBatch()
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {ExampleRow, received("KP20le", "Q2BBB").row(), sent("PM95vq", "Q3CCC").row(),
                            received("QF22ab", "Q4DDD").row()});
    s.select(w.RB1);
    s.pressOne();
    const QImage mapBefore = w.Image2->bitmap().copy();
    const QImage viewBefore = w.Image1->bitmap().copy();

    s.pressGo();
    QCOMPARE(w.Markers.count(), 4);
    const QStringList markersAfterBatch = describeMarkers(w.Markers);
    QVERIFY(!samePixels(w.Image2->bitmap(), mapBefore));

    s.pressUndo();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QVERIFY(samePixels(w.Image2->bitmap(), mapBefore));
    QVERIFY(samePixels(w.Image1->bitmap(), viewBefore));
    // Only the newest marker goes; the others of the batch stay.
    QCOMPARE(describeMarkers(w.Markers), markersAfterBatch.mid(0, 3));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("3"));
    QCOMPARE(w.UndoLineIndex, 1);
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.ListBox1->selectedIndex(), 1);
    QCOMPARE(w.LfullLine->text(), QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km"));
    QVERIFY(!w.UndoAvailable);

    // One step only: a second "^Z" changes nothing.
    s.pressUndo();
    QCOMPARE(w.Markers.count(), 3);
    QCOMPARE(w.SpotLineIndex, 1);
    QVERIFY(samePixels(w.Image2->bitmap(), mapBefore));
}

void SpotBatchTest::undoAfterSingleLine_data()
{
    QTest::addColumn<bool>("batchFirst");
    QTest::addColumn<int>("undoLine");

    QTest::newRow("after a file load, back to line 0") << false << 0;
    QTest::newRow("after a batch, back to where the batch began") << true << 1;
}

void SpotBatchTest::undoAfterSingleLine()
{
    QFETCH(bool, batchFirst);
    QFETCH(int, undoLine);

    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {ExampleRow, received("KP20le", "Q2BBB").row(), sent("PM95vq", "Q3CCC").row(),
                            received("QF22ab", "Q4DDD").row()});
    s.select(w.RB1);
    s.pressOne();
    if (batchFirst) {
        s.pressGo();
        s.clickLine(2);
    }
    QCOMPARE(w.SpotLineIndex, batchFirst ? 2 : 1);
    const QImage mapBefore = w.Image2->bitmap().copy();
    const QStringList markersBefore = describeMarkers(w.Markers);

    s.pressOne();
    QCOMPARE(w.SpotLineIndex, batchFirst ? 3 : 2);
    s.pressUndo();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QVERIFY(samePixels(w.Image2->bitmap(), mapBefore));
    QCOMPARE(w.UndoLineIndex, undoLine);
    QCOMPARE(w.SpotLineIndex, undoLine);
    QCOMPARE(w.ListBox1->selectedIndex(), undoLine);
    if (batchFirst) {
        // Line 2 was drawn again at the same place: its new marker had replaced the old one.
        QCOMPARE(w.Markers.count(), markersBefore.size() - 1);
    } else {
        QCOMPARE(describeMarkers(w.Markers), markersBefore);
    }
}

void SpotBatchTest::batchMatchesLineByLine_data()
{
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<int>("markers");
    QTest::addColumn<QString>("sourceGrid");
    QTest::addColumn<int>("errors");

    const QByteArray thick = changed(received("PM95vq", "Q3CCC"), [](SpotWords& x) { x.snr = "+12"; });
    const QByteArray thin = changed(sent("JJ00aa", "Q4DDD"), [](SpotWords& x) { x.snr = "-5"; });
    const QByteArray underMinimum = changed(received("KP20le", "Q2BBB"), [](SpotWords& x) { x.dist = "120"; });
    const QByteArray withoutHome = changed(received("KP20le", "Q2BBB"), [](SpotWords& x) { x.rxGrid = "JO31le"; });
    const QByteArray badDistance = changed(received("KP20le", "Q2BBB"), [](SpotWords& x) { x.dist = "far"; });

    // The example station comes twice: its second arrow replaces the first marker.
    QTest::newRow("mixed lines, ending on a line without home")
        << QByteArrayList{ExampleRow, ShortRow, sent("KP20le", "Q7BBB").row(), underMinimum, withoutHome, thick, thin,
                          received("QF22ab", "Q4EEE").row(), ExampleRow, withoutHome}
        << 5 << "JO31LE Q1AAA Tx" << 0;
    QTest::newRow("last arrow sent from home empties the source grid")
        << QByteArrayList{ExampleRow, sent("KP20le", "Q7BBB").row(), ShortRow} << 2 << "" << 0;
    QTest::newRow("a bad distance in the middle")
        << QByteArrayList{ExampleRow, badDistance, thick, withoutHome} << 2 << "PM95VQ Q3CCC Tx" << 1;

    const GeneratedSpots generated = generateSpots(150);
    QTest::newRow("150 lines") << generated.rows << generated.drawn << generated.lastSourceGrid << 0;
}

void SpotBatchTest::batchMatchesLineByLine()
{
    QFETCH(QByteArrayList, rows);
    QFETCH(int, markers);
    QFETCH(QString, sourceGrid);
    QFETCH(int, errors);

    const Outcome batch = processAll(rows, true);
    const Outcome single = processAll(rows, false);

    QCOMPARE(batch.errors.size(), errors);
    QCOMPARE(batch.errors, single.errors);
    QCOMPARE(batch.markers.size(), markers);
    QCOMPARE(batch.markers, single.markers);
    QVERIFY2(batch.captions.contains(QStringLiteral("ESrcGrid=") + sourceGrid),
             qPrintable(batch.captions.join(" | ")));
    QVERIFY(batch.captions.contains(QStringLiteral("LpfCount=") + QString::number(markers)));
    QCOMPARE(batch.captions, single.captions);
    QCOMPARE(batch.spotLine, rows.size());
    QCOMPARE(single.spotLine, rows.size());
    QCOMPARE(batch.selected, single.selected);
    QVERIFY2(samePixels(batch.map, single.map), "full-size maps differ");
    QVERIFY2(samePixels(batch.view, single.view), "views differ");
    QVERIFY2(samePixels(batch.composed, single.composed), "views with markers differ");
}

// A monthly archive is mostly rows that cannot involve home; the batch passes
// them over unread, and must still end exactly as reading every line does.
void SpotBatchTest::archiveBatchMatchesLineByLine()
{
    for (const int count : {161, 166}) { // ending on a spot of home's, and on a short line
        const QByteArrayList rows = archiveMonth(count);
        const Outcome batch = processAll(rows, true);
        const Outcome single = processAll(rows, false);
        QCOMPARE(batch.errors, single.errors);
        QCOMPARE(batch.errors.size(), 1); // the bad distance stops a batch all the same
        QVERIFY(batch.markers.size() >= 10);
        QCOMPARE(batch.markers, single.markers);
        QCOMPARE(batch.captions, single.captions);
        QCOMPARE(batch.spotLine, rows.size());
        QCOMPARE(batch.selected, single.selected);
        QVERIFY2(samePixels(batch.map, single.map), "full-size maps differ");
        QVERIFY2(samePixels(batch.composed, single.composed), "views with markers differ");
    }
}

QTEST_MAIN(SpotBatchTest)
#include "SpotBatchTest.moc"
