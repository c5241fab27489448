// Choosing a spot file with the radio buttons "1", "2", "3": the list it loads,
// the colour pair of the file, the line counters, the summary of the selected
// line, a line picked by the user, a file that is missing, and the buttons "1"
// and "go" when there is nothing left to draw.

#include "SpotWindowSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using kovrim::platform::ColorRef;
using namespace spotfiles;

namespace {

QStringList asLines(const QByteArrayList& rows)
{
    QStringList lines;
    for (const QByteArray& r : rows)
        lines << QString::fromUtf8(r);
    return lines;
}

QRadioButton* fileButton(kovrim::TForm01& w, int number)
{
    return number == 1 ? w.RB1 : number == 2 ? w.RB2 : w.RB3;
}

int pixelsOfColour(const QImage& image, ColorRef colour)
{
    const QRgb rgb = kovrim::platform::toQColor(colour).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += countInRow(image, y, rgb);
    return n;
}

} // namespace

class SpotFileSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void loadSpotFile_data();
    void loadSpotFile();
    void clickingSelectedFileAgain_data();
    void clickingSelectedFileAgain();
    void userPickedLineIsProcessedNext();
    void pickingTheSelectedLineAgain_data();
    void pickingTheSelectedLineAgain();
    void missingSpotFileKeepsColoursAndCounters();
    void nothingLeftToDraw_data();
    void nothingLeftToDraw();
};

void SpotFileSelectionTest::loadSpotFile_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<ColorRef>("pathColour");
    QTest::addColumn<ColorRef>("markerColour");
    QTest::addColumn<QByteArray>("firstRow");
    QTest::addColumn<QString>("summary");

    SpotWords second;
    second.snr = "-7";
    second.rxCall = "Q8YYY";
    second.dist = "700";
    SpotWords noDbm;
    noDbm.dbm.clear();

    QTest::newRow("RB1 loads t1.txt, dark blue and cyan")
        << 1 << "t1.txt" << ColorRef(0xA00000) << ColorRef(0xFFFF00) << ExampleRow
        << "-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km";
    QTest::newRow("RB2 loads t2.txt, green and light green")
        << 2 << "t2.txt" << ColorRef(0x008000) << ColorRef(0x00FF00) << second.row()
        << "-7dB FN20qi Q8YYY +37dBm 5.012W 700km";
    QTest::newRow("RB3 loads t3.txt, olive and yellow; a row without dBm")
        << 3 << "t3.txt" << ColorRef(0x008080) << ColorRef(0x00FFFF) << noDbm.row()
        << "-25dB FN20qi Q9ZZZ dBm 5.012W 6200km";
}

void SpotFileSelectionTest::loadSpotFile()
{
    QFETCH(int, button);
    QFETCH(QString, file);
    QFETCH(ColorRef, pathColour);
    QFETCH(ColorRef, markerColour);
    QFETCH(QByteArray, firstRow);
    QFETCH(QString, summary);

    WindowSession s;
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    kovrim::TForm01& w = s.w();

    // Every file exists, each with its own lines, so the list shows which was read.
    const QByteArrayList rows{firstRow, ShortRow};
    for (int n = 1; n <= 3; ++n) {
        const QString name = QStringLiteral("t%1.txt").arg(n);
        s.writeSpots(name, name == file ? rows : QByteArrayList{SpotWords{}.row(), ShortRow, ShortRow});
    }
    const int other = button == 1 ? 3 : 1;
    s.select(fileButton(w, other));
    QCOMPARE(w.ListBox1->count(), 3);

    // Counters and colours away from what the load must set.
    w.SpotLineIndex = 7;
    w.UndoLineIndex = 5;
    w.PathColor = 0;
    w.MarkerColor = 0;

    s.select(fileButton(w, button));

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(fileButton(w, n)->isChecked(), n == button);
    QCOMPARE(w.ListBox1->lines(), asLines(rows));
    QCOMPARE(colourText(w.PathColor), colourText(pathColour));
    QCOMPARE(colourText(w.MarkerColor), colourText(markerColour));
    QCOMPARE(w.SpotLineIndex, 0);
    QCOMPARE(w.UndoLineIndex, 0);
    QCOMPARE(w.ListBox1->selectedIndex(), 0);
    QCOMPARE(w.LfullLine->text(), summary);

    // The pair is the one the first line is then drawn with.
    QCOMPARE(pixelsOfColour(w.Image2->bitmap(), pathColour), 0);
    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(colourText(w.Markers.markers().back().color), colourText(markerColour));
    QVERIFY(pixelsOfColour(w.Image2->bitmap(), pathColour) > 0);
}

void SpotFileSelectionTest::clickingSelectedFileAgain_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("reloads");

    // "1" has a click handler of its own besides the change handler: clicking it
    // again reads t1.txt again, after the user has edited it. "2" and "3" only
    // react to a change, so a second click leaves their list as it is.
    QTest::newRow("RB1 reads its file again") << 1 << true;
    QTest::newRow("RB2 stays as it is") << 2 << false;
    QTest::newRow("RB3 stays as it is") << 3 << false;
}

void SpotFileSelectionTest::clickingSelectedFileAgain()
{
    QFETCH(int, button);
    QFETCH(bool, reloads);

    WindowSession s;
    kovrim::TForm01& w = s.w();
    const QString file = QStringLiteral("t%1.txt").arg(button);
    s.writeSpots(file, {ExampleRow, ShortRow});
    QRadioButton* own = fileButton(w, button);
    QTest::mouseClick(own, Qt::LeftButton);
    QVERIFY(own->isChecked());
    s.pressOne();
    QCOMPARE(w.SpotLineIndex, 1);

    const QByteArrayList edited{ShortRow, ExampleRow, ExampleRow};
    s.writeSpots(file, edited);
    QTest::mouseClick(own, Qt::LeftButton);

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QVERIFY2(own->isChecked(), "the selected file button was cleared by a click on it");
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(fileButton(w, n)->isChecked(), n == button);
    QVERIFY(w.RB20000->isChecked());
    if (reloads) {
        QCOMPARE(w.ListBox1->lines(), asLines(edited));
        QCOMPARE(w.SpotLineIndex, 0);
        QCOMPARE(w.ListBox1->selectedIndex(), 0);
    } else {
        QCOMPARE(w.ListBox1->lines(), asLines({ExampleRow, ShortRow}));
        QCOMPARE(w.SpotLineIndex, 1);
    }
    // The file's colours still apply to the next line.
    w.PathColor = 0;
    s.pressOne();
    QVERIFY(w.PathColor != 0);
}

void SpotFileSelectionTest::userPickedLineIsProcessedNext()
{
    WindowSession s;
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    kovrim::TForm01& w = s.w();

    SpotWords third;
    third.txCall = "Q2BBB";
    third.txGrid = "KP20le";
    third.snr = "-3";
    third.rxCall = "Q9YYY";
    third.dist = "7100";
    s.writeSpots("t1.txt", {ShortRow, ExampleRow, third.row()});
    s.select(w.RB1);

    // Line 0 is too short to be a spot: its summary stays empty.
    QCOMPARE(w.ListBox1->selectedIndex(), 0);
    QCOMPARE(w.LfullLine->text(), QString());

    s.clickLine(2);
    QCOMPARE(w.ListBox1->selectedIndex(), 2);
    QCOMPARE(w.SpotLineIndex, 2);
    QCOMPARE(w.LfullLine->text(), QStringLiteral("-3dB FN20qi Q9YYY +37dBm 5.012W 7100km"));

    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
    QVERIFY2(w.Markers.markers().back().hint.startsWith(QStringLiteral("KP20LE Q2BBB Tx\r\n")),
             qPrintable(w.Markers.markers().back().hint));
    QCOMPARE(w.SpotLineIndex, 3);
    QCOMPARE(w.ListBox1->selectedIndex(), 2); // the list is exhausted: the selection stays

    // Picking an earlier line makes it the next one again.
    s.clickLine(1);
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.LfullLine->text(), QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km"));
    s.pressOne();
    QCOMPARE(w.Markers.count(), 2);
    QVERIFY(w.Markers.markers().back().hint.startsWith(QStringLiteral("JO31LE Q1AAA Tx\r\n")));
    QCOMPARE(w.SpotLineIndex, 2);
    QCOMPARE(w.ListBox1->selectedIndex(), 2);
}

void SpotFileSelectionTest::pickingTheSelectedLineAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click on the selected line") << "click";
    QTest::newRow("Down on the last line") << "down";
    QTest::newRow("End on the last line") << "end";
}

// After "go" has used up the list, its last line stays selected. Picking that
// same line, by mouse or keyboard, makes it the next line to draw although the
// selected row does not change.
void SpotFileSelectionTest::pickingTheSelectedLineAgain()
{
    QFETCH(QString, how);
    WindowSession s;
    kovrim::TForm01& w = s.w();
    SpotWords second;
    second.txCall = "Q2BBB";
    second.txGrid = "KP20le";
    s.writeSpots("t1.txt", {ExampleRow, second.row()});
    s.select(w.RB1);
    s.pressGo();
    QCOMPARE(w.SpotLineIndex, 2);
    QCOMPARE(w.ListBox1->selectedIndex(), 1);
    s.removeBackup();

    if (how == QLatin1String("click")) {
        s.clickLine(1);
    } else {
        w.ListBox1->setFocus();
        QTest::keyClick(w.ListBox1, how == QLatin1String("down") ? Qt::Key_Down : Qt::Key_End);
    }
    QCOMPARE(w.ListBox1->selectedIndex(), 1);
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.LfullLine->text(), QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km"));

    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QVERIFY2(s.backupExists(), "\"1\" did not process the picked line");
    QCOMPARE(w.SpotLineIndex, 2);
    QCOMPARE(w.ESrcGrid->text(), QStringLiteral("KP20LE Q2BBB Tx"));
}

void SpotFileSelectionTest::missingSpotFileKeepsColoursAndCounters()
{
    WindowSession s;
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    kovrim::TForm01& w = s.w();

    SpotWords b;
    b.txCall = "Q2BBB";
    b.txGrid = "KP20le";
    SpotWords c;
    c.txCall = "Q3CCC";
    c.txGrid = "PM95vq";
    s.writeSpots("t1.txt", {ExampleRow, b.row(), c.row(), ShortRow});
    s.select(w.RB1);
    s.pressOne(); // SpotLineIndex 1
    s.pressGo();  // batch from line 1: UndoLineIndex 1, list exhausted
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.SpotLineIndex, 4);
    QCOMPARE(w.UndoLineIndex, 1);

    s.select(w.RB2); // there is no t2.txt

    QVERIFY(!s.errors.isEmpty());
    for (const QString& e : std::as_const(s.errors))
        QVERIFY2(e.contains(QStringLiteral("t2.txt")), qPrintable(e));
    QCOMPARE(w.ListBox1->count(), 0);
    QCOMPARE(colourText(w.PathColor), colourText(0xA00000));
    QCOMPARE(colourText(w.MarkerColor), colourText(0xFFFF00));
    QCOMPARE(w.SpotLineIndex, 4);
    QCOMPARE(w.UndoLineIndex, 1);
    QVERIFY(w.RB2->isChecked());
    QVERIFY(!w.RB1->isChecked());

    // With nothing in the list, "1" and "go" draw nothing.
    const int markers = w.Markers.count();
    s.errors.clear();
    s.pressOne();
    s.pressGo();
    QCOMPARE(w.Markers.count(), markers);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
}

void SpotFileSelectionTest::nothingLeftToDraw_data()
{
    QTest::addColumn<bool>("fileLoaded");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("coloursOfFile");

    QTest::newRow("\"1\" at the end of the list takes the file's colours only") << true << false << true;
    QTest::newRow("\"go\" at the end of the list changes nothing") << true << true << false;
    QTest::newRow("\"1\" with no file selected changes nothing") << false << false << false;
    QTest::newRow("\"go\" with no file selected changes nothing") << false << true << false;
}

void SpotFileSelectionTest::nothingLeftToDraw()
{
    QFETCH(bool, fileLoaded);
    QFETCH(bool, batch);
    QFETCH(bool, coloursOfFile);

    WindowSession s;
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    kovrim::TForm01& w = s.w();
    if (fileLoaded) {
        s.writeSpots("t1.txt", {ShortRow, ExampleRow});
        s.select(w.RB1);
        s.pressGo();
        QCOMPARE(w.SpotLineIndex, 2);
        QCOMPARE(w.Markers.count(), 1);
    }
    // The calculate command's colours, so a change to the file's pair shows.
    w.PathColor = 0x000080;
    w.MarkerColor = 0x0000FF;
    s.removeBackup();

    const QImage map = w.Image2->bitmap().copy();
    const QImage view = w.Image1->bitmap().copy();
    const int markers = w.Markers.count();
    const int spotLine = w.SpotLineIndex;
    const int undoLine = w.UndoLineIndex;
    const int selected = w.ListBox1->selectedIndex();
    const bool undoAvailable = w.UndoAvailable;
    const auto captions = s.captions();

    if (batch)
        s.pressGo();
    else
        s.pressOne();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QVERIFY2(!s.backupExists(), "an undo backup was taken");
    QCOMPARE(colourText(w.PathColor), colourText(coloursOfFile ? 0xA00000 : 0x000080));
    QCOMPARE(colourText(w.MarkerColor), colourText(coloursOfFile ? 0xFFFF00 : 0x0000FF));
    QVERIFY(samePixels(w.Image2->bitmap(), map));
    QVERIFY(samePixels(w.Image1->bitmap(), view));
    QCOMPARE(w.Markers.count(), markers);
    QCOMPARE(w.SpotLineIndex, spotLine);
    QCOMPARE(w.UndoLineIndex, undoLine);
    QCOMPARE(w.ListBox1->selectedIndex(), selected);
    QCOMPARE(w.UndoAvailable, undoAvailable);
    QVERIFY(s.captions() == captions);
}

QTEST_MAIN(SpotFileSelectionTest)
#include "SpotFileSelectionTest.moc"
