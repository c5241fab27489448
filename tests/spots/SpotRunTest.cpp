// The spot run on its own: lines from a plain list, results into a recorder, and
// a real map. "1" draws the selected line and moves on, "go" draws the rest in
// one batch after one undo backup, a pick sets where the run goes on, and the
// summary of the selected line is made as the listing shows it.

#include "spots/SpotRun.h"

#include "map/MapCanvas.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "spots/SpotSources.h"

#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <vector>

using namespace kovrim;

namespace {

/// The words of a row with their columns padded, as the listing is copied.
std::string row(std::initializer_list<const char*> words)
{
    std::string line;
    for (const char* word : words) {
        if (!line.empty())
            line += "    ";
        line += word;
    }
    return line;
}

// Heard at home in FN20qi; sent from home to VK; and one that does not involve home.
const std::string HeardAtHome =
    row({"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le", "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"});
const std::string SentFromHome =
    row({"2018-03-04", "10:24", "Q9ZZZ", "7.038600", "-12", "0", "FN20qi", "+30", "1.000", "VK2XYZ", "QF56od", "16000", "1"});
const std::string NotHome =
    row({"2018-03-04", "10:26", "Q2BBB", "14.097100", "-5", "0", "JO31le", "+37", "5.012", "Q3CCC", "PM95ab", "9000", "2"});
const std::string UnderMinimum =
    row({"2018-03-04", "10:28", "Q4DDD", "14.097100", "-5", "0", "FN31aa", "+37", "5.012", "Q9ZZZ", "FN20qi", "400", "2"});

class ListLines : public SpotLines {
public:
    explicit ListLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    int count() const override { return int(lines_.size()); }
    int selectedIndex() const override { return selected_; }
    std::string spotLine(int index) const override
    {
        const std::string& line = lines_.at(std::size_t(index));
        return readAsFile ? ReadSpotLine(line, nullptr).row : line;
    }
    bool mayHold(int index, std::string_view needle) const override
    {
        const std::string& line = lines_.at(std::size_t(index));
        const bool held = !passOver || !IsArchiveRowShape(line) || ContainsCaseBlind(line, needle);
        passedOver += held ? 0 : 1;
        return held;
    }
    void selectLine(int index) override
    {
        selected_ = index;
        if (run)
            run->selectionChanged(false);
    }
    void setDeferSelection(bool defer) override { deferred = defer; }

    SpotRun* run = nullptr; ///< told of every change, as the list control tells the window
    bool deferred = false;
    bool readAsFile = false;   ///< archive rows are read as the listing rows they stand for
    bool passOver = false;     ///< archive rows without the needle may be passed over
    mutable int passedOver = 0;

private:
    std::vector<std::string> lines_;
    int selected_ = -1;
};

struct Arrow {
    QString legend;
    int snr = 0;
    bool takeBackup = false;
    long double latMe = 0, lonMe = 0, latDx = 0, lonDx = 0;
};

class Recorder : public SpotRunSink {
public:
    QString homeText() const override { return home; }
    QString minimumKmText() const override { return minimumKm; }
    void showSummary(std::function<QString()> make) override
    {
        if (inBatch)
            pendingSummary = std::move(make); // only the last is ever made
        else
            summary = make();
    }
    void showSourceGrid(const QString& text) override { sourceGrids << text; }
    void setHomePosition(long double lat, long double lon) override { latMe = lat, lonMe = lon; }
    void setOtherStation(long double lat, long double lon) override { latDx = lat, lonDx = lon; }
    void showOtherStation() override { stationsShown << QPointF(double(latDx), double(lonDx)); }
    void drawSpotArrow(const QString& legend, int snrDb, bool takeBackup) override
    {
        arrows.push_back({legend, snrDb, takeBackup, latMe, lonMe, latDx, lonDx});
    }
    void batchStarted() override
    {
        inBatch = true;
        ++batches;
    }
    void batchEnded() override
    {
        inBatch = false;
        if (pendingSummary)
            summary = std::exchange(pendingSummary, nullptr)();
    }
    void batchProgress(int done, int total) override { progress.push_back({done, total}); }

    QString home = QStringLiteral("FN20qi");
    QString minimumKm = QStringLiteral("500");
    QString summary;
    std::function<QString()> pendingSummary;
    QStringList sourceGrids;
    QList<QPointF> stationsShown;
    std::vector<Arrow> arrows;
    std::vector<std::pair<int, int>> progress;
    bool inBatch = false;
    int batches = 0;
    long double latMe = 0, lonMe = 0, latDx = 0, lonDx = 0;
};

/// A run over the lines, in a scratch folder for the undo backup.
struct Session {
    explicit Session(std::vector<std::string> lines) : lines(std::move(lines)), run(this->lines, map, sink)
    {
        QDir::setCurrent(folder.path());
        this->lines.run = &run;
        run.fileLoaded();
    }
    ~Session() { QDir::setCurrent(previous); }
    QString previous = QDir::currentPath();
    QTemporaryDir folder;
    ListLines lines;
    MapCanvas map;
    Recorder sink;
    SpotRun run;
};

} // namespace

class SpotRunTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::setDecimalSeparatorOverride(QChar(u'.')); }
    void cleanup() { platform::setDecimalSeparatorOverride(std::nullopt); }
    void oneLineAtATime();
    void goDrawsTheRestInOneBatch();
    void pickSetsWhereTheRunGoesOn();
    void badDistanceStopsWithTheCounterMovedOn();
    void badSignalReportAfterTheStationIsShown();
    void fieldsWhereTheBatchEnds_data();
    void fieldsWhereTheBatchEnds();
    void passingOverArchiveRowsChangesNothing_data();
    void passingOverArchiveRowsChangesNothing();
};

void SpotRunTest::oneLineAtATime()
{
    Session s({HeardAtHome, SentFromHome});
    QCOMPARE(s.lines.selectedIndex(), 0);
    QCOMPARE(s.sink.summary, QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km"));

    s.run.processLine(true);
    QCOMPARE(s.run.SpotLineIndex, 1);
    QCOMPARE(s.lines.selectedIndex(), 1);
    QCOMPARE(s.sink.arrows.size(), std::size_t(1));
    const Arrow& heard = s.sink.arrows[0];
    QCOMPARE(heard.legend, QStringLiteral("JO31LE Q1AAA Tx\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22"));
    QCOMPARE(heard.snr, -25);
    QVERIFY(heard.takeBackup);
    QCOMPARE(s.sink.sourceGrids, QStringList{QStringLiteral("JO31LE Q1AAA Tx")});
    // Locators stand for their south-west corners: FN20qi 40°20'N 74°40'W,
    // JO31le 51°10'N 6°55'E.
    QVERIFY(std::fabs(heard.latMe - (40 + 8.0L / 24)) < 1e-12L);
    QVERIFY(std::fabs(heard.lonMe - (-74 - 16.0L / 24)) < 1e-12L);
    QVERIFY(std::fabs(heard.latDx - (51 + 4.0L / 24)) < 1e-12L);
    QVERIFY(std::fabs(heard.lonDx - (6 + 22.0L / 24)) < 1e-12L);
    QVERIFY(s.map.undoAvailable());
    QVERIFY(QFileInfo::exists(MapCanvas::UndoBackupFile));
    // The spot's fields stay those of the line processed.
    QCOMPARE(QString::fromStdString(s.run.SpotFields.TxCall), QStringLiteral("Q1AAA"));

    s.run.processLine(true);
    QCOMPARE(s.run.SpotLineIndex, 2);
    QCOMPARE(s.lines.selectedIndex(), 1); // the last line stays selected
    QCOMPARE(s.sink.arrows.size(), std::size_t(2));
    QCOMPARE(s.sink.arrows[1].legend, QStringLiteral("QF56OD VK2XYZ\r\n7 -12 dB 1.000W\r\n2018-03-04 10:24"));
    QCOMPARE(s.sink.sourceGrids.last(), QString()); // sent from home: nothing to show

    s.run.processLine(true); // exhausted: nothing at all
    QCOMPARE(s.sink.arrows.size(), std::size_t(2));
    QCOMPARE(s.sink.batches, 0);
}

void SpotRunTest::goDrawsTheRestInOneBatch()
{
    Session s({HeardAtHome, std::string("too short"), UnderMinimum, NotHome, SentFromHome});
    s.run.processLine(true); // the first line alone
    const int firstOfBatch = s.run.SpotLineIndex;

    s.run.processRemaining();

    QCOMPARE(s.sink.batches, 1);
    QVERIFY(!s.sink.inBatch);
    QVERIFY(!s.lines.deferred);
    QVERIFY(!s.map.inBatch());
    QCOMPARE(s.run.UndoLineIndex, firstOfBatch);
    QCOMPARE(s.run.SpotLineIndex, 5);
    QCOMPARE(s.lines.selectedIndex(), 4);
    // The short line, the spot under "km min" and the one without home are passed over.
    QCOMPARE(s.sink.arrows.size(), std::size_t(2));
    QVERIFY(!s.sink.arrows[1].takeBackup); // one backup for the whole batch
    QCOMPARE(s.sink.arrows[1].legend, QStringLiteral("QF56OD VK2XYZ\r\n7 -12 dB 1.000W\r\n2018-03-04 10:24"));
    // The summary made once, at the end, for the last selected line.
    QCOMPARE(s.sink.summary, QStringLiteral("-12dB QF56od VK2XYZ +30dBm 1.000W 16000km"));

    // The undo takes the counter and the selection back to the batch's first line.
    s.run.returnToUndoLine();
    QCOMPARE(s.run.SpotLineIndex, firstOfBatch);
    QCOMPARE(s.lines.selectedIndex(), firstOfBatch);

    // With nothing left, "go" changes nothing and opens no batch.
    s.run.SpotLineIndex = 5;
    s.run.processRemaining();
    QCOMPARE(s.sink.batches, 1);
}

// The other station is shown before the signal report is converted: a report
// that is no number stops the line with the station's texts already there.
void SpotRunTest::badSignalReportAfterTheStationIsShown()
{
    const std::string badReport =
        row({"2018-03-04", "10:30", "Q1AAA", "14.097082", "strong", "0", "JO31le", "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "1"});
    Session s({badReport});
    QString message;
    try {
        s.run.processLine(true);
    } catch (const platform::PlatformError& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("\"STRONG\" is an invalid integer"));
    QCOMPARE(s.sink.stationsShown.size(), 1);
    QVERIFY(s.sink.arrows.empty());
}

void SpotRunTest::pickSetsWhereTheRunGoesOn()
{
    Session s({HeardAtHome, NotHome, SentFromHome});
    s.lines.selectLine(2);
    QCOMPARE(s.run.SpotLineIndex, 0); // a change by the program is not a pick
    s.run.selectionChanged(true);
    QCOMPARE(s.run.SpotLineIndex, 2);
    QCOMPARE(s.sink.summary, QStringLiteral("-12dB QF56od VK2XYZ +30dBm 1.000W 16000km"));

    s.run.processLine(true);
    QCOMPARE(s.sink.arrows.size(), std::size_t(1));
    QCOMPARE(s.sink.arrows[0].snr, -12);
    QCOMPARE(s.run.SpotLineIndex, 3);
}

void SpotRunTest::badDistanceStopsWithTheCounterMovedOn()
{
    const std::string badDistance =
        row({"2018-03-04", "10:30", "Q1AAA", "14.097082", "-25", "0", "JO31le", "+37", "5.012", "Q9ZZZ", "FN20qi", "far", "1"});
    Session s({badDistance, HeardAtHome});
    QString message;
    try {
        s.run.processRemaining();
    } catch (const platform::PlatformError& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("\"FAR\" is an invalid integer"));
    QVERIFY(s.sink.stationsShown.isEmpty()); // the distance stops the line before the station
    QCOMPARE(s.run.SpotLineIndex, 1); // the next "go" goes on after the bad line
    QVERIFY(s.sink.arrows.empty());
    QVERIFY(!s.sink.inBatch); // the batch ended all the same
    QVERIFY(!s.map.inBatch());
    s.run.processRemaining();
    QCOMPARE(s.sink.arrows.size(), std::size_t(1));
}

void SpotRunTest::fieldsWhereTheBatchEnds_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("pressOneFirst");
    QTest::addColumn<QString>("txCall");

    const QString heard = QString::fromStdString(HeardAtHome), sent = QString::fromStdString(SentFromHome);
    const QString shortLine = QStringLiteral("too short");
    QTest::newRow("ends on a spot") << QStringList{heard, shortLine, sent} << 0 << "Q9ZZZ";
    // Selecting the short last line empties the fields, then the line before it is split.
    QTest::newRow("ends on a short line after a spot") << QStringList{heard, sent, shortLine} << 0 << "Q9ZZZ";
    QTest::newRow("ends on two short lines") << QStringList{heard, shortLine, shortLine} << 0 << "";
    QTest::newRow("ends on a spot that does not involve home")
        << QStringList{heard, sent, QString::fromStdString(NotHome)} << 0 << "Q2BBB";
    // A batch of the last line alone selects nothing: the fields stay those of "1".
    QTest::newRow("a batch of one short line") << QStringList{heard, shortLine} << 1 << "Q1AAA";
}

// The run's fields after "go" are those the line-by-line rules leave: every line
// is split into them as it is processed, and selecting a line too short to split
// empties them first.
void SpotRunTest::fieldsWhereTheBatchEnds()
{
    QFETCH(QStringList, texts);
    QFETCH(int, pressOneFirst);
    QFETCH(QString, txCall);
    std::vector<std::string> lines;
    for (const QString& text : texts)
        lines.push_back(text.toStdString());
    Session s(lines);
    for (int i = 0; i < pressOneFirst; ++i)
        s.run.processLine(true);
    s.run.processRemaining();
    QCOMPARE(s.run.SpotLineIndex, int(lines.size()));
    QCOMPARE(QString::fromStdString(s.run.SpotFields.TxCall), txCall);
}

namespace {

/// A month of archive rows as users download them, small: most spots between
/// two stations elsewhere, one in `homeEvery` sent or heard by home (its grid
/// written in any letter case), and among them comments, the archive's header,
/// damaged rows, listing rows and short lines. Distances run from 100 km, so
/// that some spots lie under "km min".
std::vector<std::string> archiveMonth(unsigned seed, int rows, int homeEvery, const std::string& homeGrid)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto grid = [&] {
        std::string g{char('A' + pick(18)), char('A' + pick(18)), char('0' + pick(10)), char('0' + pick(10)),
                      char('a' + pick(24)), char('a' + pick(24))};
        return g;
    };
    auto anyCase = [&](std::string g) {
        for (char& c : g)
            if (pick(2))
                c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        return g;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < rows; ++i) {
        const int kind = pick(100);
        if (kind == 0) {
            lines.push_back("# spots of the month");
            continue;
        }
        if (kind == 1) {
            lines.push_back("id,time,reporter,reporter_grid,snr,frequency,call,grid,power,drift,distance,azimuth");
            continue;
        }
        if (kind == 2) {
            lines.push_back(pick(2) ? "" : "7000,17145");
            continue;
        }
        if (kind == 3) { // a listing row, home in it or not
            lines.push_back(row({"2024-05-01", "10:22", "Q1AAA", "14.097082", "-25", "0", pick(2) ? "JO31le" : "FN20qi",
                                 "+37", "5.012", "Q9ZZZ", grid().c_str(), std::to_string(100 + pick(19000)).c_str(), "1"}));
            continue;
        }
        const bool home = i % homeEvery == 0;
        std::string tx = grid(), rx = grid();
        if (home)
            (pick(2) ? tx : rx) = anyCase(homeGrid);
        std::string snr = std::to_string(pick(41) - 30);
        if (kind == 4)
            snr = "strong"; // a damaged row: no spot, and no error either
        lines.push_back(std::to_string(7000000000LL + i) + "," + std::to_string(1714521600 + 60 * i) + ",Q" +
                        std::to_string(i % 10) + "RX," + rx + "," + snr + ",14.097100,Q" + std::to_string(i % 7) +
                        "TX," + tx + ",37,0," + std::to_string(100 + pick(19000)) + ",296,14,2.6.1,1");
    }
    return lines;
}

struct RunOutcome {
    std::vector<Arrow> arrows;
    QStringList sourceGrids;
    QList<QPointF> stationsShown;
    std::vector<std::pair<int, int>> progress;
    QString summary, error;
    long double latMe = 0, lonMe = 0, latDx = 0, lonDx = 0;
    SpotFields fields;
    int spotLine = 0, selected = 0, passedOver = 0;
};

/// Presses "go" until the lines are exhausted (an error stops a batch).
RunOutcome goThrough(const std::vector<std::string>& lines, const QString& home, const QString& minKm, bool passOver)
{
    Session s(lines);
    s.lines.readAsFile = true;
    s.lines.passOver = passOver;
    s.sink.home = home;
    s.sink.minimumKm = minKm;
    RunOutcome o;
    for (int guard = 0; s.run.SpotLineIndex < s.lines.count() && guard < 100; ++guard) {
        try {
            s.run.processRemaining();
        } catch (const platform::PlatformError& e) {
            o.error += e.message() + QLatin1Char('|');
        }
    }
    o.arrows = s.sink.arrows;
    o.sourceGrids = s.sink.sourceGrids;
    o.stationsShown = s.sink.stationsShown;
    o.progress = s.sink.progress;
    o.summary = s.sink.summary;
    o.latMe = s.sink.latMe, o.lonMe = s.sink.lonMe, o.latDx = s.sink.latDx, o.lonDx = s.sink.lonDx;
    o.fields = s.run.SpotFields;
    o.spotLine = s.run.SpotLineIndex;
    o.selected = s.lines.selectedIndex();
    o.passedOver = s.lines.passedOver;
    return o;
}

} // namespace

void SpotRunTest::passingOverArchiveRowsChangesNothing_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("minKm");
    QTest::addColumn<int>("homeEvery");
    QTest::addColumn<bool>("anyPassedOver");

    QTest::newRow("six characters") << "FN20qi" << "500" << 20 << true;
    QTest::newRow("home in lower case") << "fn20qi" << "500" << 20 << true;
    QTest::newRow("four characters: only a grid of four is home") << "FN20" << "500" << 20 << true;
    QTest::newRow("three characters") << "FN2" << "500" << 20 << true;
    QTest::newRow("empty home: every line is read") << "" << "500" << 20 << false;
    QTest::newRow("home with a blank: every line is read") << "FN 20" << "500" << 20 << false;
    QTest::newRow("km min above every distance: the home position is never shown") << "FN20qi" << "30000" << 20 << false;
    QTest::newRow("km min no number: the first spot stops each go") << "FN20qi" << "far" << 20 << false;
    QTest::newRow("home in every spot") << "FN20qi" << "0" << 1 << true;
}

// A line whose bytes cannot hold home's grid is passed over unread; the run
// must end exactly as when every line is read: the same arrows, texts, fields,
// counter, selection, progress and errors.
void SpotRunTest::passingOverArchiveRowsChangesNothing()
{
    QFETCH(QString, home);
    QFETCH(QString, minKm);
    QFETCH(int, homeEvery);
    QFETCH(bool, anyPassedOver);

    for (unsigned seed : {1u, 2u, 3u}) {
        std::vector<std::string> lines = archiveMonth(seed, 3000, homeEvery, "FN20qi");
        if (seed == 2)
            lines.back() = lines.front(); // ends on a row that is no spot of home's
        if (seed == 3)
            lines.push_back("too short");
        const RunOutcome quick = goThrough(lines, home, minKm, true);
        const RunOutcome full = goThrough(lines, home, minKm, false);
        QCOMPARE(full.passedOver, 0);
        QCOMPARE(quick.passedOver > 0, anyPassedOver);
        QCOMPARE(quick.error, full.error);
        QCOMPARE(quick.arrows.size(), full.arrows.size());
        for (std::size_t i = 0; i < quick.arrows.size(); ++i) {
            QCOMPARE(quick.arrows[i].legend, full.arrows[i].legend);
            QCOMPARE(quick.arrows[i].snr, full.arrows[i].snr);
            QVERIFY(quick.arrows[i].latDx == full.arrows[i].latDx && quick.arrows[i].lonDx == full.arrows[i].lonDx);
        }
        QCOMPARE(quick.sourceGrids, full.sourceGrids);
        QCOMPARE(quick.stationsShown, full.stationsShown);
        QCOMPARE(quick.progress, full.progress);
        QCOMPARE(quick.summary, full.summary);
        QVERIFY(quick.latMe == full.latMe && quick.lonMe == full.lonMe);
        QVERIFY(quick.latDx == full.latDx && quick.lonDx == full.lonDx);
        QVERIFY(quick.fields == full.fields);
        QCOMPARE(quick.spotLine, full.spotLine);
        QCOMPARE(quick.selected, full.selected);
    }
}

QTEST_MAIN(SpotRunTest)
#include "SpotRunTest.moc"
