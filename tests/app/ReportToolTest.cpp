// kovrim-report run as a script would run it, against a real spot database
// (clickhouse-server on loopback, in Europe/Berlin so that UTC hours and days
// are proven) behind the test front, which takes SQL only from GET ?query=.
// The fixture's answers are known: each view's CSV must equal, byte for byte,
// the CSV the test makes itself from the spots it inserted, or the figures the
// fixture was built to give. Besides: one request per run, the same bytes into
// --out, nothing sent for a mistake on the command line, the server's words
// when it fails, and a request cancelled by SIGTERM or SIGINT.

#include "ClickHouseServer.h"
#include "FileChecks.h"
#include "PublicFront.h"
#include "ReportFixture.h"
#include "ToolProcess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>


#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <set>

using namespace kovrim::test;
using namespace kovrim::test::reportfixture;

namespace {

// Builds the expected report for each case from the same spots it inserts into the database, runs
// the tool binary as a child process, and compares bytes, exit codes and standard error with what
// the tool printed. hoursCsv, bestDxCsv and snrCsv work over the fixture spots that select() picks
// for a key. run() starts one process and collects its result. runOnce() also reads the front's
// request log before and after the run to prove that exactly one request was sent. initTestCase
// must run first: it fills server_, front_ and spots_, which every later slot shares.
const QString Tool = QStringLiteral(KOVRIM_REPORT_TOOL);

// ---- the test's own answers, written plainly over the fixture -----------------

QString bandName(int band)
{
    // Only these four band values have names; at() throws std::out_of_range for any other, so a
    // fixture spot on an unlisted band stops the expected-CSV build rather than printing a wrong
    // name.
    static const std::map<int, QString> names{{7, "40 m"}, {14, "20 m"}, {21, "15 m"}, {28, "10 m"}};
    return names.at(band);
}

QString utc(qint64 seconds, const char* format)
{
    // Formats in UTC whatever the test process's own zone is; for example, 86400 with "yyyy-MM-dd"
    // gives 1970-01-02.
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QString::fromLatin1(format));
}

QByteArray hoursCsv(const std::vector<Keyed>& spots)
{
    // Each cell is keyed by band and hour of the UTC day, and holds a spot count and the distinct
    // partners. std::map orders the rows by band value and then hour, so band 7 (40 m) prints
    // before 14 (20 m). For example, time 90061 gives 90061 % 86400 = 3661 and 3661 / 3600 = 1, so
    // hour 1.
    std::map<std::pair<int, int>, std::pair<int, std::set<QByteArray>>> cells;
    for (const Keyed& k : spots) {
        auto& cell = cells[{k.spot->band, int(k.spot->time % 86400 / 3600)}];
        ++cell.first;
        // The set drops repeated partners, so the partners column counts distinct calls while
        // spots counts every spot.
        cell.second.insert(k.partner);
    }
    QString csv = QStringLiteral("band,hour_utc,spots,partners\n");
    // arg(int) prints the hour unpadded, "1" rather than "01", which the tool's CSV must match.
    for (const auto& [key, cell] : cells)
        csv += QStringLiteral("%1,%2,%3,%4\n").arg(bandName(key.first)).arg(key.second).arg(cell.first).arg(cell.second.size());
    return csv.toUtf8();
}

QByteArray bestDxCsv(const std::vector<Keyed>& spots)
{
    // Keyed by band and UTC day number (time / 86400), pointing into spots, which outlives the map
    // because it is taken by const reference.
    std::map<std::pair<int, qint64>, const Keyed*> best;
    for (const Keyed& k : spots) {
        // operator[] default-inserts a null pointer for a new band and day, so the first spot of
        // each key is always taken by the !b test.
        const Keyed*& b = best[{k.spot->band, k.spot->time / 86400}];
        // At an equal distance the earlier spot wins: two 5000 km spots at 10:00 and 09:58 keep
        // 09:58. A later spot at the same distance and the same time does not replace the kept
        // one.
        if (!b || k.spot->distance > b->spot->distance
            || (k.spot->distance == b->spot->distance && k.spot->time < b->spot->time))
            b = &k;
    }
    QString csv = QStringLiteral("band,day_utc,distance_km,station,locator,time_utc\n");
    // The day column is rebuilt as midnight UTC from the day number, and time_utc keeps only hours
    // and minutes.
    for (const auto& [key, k] : best)
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                   .arg(bandName(key.first), utc(key.second * 86400, "yyyy-MM-dd"))
                   .arg(k->spot->distance)
                   .arg(QString::fromLatin1(k->partner), QString::fromLatin1(k->partnerLoc),
                        utc(k->spot->time, "yyyy-MM-dd HH:mm"));
    return csv.toUtf8();
}

QByteArray snrCsv(const std::vector<Keyed>& spots)
{
    struct Point {
        int band;
        QByteArray partner;
        std::vector<int> snrs;
        int distance = 0;
    };
    std::map<std::pair<int, QByteArray>, Point> points;
    for (const Keyed& k : spots) {
        // try_emplace builds the Point only for the first spot of a band and partner pair, so one
        // partner heard on two bands gives two rows.
        Point& p = points.try_emplace({k.spot->band, k.partner}, Point{k.spot->band, k.partner, {}, 0}).first->second;
        p.snrs.push_back(k.spot->snr);
        // distance_km is the largest distance seen for that band and partner.
        p.distance = std::max(p.distance, k.spot->distance);
    }
    std::vector<Point> rows;
    for (auto& [key, p] : points) {
        // Sorting makes the middle index below a median.
        std::sort(p.snrs.begin(), p.snrs.end());
        rows.push_back(p);
    }
    // The most spotted first, then by band and call.
    std::stable_sort(rows.begin(), rows.end(), [](const Point& x, const Point& y) {
        // More spots comes first, so a row with 5 spots precedes one with 3 whatever their bands.
        if (x.snrs.size() != y.snrs.size())
            return x.snrs.size() > y.snrs.size();
        return std::tie(x.band, x.partner) < std::tie(y.band, y.partner);
    });
    QString csv = QStringLiteral("band,station,spots,median_snr_db,distance_km\n");
    for (const Point& p : rows)
        // The upper of the two middle values for an even count.
        csv += QStringLiteral("%1,%2,%3,%4,%5\n")
                   .arg(bandName(p.band), QString::fromLatin1(p.partner))
                   .arg(p.snrs.size())
                   .arg(p.snrs[p.snrs.size() / 2])
                   .arg(p.distance);
    return csv.toUtf8();
}

// ---- running the tool -----------------------------------------------------------


struct Run {
    int exitCode = -1; // -1: crashed or hung
    // Raw standard output, compared byte for byte with the expected CSV; err is decoded with the
    // local 8-bit codec.
    QByteArray out;
    QString err;
};

// Runs the tool in folder with toolEnvironment(). A fileSizeLimit of 0 sets no limit, and any
// other value is passed to limitFileSize. The run is given up to 60 s.
Run run(const QStringList& args, const QString& folder, rlim_t fileSizeLimit = 0)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(toolEnvironment());
    if (fileSizeLimit)
        limitFileSize(process, fileSizeLimit);
    process.start(Tool, args);
    Run r;
    // On a timeout or a crash r keeps its defaults: exitCode -1 and empty output, so every
    // exit-code check fails.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

// Shorthand for passing epoch seconds as command-line text.
QString number(qint64 n) { return QString::number(n); }

} // namespace

// Each _data slot fills the rows for the slot named after it, and every slot uses the server,
// front and spots that initTestCase set up.
class ReportToolTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void views_data();
    void views();
    void defaults();
    void outFile();
    void mistakes_data();
    void mistakes();
    void serverFailures_data();
    void serverFailures();
    void signalCancels_data();
    void signalCancels();

private:
    /// Runs the tool against the front and checks that it sent exactly one
    /// GET ?query=, answered 200.
    Run runOnce(const QStringList& args, const QString& folder, QByteArray* query = nullptr);

    // The database that holds the fixture spots, reached through front_ rather than directly by
    // the tool.
    ClickHouseServer server_;
    // The test CA and certificates, used by the front's HTTPS URL and passed to the tool with
    // --ca-file.
    TestCertificates certificates_;
    // Held by pointer because it can only be built in initTestCase, once the server's HTTP port is
    // known.
    std::unique_ptr<PublicFront> front_;
    // The fixture spots as inserted, kept so that the expected CSVs come from the same rows the
    // database holds.
    std::vector<Spot> spots_;
};

void ReportToolTest::initTestCase()
{
    // The server must be up before the front, which is built on its HTTP port; the certificates
    // are checked before the front uses them.
    KOVRIM_START_CLICKHOUSE(server_);
    QVERIFY2(certificates_.ok(), qPrintable(certificates_.error()));
    front_ = std::make_unique<PublicFront>(server_.httpPort(), certificates_);
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
    spots_ = fixture();
    // A failed insert stops the whole test, since every view's expected answer depends on these
    // rows.
    const auto inserted = server_.insertRows(InsertColumns, insertBody(spots_));
    QVERIFY2(inserted.ok(), inserted.describe().constData());
}

Run ReportToolTest::runOnce(const QStringList& args, const QString& folder, QByteArray* query)
{
    // Only requests logged after this count belong to this run.
    const qsizetype before = front_->requests().size();
    const Run r = run(args, folder);
    // Waits only after a success. A failing run goes straight to the check, which then fails if no
    // request was logged. Polling is every 20 ms for up to 5 s.
    if (r.exitCode == 0) {
        // nginx logs a request just after its answer went out.
        QElapsedTimer waited;
        waited.start();
        while (front_->requests().size() == before && waited.elapsed() < 5000)
            QThread::msleep(20);
    }
    const QList<PublicFront::Request> sent = front_->requests().mid(before);
    // No request, several requests, another method, another target or a status other than 200 all
    // give a warning with each logged status and line. A default Run with exitCode -1 is then
    // returned, so the caller's check fails.
    if (sent.size() != 1 || sent[0].method != "GET" || !sent[0].target.startsWith("/?query=") || sent[0].status != 200) {
        QByteArrayList lines;
        for (const PublicFront::Request& s : sent)
            lines << QByteArray::number(s.status) + ' ' + s.line;
        qWarning("expected one GET ?query= answered 200, the front saw: %s", lines.join(" | ").constData());
        return {};
    }
    // Fully decodes the query parameter to the SQL text, which defaults() searches.
    if (query)
        *query = sent[0].query().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded).toUtf8();
    return r;
}

void ReportToolTest::views_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("csv");

    // The same period given as epoch seconds, and as text in two forms (a space-separated minute,
    // and ISO with T and Z), so both of the tool's time parsers are exercised.
    const QStringList period{"--from", number(From), "--to", number(To)};
    const QStringList periodAsText{"--from", utc(From, "yyyy-MM-dd HH:mm"), "--to", utc(To, "yyyy-MM-ddTHH:mm:ssZ")};
    // Each row's key mirrors its arguments: the call or home given, whether --heard-by is set, and
    // the bands asked for.
    auto own = [this](const Key& key) { return select(spots_, key); };

    QTest::newRow("hours, call, 20 and 40 m, times as text")
        << QStringList{"hours", "--call", "K1AAA", "--bands", "20m,40m"} + periodAsText
        << hoursCsv(own({"K1AAA", {}, false, {14, 7}}));
    QTest::newRow("hours, home of six characters")
        << QStringList{"hours", "FN31CD", "--bands", "20m,15m,10m"} + period
        << hoursCsv(own({{}, "FN31CD", false, {14, 21, 28}}));
    // The call is given in lower case but the key holds "DL7R", so the tool must upper-case it to
    // match.
    QTest::newRow("hours, reporter heard by")
        << QStringList{"hours", "--call", "dl7r", "--heard-by", "--bands", "10m,15m,20m,40m"} + period
        << hoursCsv(own({"DL7R", {}, true, {7, 14, 21, 28}}));
    QTest::newRow("best DX, call in lower case, every band")
        << QStringList{"best-dx", "--call", "k2bbb", "--bands", "20m,40m,15m,10m"} + periodAsText
        << bestDxCsv(own({"K2BBB", {}, false, {7, 14, 21, 28}}));
    QTest::newRow("best DX, reporter's home heard by")
        << QStringList{"best-dx", "JO17AA", "--heard-by", "--bands", "20m"} + period
        << bestDxCsv(own({{}, "JO17AA", true, {14}}));
    QTest::newRow("SNR, reporter's call heard by, four partners' spots")
        << QStringList{"snr", "--call", "DL7R", "--heard-by", "--bands", "20m,40m,15m,10m"} + period
        << snrCsv(own({"DL7R", {}, true, {7, 14, 21, 28}}));
    QTest::newRow("SNR, home in lower case")
        << QStringList{"snr", "fn42ab", "--bands", "40m"} + period << snrCsv(own({{}, "FN42AB", false, {7}}));
    // A home that no spot has gives the header alone; views() accepts a single line only for this
    // row, by its tag.
    QTest::newRow("nothing matches: the header alone")
        << QStringList{"hours", "AA00AA", "--bands", "20m"} + period << QByteArray("band,hour_utc,spots,partners\n");

    // The figures the fixture was built to give: B 3 dB better on 20 m, equal
    // on 40 m, 4 dB worse on 15 m, five pairs on 10 m.
    QTest::newRow("A/B, two calls")
        << QStringList{"ab", "--a", "K1AAA", "--b", "K2BBB", "--bands", "20m,40m,15m,10m"} + period
        << QByteArray("band,pairs,median_db,low_db,high_db,note\n"
                      "40 m,30,0.0,-1,1,\n"
                      "20 m,30,3.0,2,4,\n"
                      "15 m,30,-4.0,-5,-3,\n"
                      "10 m,5,,,,too few pairs\n");
    // The same call in two periods: A covers one day from From, and B starts where A ends, at From
    // + 86400.
    QTest::newRow("A/B, one call a day later")
        << QStringList{"ab", "--a", "K3CCC", "--b-from", number(From + 86400), "--from", number(From), "--to",
                       number(From + 86400), "--bands", "20m"}
        << QByteArray("band,pairs,median_db,low_db,high_db,note\n20 m,12,2.0,1,3,\n");
    // 10 m: differences 1, 2, 3, 0, 1 of reporters 1 to 5.
    QTest::newRow("A/B histogram")
        << QStringList{"ab", "--a", "K1AAA", "--b", "K2BBB", "--bands", "10m", "--histogram"} + period
        << QByteArray("band,diff_db,pairs\n10 m,0,1\n10 m,1,2\n10 m,2,1\n10 m,3,1\n");
    // This row gives its own --server, so views() does not add the plain HTTP URL.
    QTest::newRow("over TLS, the test CA given")
        << QStringList{"hours", "--call", "K1AAA", "--bands", "20m", "--server",
                       front_->httpsUrl(TestCertificates::Good).toString(), "--ca-file", certificates_.caFile()}
               + period
        << hoursCsv(own({"K1AAA", {}, false, {14}}));
}

void ReportToolTest::views()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, csv);
    // Guards against an expected CSV that is only a header, which would let a selection matching
    // nothing pass unnoticed.
    QVERIFY(csv.count('\n') > 1 || QByteArray(QTest::currentDataTag()).startsWith("nothing"));
    if (!args.contains(QLatin1String("--server")))
        args << "--server" << front_->httpUrl().toString();
    QTemporaryDir folder;
    const Run r = runOnce(args, folder.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, csv);
    QCOMPARE(r.err, QString());
    // Without --out the tool must leave nothing in its working folder.
    QCOMPARE(entries(folder.path()), QStringList{});
}

// Without --days, --from or --bands: the last 7 days up to the start of the
// current 2-minute slot, on the main HF bands.
void ReportToolTest::defaults()
{
    QTemporaryDir folder;
    // Uses run() rather than runOnce(), since --help must send no request.
    const Run help = run({QStringLiteral("--help")}, folder.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("usage: kovrim-report VIEW (HOME | --call CALL)"));
    QCOMPARE(help.err, QString());

    // Each pair gives the expected number of days and the arguments: hours with no period (7
    // days), best-dx with --days 30, and ab with --days 1.
    for (const auto& [days, args] : {std::pair{7, QStringList{"hours", "JO31"}},
                                     std::pair{30, QStringList{"best-dx", "JO31", "--days", "30"}},
                                     std::pair{1, QStringList{"ab", "--a", "K1AAA", "--b", "K2BBB", "--days", "1"}}}) {
        // The clock is read before and after the run so that the tool's chosen end of period can
        // be bounded.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QByteArray sql;
        const Run r = runOnce(args + QStringList{"--server", front_->httpUrl().toString()}, folder.path(), &sql);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Without --bands the query must list these eight band values.
        QVERIFY2(sql.contains(" AND band IN (3, 7, 10, 14, 18, 21, 24, 28) "), sql.constData());
        static const QRegularExpression bound(QStringLiteral("time >= toDateTime\\((\\d+)\\) AND time < toDateTime\\((\\d+)\\)"));
        const QRegularExpressionMatch m = bound.match(QString::fromUtf8(sql));
        QVERIFY2(m.hasMatch(), sql.constData());
        const qint64 from = m.captured(1).toLongLong(), to = m.captured(2).toLongLong();
        // For example, before = 1000000050 gives a slot start of 999999960, a multiple of 120 that
        // is above before - 120 = 999999930 and not after the run.
        QCOMPARE(to - from, days * 86400LL);
        QCOMPARE(to % 120, 0LL);
        QVERIFY(to > before - 120 && to <= after);
    }
}

// --out writes the bytes of standard output and nothing else; a write that
// fails part-way, or a folder that cannot take the file, leaves the older file
// whole, and the latter sends nothing.
void ReportToolTest::outFile()
{
    QTemporaryDir folder;
    const QStringList args{"snr", "--call", "K1AAA", "--bands", "20m,40m,15m", "--from", number(From), "--to",
                           number(To), "--server", front_->httpUrl().toString()};
    const Run printed = runOnce(args, folder.path());
    QCOMPARE(printed.exitCode, 0);
    // A CSV above 1000 bytes cannot fit under the 512-byte file limit used below, so that write
    // must fail part-way.
    QVERIFY(printed.out.size() > 1000);

    const QString file = folder.filePath(QStringLiteral("snr.csv"));
    // The explicit length 21 keeps the NUL and everything after it, so the comparisons below check
    // every byte of the older file.
    const QByteArray older("older csv\0with a NUL\n", 21);
    QVERIFY(writeBytes(file, older));
    const Run written = runOnce(args + QStringList{"--out", file}, folder.path());
    QVERIFY2(written.exitCode == 0, qPrintable(written.err));
    QCOMPARE(written.out, QByteArray());
    QCOMPARE(written.err, QString());
    QCOMPARE(readBytes(file), printed.out);
    // Only the target is left: no temporary or partial file remains beside it.
    QCOMPARE(entries(folder.path()), QStringList{"snr.csv"});

    QVERIFY(writeBytes(file, older));
    // Goes through run() with a 512-byte file size limit, so the write fails with "File too
    // large". The expected exit code is 1, not the usage code 2.
    const Run tooLarge = run(args + QStringList{"--out", file}, folder.path(), 512);
    QCOMPARE(tooLarge.exitCode, 1);
    QVERIFY2(tooLarge.err.contains(file) && tooLarge.err.contains(QStringLiteral("File too large")),
             qPrintable(tooLarge.err));
    QVERIFY(!tooLarge.err.contains(QStringLiteral("usage:")));
    QCOMPARE(tooLarge.out, QByteArray());
    // The failed write leaves the older contents, NUL included, unchanged.
    QCOMPARE(readBytes(file), older);
    QCOMPARE(entries(folder.path()), QStringList{"snr.csv"});

    // The request count is taken here to prove that a missing output folder is caught before
    // anything is sent.
    const qsizetype sent = front_->requests().size();
    const QString nowhere = folder.filePath(QStringLiteral("missing/snr.csv"));
    const Run noFolder = run(args + QStringList{"--out", nowhere}, folder.path());
    QCOMPARE(noFolder.exitCode, 1);
    QVERIFY2(noFolder.err.contains(nowhere), qPrintable(noFolder.err));
    QCOMPARE(front_->requests().size(), sent);
    QCOMPARE(entries(folder.path()), QStringList{"snr.csv"});
}

void ReportToolTest::mistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList period{"--from", number(From), "--to", number(To)};

    QTest::newRow("no view") << QStringList{} << "no view given";
    QTest::newRow("unknown view") << QStringList{"map", "JO31"} << "\"map\" is no view";
    QTest::newRow("no key") << QStringList{"hours"} << "no key station given";
    QTest::newRow("home and call") << QStringList{"hours", "JO31", "--call", "K1AAA"} << "either HOME or --call";
    QTest::newRow("two homes") << QStringList{"hours", "JO31", "FN42"} << "one home locator only";
    QTest::newRow("bad locator") << QStringList{"hours", "JO3"} << "\"JO3\" is no locator of 4 or 6 characters";
    QTest::newRow("SQL for a locator") << QStringList{"best-dx", "JO31' OR '1'='1"} << "is no locator";
    QTest::newRow("SQL for a call") << QStringList{"snr", "--call", "K1ABC' OR 1=1"} << "\"K1ABC' OR 1=1\" is no call sign";
    QTest::newRow("bad band") << QStringList{"hours", "JO31", "--bands", "20m,11m"} << "\"11m\" is no WSPR band";
    QTest::newRow("--days 3") << QStringList{"hours", "JO31", "--days", "3"} << "--days takes 1, 7 or 30, not \"3\"";
    QTest::newRow("days and from") << QStringList{"hours", "JO31", "--days", "7"} + period << "either --days or --from";
    QTest::newRow("from without to") << QStringList{"hours", "JO31", "--from", number(From)} << "--from and --to go together";
    QTest::newRow("reversed period") << QStringList{"hours", "JO31", "--from", number(To), "--to", number(From)}
                                     << "The period is empty";
    QTest::newRow("bad time") << QStringList{"hours", "JO31", "--from", "yesterday", "--to", number(To)}
                              << "--from takes a UTC time";
    QTest::newRow("no such day") << QStringList{"hours", "JO31", "--from", "2026-02-30 00:00", "--to", number(To)}
                                 << "--from takes a UTC time";
    QTest::newRow("histogram without ab") << QStringList{"hours", "JO31", "--histogram"} << "go with ab";
    QTest::newRow("ab without --a") << QStringList{"ab", "--b", "K2BBB"} << "ab needs station A: --a CALL";
    QTest::newRow("ab with a home") << QStringList{"ab", "JO31", "--a", "K1AAA"} << "ab takes no home locator";
    QTest::newRow("ab with --heard-by") << QStringList{"ab", "--a", "K1AAA", "--b", "K2BBB", "--heard-by"}
                                        << "takes no home, --call or --heard-by";
    QTest::newRow("ab, one call, no --b-from") << QStringList{"ab", "--a", "K3CCC"} + period << "needs B's period: --b-from";
    QTest::newRow("ab, the same call twice, no --b-from")
        << QStringList{"ab", "--a", "K3CCC", "--b", "k3ccc"} + period << "needs B's period: --b-from";
    QTest::newRow("ab, one call, overlapping periods")
        << QStringList{"ab", "--a", "K3CCC", "--b-from", number(From + 86400)} + period << "do not overlap";
    QTest::newRow("ab, periods not slots apart")
        << QStringList{"ab", "--a", "K1AAA", "--b", "K2BBB", "--b-from", number(From + 60)} + period
        << "whole number of 2-minute slots";
    QTest::newRow("ab, SQL for B") << QStringList{"ab", "--a", "K1AAA", "--b", "K2BBB';DROP TABLE wspr.rx"}
                                   << "is no call sign";
    QTest::newRow("server not http") << QStringList{"hours", "JO31", "--server", "ftp://x/"} << "--server takes an http";
    QTest::newRow("option without value") << QStringList{"hours", "JO31", "--out"} << "--out needs a value";
    QTest::newRow("unknown option") << QStringList{"hours", "JO31", "--verbose"} << "unknown option --verbose";
}

// Exit code 2, the reason and the usage on standard error, nothing on standard
// output, no file, and nothing sent.
void ReportToolTest::mistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const qsizetype sent = front_->requests().size();
    // The "option without value" row ends in --out; appending more would give --out a value, so
    // that row runs exactly as written, without --server.
    const bool valueless = args.endsWith(QStringLiteral("--out"));
    if (!valueless)
        args << "--server" << front_->httpUrl().toString() << "--out" << folder.filePath(QStringLiteral("r.csv"));
    const Run r = run(args, folder.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("kovrim-report: ")) && r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("usage: kovrim-report VIEW")), qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(entries(folder.path()), QStringList{});
    // A short pause gives any stray request time to reach the front's log before it is counted.
    QThread::msleep(50);
    QCOMPARE(front_->requests().size(), sent);
}

void ReportToolTest::serverFailures_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    // The expected text carries the status, a waiting time in seconds and, where the front sends
    // one, its own message.
    QTest::newRow("busy front") << front_->busyUrl().toString()
                                << "The spot database answered HTTP 429: the server is busy, try again in 7 s. It "
                                   "said: Too many requests";
    QTest::newRow("unavailable front") << front_->unavailableUrl().toString()
                                       << "The spot database answered HTTP 503: the server is busy, try again in 11 s";
    QTest::newRow("failing front") << front_->failingUrl().toString()
                                   << "The spot database answered HTTP 500: the server failed. It said: Internal "
                                      "server error while running the query.";
    // A port free on loopback, so the connection is refused and the operating system's message
    // must come through.
    QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/").arg(freeLoopbackPort())
                                  << "Connection refused";
}

// Exit code 1, the server's words on one line of standard error, no usage,
// nothing on standard output, and the older file whole.
void ReportToolTest::serverFailures()
{
    QFETCH(QString, server);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("hours.csv"));
    // Written first to show that a failing fetch leaves the existing file as it was.
    QVERIFY(writeBytes(file, "older\n"));
    const Run r = run({"hours", "JO31", "--server", server, "--out", file}, folder.path());
    QCOMPARE(r.exitCode, 1);
    // Exactly one newline: the whole failure fits on one line.
    QVERIFY2(r.err.startsWith(QStringLiteral("kovrim-report: ")) && r.err.contains(message)
                 && r.err.count(QLatin1Char('\n')) == 1,
             qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readBytes(file), QByteArray("older\n"));
    QCOMPARE(entries(folder.path()), QStringList{"hours.csv"});
}

void ReportToolTest::signalCancels_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A server that takes the connection and never answers: the signal ends the
// tool at once, with exit code 130 and no file (the fetch's own timeout is a
// minute away).
void ReportToolTest::signalCancels()
{
    QFETCH(int, signal);
    // Port 0 lets the system choose a free loopback port; the server accepts the connection and
    // never replies.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("hours.csv"));
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.start(Tool, {"hours", "JO31", "--server", QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()),
                         "--out", file});
    QVERIFY(silent.waitForNewConnection(20000));
    std::unique_ptr<QTcpSocket> held(silent.nextPendingConnection());
    // The request has come: the tool now waits for the answer.
    QVERIFY(held->waitForReadyRead(10000) || held->bytesAvailable() > 0);
    QVERIFY(held->readAll().startsWith("GET /?query=SELECT"));
    QElapsedTimer stopped;
    stopped.start();
    // The signal goes straight to the child's pid. The checks below expect a normal exit with code
    // 130 for both signals, so the tool must catch the signal and exit by itself.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(10000));
    // The elapsed time is printed if the check fails, to show how long the cancel took.
    QVERIFY2(stopped.elapsed() < 5000, qPrintable(QString::number(stopped.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), QStringLiteral("kovrim-report: The report was cancelled\n"));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // A cancelled run leaves no file, neither the target nor a partial one.
    QCOMPARE(entries(folder.path()), QStringList{});
}

// Runs without a GUI application. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(ReportToolTest)
#include "ReportToolTest.moc"
