// The report's window against a real spot database (clickhouse-server on
// loopback) behind the test front (nginx, PublicFront.h), on the fixture whose
// answers are known: every chart must hold exactly the rows its view's answer
// gave, and a few values the fixture was made for (B 3 dB better than A on
// 20 m, too few pairs on 10 m). Besides: what goes to the server (the front's
// access log), the cache, refused input, a busy or missing server, Cancel, the
// saved files and the main window's button.

#include "ClickHouseServer.h"
#include "FileChecks.h"
#include "PublicFront.h"
#include "ReportFixture.h"
#include "SpecialFiles.h"
#include "WindowFixture.h"

#include "mainwindow/SpotListBox.h"
#include "platform/Boxes.h"
#include "platform/Pictures.h"
#include "report/ReportCharts.h"
#include "report/ReportCsv.h"
#include "report/ReportWindow.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QLineSeries>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>

#include <sys/stat.h>

#include <cmath>
#include <map>

using namespace kovrim;
using namespace kovrim::test;
using namespace kovrim::test::reportfixture;

namespace {

// Drives ReportWindow through its widgets as a user would, then checks what it draws, what it
// sends to the front and what it saves. The helpers in the anonymous namespace do the groundwork:
// Form holds the inputs, describe copies them into the controls, and runReport clicks Report and
// waits for ReportRun::finished. signature, pointsOf and queriesAfter turn charts and the front's
// request log into values that can be compared. initTestCase must run first, because it starts the
// server, loads the fixture and opens the front; the tests that use them check ready_ first. The
// server and the front are shared by all tests, so request counts are always taken relative to the
// log's size just before a run.
const std::vector<int> FixtureBands{14, 7, 21, 28};

// The report's inputs, with defaults that fit the fixture: K1AAA heard over the fixture's period
// on the fixture's four band codes, and A/B comparing K1AAA with K2BBB. home stays empty unless a
// test sets it.
struct Form {
    QString home;
    QString call = QStringLiteral("K1AAA");
    // Seconds since the epoch, read as UTC by describe.
    qint64 from = reportfixture::From, to = reportfixture::To;
    std::vector<int> bands = FixtureBands;
    int direction = 0; ///< as the window lists them: heard, heard by
    QString callA = QStringLiteral("K1AAA"), callB = QStringLiteral("K2BBB");
};

/// Fills the window's controls as a user would.
void describe(ReportWindow& w, const Form& f, const QUrl& server)
{
    w.EdReportHome->setText(f.home);
    w.EdReportCall->setText(f.call);
    // Picks the from–to period so the two date fields are enabled and used; formDefaults checks
    // that they are enabled only for this choice.
    w.CBReportPeriod->setCurrentIndex(w.CBReportPeriod->findText(QStringLiteral("from\u2013to")));
    w.DtReportFrom->setDateTime(QDateTime::fromSecsSinceEpoch(f.from, QTimeZone::utc()));
    w.DtReportTo->setDateTime(QDateTime::fromSecsSinceEpoch(f.to, QTimeZone::utc()));
    // Every band box is set, so a box that is checked by default but missing from f.bands ends up
    // unchecked. An empty f.bands therefore leaves no band chosen.
    for (const auto& [code, box] : w.bandBoxes)
        box->setChecked(std::find(f.bands.begin(), f.bands.end(), code) != f.bands.end());
    w.CBReportDirection->setCurrentIndex(f.direction);
    w.EdReportCallA->setText(f.callA);
    w.EdReportCallB->setText(f.callB);
    w.EdReportServer->setText(server.toString());
}

/// Presses "Report" and waits for the end.
ReportOutcome runReport(ReportWindow& w)
{
    // The spy exists before the click, so a finished signal emitted during the click itself is
    // still caught. In that case done is already non-empty and the wait below is skipped.
    QSignalSpy done(&w.run(), &ReportRun::finished);
    QTest::mouseClick(w.BtReportRun, Qt::LeftButton);
    // Gives up after 60 s and returns a default-constructed outcome rather than reading an empty
    // spy.
    if (done.isEmpty() && !done.wait(60000))
        return {};
    // The outcome is the first argument of the first finished signal.
    return done.first().first().value<ReportOutcome>();
}

QChart* chartOf(QChartView* view) { return view->chart(); }

/// Every series of a chart with its points, or its bar sets with their values,
/// as text: two charts that draw the same show the same text.
QStringList signature(QChart* chart)
{
    // The title comes first, so a caller can compare the series alone with mid(1), as
    // snrChartSaysWhenTheLimitCut does.
    QStringList lines{chart->title()};
    for (QAbstractSeries* s : chart->series()) {
        // Only XY series and bar series add lines; a series of any other kind leaves no trace in
        // the signature.
        if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            QString line = s->name() + QLatin1Char(':');
            for (const QPointF& p : xy->points())
                line += QStringLiteral(" %1,%2").arg(p.x(), 0, 'g', 15).arg(p.y(), 0, 'g', 15);
            lines << line;
        } else if (auto* bars = qobject_cast<QBarSeries*>(s)) {
            for (QBarSet* set : bars->barSets()) {
                QString line = set->label() + QLatin1Char(':');
                for (int i = 0; i < set->count(); ++i)
                    line += QStringLiteral(" %1").arg(set->at(i));
                lines << line;
            }
        }
    }
    return lines;
}

// Returns the points of the first XY series with that exact name, or an empty list when there is
// none. Tests use the empty list to check that a band has no median or interval.
QList<QPointF> pointsOf(QChart* chart, const QString& name)
{
    for (QAbstractSeries* s : chart->series())
        if (s->name() == name)
            if (auto* xy = qobject_cast<QXYSeries*>(s))
                return xy->points();
    return {};
}

/// The GET requests with a query that reached the front after the first `skip`.
int queriesAfter(const PublicFront& front, qsizetype skip)
{
    // Counts only GET requests that carry a query item named query. skip is the log size taken
    // before a run: a log that grows from 12 to 16 entries, all of them queries, gives 4.
    int count = 0;
    const auto requests = front.requests();
    for (qsizetype i = skip; i < requests.size(); ++i)
        if (requests[i].method == "GET" && requests[i].query().hasQueryItem(QStringLiteral("query")))
            ++count;
    return count;
}

// For its lifetime, replaces the platform's save-file chooser with one that always answers name,
// whatever it is asked. An empty name plays the part of a cancelled choice. The destructor
// installs an empty chooser function, so the stub lasts only while the scope does.
struct ChooserScope {
    explicit ChooserScope(QString name)
    {
        platform::setSaveFileChooser([name](const QString&, const QString&) { return name; });
    }
    ~ChooserScope() { platform::setSaveFileChooser({}); }
};

} // namespace

// Both types are declared as metatypes so they can serve as QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(std::vector<qint64>)

class ReportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void formDefaults();
    void periodOfTheChoice_data();
    void periodOfTheChoice();
    void heatSteps_data();
    void heatSteps();
    void snrChartSaysWhenTheLimitCut();
    void chartsHoldTheRowsOfEachView();
    void withoutCallAThreeRequests();
    void refusedInputSendsNothing_data();
    void refusedInputSendsNothing();
    void serverTroubleIsSaid_data();
    void serverTroubleIsSaid();
    void cancelKeepsTheViewsThatCame();
    void savedFiles_data();
    void savedFiles();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void heatMapToolTipNamesThePartners();
    void fourTabsOnScreen();
    void mainWindowButtonOpensTheReport();

private:
    /// A window that reported K1AAA heard, with A/B K1AAA against K2BBB.
    void reportFixture(ReportWindow& w);

    // This folder becomes XDG_CONFIG_HOME, so the QSettings that the tests write and remove live
    // here.
    QTemporaryDir config_;
    ClickHouseServer server_;
    // Created in initTestCase once the server's HTTP port is known.
    std::unique_ptr<PublicFront> front_;
    // Set only at the end of initTestCase. A failed QVERIFY there returns early and leaves it
    // false, so later tests that check it fail at once.
    bool ready_ = false;
};

void ReportWindowTest::initTestCase()
{
    // The fetch dialog's remembered server goes to a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // Registered so QSignalSpy can store the ReportOutcome argument of finished and
    // value<ReportOutcome>() can read it back.
    qRegisterMetaType<ReportOutcome>();
    KOVRIM_START_CLICKHOUSE(server_);
    // Loads the fixture's rows, whose known answers the chart checks rely on.
    const auto inserted = server_.insertRows(InsertColumns, insertBody(fixture()));
    QVERIFY2(inserted.ok(), inserted.describe().constData());
    // The front forwards to the server's HTTP port and logs every request, which the tests read
    // through requests().
    front_ = std::make_unique<PublicFront>(server_.httpPort());
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
    ready_ = true;
}

void ReportWindowTest::formDefaults()
{
    // The server and CA file "Fetch spots…" remembered are the report's too.
    {
        // QSettings lives in its own block so it is destroyed, and its values stored, before
        // ReportWindow reads them.
        QSettings settings;
        settings.beginGroup(QStringLiteral("fetch"));
        settings.setValue(QStringLiteral("server"), QStringLiteral("https://spots.example.org:8443/"));
        settings.setValue(QStringLiteral("caFile"), QStringLiteral("/etc/company-ca.pem"));
    }
    ReportWindow w;
    QCOMPARE(w.EdReportServer->text(), QStringLiteral("https://spots.example.org:8443/"));
    QCOMPARE(w.EdReportCaFile->text(), QStringLiteral("/etc/company-ca.pem"));
    {
        QSettings settings;
        settings.remove(QStringLiteral("fetch"));
    }
    // Once the fetch group is removed, a fresh window falls back to DefaultSpotServer.
    QCOMPARE(ReportWindow().EdReportServer->text(), QString::fromLatin1(DefaultSpotServer));

    // One box per band from 160 m to 6 m at least, named after the band; the
    // main HF bands checked.
    QStringList checked;
    for (const char* name : {"160m", "80m", "60m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m"}) {
        auto* box = w.findChild<QCheckBox*>(QStringLiteral("CKReportBand") + QLatin1String(name));
        QVERIFY2(box, name);
        if (box->isChecked())
            checked << box->text();
    }
    // 160 m, 60 m and 6 m exist but start unchecked.
    QCOMPARE(checked, (QStringList{"80 m", "40 m", "30 m", "20 m", "17 m", "15 m", "12 m", "10 m"}));
    QCOMPARE(w.CBReportPeriod->itemText(0), QStringLiteral("1 day"));
    QCOMPARE(w.CBReportDirection->currentText(), QStringLiteral("heard"));
    // From and to only for "from–to".
    for (int i = 0; i < w.CBReportPeriod->count(); ++i) {
        // Each period choice is tried in turn; only "from–to" may enable the date fields.
        w.CBReportPeriod->setCurrentIndex(i);
        const bool range = w.CBReportPeriod->currentText() == QStringLiteral("from\u2013to");
        QCOMPARE(w.DtReportFrom->isEnabled(), range);
        QCOMPARE(w.DtReportTo->isEnabled(), range);
    }
    // Before any run, Cancel is disabled and there is nothing to save.
    QVERIFY(!w.BtReportCancel->isEnabled());
    QVERIFY(!w.BtReportSavePng->isEnabled() && !w.BtReportSaveCsv->isEnabled());
}

void ReportWindowTest::periodOfTheChoice_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("bFrom"); ///< DtReportBFrom, empty for "A's period"
    QTest::addColumn<qint64>("bStart");
    // 2023-11-15 10:07:30 UTC: the period ends at the 2-minute slot's start, 10:06.
    const qint64 now = 1700042850, slot = 1700042760;
    QTest::newRow("1 day, B in A's period") << "1 day" << now << slot - 86400 << slot << QString() << slot - 86400;
    QTest::newRow("7 days") << "7 days" << now << slot - 7 * 86400 << slot << QString() << slot - 7 * 86400;
    // B starts 60 days before the slot (2023-09-16 10:06), so B's 30 days end where A's begin.
    QTest::newRow("30 days, B the 30 days before")
        << "30 days" << now << slot - 30 * 86400 << slot << "2023-09-16 10:06" << slot - 60 * 86400;
    // B's start on an odd minute goes back to the slot of A's that holds it.
    QTest::newRow("from–to, B on an odd minute") << "from\u2013to" << now << From << To << "2023-11-17 00:03"
                                                 << To + 120;
}

void ReportWindowTest::periodOfTheChoice()
{
    QFETCH(QString, period);
    QFETCH(qint64, now);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, bFrom);
    QFETCH(qint64, bStart);
    ReportWindow w;
    describe(w, Form{}, QUrl(QStringLiteral("http://127.0.0.1:1/")));
    w.CBReportPeriod->setCurrentIndex(w.CBReportPeriod->findText(period));
    // Rows that give B a date clear B's call, so B means A's call in another period. Rows without
    // a date keep K2BBB, and B then stays in A's period.
    w.EdReportCallB->setText(bFrom.isEmpty() ? QStringLiteral("K2BBB") : QString());
    if (!bFrom.isEmpty())
        w.DtReportBFrom->setDateTime(QDateTime(QDate::fromString(bFrom.left(10), Qt::ISODate),
                                               QTime::fromString(bFrom.mid(11), QStringLiteral("HH:mm")), QTimeZone::utc()));
    // choiceAt takes the moment as an argument, so the expected periods do not depend on the
    // clock.
    const ReportChoice c = w.choiceAt(now);
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    QCOMPARE(c.request.fromUtc, from);
    QCOMPARE(c.request.toUtc, to);
    QCOMPARE(c.ab.a.fromUtc, from);
    QCOMPARE(c.ab.a.toUtc, to);
    QCOMPARE(c.ab.b.fromUtc, bStart);
    // B's length always equals A's, whatever its start.
    QCOMPARE(c.ab.b.toUtc - c.ab.b.fromUtc, to - from);
    QCOMPARE(c.ab.b.call, bFrom.isEmpty() ? QStringLiteral("K2BBB") : QStringLiteral("K1AAA"));
    QCOMPARE(int(c.views.size()), 4);
    // The bands come out in ascending order, although FixtureBands lists 14 first.
    QCOMPARE(c.request.bands, (std::vector<int>{7, 14, 21, 28}));
}

void ReportWindowTest::heatSteps_data()
{
    QTest::addColumn<qint64>("most");
    QTest::addColumn<std::vector<qint64>>("steps");
    QTest::newRow("no spots") << qint64(0) << std::vector<qint64>{};
    QTest::newRow("one spot") << qint64(1) << std::vector<qint64>{1};
    QTest::newRow("fewer counts than colours") << qint64(3) << std::vector<qint64>{1, 2, 3};
    QTest::newRow("ten: two counts a colour") << qint64(10) << std::vector<qint64>{2, 4, 6, 8, 10};
    // Eleven cannot split evenly over five steps; the row expects 3, 5, 7, 9, 11, ending at the
    // count itself.
    QTest::newRow("eleven: the steps round up") << qint64(11) << std::vector<qint64>{3, 5, 7, 9, 11};
    // A count of 100000 gives five even steps of 20000.
    QTest::newRow("a busy band") << qint64(100000) << std::vector<qint64>{20000, 40000, 60000, 80000, 100000};
}

void ReportWindowTest::heatSteps()
{
    QFETCH(qint64, most);
    QFETCH(std::vector<qint64>, steps);
    QCOMPARE(HeatSteps(most), steps);
}

void ReportWindowTest::snrChartSaysWhenTheLimitCut()
{
    Parsed<SnrPoint> answer;
    // Two rows, one on band 14 and one on band 7, so the chart has more than one series to
    // compare.
    answer.rows = {{14, QStringLiteral("DL1R"), 3, -12, 1200}, {7, QStringLiteral("DL2R"), 1, 4, 800}};
    std::unique_ptr<QChart> whole(SnrChart(answer));
    QVERIFY(!whole->title().contains(QStringLiteral("limit")));
    answer.cut = true;
    std::unique_ptr<QChart> cut(SnrChart(answer));
    QVERIFY2(cut->title().contains(QStringLiteral("the server's limit cut the points")), qPrintable(cut->title()));
    // mid(1) drops the title line, so only the series are compared: the limit changes the title
    // alone.
    QCOMPARE(signature(cut.get()).mid(1), signature(whole.get()).mid(1));
}

void ReportWindowTest::reportFixture(ReportWindow& w)
{
    QVERIFY(ready_);
    // Uses Form's defaults against the front, the same question that chartsHoldTheRowsOfEachView
    // asks.
    describe(w, Form{}, front_->httpUrl());
    const ReportOutcome outcome = runReport(w);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
}

void ReportWindowTest::chartsHoldTheRowsOfEachView()
{
    QVERIFY(ready_);
    BoxRecorder boxes;
    ReportWindow w;
    w.show();
    describe(w, Form{}, front_->httpUrl());
    // The front's log is shared by all tests, so the count before the run is kept and only later
    // entries are counted.
    const qsizetype before = front_->requests().size();
    const ReportOutcome outcome = runReport(w);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    // One request per view, and none of them came from the cache.
    QCOMPARE(outcome.requests, 4);
    QCOMPARE(outcome.cached, 0);
    // The front may log after the answer has arrived, hence the retrying compare until the four
    // new entries appear.
    QTRY_COMPARE(front_->requests().size() - before, 4);
    QCOMPARE(queriesAfter(*front_, before), 4);
    QVERIFY2(w.LReportStatus->text().startsWith(QStringLiteral("Done: 4 requests, 0 from the cache")),
             qPrintable(w.LReportStatus->text()));
    QCOMPARE(boxes.errors, QStringList{});
    QVERIFY(!w.BtReportCancel->isEnabled());

    const ReportAnswers& a = w.run().answers();
    QVERIFY(a.hours && a.bestDx && a.snr && a.ab);
    // The window shows exactly the answers that the run holds.
    QCOMPARE(w.shown().hours->rows, a.hours->rows);

    // Bands by hour: one square per row, at its hour and band, in the colour
    // step whose range holds its count.
    {
        QChart* chart = chartOf(w.ChartHours);
        // A multiset, so two squares at the same place would still be counted twice and show up as
        // a mismatch.
        std::multiset<std::tuple<double, double, QString>> drawn, expected;
        for (QAbstractSeries* s : chart->series())
            for (const QPointF& p : qobject_cast<QScatterSeries*>(s)->points())
                drawn.insert({p.x(), p.y(), s->name()});
        qint64 most = 0;
        for (const HourRow& r : a.hours->rows)
            most = std::max(most, r.spots);
        const std::vector<qint64> steps = HeatSteps(most);
        QCOMPARE(int(chart->series().size()), int(steps.size()));
        for (const HourRow& r : a.hours->rows) {
            // lower_bound finds the first step at or above the count. With steps {2, 4, 6, 8, 10},
            // a count of 5 lands in the third series, index 2.
            const std::size_t k = std::size_t(std::lower_bound(steps.begin(), steps.end(), r.spots) - steps.begin());
            // y is the band's row from HourChartRow, and the series name stands for the colour
            // step.
            expected.insert({double(r.hour), double(HourChartRow(a.hours->rows, FixtureBands, r.band)),
                             chart->series()[qsizetype(k)]->name()});
        }
        QCOMPARE(drawn.size(), a.hours->rows.size());
        QVERIFY(drawn == expected);
        // Upwards by frequency: 40 m at the bottom, 10 m at the top.
        auto* y = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).first());
        // Band codes 7, 14, 21 and 28 are drawn as 40 m, 20 m, 15 m and 10 m, from the bottom up.
        QCOMPARE(y->categoriesLabels(), (QStringList{"40 m", "20 m", "15 m", "10 m"}));
        // A heard on 20 m: 30 paired spots, 5 alone, 1 beside B's next slot, DL7R's 3 more.
        qint64 spots20 = 0, spots10 = 0;
        for (const HourRow& r : a.hours->rows)
            (r.band == 14 ? spots20 : r.band == 28 ? spots10 : most) += r.spots;
        // 30 + 5 + 1 + 3 = 39, the sum given in the comment above.
        QCOMPARE(spots20, qint64(39));
        QCOMPARE(spots10, qint64(5));
    }
    // Best DX: per band the days in order, at the day's noon.
    {
        QChart* chart = chartOf(w.ChartBestDx);
        std::map<int, QList<QPointF>> expected;
        for (const BestDxRow& r : a.bestDx->rows)
            expected[r.band] << QPointF(double(BestDxAxisMs(r.day)), r.distance);
        QCOMPARE(int(chart->series().size()), int(expected.size()));
        for (const auto& [band, points] : expected)
            QCOMPARE(pointsOf(chart, ReportBandName(band)), points);
        // The farthest on 20 m: reporter 40 in JO50aa, 1000 + 97 · 40 + 14 km.
        double farthest = 0;
        for (const QPointF& p : pointsOf(chart, QStringLiteral("20 m")))
            farthest = std::max(farthest, p.y());
        // 1000 + 97 · 40 + 14 = 4894 km.
        QCOMPARE(farthest, 4894.0);
    }
    // SNR / distance: one point per partner and band.
    {
        QChart* chart = chartOf(w.ChartSnr);
        std::map<int, QList<QPointF>> expected;
        for (const SnrPoint& p : a.snr->rows)
            expected[p.band] << QPointF(p.distance, p.snr);
        QCOMPARE(int(chart->series().size()), int(expected.size()));
        for (const auto& [band, points] : expected)
            QCOMPARE(pointsOf(chart, ReportBandName(band)), points);
        // DL7R: four spots of A on 20 m, SNR −25, −17, −1, +3: the upper middle −1.
        QVERIFY(pointsOf(chart, QStringLiteral("20 m")).contains(QPointF(1000 + 97 * 7 + 14, -1)));
        QVERIFY(!chart->title().contains(QStringLiteral("limit")));
    }
    // A/B: the histogram bar by bar, and the median with its interval.
    {
        QChart* chart = chartOf(w.ChartAb);
        const std::vector<AbBandStatistics> stats = AbStatistics(a.ab->rows);
        QCOMPARE(int(stats.size()), 4);
        // Bars are indexed by difference minus smallest. With smallest −6, for example, a
        // difference of +3 falls on bar 9.
        const int smallest = AbSmallestDiff(stats);
        QBarSeries* bars = nullptr;
        for (QAbstractSeries* s : chart->series())
            if (auto* b = qobject_cast<QBarSeries*>(s))
                bars = b;
        QVERIFY(bars);
        QCOMPARE(int(bars->count()), 4);
        for (std::size_t i = 0; i < stats.size(); ++i) {
            QBarSet* set = bars->barSets()[qsizetype(i)];
            QVERIFY(set->label().startsWith(ReportBandName(stats[i].band) + QLatin1Char(':')));
            qint64 total = 0;
            for (int k = 0; k < set->count(); ++k)
                total += qint64(set->at(k));
            // The bars of a band add up to its number of pairs, so no pair is dropped or counted
            // twice.
            QCOMPARE(total, stats[i].pairs);
            for (const AbCount& c : stats[i].histogram)
                QCOMPARE(set->at(c.diff - smallest), double(c.pairs));
            const QList<QPointF> median = pointsOf(chart, ReportBandName(stats[i].band) + QStringLiteral(" median"));
            const QList<QPointF> interval = pointsOf(chart, ReportBandName(stats[i].band) + QStringLiteral(" interval"));
            // A band with too few pairs gets bars but neither median nor interval.
            if (stats[i].tooFewPairs) {
                QVERIFY(median.isEmpty() && interval.isEmpty());
                continue;
            }
            QCOMPARE(median.size(), 1);
            // The median and the interval are placed on the same shifted axis as the bars.
            QCOMPARE(median.first().x(), stats[i].median - smallest);
            QCOMPARE(interval.size(), 2);
            QCOMPARE(interval[0].x(), double(stats[i].low - smallest));
            QCOMPARE(interval[1].x(), double(stats[i].high - smallest));
        }
        // As the fixture was made: B 3 dB better on 20 m, equal on 40 m, 4 dB
        // worse on 15 m, five pairs on 10 m.
        const std::map<QString, QStringList> table{
            {QStringLiteral("40 m"), {QStringLiteral("30"), QStringLiteral("0.0 dB")}},
            {QStringLiteral("20 m"), {QStringLiteral("30"), QStringLiteral("+3.0 dB")}},
            {QStringLiteral("15 m"), {QStringLiteral("30"), QStringLiteral("\u22124.0 dB")}},
            {QStringLiteral("10 m"), {QStringLiteral("5"), QStringLiteral("too few pairs")}},
        };
        QCOMPARE(w.TableAb->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            // Rows are looked up by their band text, so the table's row order is not checked.
            const QString band = w.TableAb->item(row, 0)->text();
            QCOMPARE((QStringList{w.TableAb->item(row, 1)->text(), w.TableAb->item(row, 2)->text()}), table.at(band));
        }
        // 20 m's median of +3 dB sits at x = 3 − smallest.
        QCOMPARE(pointsOf(chart, QStringLiteral("20 m median")).first().x(), 3.0 - smallest);
        QVERIFY(pointsOf(chart, QStringLiteral("10 m median")).isEmpty());
        // The last bar set's label carries the too-few-pairs note.
        QVERIFY(bars->barSets().last()->label().contains(QStringLiteral("too few pairs")));
    }

    // The same report again: every answer from the cache, nothing sent, the same charts.
    std::vector<QStringList> first;
    // Signatures of all four charts, taken before the same report is run again.
    for (QChartView* view : {w.ChartHours, w.ChartBestDx, w.ChartSnr, w.ChartAb})
        first.push_back(signature(view->chart()));
    const qsizetype beforeAgain = front_->requests().size();
    const ReportOutcome again = runReport(w);
    QVERIFY2(again.ok, qPrintable(again.message));
    QCOMPARE(again.requests, 0);
    QCOMPARE(again.cached, 4);
    QVERIFY2(w.LReportStatus->text().startsWith(QStringLiteral("Done: 0 requests, 4 from the cache")),
             qPrintable(w.LReportStatus->text()));
    QTest::qWait(300); // time for a line the front would log
    // The second run added no entry to the front's log.
    QCOMPARE(front_->requests().size(), beforeAgain);
    std::vector<QStringList> second;
    for (QChartView* view : {w.ChartHours, w.ChartBestDx, w.ChartSnr, w.ChartAb})
        second.push_back(signature(view->chart()));
    // Answers from the cache draw exactly the same charts.
    QCOMPARE(second, first);
}

void ReportWindowTest::withoutCallAThreeRequests()
{
    QVERIFY(ready_);
    BoxRecorder boxes;
    ReportWindow w;
    Form form;
    // With no call, the home locator fn42ab stands for the station whose spots are reported.
    form.call.clear();
    form.home = QStringLiteral("fn42ab"); // A's locator
    form.callA.clear();
    form.callB = QStringLiteral("K2BBB"); // no A: B alone asks nothing
    describe(w, form, front_->httpUrl());
    const qsizetype before = front_->requests().size();
    const ReportOutcome outcome = runReport(w);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    // Three views without A/B; requests and cached are summed because earlier runs may already
    // have left some of these answers cached.
    QCOMPARE(outcome.requests + outcome.cached, 3);
    QTest::qWait(300);
    // Every request that was not served from the cache reached the front as one query.
    QCOMPARE(queriesAfter(*front_, before), outcome.requests);
    QVERIFY(w.shown().hours && w.shown().bestDx && w.shown().snr);
    QVERIFY(!w.shown().ab);
    QCOMPARE(chartOf(w.ChartAb)->series().size(), 0);
    QCOMPARE(w.TableAb->rowCount(), 0);
    // The home's spots are A's: the same hours as for A's call.
    qint64 spots = 0;
    for (const HourRow& r : w.shown().hours->rows)
        spots += r.spots;
    // A's spots, and K3CCC's first day, sent from the same locator.
    QCOMPARE(spots, qint64(39 + 30 + 30 + 5 + 12));
    QCOMPARE(boxes.errors, QStringList{});
}

void ReportWindowTest::refusedInputSendsNothing_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("reason");
    // "front" is a marker that the test replaces with the front's real URL.
    const QString front = QStringLiteral("front");
    Form badLocator;
    badLocator.call.clear();
    badLocator.home = QStringLiteral("JZ31");
    // Z comes after R, so JZ31 cannot be a locator.
    QTest::newRow("locator with a field letter past R") << badLocator << front << "\"JZ31\" is no locator";
    Form badCall;
    badCall.call = QStringLiteral("K1AAA'--");
    QTest::newRow("call sign with a quote") << badCall << front << "\"K1AAA'--\" is no call sign";
    Form noBand;
    noBand.bands.clear();
    QTest::newRow("no band checked") << noBand << front << "No band is chosen";
    Form reversed;
    reversed.from = reportfixture::To;
    reversed.to = reportfixture::From;
    // From and to swapped, so the period comes out empty.
    QTest::newRow("from after to") << reversed << front << "The period is empty";
    Form badB;
    badB.callB = QStringLiteral("K2 BBB");
    QTest::newRow("A/B: B no call sign") << badB << front << "A/B: \"K2 BBB\" is no call sign";
    Form itself;
    itself.callB.clear(); // A again, and B's period left as A's
    QTest::newRow("A/B: one call in one period") << itself << front << "A/B: One call compared with itself";
    QTest::newRow("server no web address") << Form{} << QStringLiteral("ftp://127.0.0.1/")
                                           << "\"ftp://127.0.0.1/\" is no http:// or https:// address";
}

void ReportWindowTest::refusedInputSendsNothing()
{
    QFETCH(Form, form);
    QFETCH(QString, server);
    QFETCH(QString, reason);
    QVERIFY(ready_);
    BoxRecorder boxes;
    ReportWindow w;
    describe(w, form, server == QLatin1String("front") ? front_->httpUrl() : QUrl(server));
    const qsizetype before = front_->requests().size();
    QSignalSpy finished(&w.run(), &ReportRun::finished);
    QTest::mouseClick(w.BtReportRun, Qt::LeftButton);
    // The status line must contain the reason, compared without regard to case.
    QVERIFY2(w.LReportStatus->text().contains(reason, Qt::CaseInsensitive), qPrintable(w.LReportStatus->text()));
    // Exactly one error box, whose text is the status line's text.
    QCOMPARE(boxes.errors, QStringList{w.LReportStatus->text()});
    QVERIFY(!w.run().running());
    QVERIFY(w.BtReportRun->isEnabled());
    QVERIFY(!w.BtReportCancel->isEnabled());
    // Gives a late request or signal time to appear before the checks that none came.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(front_->requests().size(), before);
}

void ReportWindowTest::serverTroubleIsSaid_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("said");
    QTest::newRow("busy, 429 with Retry-After")
        << QStringLiteral("busy") << QStringLiteral("HTTP 429: the server is busy, try again in 7 s");
    QTest::newRow("nobody listening") << QStringLiteral("closed") << QStringLiteral("Connection refused");
}

void ReportWindowTest::serverTroubleIsSaid()
{
    QFETCH(QString, server);
    QFETCH(QString, said);
    QVERIFY(ready_);
    BoxRecorder boxes;
    ReportWindow w;
    const QUrl url = server == QLatin1String("busy")
                         ? front_->busyUrl()
                         : QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freeLoopbackPort()));
    Form form;
    form.from += 600; // a question the cache has not kept
    describe(w, form, url);
    const ReportOutcome outcome = runReport(w);
    QVERIFY(!outcome.ok && !outcome.cancelled);
    QCOMPARE(outcome.requests, 1); // the first refusal ends the report
    QVERIFY2(w.LReportStatus->text().contains(said), qPrintable(w.LReportStatus->text()));
    QCOMPARE(boxes.errors, QStringList{w.LReportStatus->text()});
    QVERIFY(w.BtReportRun->isEnabled());
    QVERIFY(!w.BtReportCancel->isEnabled());
    // Nothing is shown after the failure, so the save buttons stay disabled.
    QVERIFY(!w.shown().hours);
    QVERIFY(!w.BtReportSavePng->isEnabled());
}

void ReportWindowTest::cancelKeepsTheViewsThatCame()
{
    QVERIFY(ready_);
    BoxRecorder boxes;
    ReportWindow w;
    // The three views of K1AAA are kept in the window's cache …
    Form form;
    form.callA.clear();
    describe(w, form, front_->httpUrl());
    // This first run fills the cache with the three views of K1AAA.
    QVERIFY(runReport(w).ok);
    // … so with A/B they come at once, and the comparison waits on a server
    // that never answers.
    DelayingProxy silent(front_->httpUrl().port(), -1);
    QVERIFY(silent.listening());
    form.callA = QStringLiteral("K1AAA");
    describe(w, form, silent.url());
    QSignalSpy done(&w.run(), &ReportRun::finished);
    QTest::mouseClick(w.BtReportRun, Qt::LeftButton);
    // Waits for the one connection, so Cancel is pressed while the A/B request is still pending.
    QTRY_COMPARE(silent.connections(), 1);
    QVERIFY(w.run().running());
    QVERIFY(w.BtReportCancel->isEnabled());
    QVERIFY(!w.BtReportRun->isEnabled());
    // The three cached views are shown before the run ends.
    QVERIFY(w.shown().hours && w.shown().bestDx && w.shown().snr);
    QTest::mouseClick(w.BtReportCancel, Qt::LeftButton);
    QTRY_COMPARE(done.size(), 1);
    const auto outcome = done.first().first().value<ReportOutcome>();
    QVERIFY(outcome.cancelled);
    // The three views came from the cache, while A/B never arrived.
    QCOMPARE(outcome.cached, 3);
    QVERIFY2(w.LReportStatus->text().startsWith(QStringLiteral("Cancelled; the views that came stay")),
             qPrintable(w.LReportStatus->text()));
    QCOMPARE(boxes.errors, QStringList{});
    QVERIFY(w.shown().hours && w.shown().bestDx && w.shown().snr);
    QVERIFY(!w.shown().ab);
    // The views that arrived keep their drawn series after the cancel.
    QVERIFY(!chartOf(w.ChartHours)->series().isEmpty());
    QVERIFY(!chartOf(w.ChartSnr)->series().isEmpty());
    QVERIFY(w.BtReportRun->isEnabled());
    QVERIFY(!w.BtReportCancel->isEnabled());
}

void ReportWindowTest::savedFiles_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("bands by hour") << 0;
    QTest::newRow("best DX") << 1;
    QTest::newRow("SNR / distance") << 2;
    QTest::newRow("A/B, summary and histogram") << 3;
}

void ReportWindowTest::savedFiles()
{
    QFETCH(int, tab);
    BoxRecorder boxes;
    ReportWindow w;
    w.resize(700, 500); // the picture's size does not follow the window's
    w.show();
    reportFixture(w);
    w.TabReportViews->setCurrentIndex(tab);
    QVERIFY(w.BtReportSavePng->isEnabled() && w.BtReportSaveCsv->isEnabled());
    QTemporaryDir folder;
    const ReportAnswers& a = w.run().answers();

    {
        // Clicking with this name must save chart.png.
        const ChooserScope chooser(folder.filePath(QStringLiteral("chart"))); // the suffix is added
        QTest::mouseClick(w.BtReportSavePng, Qt::LeftButton);
    }
    const QImage picture = platform::loadPicture(folder.filePath(QStringLiteral("chart.png")));
    // The picture has a fixed size, ReportImageSize, whatever the window's size.
    QCOMPARE(picture.size(), ReportImageSize);
    // A drawn chart, not a blank page: its title and series give many colours.
    QSet<QRgb> colours;
    // Samples every fourth pixel in both directions, enough to tell a drawn chart from a blank
    // one.
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

    {
        const ChooserScope chooser(folder.filePath(QStringLiteral("rows.csv")));
        QTest::mouseClick(w.BtReportSaveCsv, Qt::LeftButton);
    }
    // The entries follow the tab order: hours, best DX, SNR, A/B.
    const QByteArray expected[] = {HourCsv(a.hours->rows), BestDxCsv(a.bestDx->rows), SnrCsv(a.snr->rows),
                                   AbCsv(AbStatistics(a.ab->rows))};
    QCOMPARE(readBytes(folder.filePath(QStringLiteral("rows.csv"))), expected[tab]);
    QStringList files{QStringLiteral("chart.png"), QStringLiteral("rows.csv")};
    // The A/B tab also writes a histogram file, named from the chosen name with -histogram before
    // the suffix: rows.csv gives rows-histogram.csv.
    if (tab == 3) {
        QCOMPARE(readBytes(folder.filePath(QStringLiteral("rows-histogram.csv"))), AbHistogramCsv(a.ab->rows));
        files << QStringLiteral("rows-histogram.csv");
    }
    files.sort();
    // The folder holds only the expected files, so no leftover or extra file was written.
    QCOMPARE(entries(folder.path()), files);

    // A cancelled file choice writes nothing.
    {
        // An empty name acts as a cancelled choice for both buttons.
        const ChooserScope chooser{QString()};
        QTest::mouseClick(w.BtReportSavePng, Qt::LeftButton);
        QTest::mouseClick(w.BtReportSaveCsv, Qt::LeftButton);
    }
    QCOMPARE(entries(folder.path()), files);
    QCOMPARE(boxes.errors, QStringList{});
}

void ReportWindowTest::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fullDisk"); ///< else a folder that cannot be written
    QTest::addColumn<QString>("reason");
    // A folder without write rights must give the system's EACCES text; the size limit gives
    // EFBIG.
    QTest::newRow("PNG, folder not writable") << "png" << "chart.png" << false << systemText(EACCES);
    QTest::newRow("CSV, folder not writable") << "csv" << "rows.csv" << false << systemText(EACCES);
    QTest::newRow("PNG, disk full mid-write") << "png" << "chart.png" << true << systemText(EFBIG);
    QTest::newRow("CSV, disk full mid-write") << "csv" << "rows.csv" << true << systemText(EFBIG);
}

void ReportWindowTest::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);
    BoxRecorder boxes;
    ReportWindow w;
    reportFixture(w);
    w.TabReportViews->setCurrentIndex(0);
    QTemporaryDir folder;
    const QString name = folder.filePath(file);
    const QByteArray old("the old file, which must stay whole\n");
    // An old file with known content, which a failed save must leave untouched.
    QVERIFY(writeBytes(name, old));
    {
        const ChooserScope chooser(name);
        // Only one of the two holds is made, according to fullDisk; both end with this block.
        std::optional<PermissionBitsHold> bitsHold;
        std::optional<FileSizeLimit> limit;
        if (fullDisk) {
            limit.emplace(10); // a few bytes of the new file, then "File too large"
            QVERIFY(limit->active());
        } else {
            bitsHold.emplace();
            // 0555 leaves the folder readable and enterable, but no file can be created in it.
            QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0555) == 0);
        }
        QTest::mouseClick(button == QLatin1String("png") ? w.BtReportSavePng : w.BtReportSaveCsv, Qt::LeftButton);
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().contains(reason), qPrintable(boxes.errors.first()));
    // The error names both the system's reason and the file.
    QVERIFY2(boxes.errors.first().contains(file), qPrintable(boxes.errors.first()));
    QCOMPARE(readBytes(name), old);
    // The failed save left no other file in the folder.
    QCOMPARE(entries(folder.path()), QStringList{file});
}

void ReportWindowTest::heatMapToolTipNamesThePartners()
{
    BoxRecorder boxes;
    ReportWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    reportFixture(w);
    w.TabReportViews->setCurrentIndex(0);
    QChart* chart = chartOf(w.ChartHours);
    // The row of the most spots: its cell is the one square of the darkest step.
    const auto& rows = w.shown().hours->rows;
    const HourRow& row = *std::max_element(rows.begin(), rows.end(),
                                           [](const HourRow& x, const HourRow& y) { return x.spots < y.spots; });
    // The test takes the last series as the darkest step, which must hold the busiest row's cell.
    auto* darkest = qobject_cast<QScatterSeries*>(chart->series().last());
    const QPointF cell(row.hour, HourChartRow(rows, FixtureBands, row.band));
    QVERIFY(darkest->points().contains(cell));
    const QString text = ChartPointToolTip(darkest, cell);
    const QString partners = QStringLiteral("%1 different partner stations").arg(row.partners);
    QVERIFY2(text.contains(partners), qPrintable(text));
    // The text starts with the band name and the hour padded to two digits: band 14 at hour 9
    // gives "20 m, 09:00".
    QVERIFY2(text.startsWith(ReportBandName(row.band) + QStringLiteral(", %1:00").arg(row.hour, 2, 10, QLatin1Char('0'))),
             qPrintable(text));

    // The pointer resting on the cell shows it.
    QToolTip::hideText();
    // The cell's value goes to a chart position, then to the scene, then to the view's viewport,
    // the widget that receives mouse events.
    const QPoint at = w.ChartHours->mapFromScene(chart->mapToScene(chart->mapToPosition(cell, darkest)));
    QTest::mouseMove(w.ChartHours->viewport(), at + QPoint(1, 0));
    // Moving one pixel aside first and then onto the point makes a real move happen at the cell.
    QTest::mouseMove(w.ChartHours->viewport(), at);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), text);
}

void ReportWindowTest::fourTabsOnScreen()
{
    // Each tab shows its chart with its series once the report is in; under a
    // real display, with KOVRIM_SCREENSHOTS naming a folder, the window is saved
    // tab by tab for the README.
    BoxRecorder boxes;
    ReportWindow w;
    w.resize(1180, 720);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    reportFixture(w);
    // When KOVRIM_SCREENSHOTS is unset, the checks still run and no pictures are saved.
    const QByteArray shots = qgetenv("KOVRIM_SCREENSHOTS");
    const char* const names[] = {"report-hours.png", "report-bestdx.png", "report-snr.png", "report-ab.png"};
    QChartView* const views[] = {w.ChartHours, w.ChartBestDx, w.ChartSnr, w.ChartAb};
    for (int tab = 0; tab < 4; ++tab) {
        w.TabReportViews->setCurrentIndex(tab);
        QVERIFY(views[tab]->isVisible());
        QVERIFY(!views[tab]->chart()->series().isEmpty());
        // A plot wider than 300 px shows that the chart is laid out, not collapsed.
        QVERIFY(views[tab]->chart()->plotArea().width() > 300);
        if (!shots.isEmpty()) {
            // Leaves time for painting before the screen is grabbed.
            QTest::qWait(500);
            const QRect area = w.frameGeometry();
            // Grabs the screen area under the window's frame, so the title bar is included.
            QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(QFile::decodeName(shots) + QLatin1Char('/') + QString::fromLatin1(names[tab]));
        }
    }
    QCOMPARE(boxes.errors, QStringList{});
}

void ReportWindowTest::mainWindowButtonOpensTheReport()
{
    WindowSession s;
    // The home line of mylocs.txt is expected to fill the report's home field with JO31LE.
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31LE home")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));
    TForm01& w = s.open();
    QVERIFY(w.BtReport);
    // No report window exists before the button is clicked.
    QVERIFY(!w.reportWindow());
    QVERIFY(w.BtReport->toolTip().startsWith(QStringLiteral("Report…")));
    QTest::mouseClick(w.BtReport, Qt::LeftButton);
    ReportWindow* report = w.reportWindow();
    QVERIFY(report && report->isVisible());
    QCOMPARE(report->windowTitle(), QStringLiteral("Propagation report"));
    // A separate window that does not block the main one.
    QVERIFY(report->isWindow() && !report->isModal());
    QCOMPARE(report->EdReportHome->text(), QStringLiteral("JO31LE"));
    // Closed here so that the menu action below can be shown to reopen the same window object.
    report->close();

    // The list's menu has it beside "Fetch spots…", and opens the same window.
    const QList<QAction*> actions = w.ListBox1->actions();
    const auto fetch = std::find_if(actions.begin(), actions.end(),
                                    [](QAction* a) { return a->objectName() == QLatin1String("FetchSpots"); });
    // The report action must directly follow "Fetch spots…" in the list's menu.
    QVERIFY(fetch != actions.end() && fetch + 1 != actions.end());
    QCOMPARE((*(fetch + 1))->text(), QStringLiteral("Report…"));
    (*(fetch + 1))->trigger();
    // The action brings back the same window rather than making a new one.
    QCOMPARE(w.reportWindow(), report);
    QVERIFY(report->isVisible());

    // In the column of "sun" and "time", under them, outside the map's disc, on
    // none of the window's controls or the map panel's.
    QCOMPARE(w.BtReport->geometry(), QRect(507, 247, 28, 22));
    QCOMPARE(w.BtReport->x(), w.BtTimeView->x());
    for (QWidget* other : w.findChildren<QWidget*>()) {
        // Skips the button itself, hidden widgets, widgets of other windows, the panels, the map
        // image, the button's ancestors and everything inside Panel2.
        if (other == w.BtReport || !other->isVisible() || other->window() != &w || other == w.Panel1 || other == w.Panel2
            || other == w.Image1 || other->isAncestorOf(w.BtReport) || w.Panel2->isAncestorOf(other))
            continue;
        // Each widget's rectangle in the main window's coordinates, the same frame as the button's
        // geometry.
        const QRect place(other->mapTo(&w, QPoint(0, 0)), other->size());
        QVERIFY2(!place.intersects(w.BtReport->geometry()), qPrintable(other->objectName()));
    }
    // The map's centre, half of ViewSide in from Panel1's corner.
    const QPointF centre = QPointF(w.Panel1->mapTo(&w, QPoint(0, 0))) + QPointF(ViewSide / 2.0, ViewSide / 2.0);
    const QRectF button = w.BtReport->geometry();
    // Distance from the centre to the nearest point of the button, zero along an axis where the
    // centre lies within the button's span; dy below is found the same way.
    const double dx = std::max({button.left() - centre.x(), 0.0, centre.x() - button.right()});
    const double dy = std::max({button.top() - centre.y(), 0.0, centre.y() - button.bottom()});
    const double rim = ViewSide * 540.0 / FullSize; // the disc's radius in view pixels
    // The button must clear the disc's rim by more than 10 px.
    QVERIFY2(std::hypot(dx, dy) > rim + 10, qPrintable(QString::number(std::hypot(dx, dy))));
}

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
