// kovrim-fetch run as a script would run it: its options and exit codes, the rows
// on standard output or in a file (the previous one kept as .bak), and failures
// on standard error with nothing written. Against a real spot database behind
// the test front, as users reach it: plain or over TLS, straight or through the
// proxy their environment names.

#include "ClickHouseServer.h"
#include "PublicFront.h"
#include "ToolProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

using namespace kovrim::test;

namespace {

// Each run() starts this program afresh as a separate process.
const QString Tool = QStringLiteral(KOVRIM_FETCH_TOOL);
// Every output checked in full begins with this line: tab-separated column names, ended by a
// single LF, then the rows in the same column order.
const QByteArray Header = "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift\n";

// What a fetch of JO31LE from 1796860800 to 1796864400 writes after the header.
const QByteArray HomeRows = "2026-12-10 00:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0\n"
                            "2026-12-10 00:02:00\t7\tQ1AAA\tjo31le\tQ7XXX\tKP20\t1500\t7040100\t23\t5\t0\n";


// exitCode stays -1 when the run did not end normally; no expected code (0, 1 or 2) matches it, so
// such a run fails every check made on it.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// The tool runs with `folder` as its working directory, so a relative --out name or any leftover
// lands where the test inspects it. setProcessEnvironment replaces the whole environment with what
// toolEnvironment builds from `environment`, so proxy variables reach the tool only when a test
// passes them.
Run run(const QStringList& args, const QString& folder, const QStringList& environment = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(toolEnvironment(environment));
    process.start(Tool, args);
    Run r;
    // A timeout after 60 s, a crash or a kill returns the default Run with empty out and err, not
    // partial output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = process.exitCode();
    // Both channels are read only after the process ended; QProcess buffers them meanwhile.
    r.out = process.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

// "<missing>" stands for a file that cannot be opened, so a missing file never compares equal to
// expected bytes, not even empty ones.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed check returns from this helper only; the calling test goes on, though it is already
// marked failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden entries are listed too, so a dot-named leftover also breaks an expected listing; sorting
// by name makes lists comparable.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

/// What a failed run must have done: exit code 1, one line on standard error
/// holding `parts`, nothing on standard output, and `file` (the only one in
/// its folder) left as it was.
void verifyFailed(const Run& r, const QStringList& parts, const QString& file, const QByteArray& before)
{
    // Exit code 1 is for a run whose options were accepted; commandLineMistakes expects 2 for
    // refused options.
    QCOMPARE(r.exitCode, 1);
    // One newline and at the end: the whole message is a single line prefixed with the program
    // name.
    QVERIFY2(r.err.startsWith(QStringLiteral("kovrim-fetch: ")) && r.err.count(QLatin1Char('\n')) == 1
                 && r.err.endsWith(QLatin1Char('\n')),
             qPrintable(r.err));
    for (const QString& part : parts)
        QVERIFY2(r.err.contains(part), qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readFile(file), before);
    // The folder must hold `file` alone: no .bak and no temporary file, so a failed run neither
    // moved the old file aside nor left partial output.
    QCOMPARE(entries(QFileInfo(file).path()), QStringList{QFileInfo(file).fileName()});
}

} // namespace

// The tool runs as a child process against one database, front and proxy that initTestCase starts
// once and every test shares; each test works in its own QTemporaryDir, so written files never
// meet across tests.
class FetchToolTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLineMistakes_data();
    void commandLineMistakes();
    void rowsToStandardOutput();
    void rowsIntoAFile();
    void failureWritesNothing_data();
    void failureWritesNothing();
    void tls_data();
    void tls();
    void proxy_data();
    void proxy();

private:
    // Started once; the rows inserted in initTestCase serve every test.
    ClickHouseServer server_;
    TestCertificates certificates_;
    // Built in initTestCase only after the server and certificates passed their checks; the front
    // offers a plain address and a TLS address for each certificate kind.
    std::unique_ptr<PublicFront> front_;
    // Records the request line of each request it forwards; proxy() compares that list before and
    // after a run.
    std::unique_ptr<ConnectProxy> proxy_;
    QString serverArg_; ///< the front on plain HTTP
};

void FetchToolTest::initTestCase()
{
    KOVRIM_START_CLICKHOUSE(server_);
    QVERIFY2(certificates_.ok(), qPrintable(certificates_.error()));
    // The front sits before the database's HTTP port, which is the only way the tool reaches it
    // here.
    front_ = std::make_unique<PublicFront>(server_.httpPort(), certificates_);
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
    proxy_ = std::make_unique<ConnectProxy>();
    QVERIFY2(proxy_->ok(), qPrintable(proxy_->error()));
    serverArg_ = front_->httpUrl().toString();
    // 2026-12-10 00:00:00 UTC and on: sent from JO31le (matches JO31LE), from JO31
    // (matches JO31 only), heard at jo31le on 40 m, and one elsewhere.
    const auto r = server_.insertRows(
        "time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, frequency, power, snr, drift",
        "1796860800\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0\n"
        "1796860860\t14\tQ8YYY\tPM95\tQ1AAA\tJO31\t9000\t14097100\t30\t-12\t1\n"
        "1796860920\t7\tQ1AAA\tjo31le\tQ7XXX\tKP20\t1500\t7040100\t23\t5\t0\n"
        "1796860980\t14\tQ6WWW\tFN31\tQ5VVV\tEM12\t2000\t14097050\t30\t-3\t0\n");
    // For the home JO31LE in the first hour, the first and third rows match (sent from JO31le,
    // heard at jo31le: case does not matter), which is HomeRows; the second, sent from JO31, shows
    // only for the home JO31, and the fourth never matches.
    QVERIFY2(r.ok(), r.describe().constData());
}

// Every row is refused before anything is fetched; `message` need only be part of the error line.
void FetchToolTest::commandLineMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no home") << QStringList{} << "no home locator given";
    QTest::newRow("no locator") << QStringList{"JO3"} << "\"JO3\" is no locator of 4 or 6 characters";
    // Text with quotes fails the locator check, so it never reaches the query.
    QTest::newRow("SQL for a locator") << QStringList{"JO31' OR '1'='1"} << "is no locator";
    QTest::newRow("two homes") << QStringList{"JO31", "FN20"} << "one home locator only";
    QTest::newRow("unknown band") << QStringList{"JO31", "--band", "11m"} << "\"11m\" is no WSPR band";
    QTest::newRow("hours not a number") << QStringList{"JO31", "--hours", "x"} << "--hours takes";
    QTest::newRow("from without to") << QStringList{"JO31", "--from", "2026-12-10 00:00"} << "--from and --to go together";
    QTest::newRow("hours and from") << QStringList{"JO31", "--hours", "2", "--from", "0", "--to", "5"}
                                    << "either --hours or --from and --to";
    QTest::newRow("reversed window") << QStringList{"JO31", "--from", "2026-12-11 00:00", "--to", "2026-12-10 00:00"}
                                     << "The time window is empty";
    QTest::newRow("bad time") << QStringList{"JO31", "--from", "yesterday", "--to", "today"} << "--from takes a UTC time";
    QTest::newRow("bad direction") << QStringList{"JO31", "--direction", "up"} << "--direction is both, heard or heard-by";
    QTest::newRow("limit 0") << QStringList{"JO31", "--limit", "0"} << "--limit takes a positive number";
    QTest::newRow("server not http") << QStringList{"JO31", "--server", "ftp://x/"} << "--server takes an http";
    QTest::newRow("option without value") << QStringList{"JO31", "--out"} << "--out needs a value";
    QTest::newRow("unknown option") << QStringList{"JO31", "--verbose", "1"} << "unknown option --verbose";
    // The spot database is shared by all its users: never more often than every 2 minutes.
    QTest::newRow("watch every minute") << QStringList{"JO31", "--watch", "--every", "1", "--out", "t1.txt"}
                                        << "--every takes whole minutes from 2";
    // Zero and fractional minutes give the same message as one minute.
    QTest::newRow("watch every 0") << QStringList{"JO31", "--watch", "--every", "0", "--out", "t1.txt"}
                                   << "--every takes whole minutes from 2";
    QTest::newRow("watch every 1.5") << QStringList{"JO31", "--watch", "--every", "1.5", "--out", "t1.txt"}
                                     << "--every takes whole minutes from 2";
    QTest::newRow("every without watch") << QStringList{"JO31", "--every", "5"} << "--every goes with --watch";
    QTest::newRow("watch to standard output") << QStringList{"JO31", "--watch"} << "--watch needs --out FILE";
    QTest::newRow("watch with an end") << QStringList{"JO31", "--watch", "--out", "t1.txt", "--from", "0", "--to", "5"}
                                       << "--watch fetches up to now";
    QTest::newRow("CA file without a name") << QStringList{"JO31", "--ca-file", ""} << "--ca-file needs a file name";
}

void FetchToolTest::commandLineMistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const Run r = run(args, folder.path());
    // Refused options give exit code 2 with the usage text on standard error, and no file is made,
    // not even for --out t1.txt.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("kovrim-fetch: ")) && r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("usage: kovrim-fetch HOME")), qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

void FetchToolTest::rowsToStandardOutput()
{
    QTemporaryDir folder;
    // --help prints the usage on standard output with exit code 0, unlike a mistake.
    const Run help = run({QStringLiteral("--help")}, folder.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("usage: kovrim-fetch HOME"));

    // A lower-case home and both time forms, with a space or with T, are accepted; standard error
    // carries only the row count.
    const Run r = run({"jo31le", "--from", "2026-12-10 00:00", "--to", "2026-12-10T00:30", "--server", serverArg_},
                      folder.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, Header + "2026-12-10 00:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0\n"
                             "2026-12-10 00:02:00\t7\tQ1AAA\tjo31le\tQ7XXX\tKP20\t1500\t7040100\t23\t5\t0\n");
    QCOMPARE(r.err, QStringLiteral("kovrim-fetch: 2 rows\n"));

    // Times may also be given as Unix seconds. Heard on 40 m leaves only the row received at
    // jo31le with band 7: header plus one row, 2 newlines.
    const Run heard = run({"JO31LE", "--from", "1796860800", "--to", "1796864400", "--direction", "heard", "--band",
                           "40m", "--server", serverArg_},
                          folder.path());
    QCOMPARE(heard.exitCode, 0);
    QCOMPARE(heard.out.count('\n'), 2);
    QVERIFY(heard.out.contains("Q7XXX"));

    // Heard-by with the home JO31 keeps only the row sent from JO31 exactly; JO31le does not match
    // it.
    const Run four = run({"JO31", "--from", "1796860800", "--to", "1796864400", "--direction", "heard-by", "--server",
                          serverArg_},
                         folder.path());
    QCOMPARE(four.exitCode, 0);
    QCOMPARE(four.out, Header + "2026-12-10 00:01:00\t14\tQ8YYY\tPM95\tQ1AAA\tJO31\t9000\t14097100\t30\t-12\t1\n");

    // --limit 1 keeps the header and the first row, 2 lines, and standard error says after which
    // time the answer was cut.
    const Run cut = run({"JO31LE", "--from", "1796860800", "--to", "1796864400", "--limit", "1", "--server", serverArg_},
                        folder.path());
    QCOMPARE(cut.exitCode, 0);
    QCOMPARE(cut.out.count('\n'), 2);
    QVERIFY2(cut.err.contains(QStringLiteral("the limit of 1 rows cut the answer after 2026-12-10 00:00:00 UTC")),
             qPrintable(cut.err));
}

void FetchToolTest::rowsIntoAFile()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t2.txt"));
    QFile old(file);
    // The previous 11 bytes must end up in t2.txt.bak, while t2.txt gets the header and two rows,
    // 3 lines; standard output stays empty with --out.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("older rows\n") == 11);
    old.close();
    const Run r = run({"JO31LE", "--from", "1796860800", "--to", "1796864400", "--server", serverArg_, "--out", file},
                      folder.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readFile(file).count('\n'), 3);
    QCOMPARE(readFile(file + QStringLiteral(".bak")), QByteArray("older rows\n"));
}

void FetchToolTest::failureWritesNothing_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    // A loopback port with no listener gives an immediate refusal.
    QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/").arg(freeLoopbackPort()) << "Connection refused";
    QTest::newRow("name that does not resolve") << "http://no-such-host.invalid/" << "could not be reached";
    // The busy and unavailable fronts answer with a retry delay, which appears in the message in
    // seconds together with the front's own text.
    QTest::newRow("busy front") << front_->busyUrl().toString()
                                << "The spot database answered HTTP 429: the server is busy, try again in 7 s. It "
                                   "said: Too many requests";
    QTest::newRow("unavailable front") << front_->unavailableUrl().toString()
                                       << "The spot database answered HTTP 503: the server is busy, try again in 11 s";
    // Its report of 2 KB cut to what a line can hold.
    QTest::newRow("failing front") << front_->failingUrl().toString()
                                   << "The spot database answered HTTP 500: the server failed. It said: Internal "
                                      "server error while running the query.";
}

void FetchToolTest::failureWritesNothing()
{
    QFETCH(QString, server);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    writeFile(file, "older rows\n");
    const Run r = run({"JO31LE", "--server", server, "--out", file}, folder.path());
    verifyFailed(r, {message}, file, "older rows\n");
    // The cap of 450 characters keeps the line short even when the front's report runs to 2 KB.
    QVERIFY2(r.err.size() < 450, qPrintable(r.err));
}

// HTTPS to the front with each of its certificates, the test CA given with
// --ca-file or not, and --ca-file naming no CA file.
void FetchToolTest::tls_data()
{
    QTest::addColumn<int>("kind"); // a TestCertificates::Kind
    QTest::addColumn<QString>("ca"); // "test", "none", "missing" or "empty"
    QTest::addColumn<QStringList>("inMessage"); // "{ca}" is the --ca-file; none: the fetch succeeds

    const QString refused = QStringLiteral("kovrim-fetch: The secure connection to localhost was refused: ");
    QTest::newRow("good, --ca-file given") << int(TestCertificates::Good) << "test" << QStringList{};
    QTest::newRow("good, no --ca-file")
        << int(TestCertificates::Good) << "none"
        << QStringList{refused + "its certificate is not trusted (issued by Kovrim test CA)", "add that CA's file"};
    QTest::newRow("expired") << int(TestCertificates::Expired) << "test"
                             << QStringList{refused + "its certificate has expired (valid until 2020-01-02 00:00 UTC)"};
    QTest::newRow("for another host")
        << int(TestCertificates::OtherHost) << "test"
        << QStringList{refused + "its certificate is for another host name (db1.example.org), not localhost"};
    QTest::newRow("--ca-file missing") << int(TestCertificates::Good) << "missing"
                                       << QStringList{"\"{ca}\"", "No such file"};
    QTest::newRow("--ca-file without a certificate")
        << int(TestCertificates::Good) << "empty"
        << QStringList{"kovrim-fetch: The CA file \"{ca}\" holds no certificate in PEM form"};
    // Told for a plain http:// server too, before the address turns to https://.
    QTest::newRow("--ca-file missing, http server") << -1 << "missing" << QStringList{"\"{ca}\"", "No such file"};
}

void FetchToolTest::tls()
{
    QFETCH(int, kind);
    QFETCH(QString, ca);
    QFETCH(QStringList, inMessage);
    QTemporaryDir folder;
    // The CA file lives in a folder of its own, because verifyFailed demands that the output
    // folder hold t1.txt alone.
    QTemporaryDir caFolder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    writeFile(file, "older rows\n");
    QString caFile;
    // "test" passes the real test CA; "missing" and "empty" name company-ca.pem, which only
    // "empty" writes; "none" leaves caFile empty and so adds no --ca-file.
    if (ca == QLatin1String("test"))
        caFile = certificates_.caFile();
    else if (ca != QLatin1String("none"))
        caFile = caFolder.filePath(QStringLiteral("company-ca.pem"));
    if (ca == QLatin1String("empty"))
        writeFile(caFile, "not a certificate\n");
    // Kind -1 selects the plain HTTP address, to show that a bad --ca-file is refused there too.
    const QUrl server = kind < 0 ? front_->httpUrl() : front_->httpsUrl(TestCertificates::Kind(kind));
    QStringList args{"JO31LE", "--from", "1796860800", "--to", "1796864400", "--server", server.toString(), "--out", file};
    if (!caFile.isEmpty())
        args << "--ca-file" << caFile;

    const Run r = run(args, folder.path());
    // No expected message means success: the old file moves to .bak and the new one holds the
    // header and HomeRows.
    if (inMessage.isEmpty()) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QStringLiteral("kovrim-fetch: 2 rows\n"));
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(readFile(file), Header + HomeRows);
        QCOMPARE(readFile(file + QStringLiteral(".bak")), QByteArray("older rows\n"));
        return;
    }
    // Placeholders are filled with the actual CA path before matching.
    for (QString& part : inMessage)
        part.replace(QLatin1String("{ca}"), caFile);
    verifyFailed(r, inMessage, file, "older rows\n");
}

// The proxy named by the tool's environment, as a script run from cron has it.
void FetchToolTest::proxy_data()
{
    QTest::addColumn<QString>("scheme"); // of the front's address
    QTest::addColumn<QStringList>("environment"); // "{proxy}" is the proxy, "{dead}" a port nobody listens on
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QString>("inMessage"); // none: the fetch succeeds

    QTest::newRow("https through https_proxy") << "https" << QStringList{"https_proxy={proxy}"} << true << QString();
    QTest::newRow("https, no_proxy names localhost")
        << "https" << QStringList{"https_proxy={proxy}", "no_proxy=localhost"} << false << QString();
    QTest::newRow("https_proxy on a dead port")
        << "https" << QStringList{"https_proxy=http://127.0.0.1:{dead}"} << false
        << QStringLiteral("could not be reached through the proxy 127.0.0.1:");
    QTest::newRow("https_proxy no address")
        << "https" << QStringList{"https_proxy=ftp://127.0.0.1:{dead}"} << false
        << QStringLiteral("kovrim-fetch: https_proxy is no proxy address Kovrim can use");
    QTest::newRow("http through http_proxy") << "http" << QStringList{"http_proxy={proxy}"} << true << QString();
    QTest::newRow("http, NO_PROXY names the address")
        << "http" << QStringList{"http_proxy={proxy}", "NO_PROXY=127.0.0.1"} << false << QString();
}

void FetchToolTest::proxy()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, environment);
    QFETCH(bool, viaProxy);
    QFETCH(QString, inMessage);
    const bool https = scheme == QLatin1String("https");
    const QUrl server = https ? front_->httpsUrl(TestCertificates::Good) : front_->httpUrl();
    // A port with no listener, for the proxy that cannot be reached.
    const QString deadPort = QString::number(freeLoopbackPort());
    // Both placeholders are filled in every variable, so one row can use either.
    for (QString& variable : environment)
        variable.replace(QLatin1String("{proxy}"), proxy_->url().toString())
            .replace(QLatin1String("{dead}"), deadPort);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    writeFile(file, "older rows\n");
    QStringList args{"JO31LE", "--from", "1796860800", "--to", "1796864400", "--server", server.toString(),
                     "--out", file};
    // The TLS front's certificate comes from the test CA, so HTTPS rows need it to succeed at all.
    if (https)
        args << "--ca-file" << certificates_.caFile();
    // Proxy and front are shared by all tests, so their logs are taken before the run and only
    // what this run adds is compared.
    const QByteArrayList proxied = proxy_->requests();
    const qsizetype logged = front_->requests().size();

    const Run r = run(args, folder.path(), environment);
    if (!inMessage.isEmpty()) {
        verifyFailed(r, {inMessage}, file, "older rows\n");
        // A failed run must have sent nothing through the proxy.
        QCOMPARE(proxy_->requests(), proxied);
        return;
    }
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(readFile(file), Header + HomeRows);
    // Polls, up to QTRY's default timeout, until the proxy has recorded the request.
    if (viaProxy)
        QTRY_VERIFY(proxy_->requests().size() > proxied.size());
    const QByteArrayList now = proxy_->requests();
    // Earlier entries must stay as they were; only the tail belongs to this run.
    QCOMPARE(now.mid(0, proxied.size()), proxied);
    const QByteArrayList added = now.mid(proxied.size());
    if (!viaProxy) {
        QCOMPARE(added, QByteArrayList{});
    } else if (https) {
        // HTTPS through a proxy is a single CONNECT tunnel to localhost on the front's port; the
        // query inside it is encrypted, so the proxy sees nothing more.
        QCOMPARE(added, QByteArrayList{"CONNECT localhost:" + QByteArray::number(server.port()) + " HTTP/1.1"});
    } else {
        // A plain request names the whole address: the one the front was asked for.
        QTRY_COMPARE(front_->requests().size(), logged + 1);
        const PublicFront::Request seen = front_->requests().constLast();
        QCOMPARE(seen.port, quint16(server.port()));
        QVERIFY2(seen.target.startsWith("/?query=SELECT"), seen.target.constData());
        QCOMPARE(added, QByteArrayList{"GET http://127.0.0.1:" + QByteArray::number(server.port()) + seen.target
                                       + " HTTP/1.1"});
    }
}

// The generated main runs initTestCase first, then every test slot in declaration order.
QTEST_MAIN(FetchToolTest)
#include "FetchToolTest.moc"
