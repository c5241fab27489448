// The spot table against the batch: for a small file of each form (listing rows,
// the monthly archive, a fetched export) the table must hold exactly the spots
// "go" draws, in the same order, each ending on the pixel the batch drew it to,
// with the same line weight and "Tx" mark; its columns must read what the row
// says; and its time windows must take their start and leave out their end.

#include "timeview/SpotTable.h"

#include "map/MapCanvas.h"
#include "map/PathPainter.h"
#include "map/PathReadout.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "platform/TextLineFile.h"
#include "geodesy/ShortText.h"
#include "spots/SpotRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <stdexcept>
#include <vector>

using namespace kovrim;

// Checks that the spot table holds what the batch draws, using small fixture files in listing,
// archive and export form. Each file is run through SpotRun exactly as the main window runs it,
// with a sink that records every arrow's legend, end pixel and pen weight. That list is then
// compared with a SpotTable built from the same bytes and the same home and "km min" settings.
// Further tests read single columns, band codes, shared texts, half-open time windows, several
// files built together, and the settings that build refuses. The metatype registration lets the
// data tables carry std::string columns.
Q_DECLARE_METATYPE(std::string)

namespace {

/// A listing row: the words four blanks apart, padded as the listing pads them.
std::string row(std::initializer_list<const char*> words)
{
    // Joins the words with four blanks between them, so row({"a", "b"}) starts "a    b".
    std::string line;
    for (const char* word : words) {
        if (!line.empty())
            line += "    ";
        line += word;
    }
    // Pads short rows with blanks to at least 100 characters and leaves longer rows as they are.
    line.resize(std::max<std::size_t>(line.size(), 100), ' ');
    return line;
}

// Ends every row with CRLF; with lastEnded false the final CRLF is chopped, so the last row has no
// line end, like a file cut off mid-write.
QByteArray lines(std::initializer_list<std::string> rows, bool lastEnded = true)
{
    QByteArray bytes;
    for (const std::string& r : rows)
        bytes += QByteArray::fromStdString(r) + "\r\n";
    if (!lastEnded)
        bytes.chop(2);
    return bytes;
}

// Home is JO31LE (typed in lower case), "km min" 500. The comment at each row
// says whether the batch draws it.
QByteArray listingFile()
{
    return lines({
        /* 0 drawn, home received   */ row({"2018-03-04", "10:22", "Q9ZZZ", "14.097082", "-25", "0", "FN20qi", "+37", "5.012", "Q1AAA", "JO31le", "6200", "3852"}),
        /* 1 drawn, home sent       */ row({"2018-03-04", "10:24", "Q1AAA", "7.038600", "+5", "-1", "JO31le", "+30", "1.000", "VK2XYZ", "QF56od", "16000", "9942"}),
        /* 2 grids of elsewhere     */ row({"2018-03-04", "10:26", "Q2BBB", "14.097100", "-5", "0", "JO31la", "+37", "5.012", "Q3CCC", "PM95ab", "9000", "5592"}),
        /* 3 home's text as a call  */ row({"2018-03-04", "10:26", "JO31LE", "14.097100", "-5", "0", "FN31aa", "+37", "5.012", "Q3CCC", "PM95ab", "9000", "5592"}),
        /* 4 under km min           */ row({"2018-03-04", "10:28", "Q4DDD", "14.097100", "-5", "0", "FN31aa", "+37", "5.012", "Q1AAA", "JO31le", "499", "310"}),
        /* 5 drawn, at km min       */ row({"2018-03-04", "10:28", "Q5EEE", "10.140200", "+20", "2", "JN58td", "+23", "0.200", "Q1AAA", "JO31le", "500", "311"}),
        /* 6 distance no number     */ row({"2018-03-04", "10:30", "Q6FFF", "14.097100", "-5", "0", "FN31aa", "+37", "5.012", "Q1AAA", "JO31le", "62OO", "3852"}),
        /* 7 SNR no number          */ row({"2018-03-04", "10:30", "Q7GGG", "14.097100", "-2S", "0", "FN31aa", "+37", "5.012", "Q1AAA", "JO31le", "6200", "3852"}),
        /* 8 too short              */ "# noted at home",
        /* 9 drawn, 13 MHz          */ row({"2018-03-04", "10:32", "Q1AAA", "13.553000", "-10", "0", "JO31le", "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"}),
        /* 10 drawn, LF, time of 0  */ row({"2018-03-04", "10:22", "Q9ZZZ", "0.137500", "-28", "0", "FN20qi", "+40", "10.000", "Q1AAA", "JO31le", "6200", "3852"}),
        /* 11 drawn, MF, no dBm     */ row({"2018-03-04", "10:34", "Q9ZZZ", "0.475700", "-28", "0", "FN20qi", "5.012", "Q1AAA", "JO31le", "6200", "3852"}),
        /* 12 grid does not decode  */ row({"2018-03-04", "10:36", "Q0III", "14.097100", "-5", "0", "SZ99aa", "+37", "5.012", "Q1AAA", "JO31le", "6200", "3852"}),
        /* 13 drawn, time unread    */ row({"2018-03-4", "9:05", "Q9ZZZ", "14.097082", "-25", "0", "FN20qi", "+37", "5.012", "Q1AAA", "JO31le", "6200", "3852"}),
    });
}

// The drawn archive rows are 1 and 2, and the test data expects two spots from it.
QByteArray archiveFile()
{
    return lines({
        /* 0 the archive's header   */ "spot_id,timestamp,reporter,reporter_grid,snr,frequency,call_sign,grid,power,drift,distance,azimuth,band,version,code",
        /* 1 drawn, home received   */ "1,1520158937,Q1AAA,JO31le,-3,14.097082,Q9ZZZ,FN20qi,37,0,6200,65,14,2.5.4,1",
        /* 2 drawn, home sent, 23cm */ "2,1520159000,K1ABC,FN42aa,-12,1296.500100,Q1AAA,JO31le,30,-2,5800,290,1296,2.5.4,1",
        /* 3 grids of elsewhere     */ "3,1520159000,K1ABC,FN42aa,-12,14.097100,Q2BBB,JO31la,30,0,5800,290,14,2.5.4,1",
        /* 4 damaged: 10 fields     */ "4,1520159060,Q1AAA,JO31le,-3,14.097082,Q9ZZZ,FN20qi,37,0",
        /* 5 under km min           */ "5,1520159120,Q1AAA,jo31le,-3,3.570100,DL1XYZ,JO62qm,37,0,380,60,3,2.5.4,1",
    });
}

// Only rows 1, 2, 4 and 6 are expected as spots, which matches the four drawn by the batch.
QByteArray exportFile()
{
    // A fetched file: its last line, cut off mid-write, is no spot.
    return lines({
        /* 0 header                 */ "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift",
        /* 1 drawn, home received   */ "2018-03-04 10:40:05\t14\tQ1AAA\tJO31LE\tW1AW\tFN31pr\t5900\t14097050\t37\t-21\t1",
        /* 2 drawn, 6 m, same time  */ "2018-03-04 10:40:05\t50\tQ1AAA\tJO31LE\tG4XYZ\tIO91wm\t640\t50294400\t23\t-7\t0",
        /* 3 under km min           */ "2018-03-04 10:42:59\t7\tQ1AAA\tJO31LE\tPA0ABC\tJO22hb\t120\t7040100\t37\t-5\t0",
        /* 4 drawn, home sent       */ "2018-03-04 10:44:00\t7\tW1AW\tFN31pr\tQ1AAA\tJO31LE\t5900\t7040100\t37\t-9\t0",
        /* 5 damaged distance       */ "2018-03-04 10:45:00\t7\tW1AW\tFN31pr\tQ1AAA\tJO31LE\tfar\t7040100\t37\t-9\t0",
        /* 6 drawn, weakest width   */ "2018-03-04 10:46:00\t10\tQ1AAA\tJO31LE\tKH6ZZ\tBL10rx\t11900\t10140200\t37\t-30\t0",
        /* 7 cut off (drift 12)     */ "2018-03-04 10:47:00\t10\tQ1AAA\tJO31LE\tKH6ZZ\tBL10rx\t11900\t10140200\t37\t-30\t1",
    }, false);
}

// Form 1 is the listing and 2 the archive; any other number gives the export. Tests pass the same
// number to the table as its file number.
QByteArray fixture(int form)
{
    return form == 1 ? listingFile() : form == 2 ? archiveFile() : exportFile();
}

/// The spot list over a file, as the main window's list gives lines to the run.
class FileLines : public SpotLines {
public:
    // Holds a reference to the file, so the file must outlive this list.
    explicit FileLines(const SpotFileLines& file) : file_(file) {}
    int count() const override { return int(file_.lines->count()); }
    int selectedIndex() const override { return selected_; }
    std::string spotLine(int index) const override
    {
        // Reads the line at most MaxSourceLineBytes long. For listing rows it cuts the text to
        // MaxShortText without splitting a character, so the batch sees the row as the list would
        // show it.
        SpotLineReading reading = file_.layout.read(std::size_t(index), file_.lines->textHead(index, MaxSourceLineBytes));
        if (reading.form == SpotLineForm::Listing)
            reading.row.resize(CutWholeCharacters(reading.row, MaxShortText).size());
        return reading.row;
    }
    void selectLine(int index) override { selected_ = index; }
    void setDeferSelection(bool) override {}

private:
    const SpotFileLines& file_;
    // -1 until the run selects a line through selectLine.
    int selected_ = -1;
};

// One recorded arrow: the legend text, the pixel where the path ended, and the width of the pen
// used.
struct DrawnArrow {
    QString legend;
    PixelPoint end;
    int weight = 0;
};

/// Draws each arrow as the main window does: the path solved by the map, then
/// drawn on it, the end pixel being what the drawing returns.
class ArrowDrawer : public SpotRunSink {
public:
    ArrowDrawer(MapCanvas& map, long double radiusKm) : map_(map), radiusKm_(radiusKm) {}
    // Uses the same lower-case home grid and "km min" as tableOf, so the batch and the table
    // decide with the same settings.
    QString homeText() const override { return QStringLiteral("jo31le"); }
    QString minimumKmText() const override { return QStringLiteral("500"); }
    void showSummary(std::function<QString()>) override {}
    void showSourceGrid(const QString&) override {}
    // The run must report both positions before drawSpotArrow, because the path is solved from
    // these stored coordinates.
    void setHomePosition(long double lat, long double lon) override { latMe_ = lat, lonMe_ = lon; }
    void setOtherStation(long double lat, long double lon) override { latDx_ = lat, lonDx_ = lon; }
    void showOtherStation() override {}
    void drawSpotArrow(const QString& legend, int snrDb, bool) override
    {
        // Solves the path from home to the other station, then draws it with the weight, label,
        // bearing, distance and map radius. The pixel that drawPath returns is what the table's
        // endX and endY must equal.
        const PathSolution& path = map_.solve(latMe_, lonMe_, latDx_, lonDx_);
        PathDrawing drawing;
        drawing.weight = MapCanvas::WeightForSnr(snrDb);
        drawing.label = ArrowLabel(legend, path);
        drawing.azimuth = path.gc.alpha;
        drawing.distanceKm = path.gc.distanceKm;
        drawing.mapRadiusKm = radiusKm_;
        const PixelPoint end = map_.drawPath(drawing);
        // Records the weight of the pen chosen for the drawing weight, which is the value compared
        // with SpotRow::weight.
        arrows.push_back({legend, end, PathPenForWeight(drawing.weight).weight});
    }
    void batchStarted() override {}
    void batchEnded() override {}
    void batchProgress(int, int) override {}

    // Filled in drawing order; the test pairs entry i with the table's i-th spot in file order.
    std::vector<DrawnArrow> arrows;

private:
    MapCanvas& map_;
    long double radiusKm_;
    long double latMe_ = 0, lonMe_ = 0, latDx_ = 0, lonDx_ = 0;
};

/// "go" over the whole file; where a damaged line stops it with an error, "go"
/// is pressed again and the batch goes on after that line.
std::vector<DrawnArrow> batchArrows(const SpotFileLines& file, long double radiusKm)
{
    // The run writes its undo backup into the working folder, so the folder is switched to a
    // temporary one and restored after the batch.
    const QString previous = QDir::currentPath();
    QTemporaryDir folder; // for the undo backup
    QDir::setCurrent(folder.path());
    MapCanvas map;
    FileLines list(file);
    ArrowDrawer drawer(map, radiusKm);
    SpotRun run(list, map, drawer);
    run.fileLoaded();
    // Each PlatformError is swallowed and processRemaining is called again. The loop ends only
    // because the run has moved SpotLineIndex past the failing line; a run that stayed on that
    // line would repeat forever.
    while (run.SpotLineIndex < list.count()) {
        try {
            run.processRemaining();
        } catch (const platform::PlatformError&) {
        }
    }
    QDir::setCurrent(previous);
    return drawer.arrows;
}

// Builds a one-source table with the given file number and the same settings the drawer reports.
// The default 20000 km radius is the widest map used in these tests.
SpotTable tableOf(const SpotFileLines& file, int number, long double radiusKm = 20000)
{
    const SpotTable::Source source{&file, number};
    return SpotTable::build(std::span(&source, 1), {QStringLiteral("jo31le"), QStringLiteral("500"), radiusKm});
}

/// The spot's other station as the arrow's legend begins: "grid call", " Tx"
/// after it when home received.
QString legendStart(const SpotTable& table, const SpotRow& spot)
{
    // With txMark the other station is the sender, so its tx grid and call are taken; otherwise
    // the receiver's. Listing row 0 gives "FN20QI Q9ZZZ Tx" followed by CRLF.
    const std::string_view grid = table.text(spot.txMark ? spot.txGrid : spot.rxGrid);
    const std::string_view call = table.text(spot.txMark ? spot.txCall : spot.rxCall);
    return QString::fromStdString(std::string(grid) + " " + std::string(call) + (spot.txMark ? " Tx" : "") + "\r\n");
}

// Upper bound of a window that leaves no time out.
constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();

} // namespace

class SpotTableTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after each test function, so every test reads numbers
    // with a point as the decimal separator and the override is cleared again afterwards.
    void init() { platform::setDecimalSeparatorOverride(QChar(u'.')); }
    void cleanup() { platform::setDecimalSeparatorOverride(std::nullopt); }
    void holdsWhatTheBatchDraws_data();
    void holdsWhatTheBatchDraws();
    void columnsReadFromEachForm_data();
    void columnsReadFromEachForm();
    void bandCodes_data();
    void bandCodes();
    void textsAreKeptOnce();
    void windowTakesItsStartNotItsEnd_data();
    void windowTakesItsStartNotItsEnd();
    void spanAndBands();
    void filesTogetherInFileOrder();
    void badSettingsAreRefused();
};

// drawn is the expected count of arrows and of table rows. damaged is the table's damaged-row
// count. Each form is run with two map radii so end pixels are also checked for a small map.
void SpotTableTest::holdsWhatTheBatchDraws_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<double>("radiusKm");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("damaged");
    QTest::newRow("listing rows, 20000 km map") << 1 << 20000.0 << 7 << 2;
    // With a 3000 km map the arrows end past the map's edge; the counts stay the same and the end
    // pixels must still agree.
    QTest::newRow("listing rows, 3000 km map: ends beyond the rim") << 1 << 3000.0 << 7 << 2;
    QTest::newRow("archive rows") << 2 << 20000.0 << 2 << 0;
    QTest::newRow("archive rows, 1000 km map") << 2 << 1000.0 << 2 << 0;
    QTest::newRow("export rows of a fetched file") << 3 << 20000.0 << 4 << 0;
    QTest::newRow("export rows, 10000 km map") << 3 << 10000.0 << 4 << 0;
}

void SpotTableTest::holdsWhatTheBatchDraws()
{
    QFETCH(int, form);
    QFETCH(double, radiusKm);
    QFETCH(int, drawn);
    QFETCH(int, damaged);
    const SpotFileLines file = SpotFileLines::fromBytes(fixture(form));
    const std::vector<DrawnArrow> arrows = batchArrows(file, radiusKm);
    const SpotTable table = tableOf(file, form, radiusKm);

    // The batch and the table must agree on the count before any pair is compared.
    QCOMPARE(int(arrows.size()), drawn);
    QCOMPARE(int(table.size()), drawn);
    QCOMPARE(int(table.counts().damaged), damaged);
    const std::vector<const SpotRow*> spots = table.windowInFileOrder(SpotRow::NoTime, Max);
    QCOMPARE(spots.size(), arrows.size());
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        const SpotRow& spot = *spots[i];
        const DrawnArrow& arrow = arrows[i];
        // Only the start is compared, because the arrow's label comes from ArrowLabel and goes on
        // after the grid, call and Tx mark.
        QVERIFY2(arrow.legend.startsWith(legendStart(table, spot)), qPrintable(arrow.legend));
        QCOMPARE(spot.endX, arrow.end.x);
        QCOMPARE(spot.endY, arrow.end.y);
        QCOMPARE(int(spot.weight), arrow.weight);
        QCOMPARE(bool(spot.txMark), HasTxMark(arrow.legend));
        QCOMPARE(int(spot.file), form);
    }
}

// tx and rx are "call grid" with the grid in upper case. weight is the line weight stored for the
// spot's SNR, e.g. -25 dB gives 1, +5 gives 5 and +20 gives 8.
void SpotTableTest::columnsReadFromEachForm_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("line");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("snr");
    QTest::addColumn<int>("km");
    QTest::addColumn<int>("dbm");
    QTest::addColumn<int>("drift");
    QTest::addColumn<std::string>("tx"); ///< "call grid"
    QTest::addColumn<std::string>("rx");
    QTest::addColumn<int>("weight");

    // Expected power of listing row 11, which has no dBm column between its SNR and its
    // frequency-offset fields.
    const int noPower = SpotRow::NoPower;
    // "10:22" has no seconds, so the time is the whole minute, 1520158920.
    QTest::newRow("listing: date and hh:mm, home received")
        << 1 << 0 << qint64(1520158920) << 14 << -25 << 6200 << 37 << 0 << std::string("Q9ZZZ FN20QI")
        << std::string("Q1AAA JO31LE") << 1;
    QTest::newRow("listing: positive SNR and drift, home sent")
        << 1 << 1 << qint64(1520159040) << 7 << 5 << 16000 << 30 << -1 << std::string("Q1AAA JO31LE")
        << std::string("VK2XYZ QF56OD") << 5;
    QTest::newRow("listing: at km min, 30 m, strong")
        << 1 << 5 << qint64(1520159280) << 10 << 20 << 500 << 23 << 2 << std::string("Q5EEE JN58TD")
        << std::string("Q1AAA JO31LE") << 8;
    // 13.553 MHz is not an amateur band, yet it keeps the code 13 from its whole MHz.
    QTest::newRow("listing: no band of the list, kept as its number")
        << 1 << 9 << qint64(1520159520) << 13 << -10 << 6200 << 37 << 0 << std::string("Q1AAA JO31LE")
        << std::string("Q9ZZZ FN20QI") << 3;
    QTest::newRow("listing: LF") << 1 << 10 << qint64(1520158920) << -1 << -28 << 6200 << 40 << 0
                                 << std::string("Q9ZZZ FN20QI") << std::string("Q1AAA JO31LE") << 1;
    QTest::newRow("listing: MF, a row without its dBm column")
        << 1 << 11 << qint64(1520159640) << 0 << -28 << 6200 << noPower << 0 << std::string("Q9ZZZ FN20QI")
        << std::string("Q1AAA JO31LE") << 1;
    // Row 13 writes "2018-03-4" and "9:05". The row is still kept and drawn, but its time is
    // NoTime.
    QTest::newRow("listing: a date that cannot be read") << 1 << 13 << qint64(SpotRow::NoTime) << 14 << -25 << 6200
                                                         << 37 << 0 << std::string("Q9ZZZ FN20QI")
                                                         << std::string("Q1AAA JO31LE") << 1;
    QTest::newRow("archive: unix seconds, home received")
        << 2 << 1 << qint64(1520158937) << 14 << -3 << 6200 << 37 << 0 << std::string("Q9ZZZ FN20QI")
        << std::string("Q1AAA JO31LE") << 4;
    QTest::newRow("archive: 23 cm, home sent")
        << 2 << 2 << qint64(1520159000) << 1296 << -12 << 5800 << 30 << -2 << std::string("Q1AAA JO31LE")
        << std::string("K1ABC FN42AA") << 3;
    QTest::newRow("export: the timestamp to the second")
        << 3 << 1 << qint64(1520160005) << 14 << -21 << 5900 << 37 << 1 << std::string("W1AW FN31PR")
        << std::string("Q1AAA JO31LE") << 1;
    // The export gives frequency in Hz: 50294400 Hz is 50.2944 MHz, which gives band 50.
    QTest::newRow("export: frequency in Hz, 6 m")
        << 3 << 2 << qint64(1520160005) << 50 << -7 << 640 << 23 << 0 << std::string("G4XYZ IO91WM")
        << std::string("Q1AAA JO31LE") << 3;
    QTest::newRow("export: home sent") << 3 << 4 << qint64(1520160240) << 7 << -9 << 5900 << 37 << 0
                                       << std::string("Q1AAA JO31LE") << std::string("W1AW FN31PR") << 3;
    QTest::newRow("export: weakest, weight clamped to 1")
        << 3 << 6 << qint64(1520160360) << 10 << -30 << 11900 << 37 << 0 << std::string("KH6ZZ BL10RX")
        << std::string("Q1AAA JO31LE") << 1;
}

// Finds the row by its source line number, so the test also proves that rows the batch skips do
// not shift the line numbers of later rows.
void SpotTableTest::columnsReadFromEachForm()
{
    QFETCH(int, form);
    QFETCH(int, line);
    QFETCH(qint64, time);
    QFETCH(int, band);
    QFETCH(int, snr);
    QFETCH(int, km);
    QFETCH(int, dbm);
    QFETCH(int, drift);
    QFETCH(std::string, tx);
    QFETCH(std::string, rx);
    QFETCH(int, weight);
    const SpotFileLines file = SpotFileLines::fromBytes(fixture(form));
    const SpotTable table = tableOf(file, form);
    const auto rows = table.rows();
    const auto spot = std::find_if(rows.begin(), rows.end(), [&](const SpotRow& r) { return int(r.line) == line; });
    QVERIFY(spot != rows.end());
    QCOMPARE(qint64(spot->time), time);
    QCOMPARE(int(spot->band), band);
    QCOMPARE(int(spot->snrDb), snr);
    QCOMPARE(spot->distanceKm, km);
    QCOMPARE(int(spot->powerDbm), dbm);
    QCOMPARE(int(spot->drift), drift);
    // Joins call and grid through the table's text store, since the row holds only text ids.
    QCOMPARE(std::string(table.text(spot->txCall)) + " " + std::string(table.text(spot->txGrid)), tx);
    QCOMPARE(std::string(table.text(spot->rxCall)) + " " + std::string(table.text(spot->rxGrid)), rx);
    QCOMPARE(int(spot->weight), weight);
    QCOMPARE(int(spot->file), form);
}

// A band code is the whole MHz before the point, e.g. "14.997100" gives 14. Codes run up to 32767,
// and anything that is not plain digits with an optional point gives NoBand.
void SpotTableTest::bandCodes_data()
{
    QTest::addColumn<std::string>("freq");
    QTest::addColumn<int>("band");
    const int none = NoBand;
    // LF, below 0.3 MHz, has its own code of -1, and MF from 0.3 MHz has code 0, as the next rows
    // show.
    QTest::newRow("LF") << std::string("0.137500") << -1;
    QTest::newRow("LF, no decimals after the point") << std::string("0.") << -1;
    QTest::newRow("MF") << std::string("0.475700") << 0;
    QTest::newRow("MF and LF meet at 0.3 MHz") << std::string("0.300000") << 0;
    QTest::newRow("160 m") << std::string("1.838100") << 1;
    QTest::newRow("80 m") << std::string("3.570100") << 3;
    QTest::newRow("60 m") << std::string("5.366200") << 5;
    QTest::newRow("40 m") << std::string("7.038600") << 7;
    QTest::newRow("30 m") << std::string("10.140200") << 10;
    QTest::newRow("20 m, rounded down even at .9") << std::string("14.997100") << 14;
    QTest::newRow("no band of the list") << std::string("13.553000") << 13;
    QTest::newRow("4 m") << std::string("70.092500") << 70;
    QTest::newRow("2 m") << std::string("144.490500") << 144;
    QTest::newRow("70 cm") << std::string("432.301500") << 432;
    QTest::newRow("23 cm") << std::string("1296.501500") << 1296;
    QTest::newRow("whole MHz, no point") << std::string("28") << 28;
    QTest::newRow("the largest code") << std::string("32767.5") << 32767;
    // 32768 does not fit the int16 code, so the frequency gets no band.
    QTest::newRow("too high for a code") << std::string("32768.0") << none;
    QTest::newRow("a comma for the point") << std::string("14,097") << none;
    QTest::newRow("a sign") << std::string("-14.097") << none;
    QTest::newRow("nothing before the point") << std::string(".475") << none;
    QTest::newRow("empty") << std::string() << none;
}

void SpotTableTest::bandCodes()
{
    QFETCH(std::string, freq);
    QFETCH(int, band);
    QCOMPARE(int(BandCode(freq)), band);
}

// Sorting and de-duplicating every id's text and getting textCount back proves two things: no text
// is stored twice, and every stored text is used by some row.
void SpotTableTest::textsAreKeptOnce()
{
    const SpotFileLines file = SpotFileLines::fromBytes(listingFile());
    const SpotTable table = tableOf(file, 1);
    // Q9ZZZ and JO31LE (home's grid, typed in lower case in some rows and read
    // upper-cased) come again and again; each is one text.
    std::vector<std::string> all;
    for (const SpotRow& r : table.rows())
        for (std::uint32_t id : {r.txCall, r.txGrid, r.rxCall, r.rxGrid}) {
            QVERIFY(id < table.textCount());
            all.emplace_back(table.text(id));
        }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    QCOMPARE(table.textCount(), all.size());
    const auto rows = table.rows();
    const auto first = std::find_if(rows.begin(), rows.end(), [](const SpotRow& r) { return r.line == 0; });
    const auto other = std::find_if(rows.begin(), rows.end(), [](const SpotRow& r) { return r.line == 9; });
    // Row 0's receiver grid and row 9's sender grid are both "JO31le" and must share one id; Q9ZZZ
    // likewise appears as sender in row 0 and receiver in row 9.
    QCOMPARE(first->rxGrid, other->txGrid);
    QCOMPARE(first->txCall, other->rxCall);
    QCOMPARE(table.text(first->rxGrid), std::string_view("JO31LE"));
    // The reported size must at least cover the rows themselves.
    QVERIFY(table.bytes() >= table.size() * sizeof(SpotRow));
}

void SpotTableTest::windowTakesItsStartNotItsEnd_data()
{
    // The listing's spots with a time: 10:22 (lines 0 and 10), 10:24, 10:28,
    // 10:32, 10:34; one more without a readable time.
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QList<int>>("lines"); ///< in file order
    // Times relative to 10:22: 10:24 is +120 s, 10:28 is +360 s and 10:34 is +720 s.
    const qint64 t1022 = 1520158920, t1024 = t1022 + 120, t1028 = t1022 + 360, t1034 = t1022 + 720;
    QTest::newRow("from is taken") << t1022 << t1022 + 1 << QList<int>{0, 10};
    // A window ending exactly at 10:22 leaves out both 10:22 spots, because the end is left out.
    QTest::newRow("to is left out") << t1022 - 60 << t1022 << QList<int>{};
    QTest::newRow("one spot, to its own second") << t1024 << t1024 + 1 << QList<int>{1};
    QTest::newRow("one spot, to the next spot's time") << t1024 << t1028 << QList<int>{1};
    QTest::newRow("empty window: from = to") << t1028 << t1028 << QList<int>{};
    QTest::newRow("backwards window") << t1034 << t1022 << QList<int>{};
    QTest::newRow("between two spots") << t1024 + 1 << t1028 << QList<int>{};
    QTest::newRow("all with a time, in file order") << t1022 << t1034 + 1 << QList<int>{0, 1, 5, 9, 10, 11};
    QTest::newRow("the last spot alone") << t1034 << qint64(Max) << QList<int>{11};
    QTest::newRow("the unread time only from NoTime") << qint64(SpotRow::NoTime) << t1022 << QList<int>{13};
}

void SpotTableTest::windowTakesItsStartNotItsEnd()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QList<int>, lines);
    const SpotFileLines file = SpotFileLines::fromBytes(listingFile());
    const SpotTable table = tableOf(file, 1);
    QList<int> found;
    // windowInFileOrder gives pointers in source-line order; window gives the same rows as a span
    // in time order.
    for (const SpotRow* spot : table.windowInFileOrder(from, to))
        found << int(spot->line);
    QCOMPARE(found, lines);
    // In time order the same spots, their times ascending and inside the window.
    const std::span<const SpotRow> window = table.window(from, to);
    QCOMPARE(int(window.size()), int(lines.size()));
    for (std::size_t i = 0; i < window.size(); ++i) {
        QVERIFY(window[i].time >= from && window[i].time < to);
        if (i > 0)
            QVERIFY(window[i - 1].time <= window[i].time);
    }
}

void SpotTableTest::spanAndBands()
{
    const SpotFileLines listing = SpotFileLines::fromBytes(listingFile());
    const SpotTable table = tableOf(listing, 1);
    QCOMPARE(table.span(), std::make_optional(std::make_pair(std::int64_t(1520158920), std::int64_t(1520159640))));
    QCOMPARE(table.bands(), (std::vector<std::int16_t>{-1, 0, 7, 10, 13, 14}));

    // A file with no spot line gives an empty table whatever its form, with no span, no bands and
    // an empty window.
    const SpotFileLines none = SpotFileLines::fromBytes(lines({"# nothing here"}));
    const SpotTable empty = tableOf(none, 2);
    QVERIFY(empty.empty());
    QVERIFY(!empty.span());
    QVERIFY(empty.bands().empty());
    QVERIFY(empty.window(SpotRow::NoTime, Max).empty());
}

void SpotTableTest::filesTogetherInFileOrder()
{
    const SpotFileLines listing = SpotFileLines::fromBytes(listingFile());
    const SpotFileLines archive = SpotFileLines::fromBytes(archiveFile());
    const SpotFileLines exported = SpotFileLines::fromBytes(exportFile());
    // Given in another order than their numbers.
    const SpotTable::Source sources[] = {{&exported, 3}, {&listing, 1}, {&archive, 2}};
    const SpotTable table = SpotTable::build(sources, {QStringLiteral("JO31LE"), QStringLiteral("500"), 20000});
    // 13 spots from 7 + 2 + 4. Lines read count every line: 14 listing, 6 archive and 7 export,
    // including the export's cut-off last line.
    QCOMPARE(int(table.size()), 7 + 2 + 4);
    QCOMPARE(int(table.counts().linesRead), 14 + 6 + 7);
    QList<int> order;
    for (const SpotRow* spot : table.windowInFileOrder(1520158920, 1520160360 + 1))
        order << int(spot->file) * 100 + int(spot->line);
    QCOMPARE(order, (QList<int>{100, 101, 105, 109, 110, 111, 201, 202, 301, 302, 304, 306}));
    // Time order across the files: the archive's 10:22:17 between the listing's 10:22 and 10:24.
    QList<int> byTime;
    for (const SpotRow& spot : table.window(1520158920, 1520159040 + 1))
        byTime << int(spot.file) * 100 + int(spot.line);
    QCOMPARE(byTime, (QList<int>{100, 110, 201, 202, 101}));
    // The band list joins the bands of all three files: the export adds 50 and the archive adds
    // 1296.
    QCOMPARE(table.bands(), (std::vector<std::int16_t>{-1, 0, 7, 10, 13, 14, 50, 1296}));
}

// Three settings are refused: a "km min" written with letter O ("5OO") throws PlatformError, and
// file numbers outside 1 to 3 or the same number given twice throw std::invalid_argument.
void SpotTableTest::badSettingsAreRefused()
{
    const SpotFileLines file = SpotFileLines::fromBytes(listingFile());
    const SpotTable::Source one{&file, 1};
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError,
                             SpotTable::build(std::span(&one, 1), {QStringLiteral("JO31LE"), QStringLiteral("5OO"), 20000}));
    for (int number : {0, 4}) {
        const SpotTable::Source bad{&file, number};
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 SpotTable::build(std::span(&bad, 1), {QStringLiteral("JO31LE"), QStringLiteral("500"), 20000}));
    }
    // Both sources point to the same file; the repeated number 2 alone is what build refuses here.
    const SpotTable::Source twice[] = {{&file, 2}, {&file, 2}};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             SpotTable::build(twice, {QStringLiteral("JO31LE"), QStringLiteral("500"), 20000}));
}

// Generates main, which runs every private slot of SpotTableTest as a test, calling init and
// cleanup around each.
QTEST_MAIN(SpotTableTest)
#include "SpotTableTest.moc"
