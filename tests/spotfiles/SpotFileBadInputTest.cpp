// Spot files that are not what the listing gives: binary data, NUL and other
// control bytes, CR-only line ends, invalid UTF-8, very long lines, words that
// are not numbers, and files that cannot be read. Each file is processed to its
// end with "go" and again with "1"; short lines are passed over, a bad integer
// ends its line with the error box, and nothing crashes or hangs.

#include "SpotWindowSession.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

using namespace spotfiles;

namespace {

// Anchors the text at both ends and escapes it, so a label must equal the string exactly; without
// escaping, the '+' in "+37dBm" or the '.' in "5.012W" would act as regex syntax.
QString literal(const QString& text) { return QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$'); }

// The error box text when a number word reads as empty, as it does once a scan has ended before
// the distance.
const QString BadEmpty = literal(QStringLiteral("\"\" is an invalid integer"));
// The summary of ExampleRow read whole; rows whose damage lies outside the words it shows expect
// this same text.
const QString ExampleSummary = literal(QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km"));
// Every word empty: what is left are the constant pieces of the summary.
const QString EmptySummary = literal(QStringLiteral("dB   dBm W km"));

// Starts from a default SpotWords, lets the caller change some words, and returns the assembled
// row, so each case differs from the default only where it says.
template <class Change> QByteArray changed(Change change)
{
    SpotWords w;
    change(w);
    return w.row();
}

// Yields 254 bytes, values 0 to 255 without 10 and 13, so the junk stays on one line; NUL comes
// first, which is what ends a scan at once in the first case.
QByteArray everyByteButLineEnds()
{
    QByteArray bytes;
    for (int c = 0; c < 256; ++c)
        if (c != '\n' && c != '\r')
            bytes += char(c);
    return bytes;
}

// Processes the whole list with one button, at most one click per line.
void processList(WindowSession& s, bool batch)
{
    kovrim::TForm01& w = s.w();
    const int lines = w.ListBox1->count();
    // Stops when the index reaches the line count, or after lines + 1 clicks so a button that does
    // not advance cannot hang the test; an empty list gets no click.
    for (int clicks = 0; w.SpotLineIndex < lines && clicks <= lines; ++clicks) {
        if (batch)
            s.pressGo();
        else
            s.pressOne();
    }
}

// Pairs each text with the pattern at the same index, so both the number and the order of error
// boxes must match.
bool allMatch(const QStringList& texts, const QStringList& patterns)
{
    if (texts.size() != patterns.size())
        return false;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (!QRegularExpression(patterns.at(i)).match(texts.at(i)).hasMatch())
            return false;
    return true;
}

} // namespace

class SpotFileBadInputTest : public QObject {
    Q_OBJECT

private slots:
    void oddSpotFile_data();
    void oddSpotFile();
    void unreadableSpotFile_data();
    void unreadableSpotFile();
};

void SpotFileBadInputTest::oddSpotFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("summary"); // pattern for the summary of line 0
    QTest::addColumn<QStringList>("errors"); // patterns, one per error box of one pass
    QTest::addColumn<int>("markers");

    const QByteArray junk = everyByteButLineEnds();
    // These words take 68 characters; with the 250 blanks added below, the distance starts at
    // character 319.
    const QByteArray wordsUpToRxGrid = "2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi";

    // A NUL in front: the scan ends at once and every word is empty.
    QTest::newRow("binary data with NUL bytes, then a spot")
        << junk + "\n" + ExampleRow + "\n" << 2 << EmptySummary << QStringList{BadEmpty} << 1;
    // Bytes after the last word of a spot change neither the summary nor the marker.
    QTest::newRow("binary data after the last word of a spot")
        << ExampleRow + ' ' + junk + "\n" << 1 << ExampleSummary << QStringList{} << 1;
    // The words before the NUL keep their values and the call is cut at it; the grid and every
    // later word are empty.
    QTest::newRow("NUL inside the reporter's call")
        << changed([](SpotWords& w) { w.rxCall = QByteArray("Q9\0ZZ", 5); }) << 1
        << literal("-25dB  Q9 +37dBm 5.012W km") << QStringList{BadEmpty} << 0;
    QTest::newRow("code 8 inside the date ends every word")
        << changed([](SpotWords& w) { w.date = "2018\b-03-04"; }) << 1 << EmptySummary << QStringList{BadEmpty} << 0;
    QTest::newRow("tabs in place of blanks") << QByteArray(ExampleRow).replace(' ', '\t') << 1 << ExampleSummary
                                             << QStringList{} << 1;
    // Replaces a double blank with codes 11 and 31; both act as separators, so the spot reads as
    // usual.
    QTest::newRow("other control codes from 9 up separate words")
        << QByteArray(ExampleRow).replace("  ", "\x0B\x1F") << 1 << ExampleSummary << QStringList{} << 1;
    // CR alone splits the file into three lines; the short one is passed over and the third, from
    // KP20le, draws a second marker.
    QTest::newRow("CR-only line ends")
        << ExampleRow + "\r" + ShortRow + "\r" + changed([](SpotWords& w) { w.txGrid = "KP20le"; }) + "\r" << 3
        << ExampleSummary << QStringList{} << 2;
    QTest::newRow("empty lines between CR line ends")
        << "\r\r" + ExampleRow << 3 << literal(QString()) << QStringList{} << 1;
    QTest::newRow("invalid UTF-8 in the last word")
        << changed([](SpotWords& w) { w.extra = "38\xFF\xFE" "52"; }) << 1 << ExampleSummary << QStringList{} << 1;
    QTest::newRow("invalid UTF-8 in the caller's call")
        << changed([](SpotWords& w) { w.txCall = "Q1\xC3" "AAA"; }) << 1 << ExampleSummary << QStringList{} << 1;
    // The patterns accept any characters where the bad byte stands, whatever the decoding makes of
    // it.
    QTest::newRow("invalid UTF-8 in the distance")
        << changed([](SpotWords& w) { w.dist = "62\xFF" "00"; }) << 1
        << QStringLiteral("^-25dB FN20qi Q9ZZZ \\+37dBm 5\\.012W 62.+00km$")
        << QStringList{QStringLiteral("^\"62.+00\" is an invalid integer$")} << 0;
    // A byte order mark before the first word leaves the spot as it is.
    QTest::newRow("UTF-8 byte order mark before a spot") << "\xEF\xBB\xBF" + ExampleRow + "\r\n" << 1
                                                         << ExampleSummary << QStringList{} << 1;
    // The padding fills the line to exactly 10,000 characters: the row, one blank, then Z.
    QTest::newRow("10,000 characters after a whole spot")
        << ExampleRow + ' ' + QByteArray(10000 - ExampleRow.size() - 1, 'Z') << 1 << ExampleSummary << QStringList{}
        << 1;
    QTest::newRow("10,000 characters, the distance past the 255th")
        << (wordsUpToRxGrid + QByteArray(250, ' ') + "6200 3852 ").leftJustified(10000, 'Z') << 1
        << literal("-25dB FN20qi Q9ZZZ +37dBm 5.012W km") << QStringList{BadEmpty} << 0;
    // A single word longer than any field leaves every word empty.
    QTest::newRow("one word of 10,000 characters")
        << QByteArray(10000, 'A') << 1 << EmptySummary << QStringList{BadEmpty} << 0;
    // A bad distance ends only its own line: the third line still draws, giving two markers.
    QTest::newRow("distance in words, between two spots")
        << ExampleRow + "\n" + changed([](SpotWords& w) { w.dist = "far"; w.txGrid = "KP20le"; }) + "\n" +
               changed([](SpotWords& w) { w.txGrid = "PM95vq"; })
        << 3 << ExampleSummary << QStringList{literal("\"FAR\" is an invalid integer")} << 2;
    QTest::newRow("distance with a thousands separator")
        << changed([](SpotWords& w) { w.dist = "6,200"; }) << 1 << literal("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6,200km")
        << QStringList{literal("\"6,200\" is an invalid integer")} << 0;
    QTest::newRow("signal report in words")
        << changed([](SpotWords& w) { w.snr = "weak"; }) << 1 << literal("weakdB FN20qi Q9ZZZ +37dBm 5.012W 6200km")
        << QStringList{literal("\"WEAK\" is an invalid integer")} << 0;
    QTest::newRow("empty file") << QByteArray() << 0 << literal("LfullLine") << QStringList{} << 0;
    // Blank and tab-only lines still count as lines, four here, and draw nothing.
    QTest::newRow("only empty and blank lines")
        << QByteArray("\n\n   \n\t\t\n") << 4 << literal(QString()) << QStringList{} << 0;
}

void SpotFileBadInputTest::oddSpotFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    QFETCH(QString, summary);
    QFETCH(QStringList, errors);
    QFETCH(int, markers);

    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeFile("t1.txt", bytes);
    s.select(w.RB1);
    // Loading alone must raise no error box; errors come only from processing.
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.ListBox1->count(), lines);
    QVERIFY2(QRegularExpression(summary).match(w.LfullLine->text()).hasMatch(), qPrintable(w.LfullLine->text()));

    processList(s, true);
    QVERIFY2(allMatch(s.errors, errors), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.SpotLineIndex, lines);
    QCOMPARE(w.Markers.count(), markers);

    // The same lines once more, from t2.txt, with "1": the same errors, and the
    // arrows replace the markers of the same stations.
    s.writeFile("t2.txt", bytes);
    s.errors.clear();
    s.select(w.RB2);
    QCOMPARE(w.SpotLineIndex, 0);
    processList(s, false);
    QVERIFY2(allMatch(s.errors, errors), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.SpotLineIndex, lines);
    QCOMPARE(w.Markers.count(), markers);
}

void SpotFileBadInputTest::unreadableSpotFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("missing") << "missing";
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("no read permission") << "unreadable";
}

void SpotFileBadInputTest::unreadableSpotFile()
{
    QFETCH(QString, kind);
    // Root reads the file despite its permissions, so this case would not fail to load.
    if (kind == QLatin1String("unreadable") && geteuid() == 0)
        QSKIP("root reads files without read permission");

    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {ExampleRow, ShortRow});
    s.select(w.RB1);
    // One line of t1.txt is processed first, so the failed load can be checked against a known
    // index, a marker and the colours.
    s.pressOne();
    QCOMPARE(w.SpotLineIndex, 1);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));

    if (kind == QLatin1String("folder")) {
        // A folder named t3.txt stands where the file is expected; in the "missing" case nothing
        // is created at all.
        QVERIFY(QDir(s.path(QString())).mkdir(QStringLiteral("t3.txt")));
    } else if (kind == QLatin1String("unreadable")) {
        s.writeSpots("t3.txt", {ExampleRow});
        // Only the owner's write bit remains, so opening the file for reading fails.
        QVERIFY(QFile::setPermissions(s.path(QStringLiteral("t3.txt")), QFileDevice::WriteOwner));
    }

    s.select(w.RB3);

    // Exactly one error box, naming the file, and an emptied list.
    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors.front().contains(QStringLiteral("t3.txt")), qPrintable(s.errors.front()));
    QCOMPARE(w.ListBox1->count(), 0);
    QCOMPARE(colourText(w.PathColor), colourText(0xA00000));
    QCOMPARE(colourText(w.MarkerColor), colourText(0xFFFF00));
    // The line indexes keep the values they had before the failed load.
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.UndoLineIndex, 0);

    s.errors.clear();
    // On the empty list both buttons run without errors and leave the marker drawn from t1.txt
    // alone.
    s.pressOne();
    s.pressGo();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
}

QTEST_MAIN(SpotFileBadInputTest)
#include "SpotFileBadInputTest.moc"
