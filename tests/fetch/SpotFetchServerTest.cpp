// The fetch of spots against a real spot database: clickhouse-server started on
// loopback with the public table, filled with generated spots, reached the way
// users reach it: through a front (nginx) that takes the SQL only from a GET's
// `?query=`, speaks TLS and may answer "busy", and sometimes through a company
// proxy. What the fetch writes is compared byte for byte with what this test
// selects itself from the data it generated, and every way a fetch can fail
// must leave the previous spot file as it was.

#include "ClickHouseServer.h"
#include "PublicFront.h"

#include "fetch/SpotFetch.h"
#include "fetch/SpotQuery.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using namespace kovrim;
using kovrim::test::ClickHouseServer;
using kovrim::test::ConnectProxy;
using kovrim::test::PublicFront;
using kovrim::test::TestCertificates;

namespace {

/// The header line a fetched file starts with.
const QByteArray Header = "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift\n";

// 2024-03-29 00:00:00 UTC: the generated days span the change to summer time in
// the server's zone (31 March), so a time written in local time shows.
constexpr qint64 FirstSpot = 1711670400;
constexpr qint64 SpotStep = 139; // seconds between spots: every time is distinct
constexpr int SpotCount = 3000;
constexpr qint64 Day = 86400;
// Far from the generated days: the spots of the big answers.
constexpr qint64 BigFrom = 1672531200; // 2023-01-01
constexpr qint64 BigCount = 1500000;

struct Spot {
    qint64 time = 0;
    int band = 0;
    QByteArray rxSign, rxLoc, txSign, txLoc;
    int distance = 0;
    qint64 frequency = 0;
    int power = 0, snr = 0, drift = 0;
};

QByteArray utcText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

/// The spot as a line of the fetched file.
QByteArray fetchedLine(const Spot& s)
{
    return utcText(s.time) + '\t' + QByteArray::number(s.band) + '\t' + s.rxSign + '\t' + s.rxLoc + '\t' + s.txSign
           + '\t' + s.txLoc + '\t' + QByteArray::number(s.distance) + '\t' + QByteArray::number(s.frequency) + '\t'
           + QByteArray::number(s.power) + '\t' + QByteArray::number(s.snr) + '\t' + QByteArray::number(s.drift) + '\n';
}

/// Spots around home: its grid in 4, 6 and 8 characters in every letter case,
/// near misses, and stations far away. Seeded, so every run has the same data.
std::vector<Spot> generateSpots()
{
    const QByteArrayList near = {"JO31LE", "jo31le", "Jo31Le", "JO31le", "JO31LE55", "JO31", "jo31", "Jo31",
                                 "JO31LF", "JO32LE", "IO31LE", "JO3",    "jo31lf"};
    const QByteArrayList far = {"FN20qi", "PM95", "KP20ab", "RR73", "AA00aa", "QF56od", "IO91wm", "JN58"};
    // 13, 40 and 430 are no band of the list, but the database holds such codes:
    // they are fetched like any other.
    const int bands[] = {-1, 0, 1, 3, 7, 7, 10, 13, 14, 14, 14, 18, 28, 40, 50, 144, 430, 432, 1296};
    std::mt19937 rng(20240329);
    auto pick = [&](const QByteArrayList& from) { return from[int(rng() % unsigned(from.size()))]; };
    auto farSign = [&](unsigned k) {
        return "Q" + QByteArray::number(k % 10) + "F" + char('A' + k % 26) + char('A' + (k / 26) % 26);
    };
    std::vector<Spot> spots;
    for (int i = 0; i < SpotCount; ++i) {
        Spot s;
        s.time = FirstSpot + i * SpotStep;
        s.band = bands[rng() % std::size(bands)];
        const unsigned role = rng() % 10;
        const bool txNear = role <= 2 || role == 6;
        const bool rxNear = (role >= 3 && role <= 5) || role == 6;
        s.txLoc = txNear ? pick(near) : pick(far);
        s.rxLoc = rxNear ? pick(near) : pick(far);
        s.txSign = txNear ? QByteArray(i % 3 ? "Q0HOME" : "q0home/P") : farSign(rng());
        s.rxSign = rxNear ? QByteArray("Q0HOME") : farSign(rng());
        s.distance = int(rng() % 20000);
        s.frequency = (s.band == -1 ? 137400 : s.band == 0 ? 475600 : qint64(s.band) * 1000000) + rng() % 200;
        s.power = int(rng() % 61);
        s.snr = int(rng() % 51) - 30;
        s.drift = int(rng() % 7) - 3;
        spots.push_back(s);
    }
    return spots;
}

/// The generated spots as the rows of an insert of all the table's columns. The
/// times go in as seconds since 1970: a time as text would be read in the
/// server's zone.
QByteArray insertBody(const std::vector<Spot>& spots)
{
    QByteArray tsv;
    qint64 id = 1;
    for (const Spot& s : spots) {
        // id time band rx_sign rx_lat rx_lon rx_loc tx_sign tx_lat tx_lon tx_loc distance azimuth rx_azimuth
        // frequency power snr drift version code
        tsv += QByteArray::number(id++) + '\t' + QByteArray::number(s.time) + '\t' + QByteArray::number(s.band) + '\t' + s.rxSign
               + "\t-12.5\t130.25\t" + s.rxLoc + '\t' + s.txSign + "\t50.5\t6.5\t" + s.txLoc + '\t'
               + QByteArray::number(s.distance) + "\t100\t280\t" + QByteArray::number(s.frequency) + '\t'
               + QByteArray::number(s.power) + '\t' + QByteArray::number(s.snr) + '\t' + QByteArray::number(s.drift)
               + "\t2.6.1\t1\n";
    }
    return tsv;
}

/// Whether a grid involves home as the fetch promises: its first six
/// characters, upper-cased, are the upper-cased home.
bool isHome(const QByteArray& grid, const QByteArray& home)
{
    return grid.left(6).toUpper() == home.toUpper();
}

/// The spots the request asks for, in time order, without a limit.
std::vector<Spot> select(const std::vector<Spot>& spots, const FetchRequest& r)
{
    const QByteArray home = r.home.toLatin1();
    std::vector<Spot> out;
    for (const Spot& s : spots) {
        const bool tx = isHome(s.txLoc, home), rx = isHome(s.rxLoc, home);
        const bool involved = r.direction == FetchDirection::Both          ? tx || rx
                              : r.direction == FetchDirection::HomeHeard   ? tx
                                                                           : rx;
        if (involved && s.time >= r.fromUtc && s.time < r.toUtc && (!r.band || s.band == *r.band))
            out.push_back(s);
    }
    std::sort(out.begin(), out.end(), [](const Spot& a, const Spot& b) { return a.time < b.time; });
    return out;
}

QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

/// The first line where two files differ, for a readable failure.
QString firstDifference(const QByteArray& got, const QByteArray& expected)
{
    const QByteArrayList a = got.split('\n'), b = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1 (of %2 fetched, %3 expected): fetched \"%4\", expected \"%5\"")
                .arg(i + 1)
                .arg(a.size() - 1)
                .arg(b.size() - 1)
                .arg(QString::fromUtf8(a.value(i, "<none>")), QString::fromUtf8(b.value(i, "<none>")));
    return {};
}

struct Outcome {
    FetchResult result;
    int finished = 0;
    int progress = 0;
    qint64 elapsedMs = 0;
    qint64 firstProgressMs = -1; ///< when the first progress signal came
};

/// Runs one fetch into `fileName` until it ends (at most two minutes), and a
/// little longer to see that it ends only once. `atFirstProgress` is called
/// from the first progress signal.
Outcome runFetch(const FetchRequest& request, const SpotFetch::Options& options, const QString& fileName,
                 const std::function<void(SpotFetch&)>& atFirstProgress = {})
{
    SpotFetch fetch;
    Outcome out;
    QElapsedTimer clock;
    QObject::connect(&fetch, &SpotFetch::progress, &fetch, [&](qint64, qint64) {
        if (out.progress++ == 0)
            out.firstProgressMs = clock.elapsed();
        if (out.progress == 1 && atFirstProgress)
            atFirstProgress(fetch);
    });
    QObject::connect(&fetch, &SpotFetch::finished, &fetch, [&](const FetchResult& r) {
        out.result = r;
        out.elapsedMs = clock.elapsed();
        ++out.finished;
    });
    clock.start();
    fetch.start(request, options, std::make_unique<SpotFileOutput>(fileName));
    QDeadlineTimer deadline(120000);
    while (out.finished == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qWait(100);
    return out;
}

FetchRequest homeRequest(const char* home, qint64 from, qint64 to, std::optional<int> band = {},
                         FetchDirection direction = FetchDirection::Both, int rowLimit = DefaultFetchRowLimit)
{
    FetchRequest r;
    r.home = QString::fromLatin1(home);
    r.fromUtc = from;
    r.toUtc = to;
    r.band = band;
    r.direction = direction;
    r.rowLimit = rowLimit;
    return r;
}

/// An environment without proxy variables, so a proxy of the developer's own
/// never stands between the fetch and the loopback front.
EnvironmentLookup noProxies()
{
    return [](const char*) { return QByteArray(); };
}

/// An environment holding only `variables` ("name=value").
EnvironmentLookup environmentOf(const QStringList& variables)
{
    return [variables](const char* name) {
        const QString prefix = QString::fromLatin1(name) + QLatin1Char('=');
        for (const QString& v : variables)
            if (v.startsWith(prefix))
                return v.mid(prefix.size()).toUtf8();
        return QByteArray();
    };
}

/// The requests of `log` past the first `from` that came to `port`.
QList<PublicFront::Request> requestsTo(const QList<PublicFront::Request>& log, qsizetype from, quint16 port)
{
    QList<PublicFront::Request> out;
    for (qsizetype i = from; i < log.size(); ++i)
        if (log[i].port == port)
            out.append(log[i]);
    return out;
}

const QByteArray PreviousFile = "2024-01-01 00:00   Q0OLD      14.097100  -20   0  JO31LE  +37  5.012  Q1OLD      FN20qi   6000   3852\r\n";
const QByteArray OlderBackup = "older backup\r\n";

} // namespace

Q_DECLARE_METATYPE(kovrim::FetchRequest)

class SpotFetchServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsEqualOwnSelection_data();
    void rowsEqualOwnSelection();
    void rowLimit_data();
    void rowLimit();
    void successKeepsBackup_data();
    void successKeepsBackup();
    void failureLeavesFiles_data();
    void failureLeavesFiles();
    void silenceShorterThanTimeoutIsWaitedFor();
    void refusalLeavesFiles_data();
    void refusalLeavesFiles();
    void tls_data();
    void tls();
    void proxy_data();
    void proxy();
    // Last: the rows it inserts, one of 50 MB, stay in the table.
    void longLine_data();
    void longLine();

private:
    /// Options of a fetch through the front on plain HTTP, no proxy.
    SpotFetch::Options frontOptions() const
    {
        SpotFetch::Options options;
        options.server = front_->httpUrl();
        options.environment = noProxies();
        return options;
    }
    /// The file a fetch of `request` writes, made from the generated spots.
    QByteArray expectedFile(const FetchRequest& request) const
    {
        QByteArray expected = Header;
        for (const Spot& s : select(spots_, request))
            expected += fetchedLine(s);
        return expected;
    }

    ClickHouseServer server_;
    TestCertificates certificates_;
    std::unique_ptr<PublicFront> front_;
    std::unique_ptr<ConnectProxy> proxy_;
    std::vector<Spot> spots_;
};

void SpotFetchServerTest::initTestCase()
{
    KOVRIM_START_CLICKHOUSE(server_);
    // The UTC cases prove something only when the server's own zone is another.
    const auto zone = server_.query("SELECT timezone()");
    QCOMPARE(zone.body, QByteArray("Europe/Berlin\n"));
    spots_ = generateSpots();
    const auto inserted = server_.insertRows(test::SpotTableColumns, insertBody(spots_));
    QVERIFY2(inserted.ok(), inserted.describe().constData());
    const auto big = server_.insertGeneratedSpots(BigCount, BigFrom, QStringLiteral("JO31LE"));
    QVERIFY2(big.ok(), big.describe().constData());
    const auto count = server_.query("SELECT count() FROM wspr.rx");
    QCOMPARE(count.body, QByteArray::number(SpotCount + BigCount) + '\n');

    QVERIFY2(certificates_.ok(), qPrintable(certificates_.error()));
    front_ = std::make_unique<PublicFront>(server_.httpPort(), certificates_);
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
    proxy_ = std::make_unique<ConnectProxy>();
    QVERIFY2(proxy_->ok(), qPrintable(proxy_->error()));
}

void SpotFetchServerTest::rowsEqualOwnSelection_data()
{
    QTest::addColumn<FetchRequest>("request");
    QTest::addColumn<bool>("empty");          // whether the selection is meant to be empty
    QTest::addColumn<QList<int>>("bandsHeld"); // band codes the selection must hold
    QTest::addColumn<bool>("straight");       // to the database itself, without the front

    const qint64 end = FirstSpot + SpotCount * SpotStep;
    const qint64 midFrom = FirstSpot + Day + Day / 2 + 17, midTo = FirstSpot + 3 * Day + 5000;
    const qint64 exactFrom = FirstSpot + 500 * SpotStep, exactTo = FirstSpot + 1500 * SpotStep; // both spot times
    const auto row = [](const char* name, const FetchRequest& request, bool empty = false,
                        const QList<int>& bandsHeld = {}, bool straight = false) {
        QTest::newRow(name) << request << empty << bandsHeld << straight;
    };
    // Codes the band list lacks but the database holds.
    const QList<int> oddBands{13, 40, 430};
    row("6-char home, all bands, both directions", homeRequest("JO31LE", FirstSpot, end), false, oddBands);
    // The one case that talks to the database without the front: Kovrim must
    // keep working with a stock server of its own too, which takes the query the
    // same way.
    row("6-char home, all bands, straight to the database", homeRequest("JO31LE", FirstSpot, end), false, oddBands,
        true);
    row("6-char home typed in lower case", homeRequest("jo31le", FirstSpot, end));
    row("6-char home, 20 m", homeRequest("JO31LE", FirstSpot, end, 14));
    row("6-char home, LF (a negative band)", homeRequest("JO31LE", FirstSpot, end, -1));
    row("6-char home, heard by home", homeRequest("JO31LE", FirstSpot, end, {}, FetchDirection::HeardByHome));
    row("6-char home, home heard", homeRequest("JO31LE", FirstSpot, end, {}, FetchDirection::HomeHeard));
    row("4-char home, all bands, both directions", homeRequest("JO31", FirstSpot, end), false, oddBands);
    row("4-char home typed in mixed case, 40 m, home heard",
        homeRequest("jO31", FirstSpot, end, 7, FetchDirection::HomeHeard));
    row("4-char home, heard by home", homeRequest("JO31", FirstSpot, end, {}, FetchDirection::HeardByHome));
    row("window cutting days in the middle", homeRequest("JO31LE", midFrom, midTo));
    row("window from one spot's time to another's", homeRequest("JO31LE", exactFrom, exactTo));
    row("window one second after the first spot",
        homeRequest("Jo31Le", FirstSpot + 1, FirstSpot + 2 * Day, {}, FetchDirection::HomeHeard));
    row("window before every spot", homeRequest("JO31LE", FirstSpot - Day, FirstSpot), true);
    row("home nobody has", homeRequest("AB12cd", FirstSpot, end), true);
}

void SpotFetchServerTest::rowsEqualOwnSelection()
{
    QFETCH(FetchRequest, request);
    QFETCH(bool, empty);
    QFETCH(QList<int>, bandsHeld);
    QFETCH(bool, straight);
    const std::vector<Spot> expectedSpots = select(spots_, request);
    QCOMPARE(expectedSpots.empty(), empty);
    for (const int band : bandsHeld)
        QVERIFY2(std::any_of(expectedSpots.begin(), expectedSpots.end(), [band](const Spot& s) { return s.band == band; }),
                 qPrintable(QStringLiteral("no spot on band %1 to fetch").arg(band)));
    QByteArray expected = Header;
    for (const Spot& s : expectedSpots)
        expected += fetchedLine(s);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    SpotFetch::Options options = frontOptions();
    if (straight)
        options.server = server_.url();
    const qsizetype logged = front_->requests().size();
    const Outcome out = runFetch(request, options, file);
    QCOMPARE(out.finished, 1);
    QVERIFY2(out.result.ok, qPrintable(out.result.message));
    QVERIFY(out.result.message.isEmpty());
    QVERIFY(!out.result.cancelled);
    QVERIFY(!out.result.cutByLimit);
    QCOMPARE(out.result.httpStatus, 200);
    QCOMPARE(out.result.rows, qint64(expectedSpots.size()));
    QCOMPARE(out.result.lastTime, expectedSpots.empty() ? QString() : QString::fromLatin1(utcText(expectedSpots.back().time)));
    const QByteArray got = fileBytes(file);
    QVERIFY2(got == expected, qPrintable(firstDifference(got, expected)));
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("t1.txt")});

    if (straight) {
        QCOMPARE(front_->requests().size(), logged);
        return;
    }
    // One GET, its only parameter the query, which is the SQL asked for.
    QTRY_COMPARE(front_->requests().size(), logged + 1);
    const PublicFront::Request seen = front_->requests().constLast();
    QCOMPARE(seen.port, quint16(front_->httpUrl().port()));
    QCOMPARE(seen.method, QByteArray("GET"));
    QCOMPARE(seen.status, 200);
    QVERIFY2(seen.target.startsWith("/?query="), seen.target.left(200).constData());
    const QList<QPair<QString, QString>> items = seen.query().queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().first, QStringLiteral("query"));
    QCOMPARE(items.first().second, BuildSpotQuery(request).sql);
}

void SpotFetchServerTest::rowLimit_data()
{
    QTest::addColumn<int>("limitFromMatches"); // the limit relative to the number of matching spots
    QTest::addColumn<int>("fixedLimit");       // a limit of its own, when not 0
    QTest::newRow("limit of 1") << 0 << 1;
    QTest::newRow("limit of 100") << 0 << 100;
    QTest::newRow("one below the matches") << -1 << 0;
    QTest::newRow("equal to the matches") << 0 << 0;
    QTest::newRow("one above the matches") << 1 << 0;
}

void SpotFetchServerTest::rowLimit()
{
    QFETCH(int, limitFromMatches);
    QFETCH(int, fixedLimit);
    FetchRequest request = homeRequest("JO31LE", FirstSpot, FirstSpot + SpotCount * SpotStep);
    const std::vector<Spot> matches = select(spots_, request);
    QVERIFY(matches.size() > 200);
    request.rowLimit = fixedLimit ? fixedLimit : int(matches.size()) + limitFromMatches;
    const auto kept = std::min<std::size_t>(matches.size(), std::size_t(request.rowLimit));
    QByteArray expected = Header;
    for (std::size_t i = 0; i < kept; ++i)
        expected += fetchedLine(matches[i]);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const Outcome out = runFetch(request, frontOptions(), file);
    QCOMPARE(out.finished, 1);
    QVERIFY2(out.result.ok, qPrintable(out.result.message));
    QCOMPARE(out.result.cutByLimit, matches.size() > std::size_t(request.rowLimit));
    QCOMPARE(out.result.rows, qint64(kept));
    QCOMPARE(out.result.lastTime, QString::fromLatin1(utcText(matches[kept - 1].time)));
    const QByteArray got = fileBytes(file);
    QVERIFY2(got == expected, qPrintable(firstDifference(got, expected)));
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("t1.txt")});
}

void SpotFetchServerTest::successKeepsBackup_data()
{
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("olderBackup");
    QTest::newRow("no previous file") << false << false;
    QTest::newRow("previous file becomes the backup") << true << false;
    QTest::newRow("an older backup is replaced") << true << true;
    QTest::newRow("a backup without a file is left") << false << true;
}

void SpotFetchServerTest::successKeepsBackup()
{
    QFETCH(bool, previous);
    QFETCH(bool, olderBackup);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const QString backup = file + QStringLiteral(".bak");
    if (previous)
        writeBytes(file, PreviousFile);
    if (olderBackup)
        writeBytes(backup, OlderBackup);

    const FetchRequest request = homeRequest("JO31LE", FirstSpot, FirstSpot + Day, 14);
    QByteArray expected = Header;
    for (const Spot& s : select(spots_, request))
        expected += fetchedLine(s);
    const Outcome out = runFetch(request, frontOptions(), file);
    QVERIFY2(out.result.ok, qPrintable(out.result.message));
    QCOMPARE(fileBytes(file), expected);
    if (previous)
        QCOMPARE(fileBytes(backup), PreviousFile);
    else if (olderBackup)
        QCOMPARE(fileBytes(backup), OlderBackup);
    QStringList names{QStringLiteral("t1.txt")};
    if (previous || olderBackup)
        names << QStringLiteral("t1.txt.bak");
    QCOMPARE(entries(folder.path()), names);
}

namespace {
enum class Fault { TableMissing, ServerKilled, ServerErrorMidAnswer, NeverAnswers, PortRefused, Cancelled, AnswerTooLarge };
}
Q_DECLARE_METATYPE(Fault)

void SpotFetchServerTest::failureLeavesFiles_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("inMessage"); // a part the message must hold; empty: any message
    QTest::newRow("table does not exist") << Fault::TableMissing << QStringLiteral("doesn't exist");
    QTest::newRow("server killed mid-answer") << Fault::ServerKilled << QString();
    QTest::newRow("server's error after rows were sent") << Fault::ServerErrorMidAnswer << QStringLiteral("Limit for result");
    QTest::newRow("server slower than the timeout") << Fault::NeverAnswers << QString();
    QTest::newRow("port refused") << Fault::PortRefused << QStringLiteral("refused");
    QTest::newRow("cancel during a large answer") << Fault::Cancelled << QString();
    QTest::newRow("answer larger than the byte limit") << Fault::AnswerTooLarge << QString();
}

void SpotFetchServerTest::failureLeavesFiles()
{
    QFETCH(Fault, fault);
    QFETCH(QString, inMessage);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const QString backup = file + QStringLiteral(".bak");
    writeBytes(file, PreviousFile);
    writeBytes(backup, OlderBackup);

    // The big spots: an answer of about 150 MB that takes seconds to stream.
    FetchRequest request = homeRequest("JO31LE", BigFrom, BigFrom + BigCount, {}, FetchDirection::Both, 10000000);
    SpotFetch::Options options = frontOptions();
    options.maxBytes = 4LL * 1024 * 1024 * 1024;
    std::function<void(SpotFetch&)> atFirstProgress;
    // A server of its own for the cases that kill it or limit it, behind a
    // front of its own. Its answer rows are limited as a public server limits
    // them: the error comes after the header and the first blocks of rows are sent.
    ClickHouseServer own(fault == Fault::ServerErrorMidAnswer
                             ? "<max_result_rows>300000</max_result_rows><result_overflow_mode>throw</result_overflow_mode>"
                             : "");
    std::unique_ptr<test::DelayingProxy> proxy;
    std::unique_ptr<PublicFront> ownFront;

    switch (fault) {
    case Fault::TableMissing: {
        const auto renamed = server_.query("RENAME TABLE wspr.rx TO wspr.rx_away");
        QVERIFY2(renamed.ok(), renamed.describe().constData());
        request = homeRequest("JO31LE", FirstSpot, FirstSpot + Day);
        break;
    }
    case Fault::ServerKilled:
    case Fault::ServerErrorMidAnswer: {
        KOVRIM_START_CLICKHOUSE(own);
        const auto big = own.insertGeneratedSpots(BigCount, BigFrom, QStringLiteral("JO31LE"));
        QVERIFY2(big.ok(), big.describe().constData());
        ownFront = std::make_unique<PublicFront>(own.httpPort());
        QVERIFY2(ownFront->ok(), qPrintable(ownFront->error()));
        options.server = ownFront->httpUrl();
        if (fault == Fault::ServerKilled) // at once, while the answer streams: its end never comes
            atFirstProgress = [&own](SpotFetch&) { own.kill(); };
        break;
    }
    case Fault::NeverAnswers:
        // The database holds its answer back; the front passes the silence on.
        proxy = std::make_unique<test::DelayingProxy>(server_.httpPort(), -1);
        QVERIFY(proxy->listening());
        ownFront = std::make_unique<PublicFront>(quint16(proxy->url().port()));
        QVERIFY2(ownFront->ok(), qPrintable(ownFront->error()));
        options.server = ownFront->httpUrl();
        options.timeoutMs = 1000;
        request = homeRequest("JO31LE", FirstSpot, FirstSpot + Day);
        break;
    case Fault::PortRefused:
        // Nothing listens: no front, no database, only the refused connection.
        options.server = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::freeLoopbackPort()));
        break;
    case Fault::Cancelled:
        // From the event loop, as a click on Cancel comes.
        atFirstProgress = [](SpotFetch& fetch) { QTimer::singleShot(0, &fetch, [&fetch] { fetch.cancel(); }); };
        break;
    case Fault::AnswerTooLarge:
        options.maxBytes = 1024 * 1024;
        break;
    }
    const Outcome out = runFetch(request, options, file, atFirstProgress);
    if (fault == Fault::TableMissing) {
        const auto back = server_.query("RENAME TABLE wspr.rx_away TO wspr.rx");
        QVERIFY2(back.ok(), back.describe().constData());
    }

    qInfo("%s: ended after %lld ms (first progress after %lld ms), %lld rows: %s", QTest::currentDataTag(),
          out.elapsedMs, out.firstProgressMs, out.result.rows, qPrintable(out.result.message));
    QCOMPARE(out.finished, 1);
    QVERIFY(!out.result.ok);
    QVERIFY(!out.result.message.isEmpty());
    QVERIFY2(out.result.message.contains(inMessage, Qt::CaseInsensitive), qPrintable(out.result.message));
    QCOMPARE(out.result.cancelled, fault == Fault::Cancelled);
    QVERIFY(!out.result.cutByLimit);
    if (fault == Fault::NeverAnswers) {
        QVERIFY2(out.elapsedMs >= 900 && out.elapsedMs < 5000, qPrintable(QString::number(out.elapsedMs)));
        QCOMPARE(proxy->connections(), 1);
    }
    if (fault == Fault::Cancelled || fault == Fault::ServerKilled || fault == Fault::ServerErrorMidAnswer)
        QVERIFY(out.progress >= 1);
    QCOMPARE(fileBytes(file), PreviousFile);
    QCOMPARE(fileBytes(backup), OlderBackup);
    QCOMPARE(entries(folder.path()), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t1.txt.bak")}));
}

// The timeout is the longest silence, not the longest fetch: an answer held back
// for less than it arrives whole.
void SpotFetchServerTest::silenceShorterThanTimeoutIsWaitedFor()
{
    // The database is slow to answer, behind the front that passes its answer on.
    test::DelayingProxy proxy(server_.httpPort(), 400);
    QVERIFY(proxy.listening());
    PublicFront front(quint16(proxy.url().port()));
    QVERIFY2(front.ok(), qPrintable(front.error()));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const FetchRequest request = homeRequest("JO31LE", FirstSpot, FirstSpot + 2 * Day);
    QByteArray expected = Header;
    for (const Spot& s : select(spots_, request))
        expected += fetchedLine(s);
    SpotFetch::Options options = frontOptions();
    options.server = front.httpUrl();
    options.timeoutMs = 1500;
    const Outcome out = runFetch(request, options, file);
    QVERIFY2(out.result.ok, qPrintable(out.result.message));
    QVERIFY2(out.elapsedMs >= 400, qPrintable(QString::number(out.elapsedMs)));
    QCOMPARE(proxy.connections(), 1);
    QCOMPARE(fileBytes(file), expected);
}

namespace {
/// The CA file a TLS case gives the fetch.
enum class CaFile { None, TestCa, OtherCa, Missing, Empty, KeyFile };
} // namespace
Q_DECLARE_METATYPE(CaFile)

// A front that answers with a refusal: one request only, its wait (when it
// gave one) told, its text shortened, and the previous file left as it was.
void SpotFetchServerTest::refusalLeavesFiles_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("inMessage");
    QTest::addColumn<int>("retryAfter"); // -1: none is told
    QTest::addColumn<QString>("said");   // how the message quotes the server's text
    QTest::addColumn<bool>("cut");       // whether that text is cut short

    QTest::newRow("busy") << "busy" << 429 << "The spot database answered HTTP 429: the server is busy, try again in 7 s"
                          << 7 << QString::fromLatin1(PublicFront::BusyBody) << false;
    QTest::newRow("unavailable") << "unavailable" << 503
                                 << "The spot database answered HTTP 503: the server is busy, try again in 11 s" << 11
                                 << QString::fromLatin1(PublicFront::UnavailableBody) << false;
    QTest::newRow("failing with a long report")
        << "failing" << 500 << "The spot database answered HTTP 500: the server failed" << -1
        << "Internal server error while running the query. frame 0: a detail" << true;
    // The front is up, the database behind it is not.
    QTest::newRow("database behind the front down")
        << "down" << 502 << "The spot database answered HTTP 502: the server failed" << -1
        << "502 Bad Gateway 502 Bad Gateway nginx" << false; // the words of the front's page, without its tags
}

void SpotFetchServerTest::refusalLeavesFiles()
{
    QFETCH(QString, port);
    QFETCH(int, status);
    QFETCH(QString, inMessage);
    QFETCH(int, retryAfter);
    QFETCH(QString, said);
    QFETCH(bool, cut);

    std::unique_ptr<PublicFront> frontOfNothing;
    PublicFront* front = front_.get();
    SpotFetch::Options options = frontOptions();
    if (port == QLatin1String("busy"))
        options.server = front->busyUrl();
    else if (port == QLatin1String("unavailable"))
        options.server = front->unavailableUrl();
    else if (port == QLatin1String("failing"))
        options.server = front->failingUrl();
    else {
        frontOfNothing = std::make_unique<PublicFront>(test::freeLoopbackPort());
        QVERIFY2(frontOfNothing->ok(), qPrintable(frontOfNothing->error()));
        front = frontOfNothing.get();
        options.server = front->httpUrl();
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const QString backup = file + QStringLiteral(".bak");
    writeBytes(file, PreviousFile);
    writeBytes(backup, OlderBackup);
    const qsizetype logged = front->requests().size();

    const Outcome out = runFetch(homeRequest("JO31LE", FirstSpot, FirstSpot + Day), options, file);
    QCOMPARE(out.finished, 1);
    QVERIFY(!out.result.ok);
    QVERIFY(!out.result.cancelled);
    QCOMPARE(out.result.httpStatus, status);
    QCOMPARE(out.result.rows, qint64(0));
    QVERIFY2(out.result.message.startsWith(inMessage), qPrintable(out.result.message));
    QVERIFY2(out.result.message.contains(QStringLiteral(". It said: ") + said), qPrintable(out.result.message));
    QCOMPARE(out.result.message.endsWith(QStringLiteral("…")), cut);
    // However long the server's text, the message fits in a box.
    QVERIFY2(out.result.message.size() < 400, qPrintable(out.result.message));
    if (retryAfter < 0)
        QVERIFY(!out.result.retryAfterSeconds.has_value());
    else
        QCOMPARE(out.result.retryAfterSeconds, std::optional<int>(retryAfter));

    QCOMPARE(fileBytes(file), PreviousFile);
    QCOMPARE(fileBytes(backup), OlderBackup);
    QCOMPARE(entries(folder.path()), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t1.txt.bak")}));
    // Asked once: a refusal is never answered with more requests at once.
    const quint16 asked = quint16(options.server.port());
    QTRY_COMPARE(requestsTo(front->requests(), logged, asked).size(), 1);
    QTest::qWait(200);
    QCOMPARE(requestsTo(front->requests(), logged, asked).size(), 1);
    QCOMPARE(requestsTo(front->requests(), logged, asked).first().status, status);
}

// HTTPS to the front with each of its certificates, with and without the CA
// that signed them: only a certificate that is trusted, valid and for the host
// gets the query sent, and a refusal says which of these failed.
void SpotFetchServerTest::tls_data()
{
    QTest::addColumn<int>("kind"); // a TestCertificates::Kind
    QTest::addColumn<CaFile>("ca");
    // Parts of the message; "{ca}" stands for the CA file's name. None: the fetch succeeds.
    QTest::addColumn<QStringList>("inMessage");

    const QString refused = QStringLiteral("The secure connection to localhost was refused: ");
    const QString untrusted = refused
                              + QStringLiteral("its certificate is not trusted (issued by Kovrim test CA); behind a "
                                               "proxy with a CA of its own, add that CA's file");
    QTest::newRow("good, its CA's file given") << int(TestCertificates::Good) << CaFile::TestCa << QStringList{};
    QTest::newRow("good, no CA file") << int(TestCertificates::Good) << CaFile::None << QStringList{untrusted};
    // Of the same name, but another key: the name is not what is trusted.
    QTest::newRow("good, another CA's file") << int(TestCertificates::Good) << CaFile::OtherCa << QStringList{untrusted};
    QTest::newRow("expired") << int(TestCertificates::Expired) << CaFile::TestCa
                             << QStringList{refused + "its certificate has expired (valid until 2020-01-02 00:00 UTC)"};
    QTest::newRow("for another host")
        << int(TestCertificates::OtherHost) << CaFile::TestCa
        << QStringList{refused + "its certificate is for another host name (db1.example.org), not localhost"};
    QTest::newRow("CA file missing") << int(TestCertificates::Good) << CaFile::Missing
                                     << QStringList{"\"{ca}\"", "No such file"};
    QTest::newRow("CA file empty") << int(TestCertificates::Good) << CaFile::Empty
                                   << QStringList{"The CA file \"{ca}\" holds no certificate in PEM form"};
    QTest::newRow("a key given as the CA file") << int(TestCertificates::Good) << CaFile::KeyFile
                                                << QStringList{"The CA file \"{ca}\" holds no certificate in PEM form"};
}

void SpotFetchServerTest::tls()
{
    QFETCH(int, kind);
    QFETCH(CaFile, ca);
    QFETCH(QStringList, inMessage);

    QTemporaryDir folder;
    QTemporaryDir caFolder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const QString backup = file + QStringLiteral(".bak");
    writeBytes(file, PreviousFile);
    writeBytes(backup, OlderBackup);
    SpotFetch::Options options = frontOptions();
    options.server = front_->httpsUrl(TestCertificates::Kind(kind));
    QVERIFY(options.server.isValid());
    std::unique_ptr<TestCertificates> other;
    switch (ca) {
    case CaFile::None:
        break;
    case CaFile::TestCa:
        options.caFile = certificates_.caFile();
        break;
    case CaFile::OtherCa:
        other = std::make_unique<TestCertificates>();
        QVERIFY2(other->ok(), qPrintable(other->error()));
        options.caFile = other->caFile();
        break;
    case CaFile::Missing:
        options.caFile = caFolder.filePath(QStringLiteral("company-ca.pem"));
        break;
    case CaFile::Empty:
        options.caFile = caFolder.filePath(QStringLiteral("company-ca.pem"));
        writeBytes(options.caFile, {});
        break;
    case CaFile::KeyFile:
        options.caFile = certificates_.keyFile(TestCertificates::Good);
        break;
    }
    const FetchRequest request = homeRequest("JO31LE", FirstSpot, FirstSpot + Day);
    const quint16 port = quint16(options.server.port());
    const qsizetype logged = front_->requests().size();

    const Outcome out = runFetch(request, options, file);
    QCOMPARE(out.finished, 1);
    QCOMPARE(entries(folder.path()), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t1.txt.bak")}));
    if (inMessage.isEmpty()) {
        QVERIFY2(out.result.ok, qPrintable(out.result.message));
        QCOMPARE(out.result.httpStatus, 200);
        const QByteArray got = fileBytes(file), expected = expectedFile(request);
        QVERIFY2(got == expected, qPrintable(firstDifference(got, expected)));
        QCOMPARE(fileBytes(backup), PreviousFile);
        QTRY_COMPARE(requestsTo(front_->requests(), logged, port).size(), 1);
        QCOMPARE(requestsTo(front_->requests(), logged, port).first().status, 200);
        return;
    }
    QVERIFY(!out.result.ok);
    QCOMPARE(out.result.httpStatus, 0);
    for (QString part : inMessage) {
        part.replace(QLatin1String("{ca}"), options.caFile);
        QVERIFY2(out.result.message.contains(part), qPrintable(out.result.message));
    }
    QCOMPARE(fileBytes(file), PreviousFile);
    QCOMPARE(fileBytes(backup), OlderBackup);
    // The query never went out over a connection that was not trusted.
    QCOMPARE(requestsTo(front_->requests(), logged, port).size(), 0);
}

// The proxy as the environment names it: https through a CONNECT tunnel, http
// as a request for the whole address, each variable for its own scheme only,
// no_proxy going around it, and a proxy that is not there told as such.
void SpotFetchServerTest::proxy_data()
{
    QTest::addColumn<QString>("scheme"); // of the front's address
    // "{proxy}" stands for the proxy's address, "{dead}" for a port nobody listens on.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QString>("inMessage"); // empty: the fetch succeeds

    const QString proxy = QStringLiteral("{proxy}");
    const QString dead = QStringLiteral("http://127.0.0.1:{dead}");
    QTest::newRow("https through https_proxy") << "https" << QStringList{"https_proxy=" + proxy} << true << QString();
    QTest::newRow("https through HTTPS_PROXY") << "https" << QStringList{"HTTPS_PROXY=" + proxy} << true << QString();
    QTest::newRow("https, no_proxy names the host")
        << "https" << QStringList{"https_proxy=" + proxy, "no_proxy=example.org,localhost"} << false << QString();
    QTest::newRow("https, only http_proxy set") << "https" << QStringList{"http_proxy=" + proxy} << false << QString();
    QTest::newRow("https, https_proxy on a dead port")
        << "https" << QStringList{"https_proxy=" + dead} << false << QStringLiteral("through the proxy 127.0.0.1:");
    QTest::newRow("http through http_proxy") << "http" << QStringList{"http_proxy=" + proxy} << true << QString();
    QTest::newRow("http, no_proxy names the address")
        << "http" << QStringList{"http_proxy=" + proxy, "no_proxy=127.0.0.1"} << false << QString();
    QTest::newRow("http, only https_proxy set") << "http" << QStringList{"https_proxy=" + proxy} << false << QString();
    QTest::newRow("http, http_proxy on a dead port")
        << "http" << QStringList{"http_proxy=" + dead} << false << QStringLiteral("through the proxy 127.0.0.1:");
}

void SpotFetchServerTest::proxy()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, environment);
    QFETCH(bool, viaProxy);
    QFETCH(QString, inMessage);

    const bool https = scheme == QLatin1String("https");
    SpotFetch::Options options = frontOptions();
    if (https) {
        options.server = front_->httpsUrl(TestCertificates::Good);
        options.caFile = certificates_.caFile();
    }
    const QString deadPort = QString::number(test::freeLoopbackPort());
    for (QString& variable : environment)
        variable.replace(QLatin1String("{proxy}"), proxy_->url().toString())
            .replace(QLatin1String("{dead}"), deadPort);
    options.environment = environmentOf(environment);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const QString backup = file + QStringLiteral(".bak");
    writeBytes(file, PreviousFile);
    const FetchRequest request = homeRequest("JO31LE", FirstSpot + Day, FirstSpot + 2 * Day);
    const quint16 port = quint16(options.server.port());
    const qsizetype logged = front_->requests().size();
    const QByteArrayList proxied = proxy_->requests();

    const Outcome out = runFetch(request, options, file);
    qInfo("%s: %s", QTest::currentDataTag(), qPrintable(out.result.message));
    QCOMPARE(out.finished, 1);
    if (!inMessage.isEmpty()) {
        QVERIFY(!out.result.ok);
        // Qt reports a plain HTTP proxy that refuses the connection as the
        // server refusing it: the message must still name the proxy and the
        // variable that set it, which is what the user must fix.
        QVERIFY2(out.result.message.contains(inMessage, Qt::CaseInsensitive), qPrintable(out.result.message));
        QVERIFY2(out.result.message.contains(QStringLiteral("_proxy)")), qPrintable(out.result.message));
        QCOMPARE(fileBytes(file), PreviousFile);
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("t1.txt")});
        QCOMPARE(proxy_->requests(), proxied);
        QCOMPARE(requestsTo(front_->requests(), logged, port).size(), 0);
        return;
    }
    QVERIFY2(out.result.ok, qPrintable(out.result.message));
    const QByteArray got = fileBytes(file), expected = expectedFile(request);
    QVERIFY2(got == expected, qPrintable(firstDifference(got, expected)));
    QCOMPARE(fileBytes(backup), PreviousFile);

    // The query reached the front whole, through the proxy or not.
    QTRY_COMPARE(requestsTo(front_->requests(), logged, port).size(), 1);
    const PublicFront::Request seen = requestsTo(front_->requests(), logged, port).first();
    QCOMPARE(seen.status, 200);
    QCOMPARE(seen.query().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), BuildSpotQuery(request).sql);
    // The proxy saw the tunnel or the request, or nothing when it was not to be
    // used: it logs a request as it takes it, before it passes the answer on, so
    // a request not logged by now never came.
    if (viaProxy)
        QTRY_VERIFY(proxy_->requests().size() > proxied.size());
    const QByteArrayList now = proxy_->requests();
    QCOMPARE(now.mid(0, proxied.size()), proxied);
    const QByteArrayList added = now.mid(proxied.size());
    if (!viaProxy) {
        QCOMPARE(added, QByteArrayList{});
    } else if (https) {
        QCOMPARE(added, QByteArrayList{"CONNECT localhost:" + QByteArray::number(port) + " HTTP/1.1"});
    } else {
        // A plain request names the whole address, query and all.
        QCOMPARE(added, QByteArrayList{"GET " + SpotQueryUrl(options.server, BuildSpotQuery(request).sql).toEncoded()
                                       + " HTTP/1.1"});
    }
}

// A line longer than any row ends the fetch as soon as it is: an endless one
// is never taken in whole. A row that is long but within the bound is a row.
void SpotFetchServerTest::longLine_data()
{
    QTest::addColumn<int>("day");       // the case's own day of spots
    QTest::addColumn<int>("lineBytes"); // the long row as the fetch writes it, without its line break
    QTest::addColumn<bool>("taken");
    QTest::newRow("a long row of 4000 bytes") << 0 << 4000 << true;
    QTest::newRow("a row of exactly 4 KB") << 1 << 4096 << true;
    QTest::newRow("a line a byte over 4 KB") << 2 << 4097 << false;
    QTest::newRow("a line of 5 KB") << 3 << 5 * 1024 << false;
    QTest::newRow("a line of 50 MB") << 4 << 50 * 1024 * 1024 << false;
}

void SpotFetchServerTest::longLine()
{
    QFETCH(int, day);
    QFETCH(int, lineBytes);
    QFETCH(bool, taken);
    // 2025-06-01 on: far from every other case's spots.
    const qint64 from = 1748736000 + day * Day;
    const Spot before{from + 60, 14, "Q9ZZZ", "FN20qi", "Q0HOME", "JO31LE", 6200, 14097082, 37, -25, 0};
    Spot longRow{from + 120, 7, {}, "jo31le", "Q7XXX", "KP20", 1500, 7040100, 23, 5, 0};
    const Spot after{from + 180, 14, "Q8YYY", "PM95", "Q0HOME", "JO31le", 9000, 14097100, 30, -12, 1};
    longRow.rxSign = QByteArray(lineBytes - (fetchedLine(longRow).size() - 1), 'x');
    QCOMPARE(fetchedLine(longRow).size(), qsizetype(lineBytes) + 1);
    const auto inserted = server_.insertRows(test::SpotTableColumns, insertBody({before, longRow, after}));
    QVERIFY2(inserted.ok(), inserted.describe().constData());

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    const QString backup = file + QStringLiteral(".bak");
    writeBytes(file, PreviousFile);
    writeBytes(backup, OlderBackup);
    const Outcome out = runFetch(homeRequest("JO31LE", from, from + Day), frontOptions(), file);
    qInfo("%s: ended after %lld ms, %lld bytes taken: %s", QTest::currentDataTag(), out.elapsedMs, out.result.bytes,
          qPrintable(out.result.message));
    QCOMPARE(out.finished, 1);
    QCOMPARE(entries(folder.path()), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t1.txt.bak")}));
    if (taken) {
        QVERIFY2(out.result.ok, qPrintable(out.result.message));
        QCOMPARE(out.result.rows, qint64(3));
        QCOMPARE(fileBytes(file), Header + fetchedLine(before) + fetchedLine(longRow) + fetchedLine(after));
        QCOMPARE(fileBytes(backup), PreviousFile);
        return;
    }
    QVERIFY(!out.result.ok);
    QCOMPARE(out.result.message,
             QStringLiteral("The spot database sent a line longer than 4 KB; no spot row is that long"));
    // Ended once the line passed the bound, with the answer still streaming in.
    QVERIFY2(out.result.bytes < 2 * 1024 * 1024, qPrintable(QString::number(out.result.bytes)));
    QCOMPARE(fileBytes(file), PreviousFile);
    QCOMPARE(fileBytes(backup), OlderBackup);
}

QTEST_GUILESS_MAIN(SpotFetchServerTest)
#include "SpotFetchServerTest.moc"
