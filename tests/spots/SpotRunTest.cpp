// The spot run on its own: lines from a plain list, results into a recorder, and
// a real map. "1" draws the selected line and moves on, "go" draws the rest in
// one batch after one undo backup, a pick sets where the run goes on, and the
// summary of the selected line is made as the listing shows it.

#include "spots/SpotRun.h"

#include "map/MapCanvas.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QTemporaryDir>
#include <QTest>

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
    std::string spotLine(int index) const override { return lines_.at(std::size_t(index)); }
    void selectLine(int index) override
    {
        selected_ = index;
        if (run)
            run->selectionChanged(false);
    }
    void setDeferSelection(bool defer) override { deferred = defer; }

    SpotRun* run = nullptr; ///< told of every change, as the list control tells the window
    bool deferred = false;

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

QTEST_MAIN(SpotRunTest)
#include "SpotRunTest.moc"
