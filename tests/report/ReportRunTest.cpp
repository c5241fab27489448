// A report asked the way users ask it: through the front of the spot database
// (nginx before clickhouse-server, both started on loopback), which takes the
// SQL only from a GET's `?query=`, speaks TLS, is sometimes busy and sits
// behind company proxies. Each view's rows must be what the database gives for
// the view's query, a report must cost at most four requests, the cache must
// spare the server a second asking for ten minutes, and every way it can fail
// must end it once, with a message and nothing sent that should not be.

#include "ClickHouseServer.h"
#include "PublicFront.h"
#include "ReportFixture.h"

#include "report/ReportCache.h"
#include "report/ReportRun.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace kovrim;
using kovrim::test::ClickHouseServer;
using kovrim::test::ConnectProxy;
using kovrim::test::PublicFront;
using kovrim::test::TestCertificates;
using namespace kovrim::test::reportfixture;

namespace {

const std::vector<int> Bands{14, 7, 21, 28};

ReportRequest keyRequest(const QString& call = QString::fromLatin1(A),
                         ReportDirection direction = ReportDirection::Heard)
{
    ReportRequest r;
    r.call = call;
    r.fromUtc = From;
    r.toUtc = To;
    r.bands = Bands;
    r.direction = direction;
    return r;
}

AbRequest abRequest(const QByteArray& a = A, const QByteArray& b = B)
{
    return AbRequest{{QString::fromLatin1(a), From, To}, {QString::fromLatin1(b), From, To}, Bands};
}

/// What a report came to, with the views in the order they were read.
struct Ran {
    int finished = 0;
    ReportOutcome outcome;
    std::vector<ReportView> ready;
    ReportAnswers answers;
};

/// Runs a report to its end (or `deadlineMs`), calling `whileRunning` once the
/// first request has gone out, if given.
Ran runReport(ReportRun& run, const ReportRequest& request, const AbRequest& ab, const std::vector<ReportView>& views,
              const SpotFetch::Options& options, const std::function<void()>& whileRunning = {})
{
    Ran ran;
    QObject context;
    QObject::connect(&run, &ReportRun::viewReady, &context, [&ran](ReportView v) { ran.ready.push_back(v); });
    QObject::connect(&run, &ReportRun::finished, &context, [&ran](const ReportOutcome& o) {
        ++ran.finished;
        ran.outcome = o;
    });
    run.start(request, ab, views, options);
    if (whileRunning)
        whileRunning();
    QElapsedTimer clock;
    clock.start();
    while (ran.finished == 0 && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Anything emitted late would show as a second ending.
    QTest::qWait(50);
    ran.answers = run.answers();
    return ran;
}

EnvironmentLookup noEnvironment()
{
    return [](const char*) { return QByteArray(); };
}

} // namespace

Q_DECLARE_METATYPE(ReportRequest)
Q_DECLARE_METATYPE(AbRequest)
Q_DECLARE_METATYPE(std::vector<ReportView>)

class ReportRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyViewThroughTheFront();
    void cacheSparesTheServer();
    void refusedRequestSendsNothing_data();
    void refusedRequestSendsNothing();
    void endings_data();
    void endings();
    void cancelKeepsWhatCame();
    void secondStartReplacesTheFirst();
    void viewNames();

private:
    SpotFetch::Options frontOptions() const
    {
        SpotFetch::Options options;
        options.server = front_->httpUrl();
        options.environment = noEnvironment();
        return options;
    }
    /// The rows the database itself gives for a view's query, read as the run reads them.
    QByteArray direct(ReportView view, const ReportRequest& request, const AbRequest& ab)
    {
        const BuiltQuery query = BuildReportQuery(view, request, ab);
        return server_.query(query.sql.toUtf8()).body;
    }

    ClickHouseServer server_;
    TestCertificates certificates_;
    std::unique_ptr<PublicFront> front_;
};

void ReportRunTest::initTestCase()
{
    KOVRIM_START_CLICKHOUSE(server_);
    const auto inserted = server_.insertRows(InsertColumns, insertBody(fixture()));
    QVERIFY2(inserted.ok(), inserted.describe().constData());
    QVERIFY2(certificates_.ok(), qPrintable(certificates_.error()));
    front_ = std::make_unique<PublicFront>(server_.httpPort(), certificates_);
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
}

void ReportRunTest::everyViewThroughTheFront()
{
    ReportRun run(nullptr);
    const ReportRequest request = keyRequest();
    const AbRequest ab = abRequest();
    const qsizetype logged = front_->requests().size();
    const Ran ran = runReport(run, request, ab, ReportViews(), frontOptions());

    QCOMPARE(ran.finished, 1);
    QVERIFY2(ran.outcome.ok, qPrintable(ran.outcome.message));
    QCOMPARE(ran.outcome.requests, 4);
    QCOMPARE(ran.outcome.cached, 0);
    QCOMPARE(ran.ready, ReportViews());
    // Four GETs, each with the view's SQL as its only parameter.
    const QList<PublicFront::Request> log = front_->requests().mid(logged);
    QCOMPARE(log.size(), 4);
    qint64 bytes = 0;
    for (int i = 0; i < 4; ++i) {
        const ReportView view = ReportViews()[size_t(i)];
        QCOMPARE(log[i].method, QByteArray("GET"));
        QCOMPARE(log[i].status, 200);
        QCOMPARE(log[i].query().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
                 BuildReportQuery(view, request, ab).sql);
        bytes += direct(view, request, ab).size();
    }
    QCOMPARE(ran.outcome.bytes, bytes);

    // The rows are the database's own for each query.
    QVERIFY(ran.answers.hours && ran.answers.bestDx && ran.answers.snr && ran.answers.ab);
    QCOMPARE(ran.answers.hours->rows, ParseHourAnswer(direct(ReportView::Hours, request, ab)).rows);
    QCOMPARE(ran.answers.bestDx->rows, ParseBestDxAnswer(direct(ReportView::BestDx, request, ab)).rows);
    QCOMPARE(ran.answers.snr->rows, ParseSnrAnswer(direct(ReportView::SnrDistance, request, ab)).rows);
    QCOMPARE(ran.answers.ab->rows, ParseAbAnswer(direct(ReportView::Ab, request, ab)).rows);
    QVERIFY(!ran.answers.hours->rows.empty() && !ran.answers.snr->rows.empty());

    // What the fixture was made to show: B 3 dB better on 20 m, the same on
    // 40 m, 4 dB worse on 15 m, and too few pairs on 10 m.
    const std::vector<AbBandStatistics> stats = AbStatistics(ran.answers.ab->rows);
    QCOMPARE(stats.size(), size_t(4));
    const std::map<int, double> medians{{7, 0.0}, {14, 3.0}, {21, -4.0}};
    for (const AbBandStatistics& s : stats) {
        if (s.band == 28) {
            QCOMPARE(s.pairs, qint64(5));
            QVERIFY(s.tooFewPairs);
            continue;
        }
        QCOMPARE(s.pairs, qint64(30));
        QVERIFY(!s.tooFewPairs);
        QCOMPARE(s.median, medians.at(s.band));
        QVERIFY(s.low <= s.median && s.median <= s.high);
    }

    // Only the views asked for are asked, each once.
    const qsizetype before = front_->requests().size();
    const Ran two = runReport(run, request, ab, {ReportView::BestDx, ReportView::Hours, ReportView::BestDx},
                              frontOptions());
    QVERIFY2(two.outcome.ok, qPrintable(two.outcome.message));
    QCOMPARE(two.outcome.requests, 2);
    QCOMPARE(two.ready, (std::vector<ReportView>{ReportView::BestDx, ReportView::Hours}));
    QCOMPARE(front_->requests().size() - before, 2);
    QVERIFY(!two.answers.snr && !two.answers.ab);
}

void ReportRunTest::cacheSparesTheServer()
{
    qint64 nowMs = 1000;
    ReportCache cache([&nowMs] { return nowMs; });
    ReportRun run(&cache);
    const ReportRequest request = keyRequest(QString::fromLatin1(B));
    const AbRequest ab = abRequest();

    const qsizetype logged = front_->requests().size();
    const Ran first = runReport(run, request, ab, ReportViews(), frontOptions());
    QVERIFY2(first.outcome.ok, qPrintable(first.outcome.message));
    QCOMPARE(first.outcome.requests, 4);

    // Within ten minutes the same report asks nothing and reads the same rows.
    nowMs += ReportCache::LifetimeMs - 1;
    const Ran again = runReport(run, request, ab, ReportViews(), frontOptions());
    QVERIFY2(again.outcome.ok, qPrintable(again.outcome.message));
    QCOMPARE(again.outcome.requests, 0);
    QCOMPARE(again.outcome.cached, 4);
    QCOMPARE(again.outcome.bytes, 0);
    QCOMPARE(again.ready, ReportViews());
    QCOMPARE(again.answers.hours->rows, first.answers.hours->rows);
    QCOMPARE(again.answers.bestDx->rows, first.answers.bestDx->rows);
    QCOMPARE(again.answers.snr->rows, first.answers.snr->rows);
    QCOMPARE(again.answers.ab->rows, first.answers.ab->rows);
    QCOMPARE(front_->requests().size() - logged, 4);

    // Another direction is another question for three views; the comparison is the same.
    const Ran heardBy = runReport(run, keyRequest(QString::fromLatin1(B), ReportDirection::HeardBy), ab, ReportViews(),
                                  frontOptions());
    QVERIFY2(heardBy.outcome.ok, qPrintable(heardBy.outcome.message));
    QCOMPARE(heardBy.outcome.requests, 3);
    QCOMPARE(heardBy.outcome.cached, 1);
    // B heard nobody: the views are empty, not missing.
    QVERIFY(heardBy.answers.hours && heardBy.answers.hours->rows.empty());

    // Ten minutes after it was kept, an answer is asked for again.
    nowMs += 2;
    const Ran later = runReport(run, request, ab, ReportViews(), frontOptions());
    QVERIFY2(later.outcome.ok, qPrintable(later.outcome.message));
    QCOMPARE(later.outcome.requests, 4);
    QCOMPARE(later.outcome.cached, 0);
    QCOMPARE(later.answers.hours->rows, first.answers.hours->rows);
}

void ReportRunTest::refusedRequestSendsNothing_data()
{
    QTest::addColumn<ReportRequest>("request");
    QTest::addColumn<AbRequest>("ab");
    QTest::addColumn<std::vector<ReportView>>("views");
    QTest::addColumn<QString>("inMessage");

    const std::vector<ReportView> all = ReportViews();
    const std::vector<ReportView> keyed{ReportView::Hours, ReportView::SnrDistance};
    ReportRequest noKey = keyRequest(QString());
    noKey.home = QStringLiteral("JO3");
    ReportRequest quote = keyRequest(QStringLiteral("K1ABC' OR 1=1"));
    ReportRequest noBand = keyRequest();
    noBand.bands.clear();
    ReportRequest reversed = keyRequest();
    std::swap(reversed.fromUtc, reversed.toUtc);
    ReportRequest strangeBand = keyRequest();
    strangeBand.bands = {14, 13};
    AbRequest overlapping = abRequest(C, C);
    overlapping.b.fromUtc += 86400;
    overlapping.b.toUtc += 86400;
    AbRequest badB = abRequest(A, "K2BBB'--");

    QTest::newRow("no locator") << noKey << abRequest() << all << QStringLiteral("no locator");
    QTest::newRow("quote in the call") << quote << abRequest() << keyed << QStringLiteral("no call sign");
    QTest::newRow("no band") << noBand << abRequest() << keyed << QStringLiteral("No band");
    QTest::newRow("reversed period") << reversed << abRequest() << keyed << QStringLiteral("period is empty");
    QTest::newRow("no such band") << strangeBand << abRequest() << keyed << QStringLiteral("no WSPR band");
    // The comparison is checked even when the other views could be asked: a
    // report goes whole or not at all.
    QTest::newRow("comparison's B is no call") << keyRequest() << badB << all << QStringLiteral("no call sign");
    QTest::newRow("one call, overlapping periods")
        << keyRequest() << overlapping << std::vector<ReportView>{ReportView::Ab} << QStringLiteral("do not overlap");
    QTest::newRow("no view") << keyRequest() << abRequest() << std::vector<ReportView>{} << QStringLiteral("No view");
}

void ReportRunTest::refusedRequestSendsNothing()
{
    QFETCH(ReportRequest, request);
    QFETCH(AbRequest, ab);
    QFETCH(std::vector<ReportView>, views);
    QFETCH(QString, inMessage);

    ReportRun run(nullptr);
    const qsizetype logged = front_->requests().size();
    const Ran ran = runReport(run, request, ab, views, frontOptions());
    QCOMPARE(ran.finished, 1);
    QVERIFY(!ran.outcome.ok);
    QVERIFY(!ran.outcome.cancelled);
    QVERIFY2(ran.outcome.message.contains(inMessage), qPrintable(ran.outcome.message));
    QCOMPARE(ran.outcome.requests, 0);
    QVERIFY(ran.ready.empty());
    QCOMPARE(front_->requests().size(), logged);
}

namespace {
enum class Way { Https, HttpsExpired, HttpsUntrusted, Busy, Unavailable, Failing, PortRefused, Proxy, Silent };
}
Q_DECLARE_METATYPE(Way)

// Every ending but the cancel: the report either reads the same rows as over
// plain HTTP, or stops at its first request with the reason in words.
void ReportRunTest::endings_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("inMessage"); // empty: the report succeeds
    QTest::addColumn<int>("retryAfter");    // -1: none told
    QTest::newRow("TLS with the company's CA") << Way::Https << QString() << -1;
    QTest::newRow("through a company proxy") << Way::Proxy << QString() << -1;
    QTest::newRow("expired certificate") << Way::HttpsExpired << QStringLiteral("expired") << -1;
    QTest::newRow("certificate of an unknown CA") << Way::HttpsUntrusted << QStringLiteral("not trusted") << -1;
    QTest::newRow("busy") << Way::Busy << QStringLiteral("busy") << int(PublicFront::BusyRetryAfter);
    QTest::newRow("unavailable") << Way::Unavailable << QStringLiteral("busy") << int(PublicFront::UnavailableRetryAfter);
    QTest::newRow("server error") << Way::Failing << QStringLiteral("failed") << -1;
    QTest::newRow("nothing listens") << Way::PortRefused << QStringLiteral("could not be reached") << -1;
    QTest::newRow("silent beyond the timeout") << Way::Silent << QStringLiteral("did not answer") << -1;
}

void ReportRunTest::endings()
{
    QFETCH(Way, way);
    QFETCH(QString, inMessage);
    QFETCH(int, retryAfter);

    SpotFetch::Options options = frontOptions();
    std::unique_ptr<ConnectProxy> proxy;
    std::unique_ptr<test::DelayingProxy> silent;
    std::unique_ptr<PublicFront> silentFront;
    switch (way) {
    case Way::Https:
        options.server = front_->httpsUrl(TestCertificates::Good);
        options.caFile = certificates_.caFile();
        break;
    case Way::HttpsExpired:
        options.server = front_->httpsUrl(TestCertificates::Expired);
        options.caFile = certificates_.caFile();
        break;
    case Way::HttpsUntrusted:
        options.server = front_->httpsUrl(TestCertificates::Good);
        break;
    case Way::Busy: options.server = front_->busyUrl(); break;
    case Way::Unavailable: options.server = front_->unavailableUrl(); break;
    case Way::Failing: options.server = front_->failingUrl(); break;
    case Way::PortRefused:
        options.server = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::freeLoopbackPort()));
        break;
    case Way::Proxy: {
        proxy = std::make_unique<ConnectProxy>();
        QVERIFY2(proxy->ok(), qPrintable(proxy->error()));
        options.server = front_->httpsUrl(TestCertificates::Good);
        options.caFile = certificates_.caFile();
        const QByteArray proxyUrl = proxy->url().toString().toUtf8();
        options.environment = [proxyUrl](const char* name) {
            return QByteArray(name) == "https_proxy" ? proxyUrl : QByteArray();
        };
        break;
    }
    case Way::Silent:
        silent = std::make_unique<test::DelayingProxy>(server_.httpPort(), -1);
        QVERIFY(silent->listening());
        silentFront = std::make_unique<PublicFront>(quint16(silent->url().port()));
        QVERIFY2(silentFront->ok(), qPrintable(silentFront->error()));
        options.server = silentFront->httpUrl();
        options.timeoutMs = 1000;
        break;
    }

    ReportRun run(nullptr);
    const ReportRequest request = keyRequest();
    const AbRequest ab = abRequest();
    const Ran ran = runReport(run, request, ab, ReportViews(), options);
    qInfo("%s: %s", QTest::currentDataTag(), qPrintable(ran.outcome.message));
    QCOMPARE(ran.finished, 1);
    QVERIFY(!ran.outcome.cancelled);
    if (inMessage.isEmpty()) {
        QVERIFY2(ran.outcome.ok, qPrintable(ran.outcome.message));
        QCOMPARE(ran.outcome.requests, 4);
        QCOMPARE(ran.answers.hours->rows, ParseHourAnswer(direct(ReportView::Hours, request, ab)).rows);
        QCOMPARE(ran.answers.ab->rows, ParseAbAnswer(direct(ReportView::Ab, request, ab)).rows);
        if (proxy)
            QVERIFY(proxy->connects() >= 1);
        return;
    }
    QVERIFY(!ran.outcome.ok);
    QVERIFY2(ran.outcome.message.contains(inMessage, Qt::CaseInsensitive), qPrintable(ran.outcome.message));
    // The first failure ends the report: the public server is not asked again at once.
    QCOMPARE(ran.outcome.requests, 1);
    QVERIFY(ran.ready.empty());
    QCOMPARE(ran.outcome.retryAfterSeconds.value_or(-1), retryAfter);
}

// A cancel ends the request in flight at once; the views read before it stay.
void ReportRunTest::cancelKeepsWhatCame()
{
    ReportCache cache;
    ReportRun run(&cache);
    const ReportRequest request = keyRequest();
    const AbRequest ab = abRequest();
    const Ran hours = runReport(run, request, ab, {ReportView::Hours}, frontOptions());
    QVERIFY2(hours.outcome.ok, qPrintable(hours.outcome.message));

    // Now the database holds every answer back: the hours come from the cache,
    // the best DX waits until cancelled.
    test::DelayingProxy silent(server_.httpPort(), -1);
    QVERIFY(silent.listening());
    PublicFront silentFront(quint16(silent.url().port()));
    QVERIFY2(silentFront.ok(), qPrintable(silentFront.error()));
    SpotFetch::Options options = frontOptions();
    options.server = silentFront.httpUrl();
    QElapsedTimer clock;
    const Ran ran = runReport(run, request, ab, ReportViews(), options, [&] {
        QTRY_COMPARE_WITH_TIMEOUT(silent.connections(), 1, 10000);
        clock.start();
        run.cancel();
    });
    QCOMPARE(ran.finished, 1);
    QVERIFY(!ran.outcome.ok);
    QVERIFY(ran.outcome.cancelled);
    QCOMPARE(ran.outcome.message, QStringLiteral("The report was cancelled"));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ran.outcome.cached, 1);
    QCOMPARE(ran.outcome.requests, 1);
    QCOMPARE(ran.ready, std::vector<ReportView>{ReportView::Hours});
    QVERIFY(ran.answers.hours && !ran.answers.bestDx && !ran.answers.snr && !ran.answers.ab);
    QCOMPARE(ran.answers.hours->rows, hours.answers.hours->rows);
    QVERIFY(!run.running());
    // A cancel with nothing running does nothing.
    QSignalSpy finished(&run, &ReportRun::finished);
    run.cancel();
    QTest::qWait(20);
    QCOMPARE(finished.count(), 0);
}

// A start while a report runs ends that one, once, as cancelled; only the
// second is asked, each of its views once.
void ReportRunTest::secondStartReplacesTheFirst()
{
    ReportRun run(nullptr);
    std::vector<ReportOutcome> outcomes;
    QObject::connect(&run, &ReportRun::finished, &run, [&outcomes](const ReportOutcome& o) { outcomes.push_back(o); });
    const qsizetype logged = front_->requests().size();
    run.start(keyRequest(), abRequest(), ReportViews(), frontOptions());
    const ReportRequest other = keyRequest(QString::fromLatin1(B));
    run.start(other, abRequest(), {ReportView::Hours, ReportView::Ab}, frontOptions());
    QTRY_COMPARE_WITH_TIMEOUT(int(outcomes.size()), 2, 30000);
    QTest::qWait(100);
    QCOMPARE(int(outcomes.size()), 2);
    QVERIFY(outcomes[0].cancelled);
    QCOMPARE(outcomes[0].requests, 0);
    QVERIFY2(outcomes[1].ok, qPrintable(outcomes[1].message));
    QCOMPARE(outcomes[1].requests, 2);
    const QList<PublicFront::Request> log = front_->requests().mid(logged);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].query().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
             BuildHourQuery(other).sql);
    QCOMPARE(run.answers().hours->rows, ParseHourAnswer(direct(ReportView::Hours, other, abRequest())).rows);
    QVERIFY(!run.answers().bestDx);

    // And while a request is in flight, to a database that holds its answer
    // back: the request is aborted, and its view never comes.
    test::DelayingProxy silent(server_.httpPort(), -1);
    QVERIFY(silent.listening());
    PublicFront silentFront(quint16(silent.url().port()));
    QVERIFY2(silentFront.ok(), qPrintable(silentFront.error()));
    SpotFetch::Options held = frontOptions();
    held.server = silentFront.httpUrl();
    outcomes.clear();
    std::vector<ReportView> ready;
    QObject::connect(&run, &ReportRun::viewReady, &run, [&ready](ReportView v) { ready.push_back(v); });
    run.start(keyRequest(), abRequest(), {ReportView::SnrDistance}, held);
    QTRY_COMPARE_WITH_TIMEOUT(silent.connections(), 1, 10000);
    run.start(other, abRequest(), {ReportView::BestDx}, frontOptions());
    QTRY_COMPARE_WITH_TIMEOUT(int(outcomes.size()), 2, 30000);
    QTest::qWait(100);
    QCOMPARE(int(outcomes.size()), 2);
    QVERIFY(outcomes[0].cancelled);
    QCOMPARE(outcomes[0].requests, 1);
    QVERIFY2(outcomes[1].ok, qPrintable(outcomes[1].message));
    QCOMPARE(ready, std::vector<ReportView>{ReportView::BestDx});
    QVERIFY(run.answers().bestDx && !run.answers().snr);
}

void ReportRunTest::viewNames()
{
    for (ReportView view : ReportViews())
        QCOMPARE(ReportViewOfName(ReportViewName(view)), std::optional<ReportView>(view));
    QCOMPARE(ReportViewName(ReportView::BestDx), QStringLiteral("best-dx"));
    QVERIFY(!ReportViewOfName(QStringLiteral("Hours")));
    QVERIFY(!ReportViewOfName(QString()));
}

QTEST_GUILESS_MAIN(ReportRunTest)
#include "ReportRunTest.moc"
