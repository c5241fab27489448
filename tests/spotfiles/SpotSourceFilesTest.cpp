// Spot files holding rows of the monthly archive and of query exports (CSV and
// tab-separated, with a header), alone or mixed with listing rows, comments and
// damaged rows. Each such file must draw exactly what the file of the equivalent
// listing rows draws, show the same summaries, pass over what is no spot without a
// message, and a big file is read line by line while a bar shows the progress.

#include "SpotWindowSession.h"

#include "spots/SpotFileProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace spotfiles;

namespace {

// Four spots at home FN20qi, in the words of the listing: two received at home,
// one sent from home with a positive SNR, one that does not involve home, and
// one under the 500 km minimum.
SpotWords spotA() { return SpotWords{}; } // Q1AAA JO31le heard by Q9ZZZ FN20qi

SpotWords spotB()
{
    SpotWords w;
    w.date = "2018-03-05";
    w.time = "23:58";
    w.txCall = "Q9ZZZ";
    w.txGrid = "FN20qi";
    w.freq = "7.040100";
    w.snr = "+3";
    w.drift = "-1";
    w.dbm = "+23";
    w.watts = "0.200";
    w.rxCall = "Q2BBB";
    w.rxGrid = "KP20le";
    w.dist = "6700";
    w.extra = "4163";
    return w;
}

SpotWords spotC()
{
    SpotWords w;
    w.time = "10:24";
    w.txCall = "Q3CCC";
    w.txGrid = "PM95vq";
    w.freq = "10.140200";
    w.snr = "-12";
    w.dbm = "+30";
    w.watts = "1.000";
    w.dist = "10900";
    w.extra = "6773";
    return w;
}

SpotWords notHome()
{
    SpotWords w;
    w.txCall = "Q4DDD";
    w.txGrid = "JN58td";
    w.rxCall = "Q5EEE";
    w.rxGrid = "IO91wm";
    w.dist = "900";
    w.extra = "559";
    return w;
}

SpotWords underMinimum()
{
    SpotWords w;
    w.txCall = "Q6FFF";
    w.txGrid = "FN31pr";
    w.dist = "300";
    w.extra = "186";
    return w;
}

// The same spots as archive rows (unix time 1520158920 is 2018-03-04 10:22 UTC).
const QByteArray ArchiveA = "3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200,296,14,1.9.1,0";
const QByteArray ArchiveB = "3156412742,1520294280,Q2BBB,KP20le,3,7.040100,Q9ZZZ,FN20qi,23,-1,6700,35,7,1.9.1,0";
const QByteArray ArchiveC = "3156412743,1520159040,Q9ZZZ,FN20qi,-12,10.140200,Q3CCC,PM95vq,30,0,10900,330,10,1.9.1,0";
const QByteArray ArchiveNotHome = "3156412744,1520158920,Q5EEE,IO91wm,-25,14.097082,Q4DDD,JN58td,37,0,900,300,14,1.9.1,0";
const QByteArray ArchiveUnderMinimum = "3156412745,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q6FFF,FN31pr,37,0,300,30,14,1.9.1,0";

// Quoted, as spreadsheets write them, and an old row without the last columns.
const QByteArray QuotedA =
    R"("3156412741","1520158920","Q9ZZZ","FN20qi","-25","14.097082","Q1AAA","JO31le","37","0","6200","296","14","1.9.1","0")";
const QByteArray OldB = "56412742,1520294280,Q2BBB,KP20le,3,7.0401,Q9ZZZ,FN20qi,23,-1,6700";

const QByteArray CsvHeader = "id,time,band,rx_sign,rx_lat,rx_lon,rx_loc,tx_sign,tx_lat,tx_lon,tx_loc,distance,azimuth,"
                             "rx_azimuth,frequency,power,snr,drift,version,code";
const QByteArray CsvA = "1,2018-03-04 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q1AAA,51.2,6.7,JO31le,6200,296,52,14097082,37,-25,0,1.9.1,0";
const QByteArray CsvB = "2,2018-03-05 23:58:00,7,Q2BBB,42.5,143.0,KP20le,Q9ZZZ,40.6,-74.2,FN20qi,6700,35,300,7040100,23,3,-1,1.9.1,0";
const QByteArray CsvC = "3,2018-03-04 10:24:00,10,Q9ZZZ,40.6,-74.2,FN20qi,Q3CCC,35.7,139.7,PM95vq,10900,330,20,10140200,30,-12,0,1.9.1,0";
const QByteArray CsvNotHome = "4,2018-03-04 10:22:00,14,Q5EEE,51.5,0.0,IO91wm,Q4DDD,48.1,11.6,JN58td,900,300,120,14097082,37,-25,0,1.9.1,0";
const QByteArray CsvUnderMinimum = "5,2018-03-04 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q6FFF,41.7,-71.4,FN31pr,300,30,210,14097082,37,-25,0,1.9.1,0";

const QByteArray TsvHeader = "tx_sign\ttx_loc\tfrequency\tsnr\tpower\trx_sign\trx_loc\tdistance\ttime\tdrift\tband";
const QByteArray TsvA = "Q1AAA\tJO31le\t14097082\t-25\t37\tQ9ZZZ\tFN20qi\t6200\t2018-03-04 10:22:00\t0\t14";
const QByteArray TsvB = "Q9ZZZ\tFN20qi\t7040100\t3\t23\tQ2BBB\tKP20le\t6700\t2018-03-05 23:58:00\t-1\t7";
const QByteArray TsvC = "Q3CCC\tPM95vq\t10140200\t-12\t30\tQ9ZZZ\tFN20qi\t10900\t2018-03-04 10:24:00\t0\t10";
const QByteArray TsvNotHome = "Q4DDD\tJN58td\t14097082\t-25\t37\tQ5EEE\tIO91wm\t900\t2018-03-04 10:22:00\t0\t14";
const QByteArray TsvUnderMinimum = "Q6FFF\tFN31pr\t14097082\t-25\t37\tQ9ZZZ\tFN20qi\t300\t2018-03-04 10:22:00\t0\t14";

// The column names the monthly archive documents above its rows.
const QByteArray ArchiveHeader = "spot_id,timestamp,reporter,reporter_grid,snr,frequency,call_sign,grid,power,drift,"
                                 "distance,azimuth,band,version,code";

// The CSV export with the frequency written in MHz.
const QByteArray CsvMhzA = "1,2018-03-04 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q1AAA,51.2,6.7,JO31le,6200,296,52,14.097082,37,-25,0,1.9.1,0";
const QByteArray CsvMhzB = "2,2018-03-05 23:58:00,7,Q2BBB,42.5,143.0,KP20le,Q9ZZZ,40.6,-74.2,FN20qi,6700,35,300,7.0401,23,3,-1,1.9.1,0";
// A day that does not exist: a damaged row, though it would be a spot at home.
const QByteArray Csv31February = "6,2018-02-31 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q7GGG,35.7,139.7,PM95vq,10900,330,20,10140200,30,-12,0,1.9.1,0";

QByteArrayList wordsOf(const SpotWords& w)
{
    QByteArrayList words{w.date, w.time, w.txCall, w.freq, w.snr, w.drift, w.txGrid};
    if (!w.dbm.isEmpty())
        words << w.dbm;
    return words << w.watts << w.rxCall << w.rxGrid << w.dist << w.extra;
}

// A row copied from a spreadsheet: single tabs, no padding, under 90 bytes.
QByteArray tabRow(const SpotWords& w) { return w.date + ' ' + wordsOf(w).mid(1).join('\t'); }

// A row copied from the page with its cells padded by no-break spaces.
QByteArray noBreakRow(const SpotWords& w) { return "\xC2\xA0" + wordsOf(w).join(" \xC2\xA0\xC2\xA0 ") + "\xC2\xA0"; }

// The listing page as pasted today: the azimuth where the miles were, then the mode.
QByteArray withAzimuth(SpotWords w, const QByteArray& azimuth)
{
    w.extra = azimuth + "   WSPR-2";
    return w.row();
}

QByteArrayList listingRows() { return {spotA().row(), spotB().row(), notHome().row(), spotC().row(), underMinimum().row()}; }

QStringList describeMarkers(const kovrim::MarkerList& markers)
{
    QStringList out;
    for (const kovrim::Marker& m : markers.markers())
        out << QStringLiteral("%1,%2 %3 %4 %5").arg(m.left).arg(m.top).arg(m.size).arg(colourText(m.color), m.hint);
    return out;
}

/// Everything a user can see after "go" has run through a file.
struct Outcome {
    QImage map;
    QImage view;
    QImage composed;
    QStringList markers;
    std::map<QString, QString> captions;
    QStringList errors;
};

Outcome drawAll(const QByteArrayList& rows)
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", rows);
    s.select(w.RB1);
    s.pressGo();
    Outcome o;
    o.map = w.Image2->bitmap().copy();
    o.view = w.Image1->bitmap().copy();
    o.composed = w.Image1->composed();
    o.markers = describeMarkers(w.Markers);
    o.captions = s.captions();
    o.errors = s.errors;
    if (w.SpotLineIndex != w.ListBox1->count())
        o.errors << QStringLiteral("the batch stopped at line %1").arg(w.SpotLineIndex);
    return o;
}

void compareOutcomes(const Outcome& actual, const Outcome& expected)
{
    QVERIFY2(actual.errors.isEmpty(), qPrintable(actual.errors.join(" | ")));
    QVERIFY2(expected.errors.isEmpty(), qPrintable(expected.errors.join(" | ")));
    QCOMPARE(actual.markers, expected.markers);
    for (const auto& [name, text] : expected.captions)
        QCOMPARE(name + QLatin1Char('=') + actual.captions.at(name), name + QLatin1Char('=') + text);
    QVERIFY2(samePixels(actual.map, expected.map), "the full-size map differs");
    QVERIFY2(samePixels(actual.view, expected.view), "the view differs");
    QVERIFY2(samePixels(actual.composed, expected.composed), "the view with its markers differs");
}

/// Records the progress bar of the spot files: how often it was painted, with
/// which values, and whether it is still there.
class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~ProgressWatch() override { window_->removeEventFilter(this); }

    QList<int> paintedValues;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The bar is made while the work runs: watch every new child for paints.
        if (watched == window_ && event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("PbSpots"))
            if (const auto* bar = qobject_cast<QProgressBar*>(watched))
                paintedValues << bar->value();
        return false;
    }

private:
    QWidget* window_;
};

const QString ExampleSummary = QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km");

} // namespace

class SpotSourceFilesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { kovrim::SpotFileProgress::setShowDelayForTests(std::nullopt); }

    void eachFormDrawsAsItsListingRows_data();
    void eachFormDrawsAsItsListingRows();
    void mixedFileDrawsAsListingFile();
    void summaryOfEachLine();
    void headersCommentsAndDamagedRowsArePassedOver();
    void emptyMinimumStopsAConvertedRowAsAListingRow();
    void tablePasteIsSummarisedAndDrawn();
    void incompleteExportHeaderIsReportedOnce();
    void bigArchiveIsReadOnDemand();
    void progressIsPaintedWithinTheHandler_data();
    void progressIsPaintedWithinTheHandler();
};

void SpotSourceFilesTest::eachFormDrawsAsItsListingRows_data()
{
    QTest::addColumn<QByteArrayList>("rows");
    QTest::newRow("archive rows") << QByteArrayList{ArchiveA, ArchiveB, ArchiveNotHome, ArchiveC, ArchiveUnderMinimum};
    QTest::newRow("quoted and old archive rows")
        << QByteArrayList{QuotedA, OldB, ArchiveNotHome, ArchiveC, ArchiveUnderMinimum};
    QTest::newRow("CSV export with its header")
        << QByteArrayList{CsvHeader, CsvA, CsvB, CsvNotHome, CsvC, CsvUnderMinimum};
    QTest::newRow("tab-separated export with its header")
        << QByteArrayList{TsvHeader, TsvA, TsvB, TsvNotHome, TsvC, TsvUnderMinimum};
    QTest::newRow("listing with the azimuth for the miles")
        << QByteArrayList{withAzimuth(spotA(), "296"), withAzimuth(spotB(), "35"), withAzimuth(notHome(), "300"),
                          withAzimuth(spotC(), "330"), withAzimuth(underMinimum(), "30")};
    QTest::newRow("archive under its documented column names")
        << QByteArrayList{ArchiveHeader, ArchiveA, ArchiveB, ArchiveNotHome, ArchiveC, ArchiveUnderMinimum};
    QTest::newRow("archive column names with a quote that never closes")
        << QByteArrayList{'"' + ArchiveHeader, ArchiveA, ArchiveB, ArchiveNotHome, ArchiveC, ArchiveUnderMinimum};
    QTest::newRow("archive column names after more blanks than are looked at")
        << QByteArrayList{QByteArray(5000, ' ') + ArchiveHeader, ArchiveA, ArchiveB, ArchiveNotHome, ArchiveC,
                          ArchiveUnderMinimum};
    QTest::newRow("listing copied from a spreadsheet, single tabs")
        << QByteArrayList{tabRow(spotA()), tabRow(spotB()), tabRow(notHome()), tabRow(spotC()), tabRow(underMinimum())};
    QTest::newRow("listing cells padded with no-break spaces")
        << QByteArrayList{noBreakRow(spotA()), noBreakRow(spotB()), noBreakRow(notHome()), noBreakRow(spotC()),
                          noBreakRow(underMinimum())};
    QTest::newRow("CSV export, frequencies in MHz, a 31 February")
        << QByteArrayList{CsvHeader, CsvMhzA, CsvMhzB, CsvNotHome, Csv31February, CsvC, CsvUnderMinimum};
}

void SpotSourceFilesTest::eachFormDrawsAsItsListingRows()
{
    QFETCH(QByteArrayList, rows);
    const Outcome expected = drawAll(listingRows());
    QCOMPARE(expected.markers.size(), 3);
    compareOutcomes(drawAll(rows), expected);
}

void SpotSourceFilesTest::mixedFileDrawsAsListingFile()
{
    const QByteArray damagedArchive = "3156412746,1520158920,Q9ZZZ,FN20qi,-2x,14.097082,Q7GGG,KP20le,37,0,6200";
    const QByteArray damagedExport = "4,2018-03-04 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q8HHH,35.7,139.7";
    const QByteArrayList mixed{
        "# spots of 4 and 5 March 2018, from three sources",
        spotA().row(),
        damagedArchive,
        ArchiveB,
        CsvHeader,
        ArchiveNotHome,
        damagedExport,
        CsvC,
        "",
        ShortRow,
        underMinimum().row(),
    };
    compareOutcomes(drawAll(mixed), drawAll(listingRows()));
}

void SpotSourceFilesTest::summaryOfEachLine()
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    const QByteArray damaged = "3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0";
    s.writeSpots("t1.txt", {"# comment", TsvHeader, TsvB, ArchiveA, QuotedA, damaged, CsvHeader, CsvA});
    s.select(w.RB1);
    const QString summaryB = QStringLiteral("+3dB KP20le Q2BBB +23dBm 0.200W 6700km");
    const QString expected[] = {QString(), QString(), summaryB, ExampleSummary, ExampleSummary,
                                QString(), QString(), ExampleSummary};
    for (int i = 0; i < 8; ++i) {
        s.clickLine(i);
        QCOMPARE(w.ListBox1->selectedIndex(), i);
        QCOMPARE(QString::number(i) + QLatin1Char(' ') + w.LfullLine->text(),
                 QString::number(i) + QLatin1Char(' ') + expected[i]);
    }
    // The list shows the lines as the file has them.
    QCOMPARE(w.ListBox1->line(1), QString::fromLatin1(TsvHeader));
    QCOMPARE(w.ListBox1->line(4), QString::fromLatin1(QuotedA));
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
}

void SpotSourceFilesTest::headersCommentsAndDamagedRowsArePassedOver()
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    // Each is longer than 90 characters, so none is passed over for its length.
    const QByteArrayList rows{
        "# " + QByteArray(100, '-'),
        CsvHeader,
        "3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,far,296,14,1.9.1 of a long name,0",
        "5,2018-03-04 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q1AAA,51.2,6.7,JO31le,6200,296,52,fourteen MHz,37,-25,0,1.9.1,0",
        TsvHeader,
    };
    s.writeSpots("t1.txt", rows);
    s.select(w.RB1);
    QCOMPARE(w.LfullLine->text(), QString());

    // "1" consumes a line each, takes its backup and draws nothing.
    for (int i = 0; i < 2; ++i) {
        s.removeBackup();
        s.pressOne();
        QCOMPARE(w.SpotLineIndex, i + 1);
        QVERIFY(s.backupExists());
    }
    s.pressGo();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.SpotLineIndex, rows.size());
    QCOMPARE(w.Markers.count(), 0);
    QCOMPARE(w.ESrcGrid->text(), QString());
    QCOMPARE(w.LfullLine->text(), QString());
}

void SpotSourceFilesTest::emptyMinimumStopsAConvertedRowAsAListingRow()
{
    // The minimum is read for every spot line; a header before it is no spot line.
    for (const QByteArrayList& rows : {QByteArrayList{ShortRow, ExampleRow}, QByteArrayList{CsvHeader, CsvA},
                                       QByteArrayList{"# archive", ArchiveA}}) {
        WindowSession s;
        kovrim::TForm01& w = s.w();
        s.writeSpots("t1.txt", rows);
        s.select(w.RB1);
        s.typeMinKm(QString());
        s.pressGo();
        QCOMPARE(s.errors, QStringList{QStringLiteral("\"\" is an invalid integer")});
        QCOMPARE(w.SpotLineIndex, 2);
        QCOMPARE(w.Markers.count(), 0);
    }
}

void SpotSourceFilesTest::tablePasteIsSummarisedAndDrawn()
{
    // A spreadsheet row is a spot; the same words a blank apart are still too short.
    WindowSession s;
    kovrim::TForm01& w = s.w();
    SpotWords b = spotB();
    b.dbm.clear(); // no dBm column: the watts where the dBm would be
    QVERIFY(tabRow(spotA()).size() < 90 && tabRow(b).size() < 90);
    s.writeSpots("t1.txt", {tabRow(spotA()), ShortRow, tabRow(b)});
    s.select(w.RB1);
    QCOMPARE(w.LfullLine->text(), ExampleSummary);
    s.pressOne();
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.ESrcGrid->text(), QStringLiteral("JO31LE Q1AAA Tx"));
    QCOMPARE(w.LfullLine->text(), QString());
    s.pressOne();
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.LfullLine->text(), QStringLiteral("+3dB KP20le Q2BBB dBm 0.200W 6700km"));
    s.pressOne();
    QCOMPARE(w.Markers.count(), 2);
    QVERIFY2(w.Markers.markers().back().hint.startsWith(QStringLiteral("KP20LE Q2BBB\r\n7 +3 dB 0.200W\r\n2018-03-05 23:58")),
             qPrintable(w.Markers.markers().back().hint));
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
}

void SpotSourceFilesTest::incompleteExportHeaderIsReportedOnce()
{
    // Without snr and power no row under the header can be a spot: one box says
    // so when the file is loaded, and the batch passes the rows over.
    WindowSession s;
    kovrim::TForm01& w = s.w();
    const QByteArray header = "time,tx_sign,tx_loc,rx_sign,rx_loc,frequency,drift,distance";
    const QByteArray row = "2018-03-04 10:22:00,Q1AAA,JO31le,Q9ZZZ,FN20qi,14097082,0,6200";
    s.writeSpots("t1.txt", {ArchiveA, header, row, row, header, row, "time\ttx_sign\ttx_loc\trx_sign\trx_loc", "x\tx"});
    s.select(w.RB1);
    const QStringList expected{
        QStringLiteral("t1.txt, line 2: the export header lacks the column(s) snr, power; its rows are passed over")};
    QCOMPARE(s.errors, expected);
    QCOMPARE(w.SpotLineIndex, 0);
    QCOMPARE(w.ListBox1->selectedIndex(), 0);
    QCOMPARE(w.LfullLine->text(), ExampleSummary);
    s.pressGo();
    QCOMPARE(s.errors, expected);
    QCOMPARE(w.SpotLineIndex, 8);
    QCOMPARE(w.Markers.count(), 1);

    // Each load tells it again; a file whose headers are whole tells nothing.
    s.writeSpots("t2.txt", {CsvHeader, CsvA});
    s.select(w.RB2);
    s.select(w.RB1);
    QCOMPARE(s.errors.size(), 2);
    QCOMPARE(s.errors.back(), expected.front());
}

void SpotSourceFilesTest::bigArchiveIsReadOnDemand()
{
    // More than the 16 MB held in memory: the list reads its lines from the file.
    WindowSession s("JO31le");
    kovrim::TForm01& w = s.w();
    QByteArray bytes;
    int lines = 0;
    while (bytes.size() <= (16 << 20)) {
        bytes += QByteArray::number(3156412741LL + lines) +
                 ",1520158920,Q5EEE,IO91wm,-25,14.097082,Q4DDD,JN58td,37,0,900,300,14,1.9.1,0\n";
        ++lines;
    }
    bytes += ArchiveA + "\n";
    ++lines;
    s.writeFile("t1.txt", bytes);
    s.select(w.RB1);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.ListBox1->count(), lines);
    QCOMPARE(w.ListBox1->line(lines / 2),
             QString::number(3156412741LL + lines / 2) +
                 QStringLiteral(",1520158920,Q5EEE,IO91wm,-25,14.097082,Q4DDD,JN58td,37,0,900,300,14,1.9.1,0"));
    QCOMPARE(w.ListBox1->line(lines - 1), QString::fromLatin1(ArchiveA));

    s.clickLine(lines - 1);
    QCOMPARE(w.SpotLineIndex, lines - 1);
    QCOMPARE(w.LfullLine->text(), ExampleSummary);
    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
    QVERIFY2(w.Markers.markers().back().hint.startsWith(QStringLiteral("FN20QI Q9ZZZ\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22")),
             qPrintable(w.Markers.markers().back().hint));
}

void SpotSourceFilesTest::progressIsPaintedWithinTheHandler_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("loading a file") << false;
    QTest::newRow("drawing a batch") << true;
}

void SpotSourceFilesTest::progressIsPaintedWithinTheHandler()
{
    QFETCH(bool, batch);
    QByteArrayList rows;
    for (int i = 0; i < 3000; ++i)
        rows << ArchiveNotHome;
    rows << ArchiveA << ArchiveB << ArchiveC;
    const Outcome expected = drawAll(rows);

    kovrim::SpotFileProgress::setShowDelayForTests(0);
    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", rows);
    ProgressWatch watch(&w);
    // Queued before the work: it must not run until the handler has ended.
    int timerSawLine = -1;
    QTimer::singleShot(0, &w, [&] { timerSawLine = w.SpotLineIndex; });
    if (batch) {
        s.select(w.RB1);
        watch.paintedValues.clear();
        QCOMPARE(timerSawLine, -1);
        s.pressGo();
    } else {
        s.select(w.RB1);
    }
    QVERIFY2(!watch.paintedValues.isEmpty(), "the progress bar was never painted");
    for (int value : std::as_const(watch.paintedValues))
        QVERIFY2(value > 0 && value <= 1000, qPrintable(QString::number(value)));
    QCOMPARE(timerSawLine, -1);
    QVERIFY2(!w.findChild<QProgressBar*>(QStringLiteral("PbSpots")), "the progress bar stayed");
    QTest::qWait(1);
    QCOMPARE(timerSawLine, batch ? rows.size() : 0);

    if (batch) {
        // The bar changes nothing of what the batch draws.
        Outcome o;
        o.map = w.Image2->bitmap().copy();
        o.view = w.Image1->bitmap().copy();
        o.composed = w.Image1->composed();
        o.markers = describeMarkers(w.Markers);
        o.captions = s.captions();
        o.errors = s.errors;
        compareOutcomes(o, expected);
    }
}

QTEST_MAIN(SpotSourceFilesTest)
#include "SpotSourceFilesTest.moc"
