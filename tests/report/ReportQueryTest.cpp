// The report's queries against a real spot database (clickhouse-server started
// on loopback, in Europe/Berlin so that UTC hours and days are proven), on a
// fixture where the test knows every answer: each view's rows must equal the
// test's own computation over the spots it inserted. Besides: the requests that
// are refused, the shape of every query text, the A/B statistics and the cache.

#include "ClickHouseServer.h"
#include "ReportFixture.h"

#include "report/ReportCache.h"
#include "report/ReportCsv.h"
#include "report/ReportQuery.h"
#include "report/ReportResult.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

using namespace kovrim;
using kovrim::test::ClickHouseServer;
using namespace kovrim::test::reportfixture;

namespace {

// The test's own selection and aggregation, written plainly over the fixture.

/// The request as the test reads it.
Key keyOf(const ReportRequest& r)
{
    // Turns the request into the fixture's own Key. Call and home become Latin-1 bytes as given,
    // with case left untouched. The direction becomes true only for HeardBy, and the bands and
    // period pass through unchanged.
    return {r.call.toLatin1(), r.home.toLatin1(), r.direction == ReportDirection::HeardBy, r.bands, r.fromUtc, r.toUtc};
}

// Counts spots and distinct partners per band and UTC hour of day. Iterating the std::map yields
// rows ordered by band, then hour, which is the order the parsed server answer is compared in.
std::vector<HourRow> expectedHours(const std::vector<Keyed>& spots)
{
    std::map<std::pair<int, int>, std::pair<qint64, std::set<QByteArray>>> cells;
    for (const Keyed& k : spots) {
        // The hour comes from seconds since the epoch, so it is UTC whatever the server's zone.
        // For example, time 90000 gives 90000 % 86400 = 3600, and 3600 / 3600 = hour 1.
        auto& cell = cells[{k.spot->band, int(k.spot->time % 86400 / 3600)}];
        ++cell.first;
        // The set keeps each partner once, so partners counts distinct stations while spots counts
        // every spot.
        cell.second.insert(k.partner);
    }
    std::vector<HourRow> rows;
    for (const auto& [key, cell] : cells)
        rows.push_back({key.first, key.second, cell.first, qint64(cell.second.size())});
    return rows;
}

// Picks one spot per band and UTC day (time / 86400): the farthest, and among equally far spots
// the earliest. It keeps pointers into spots, so that vector must stay unchanged until the rows
// are built.
std::vector<BestDxRow> expectedBestDx(const std::vector<Keyed>& spots)
{
    std::map<std::pair<int, qint64>, const Keyed*> best;
    for (const Keyed& k : spots) {
        // operator[] inserts a null pointer for a new cell, so the first spot of each cell is
        // always taken through !b.
        const Keyed*& b = best[{k.spot->band, k.spot->time / 86400}];
        // Ties on distance go to the earlier time. Two spots at 5000 km at times 300 and 100 leave
        // the one at 100.
        if (!b || k.spot->distance > b->spot->distance
            || (k.spot->distance == b->spot->distance && k.spot->time < b->spot->time))
            b = &k;
    }
    std::vector<BestDxRow> rows;
    for (const auto& [key, k] : best)
        rows.push_back({key.first, key.second, k->spot->distance, QString::fromLatin1(k->partner),
                        QString::fromLatin1(k->partnerLoc), k->spot->time});
    return rows;
}

// Groups spots by band and partner and reports the count, the median SNR and the greatest
// distance. Rows are then ordered by count descending, band ascending, then partner ascending.
std::vector<SnrPoint> expectedSnr(const std::vector<Keyed>& spots)
{
    std::map<std::pair<int, QByteArray>, std::vector<const Spot*>> groups;
    for (const Keyed& k : spots)
        groups[{k.spot->band, k.partner}].push_back(k.spot);
    std::vector<SnrPoint> rows;
    for (auto& [key, group] : groups) {
        std::vector<int> snrs;
        int distance = 0;
        for (const Spot* s : group) {
            snrs.push_back(s->snr);
            distance = std::max(distance, s->distance);
        }
        // With SNRs −20, −15, −10, −5, the size is 4 and index 2 gives −10.
        std::sort(snrs.begin(), snrs.end());
        // The upper of the two middle values for an even count, as the server takes it.
        rows.push_back({key.first, QString::fromLatin1(key.second), qint64(snrs.size()), snrs[snrs.size() / 2], distance});
    }
    // Band and partner are unique per row, so the comparator orders every pair and the stability
    // never has to decide a tie.
    std::stable_sort(rows.begin(), rows.end(), [](const SnrPoint& x, const SnrPoint& y) {
        if (x.spots != y.spots)
            return x.spots > y.spots;
        if (x.band != y.band)
            return x.band < y.band;
        return x.partner < y.partner;
    });
    return rows;
}

/// The differences B − A of the request's pairs, by band, sorted.
std::map<int, std::vector<int>> expectedDiffs(const std::vector<Spot>& spots, const AbRequest& r)
{
    // The best normalised value seen for side A and for side B in one cell. Either may stay empty.
    struct Slot {
        std::optional<int> a, b;
    };
    // A cell is one band, one 2-minute slot (time / 120) and one receiving station. Only a cell
    // that both sides reach yields a difference.
    std::map<std::tuple<int, qint64, QByteArray>, Slot> cells;
    for (const Spot& s : spots) {
        // Spots on bands outside the request are skipped before any matching.
        if (std::find(r.bands.begin(), r.bands.end(), s.band) == r.bands.end())
            continue;
        // Each spot counts as its SNR minus its power field. Within a cell only the largest such
        // value is kept for each side.
        const int normalised = s.snr - s.power;
        // A's call is matched upper-cased against txSign inside A's half-open period. The else-if
        // means a spot matching A is never also taken as B.
        if (s.txSign == r.a.call.toUpper().toLatin1() && s.time >= r.a.fromUtc && s.time < r.a.toUtc) {
            Slot& slot = cells[{s.band, s.time / 120, s.rxSign}];
            // −1000 serves only as the floor for the first value placed in an empty slot.
            slot.a = std::max(slot.a.value_or(-1000), normalised);
        } else if (s.txSign == r.b.call.toUpper().toLatin1() && s.time >= r.b.fromUtc && s.time < r.b.toUtc) {
            // B's time is shifted back by the gap between the two period starts, so B's slots line
            // up with A's. With A from 0 and B from 86400, a B spot at 86640 lands in slot 240 /
            // 120 = 2, like an A spot at 240.
            Slot& slot = cells[{s.band, (s.time - (r.b.fromUtc - r.a.fromUtc)) / 120, s.rxSign}];
            slot.b = std::max(slot.b.value_or(-1000), normalised);
        }
    }
    std::map<int, std::vector<int>> diffs;
    // Only cells holding both an A and a B value give a difference B − A, collected per band.
    for (const auto& [key, slot] : cells)
        if (slot.a && slot.b)
            diffs[std::get<0>(key)].push_back(*slot.b - *slot.a);
    // Sorted ascending, so the median and interval ranks below can index the vector directly.
    for (auto& [band, d] : diffs)
        std::sort(d.begin(), d.end());
    return diffs;
}

/// The interval's lower rank by exact binomial sums in integers (n ≤ 62).
qint64 exactIntervalRank(int n)
{
    // Sums binomial coefficients C(n, 0), C(n, 1), … while the running sum times 40 stays at or
    // under 2^n. That keeps the lower tail at or under 2.5 %, and the count of summed terms is the
    // rank. For n = 6 the sum 1·40 ≤ 64 holds but 7·40 does not, so the rank is 1. For n = 5, 40 >
    // 32 gives 0.
    quint64 below = 0, choose = 1; // C(n, j)
    const quint64 all = quint64(1) << n;
    int j = 0;
    while (j < n && (below + choose) * 40 <= all) {
        below += choose;
        // Steps C(n, j) to C(n, j+1) by multiplying by (n − j) and then dividing by (j + 1). The
        // division is exact, since the product is a binomial times (j + 1).
        choose = choose * quint64(n - j) / quint64(j + 1);
        ++j;
    }
    return j;
}

// A refused query is never sent: it warns and yields an empty body. A failed reply is warned about
// together with its SQL, but its body is still returned, so the parser reports the error in the
// test.
QByteArray run(ClickHouseServer& server, const BuiltQuery& query)
{
    if (!query.error.isEmpty()) {
        qWarning("refused: %s", qPrintable(query.error));
        return {};
    }
    const auto reply = server.query(query.sql.toUtf8());
    if (!reply.ok())
        qWarning("%s\n%s", reply.describe().constData(), qPrintable(query.sql));
    return reply.body;
}

// Declared ahead of the describe overloads. The definition follows them so that describe(r) in its
// body finds each one.
template <typename Row>
QByteArray describeRows(const std::vector<Row>& rows);

// Each row renders as its fields separated by spaces. A QCOMPARE failure then prints both tables
// as readable text.
QByteArray describe(const HourRow& r) { return QByteArray::number(r.band) + ' ' + QByteArray::number(r.hour) + ' ' + QByteArray::number(r.spots) + ' ' + QByteArray::number(r.partners); }
QByteArray describe(const BestDxRow& r) { return QByteArray::number(r.band) + ' ' + QByteArray::number(r.day) + ' ' + QByteArray::number(r.distance) + ' ' + r.partner.toLatin1() + ' ' + r.partnerLocator.toLatin1() + ' ' + QByteArray::number(r.timeUtc); }
QByteArray describe(const SnrPoint& r) { return QByteArray::number(r.band) + ' ' + r.partner.toLatin1() + ' ' + QByteArray::number(r.spots) + ' ' + QByteArray::number(r.snr) + ' ' + QByteArray::number(r.distance); }

template <typename Row>
QByteArray describeRows(const std::vector<Row>& rows)
{
    QByteArray out;
    for (const Row& r : rows)
        out += describe(r) + '\n';
    return out;
}

// Builds a view request over the fixture's whole period From to To.
ReportRequest request(const QString& home, const QString& call, ReportDirection direction, std::vector<int> bands)
{
    ReportRequest r;
    r.home = home;
    r.call = call;
    r.fromUtc = From;
    r.toUtc = To;
    r.bands = std::move(bands);
    r.direction = direction;
    return r;
}

} // namespace

// Lets QTest data columns and QFETCH carry the two request types.
Q_DECLARE_METATYPE(ReportRequest)
Q_DECLARE_METATYPE(AbRequest)

class ReportQueryTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs initTestCase once before the other slots. Each *_data slot supplies the rows for
    // the test slot of the same name.
    void initTestCase();
    void views_data();
    void views();
    void abComparison_data();
    void abComparison();
    void refused_data();
    void refused();
    void queryShape();
    void intervalRank_data();
    void intervalRank();
    void statisticsFromCounts();
    void answersRefused_data();
    void answersRefused();
    void limitCutsAnswer_data();
    void limitCutsAnswer();
    void periodBack_data();
    void periodBack();
    void cacheKeepsTenMinutes();
    void csvOfEveryView();

private:
    // One server and one inserted fixture are shared by every test. spots_ is also the source the
    // expected answers are computed from.
    ClickHouseServer server_;
    std::vector<Spot> spots_;
};

// The server's zone is Europe/Berlin, so any view that bucketed hours or days by local time would
// differ from the UTC expectations.
void ReportQueryTest::initTestCase()
{
    KOVRIM_START_CLICKHOUSE(server_);
    const auto zone = server_.query("SELECT timezone()");
    // The TSV reply ends its single value with a newline.
    QCOMPARE(zone.body, QByteArray("Europe/Berlin\n"));
    spots_ = fixture();
    const auto inserted = server_.insertRows(InsertColumns, insertBody(spots_));
    QVERIFY2(inserted.ok(), inserted.describe().constData());
}

// Covers call and home filters, lower-case input, both directions, four- and six-character
// locators, and a request that matches no spot.
void ReportQueryTest::views_data()
{
    QTest::addColumn<ReportRequest>("request");
    QTest::newRow("call heard, 20 and 40 m") << request({}, "K1AAA", ReportDirection::Heard, {14, 7});
    QTest::newRow("call in lower case, every band") << request({}, "k2bbb", ReportDirection::Heard, {14, 7, 21, 28});
    QTest::newRow("call over home") << request("AA00", "K1AAA", ReportDirection::Heard, {21});
    QTest::newRow("home heard, six characters") << request("FN31CD", {}, ReportDirection::Heard, {14, 21, 28});
    QTest::newRow("home in lower case") << request("fn42ab", {}, ReportDirection::Heard, {7});
    QTest::newRow("reporter's call, heard by") << request({}, "DL7R", ReportDirection::HeardBy, {14, 7, 21, 28});
    QTest::newRow("reporter's home, heard by") << request("JO17AA", {}, ReportDirection::HeardBy, {14});
    QTest::newRow("nothing matches") << request("AA00AA", {}, ReportDirection::Heard, {14});
}

// Each of the three views is parsed from the live server and compared, as text, with the test's
// own aggregation over the same selected spots.
void ReportQueryTest::views()
{
    QFETCH(ReportRequest, request);
    const std::vector<Keyed> own = select(spots_, keyOf(request));

    const Parsed<HourRow> hours = ParseHourAnswer(run(server_, BuildHourQuery(request)));
    QVERIFY2(hours.error.isEmpty(), qPrintable(hours.error));
    QCOMPARE(describeRows(hours.rows), describeRows(expectedHours(own)));
    // The hour view must fit under its row limit for this fixture.
    QVERIFY(!hours.cut);

    const Parsed<BestDxRow> best = ParseBestDxAnswer(run(server_, BuildBestDxQuery(request)));
    QVERIFY2(best.error.isEmpty(), qPrintable(best.error));
    QCOMPARE(describeRows(best.rows), describeRows(expectedBestDx(own)));

    const Parsed<SnrPoint> snr = ParseSnrAnswer(run(server_, BuildSnrDistanceQuery(request)));
    QVERIFY2(snr.error.isEmpty(), qPrintable(snr.error));
    QCOMPARE(describeRows(snr.rows), describeRows(expectedSnr(own)));
}

// Each designed entry is band, pairs, median, low and high. They are listed in ascending band
// order, the order the statistics are compared in.
void ReportQueryTest::abComparison_data()
{
    QTest::addColumn<AbRequest>("request");
    // The medians and intervals the fixture was made to have, by band; a band
    // missing here has too few pairs.
    QTest::addColumn<QList<QList<double>>>("designed"); // band, pairs, median, low, high

    QTest::newRow("two calls, four bands") << AbRequest{{"K1AAA", From, To}, {"k2bbb", From, To}, {14, 7, 21, 28}}
                                           << QList<QList<double>>{{7, 30, 0, -1, 1}, {14, 30, 3, 2, 4}, {21, 30, -4, -5, -3}};
    QTest::newRow("the other way round, 20 m") << AbRequest{{"K2BBB", From, To}, {"K1AAA", From, To}, {14}}
                                               << QList<QList<double>>{{14, 30, -3, -4, -2}};
    QTest::newRow("one call, two days") << AbRequest{{"K3CCC", From, From + 86400}, {"K3CCC", From + 86400, To}, {14}}
                                        << QList<QList<double>>{{14, 12, 2, 1, 3}};
    QTest::newRow("first day only") << AbRequest{{"K1AAA", From, From + 86400}, {"K2BBB", From, From + 86400}, {14}}
                                    << QList<QList<double>>{{14, 20, 3, 2, 4}};
}

// Checks the server's difference counts, reduced by AbStatistics, against the test's own pairing.
// It walks stats and the own map in step, so both must be in ascending band order.
void ReportQueryTest::abComparison()
{
    QFETCH(AbRequest, request);
    QFETCH(QList<QList<double>>, designed);

    const Parsed<AbCount> counts = ParseAbAnswer(run(server_, BuildAbQuery(request)));
    QVERIFY2(counts.error.isEmpty(), qPrintable(counts.error));
    QVERIFY(!counts.cut);
    const std::vector<AbBandStatistics> stats = AbStatistics(counts.rows);

    const std::map<int, std::vector<int>> own = expectedDiffs(spots_, request);
    // Equal band counts let ownIt advance with each band of stats without running past the end.
    QCOMPARE(stats.size(), own.size());
    auto ownIt = own.begin();
    for (const AbBandStatistics& band : stats) {
        const std::vector<int>& d = ownIt->second;
        QCOMPARE(band.band, ownIt->first);
        QCOMPARE(band.pairs, qint64(d.size()));
        // The histogram: one bin per difference that occurred, with its count.
        std::vector<AbCount> bins;
        // d is sorted, so equal differences sit next to each other and each run becomes one bin.
        for (int diff : d) {
            if (bins.empty() || bins.back().diff != diff)
                bins.push_back({band.band, diff, 0});
            ++bins.back().pairs;
        }
        QVERIFY(band.histogram == bins);
        // Ten pairs is the least that gets figures. Nine or fewer are flagged instead.
        QCOMPARE(band.tooFewPairs, d.size() < 10);
        if (!band.tooFewPairs) {
            const std::size_t n = d.size();
            // An even count takes the mean of the two middles: 0, 1, 3, 4 gives (1 + 3) / 2 = 2.
            QCOMPARE(band.median, n % 2 ? double(d[n / 2]) : (d[n / 2 - 1] + d[n / 2]) / 2.0);
            // With rank j, low is the j-th smallest difference and high the j-th largest. For 30
            // pairs, rank 10 reads d[9] and d[20].
            const qint64 j = exactIntervalRank(int(n));
            QCOMPARE(band.low, d[j - 1]);
            QCOMPARE(band.high, d[n - j]);
        }
        ++ownIt;
    }

    // And the figures the fixture was built to give.
    std::vector<const AbBandStatistics*> enough;
    for (const AbBandStatistics& band : stats)
        if (!band.tooFewPairs)
            enough.push_back(&band);
    QCOMPARE(qsizetype(enough.size()), designed.size());
    for (qsizetype i = 0; i < designed.size(); ++i) {
        QCOMPARE(enough[i]->band, int(designed[i][0]));
        QCOMPARE(enough[i]->pairs, qint64(designed[i][1]));
        QCOMPARE(enough[i]->median, designed[i][2]);
        QCOMPARE(enough[i]->low, int(designed[i][3]));
        QCOMPARE(enough[i]->high, int(designed[i][4]));
    }
}

// Each row changes one field of an otherwise valid request. The reason column is a substring the
// refusal text must contain.
void ReportQueryTest::refused_data()
{
    QTest::addColumn<ReportRequest>("report");
    QTest::addColumn<AbRequest>("ab");
    QTest::addColumn<QString>("reason");

    const ReportRequest good = request("FN42", {}, ReportDirection::Heard, {14});
    const AbRequest goodAb{{"K1AAA", From, To}, {"K2BBB", From, To}, {14}};
    // Copies the valid request and applies one change, so the refusal can be pinned to that
    // change.
    auto with = [&](auto change) {
        ReportRequest r = good;
        change(r);
        return r;
    };
    auto withAb = [&](auto change) {
        AbRequest r = goodAb;
        change(r);
        return r;
    };
    QTest::newRow("home of five characters") << with([](ReportRequest& r) { r.home = "FN42A"; }) << goodAb << "no locator";
    QTest::newRow("home beyond R") << with([](ReportRequest& r) { r.home = "SN42"; }) << goodAb << "no locator";
    QTest::newRow("home with a quote") << with([](ReportRequest& r) { r.home = "FN42'"; }) << goodAb << "no locator";
    QTest::newRow("empty home, no call") << with([](ReportRequest& r) { r.home.clear(); }) << goodAb << "no locator";
    QTest::newRow("hostile call") << with([](ReportRequest& r) { r.call = "K1ABC' OR 1=1"; }) << goodAb << "no call sign";
    QTest::newRow("call with a comment") << with([](ReportRequest& r) { r.call = "K1ABC--"; }) << goodAb << "no call sign";
    QTest::newRow("call without a digit") << with([](ReportRequest& r) { r.call = "ABCDE"; }) << goodAb << "no call sign";
    QTest::newRow("call too long") << with([](ReportRequest& r) { r.call = "K1ABCDEFGHIJKLMNO"; }) << goodAb << "no call sign";
    QTest::newRow("call of three parts and more") << with([](ReportRequest& r) { r.call = "EA8/K1ABC/P/M"; }) << goodAb << "no call sign";
    QTest::newRow("no band") << with([](ReportRequest& r) { r.bands.clear(); }) << goodAb << "No band";
    QTest::newRow("unknown band") << with([](ReportRequest& r) { r.bands = {14, 15}; }) << goodAb << "15 is no WSPR band";
    QTest::newRow("from after to") << with([](ReportRequest& r) { std::swap(r.fromUtc, r.toUtc); }) << goodAb << "period is empty";
    QTest::newRow("from equals to") << with([](ReportRequest& r) { r.toUtc = r.fromUtc; }) << goodAb << "period is empty";
    QTest::newRow("before 1970") << with([](ReportRequest& r) { r.fromUtc = -60; }) << goodAb << "period is empty";
    // 4294967296 is 2^32 seconds, one past what an unsigned 32-bit time can hold.
    QTest::newRow("after 2106") << with([](ReportRequest& r) { r.toUtc = 4294967296LL; }) << goodAb << "after 2106";

    QTest::newRow("A/B: hostile call") << good << withAb([](AbRequest& r) { r.b.call = "K2BBB';DROP TABLE wspr.rx"; }) << "no call sign";
    QTest::newRow("A/B: no band") << good << withAb([](AbRequest& r) { r.bands.clear(); }) << "No band";
    QTest::newRow("A/B: B's period reversed") << good << withAb([](AbRequest& r) { std::swap(r.b.fromUtc, r.b.toUtc); }) << "period is empty";
    QTest::newRow("A/B: periods of other lengths") << good << withAb([](AbRequest& r) { r.b.toUtc += 120; }) << "equally long";
    // A 60-second shift keeps the lengths equal, but the starts are no longer a multiple of 120 s
    // apart.
    QTest::newRow("A/B: periods not slots apart") << good << withAb([](AbRequest& r) { r.b.fromUtc += 60; r.b.toUtc += 60; }) << "2-minute slots";
    // The call differs only in case, and B's period shifted by one slot still overlaps A's.
    QTest::newRow("A/B: one call, overlapping periods") << good << withAb([](AbRequest& r) { r.b.call = "k1aaa"; r.b.fromUtc += 120; r.b.toUtc += 120; }) << "do not overlap";
}

// The data tag tells which request is under test. The other one must pass its check, so the
// refusal can only come from the changed field.
void ReportQueryTest::refused()
{
    QFETCH(ReportRequest, report);
    QFETCH(AbRequest, ab);
    QFETCH(QString, reason);

    const bool abCase = QByteArray(QTest::currentDataTag()).startsWith("A/B");
    std::vector<BuiltQuery> built;
    if (abCase) {
        QVERIFY(CheckReportRequest(report).isEmpty());
        QVERIFY(CheckAbRequest(ab).contains(reason));
        built = {BuildAbQuery(ab)};
    } else {
        QVERIFY(CheckAbRequest(ab).isEmpty());
        QVERIFY2(CheckReportRequest(report).contains(reason), qPrintable(CheckReportRequest(report)));
        built = {BuildHourQuery(report), BuildBestDxQuery(report), BuildSnrDistanceQuery(report)};
    }
    // Every builder for the refused request must produce no SQL and carry the reason in its error.
    for (const BuiltQuery& q : built) {
        QVERIFY(q.sql.isEmpty());
        QVERIFY2(q.error.contains(reason), qPrintable(q.error));
    }
}

// Checks the text of every built query, not its answers: no JOIN, one time-bounded read of the
// table, a LIMIT, and TSVWithNames output.
void ReportQueryTest::queryShape()
{
    const ReportRequest r = request("FN42ab", {}, ReportDirection::HeardBy, {14, 7});
    const AbRequest ab{{"K3CCC", From, From + 86400}, {"K3CCC", From + 86400, To}, {14}};
    const QString window = QStringLiteral("WHERE time >= toDateTime(%1) AND time < toDateTime(%2)");
    // The A/B request's two periods together run from From to To, so its single read is bounded by
    // the same window as the views.
    for (const auto& [name, q, bound] : {std::tuple{"hours", BuildHourQuery(r), window.arg(From).arg(To)},
                                         std::tuple{"best DX", BuildBestDxQuery(r), window.arg(From).arg(To)},
                                         std::tuple{"SNR", BuildSnrDistanceQuery(r), window.arg(From).arg(To)},
                                         std::tuple{"A/B", BuildAbQuery(ab), window.arg(From).arg(To)}}) {
        QVERIFY2(q.error.isEmpty(), name);
        QVERIFY2(!q.sql.contains(QLatin1String("JOIN"), Qt::CaseInsensitive), name);
        // Every read of the table is bounded in time, right where it is read.
        QCOMPARE(q.sql.count(QLatin1String("FROM wspr.rx")), 1);
        QVERIFY2(q.sql.contains(QLatin1String("FROM wspr.rx ") + bound), qPrintable(q.sql));
        QVERIFY2(q.sql.contains(QLatin1String(" LIMIT ")), name);
        QVERIFY2(q.sql.endsWith(QLatin1String(" FORMAT TSVWithNames")), name);
    }
}

// Fixed rows come from the usual tables. The rest take the exact binomial sum computed above.
void ReportQueryTest::intervalRank_data()
{
    QTest::addColumn<qint64>("pairs");
    QTest::addColumn<qint64>("rank"); // 0: none
    // The ranks of the usual tables of the median's 95 % interval.
    QTest::newRow("5: not even the extremes") << qint64(5) << qint64(0);
    QTest::newRow("6") << qint64(6) << qint64(1);
    QTest::newRow("10") << qint64(10) << qint64(2);
    QTest::newRow("20") << qint64(20) << qint64(6);
    QTest::newRow("30") << qint64(30) << qint64(10);
    QTest::newRow("100") << qint64(100) << qint64(40);
    for (int n : {7, 11, 17, 25, 40, 61})
        QTest::addRow("exact sum, %d", n) << qint64(n) << exactIntervalRank(n);
}

void ReportQueryTest::intervalRank()
{
    QFETCH(qint64, pairs);
    QFETCH(qint64, rank);
    // An empty optional means no rank exists and is compared as 0.
    QCOMPARE(AbIntervalRank(pairs).value_or(0), rank);
}

void ReportQueryTest::statisticsFromCounts()
{
    // A long series, where 2^-n vanishes in doubles: the rank follows the normal
    // approximation n/2 − 1.96·√n/2 within a rank or two.
    const qint64 n = 1000000;
    // For n = 10^6 the approximation gives 500000 − 1.96 · 1000 / 2 = 499020.
    const qint64 rank = AbIntervalRank(n).value_or(0);
    QVERIFY2(std::abs(double(rank) - (n / 2.0 - 1.96 * std::sqrt(double(n)) / 2.0)) < 2.0, qPrintable(QString::number(rank)));

    // Nine pairs are too few, ten are enough; bins given out of order.
    const std::vector<AbBandStatistics> stats =
        AbStatistics({{14, 5, 4}, {14, -2, 5}, {7, 0, 3}, {7, 1, 6}, {7, -1, 1}});
    // Band 7 comes first although the input starts with band 14, so the output is ordered by band.
    QCOMPARE(stats.size(), std::size_t(2));
    QCOMPARE(stats[0].band, 7);
    // Band 7 holds 3 + 6 + 1 = 10 pairs, while band 14 holds 4 + 5 = 9.
    QCOMPARE(stats[0].pairs, qint64(10));
    QVERIFY(!stats[0].tooFewPairs);
    // −1, 0 0 0, 1 1 1 1 1 1: the middle two are 1 and 1; ranks 2 and 9.
    QCOMPARE(stats[0].median, 1.0);
    QCOMPARE(stats[0].low, 0);
    QCOMPARE(stats[0].high, 1);
    // The −1 bin came last for band 7, yet it heads the histogram, so bins are ordered by
    // difference.
    QCOMPARE(stats[0].histogram.front().diff, -1);
    QCOMPARE(stats[1].band, 14);
    QCOMPARE(stats[1].pairs, qint64(9));
    QVERIFY(stats[1].tooFewPairs);
    QCOMPARE(stats[1].histogram.size(), std::size_t(2));
}

// Malformed answers fed to the hour parser, each with the substring its error must contain.
void ReportQueryTest::answersRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("other header") << QByteArray("band\thour\tspots\n14\t3\t5\n") << "other columns";
    // A server error in place of a header is refused as a header mismatch.
    QTest::newRow("server's error") << QByteArray("Code: 47, e.displayText() = DB::Exception: Unknown identifier\n") << "other columns";
    QTest::newRow("short row") << QByteArray("band\thour\tspots\tpartners\n14\t3\t5\n") << "row of 3 columns";
    // An error text after valid rows means the answer broke off, not that it ended.
    QTest::newRow("broken off") << QByteArray("band\thour\tspots\tpartners\n14\t3\t5\t2\nCode: 241, Memory limit\n") << "broke off";
    QTest::newRow("hour 24") << QByteArray("band\thour\tspots\tpartners\n14\t24\t5\t2\n") << "from 0 to 23";
    QTest::newRow("not a number") << QByteArray("band\thour\tspots\tpartners\n14\tx\t5\t2\n") << "\"x\"";
    QTest::newRow("cut in a line") << QByteArray("band\thour\tspots\tpartners\n14\t3\t5") << "middle of a line";
}

void ReportQueryTest::answersRefused()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    // Any error leaves no rows, including rows that parsed before the error.
    const Parsed<HourRow> parsed = ParseHourAnswer(answer);
    QVERIFY2(parsed.error.contains(reason), qPrintable(parsed.error));
    QVERIFY(parsed.rows.empty());
}

void ReportQueryTest::limitCutsAnswer_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("cut");
    // At the limit itself there is no cut. Only one row beyond it marks the answer as cut.
    QTest::newRow("as many as the limit") << ReportSnrPointLimit << false;
    QTest::newRow("one more") << ReportSnrPointLimit + 1 << true;
    QTest::newRow("one fewer") << ReportSnrPointLimit - 1 << false;
}

void ReportQueryTest::limitCutsAnswer()
{
    QFETCH(int, rows);
    QFETCH(bool, cut);
    // The queries ask for one row beyond the limit: its arrival tells the cut.
    QVERIFY(BuildSnrDistanceQuery(request("FN42", {}, ReportDirection::Heard, {14}))
                .sql.contains(QStringLiteral(" LIMIT %1 ").arg(ReportSnrPointLimit + 1)));
    // Builds an SNR answer of the given row count, with distinct partners DL0X, DL1X and so on.
    QByteArray answer = "band\tpartner\tspots\tsnr\tdistance\n";
    for (int i = 0; i < rows; ++i)
        answer += "14\tDL" + QByteArray::number(i) + "X\t1\t-7\t1200\n";
    const Parsed<SnrPoint> parsed = ParseSnrAnswer(answer);
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Rows are trimmed to the limit, and the last kept partner shows that the extra row is dropped
    // from the end.
    QCOMPARE(parsed.cut, cut);
    QCOMPARE(qsizetype(parsed.rows.size()), qsizetype(std::min(rows, ReportSnrPointLimit)));
    QCOMPARE(parsed.rows.back().partner, QStringLiteral("DL%1X").arg(std::min(rows, ReportSnrPointLimit) - 1));
}

// Only 1, 7 and 30 days are accepted. Other counts, including 0 and negatives, give no period.
void ReportQueryTest::periodBack_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("taken");
    QTest::newRow("1") << 1 << true;
    QTest::newRow("7") << 7 << true;
    QTest::newRow("30") << 30 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("-7") << -7 << false;
    QTest::newRow("31") << 31 << false;
}

void ReportQueryTest::periodBack()
{
    QFETCH(int, days);
    QFETCH(bool, taken);
    const auto period = ReportPeriodBack(To, days);
    QCOMPARE(period.has_value(), taken);
    if (period) {
        QCOMPARE(period->second, To);
        // The period ends at the given time and starts that many whole days earlier. For 7 days
        // that is To − 604800.
        QCOMPARE(period->first, To - days * 86400LL);
    }
}

// The cache reads time in milliseconds from the injected clock, so the test sets every age
// exactly.
void ReportQueryTest::cacheKeepsTenMinutes()
{
    qint64 now = 1000;
    ReportCache cache([&now] { return now; });
    cache.keep("SELECT 1", "one");
    // Five minutes is 300000 ms.
    now += 5 * 60 * 1000;
    cache.keep("SELECT 2", "two");
    QCOMPARE(cache.find("SELECT 1").value_or("-"), QByteArray("one"));
    QVERIFY(!cache.find("SELECT 3"));
    now += 5 * 60 * 1000 - 1; // the first is 1 ms short of ten minutes old
    QCOMPARE(cache.find("SELECT 1").value_or("-"), QByteArray("one"));
    ++now;
    // At exactly 600000 ms old the entry is gone, so an answer lives strictly less than ten
    // minutes.
    QVERIFY(!cache.find("SELECT 1"));
    QCOMPARE(cache.find("SELECT 2").value_or("-"), QByteArray("two"));
    // The expired entry is removed, not just hidden from find.
    QCOMPARE(cache.size(), 1);
    // Kept again, an answer lives ten minutes from then.
    cache.keep("SELECT 2", "two again");
    // "SELECT 2" was first kept 14 minutes before this point but re-kept 9 minutes before, so
    // keeping again restarts its age.
    now += 9 * 60 * 1000;
    QCOMPARE(cache.find("SELECT 2").value_or("-"), QByteArray("two again"));
}

// What scripts read: one header, bands by name, UTC times, text fields quoted
// only when they must be, and "too few pairs" instead of figures.
void ReportQueryTest::csvOfEveryView()
{
    // Band 14 is written "20 m" and band −1 "LF".
    QCOMPARE(HourCsv({{14, 0, 12, 3}, {-1, 23, 1, 1}}),
             QByteArray("band,hour_utc,spots,partners\n20 m,0,12,3\nLF,23,1,1\n"));
    // 19676 days after 1970 is 2023-11-15; the spot came at 23:59:59 UTC.
    QCOMPARE(BestDxCsv({{7, 19676, 7123, QStringLiteral("DL1ABC/P"), QStringLiteral("JO31le"), 19677LL * 86400 - 1},
                        {13, 0, 0, QStringLiteral("odd,\"name\""), QString(), 0}}),
             QByteArray("band,day_utc,distance_km,station,locator,time_utc\n"
                        "40 m,2023-11-15,7123,DL1ABC/P,JO31le,2023-11-15 23:59\n"
                        "13,1970-01-01,0,\"odd,\"\"name\"\"\",,1970-01-01 00:00\n"));
    // Band 21 is written "15 m", and the median SNR goes out as a plain integer.
    QCOMPARE(SnrCsv({{21, QStringLiteral("K1AAA"), 4, -17, 5432}}),
             QByteArray("band,station,spots,median_snr_db,distance_km\n15 m,K1AAA,4,-17,5432\n"));
    // Twelve single-pair counts with diffs 1 to 4, three times each, plus five pairs of −2 on band
    // 28.
    std::vector<AbCount> counts;
    for (int d = 0; d < 12; ++d)
        counts.push_back({14, d % 4 + 1, 1});
    counts.push_back({28, -2, 5});
    // Sorting and merging by band and diff leaves one count per bin, the form the statistics and
    // histogram are given.
    std::sort(counts.begin(), counts.end(),
              [](const AbCount& x, const AbCount& y) { return std::pair(x.band, x.diff) < std::pair(y.band, y.diff); });
    std::vector<AbCount> merged;
    for (const AbCount& c : counts) {
        if (!merged.empty() && merged.back().band == c.band && merged.back().diff == c.diff)
            merged.back().pairs += c.pairs;
        else
            merged.push_back(c);
    }
    // Band 28 has five pairs, fewer than ten, so its figures stay empty and the note reads "too
    // few pairs".
    const std::vector<AbBandStatistics> stats = AbStatistics(merged);
    // Twelve pairs, three each of 1 to 4 dB: the median 2.5, the interval of
    // ranks 3 and 10.
    QCOMPARE(AbCsv(stats), QByteArray("band,pairs,median_db,low_db,high_db,note\n20 m,12,2.5,1,4,\n"
                                      "10 m,5,,,,too few pairs\n"));
    // Each merged bin becomes one line, in band then diff order, with band 28 written "10 m".
    QCOMPARE(AbHistogramCsv(merged),
             QByteArray("band,diff_db,pairs\n20 m,1,3\n20 m,2,3\n20 m,3,3\n20 m,4,3\n10 m,-2,5\n"));
}

// Runs the test object with a non-GUI application, since nothing here needs a display.
QTEST_GUILESS_MAIN(ReportQueryTest)
#include "ReportQueryTest.moc"
