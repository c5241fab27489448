// The protocol's small parts without a server: the query's address, the reading
// of Retry-After, the messages of a refusing server, and the proxy the
// environment names for an address.

#include "fetch/SpotServer.h"

#include <QMap>
#include <QTest>

#include <cctype>
#include <QUrlQuery>

using namespace kovrim;

// Qt Test runs each private slot in turn; a slot named with "_data" fills a table of rows, and the
// slot of the same name without it then runs once per row, reading that row's columns with QFETCH.
class SpotServerTest : public QObject {
    Q_OBJECT

private slots:
    void queryUrl_data();
    void queryUrl();
    void retryAfter_data();
    void retryAfter();
    void refusalMessages_data();
    void refusalMessages();
    void proxies_data();
    void proxies();
};

void SpotServerTest::queryUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expectedStart");
    QTest::newRow("public server") << "https://db1.wspr.live/" << "https://db1.wspr.live/?query=";
    // A server given without a path still gets a "/" before "?query=", so this row expects the
    // same start as the one above.
    QTest::newRow("no path") << "https://db1.wspr.live" << "https://db1.wspr.live/?query=";
    QTest::newRow("port and path kept") << "http://127.0.0.1:8123/ch/" << "http://127.0.0.1:8123/ch/?query=";
    // The public front drops other parameters; Kovrim sends none.
    QTest::newRow("parameters of the server's address dropped") << "https://db1.wspr.live/?user=x&database=y#top"
                                                                << "https://db1.wspr.live/?query=";
}

void SpotServerTest::queryUrl()
{
    QFETCH(QString, server);
    QFETCH(QString, expectedStart);
    // The SQL holds each kind of character that a query string could misread: '+', a blank,
    // quotes, '%', '&', '#', and a letter outside ASCII.
    const QString sql = QStringLiteral("SELECT a+b, 'x y' FROM t WHERE c = '%' AND d >= 1 & 2 # ü");
    const QUrl url = SpotQueryUrl(QUrl(server), sql);
    // toEncoded gives the percent-encoded bytes that go on the wire, so the checks below see
    // exactly what the server would receive.
    const QByteArray encoded = url.toEncoded();
    QVERIFY2(encoded.startsWith(expectedStart.toLatin1()), encoded.constData());
    // Only unreserved bytes stay as they are: a '+' read as a blank, or a '&' as
    // the start of another parameter, would change the SQL.
    const QByteArray value = encoded.mid(expectedStart.size());
    for (char c : value)
        QVERIFY2(std::isalnum(static_cast<unsigned char>(c)) || QByteArray("-._~%").contains(c), encoded.constData());
    // Decoding must give back the SQL character for character, so nothing was lost or doubled by
    // the encoding.
    QCOMPARE(QUrl::fromPercentEncoding(value), sql);
    // Exactly one query item means the server address's own parameters were dropped and the SQL's
    // '&' was not split into a second item.
    QCOMPARE(QUrlQuery(url).queryItems().size(), 1);
}

void SpotServerTest::retryAfter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("seconds"); // -1: none
    QTest::newRow("seconds") << QByteArray("7") << 7;
    QTest::newRow("blanks around") << QByteArray(" 120 ") << 120;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("negative counts as now") << QByteArray("-5") << 0;
    // 31536000 seconds is clamped to 86400, the one-day ceiling.
    QTest::newRow("a year is capped at a day") << QByteArray("31536000") << 86400;
    QTest::newRow("HTTP date 90 s ahead") << QByteArray("Fri, 18 Dec 2026 08:01:30 GMT") << 90;
    QTest::newRow("HTTP date in the past") << QByteArray("Fri, 18 Dec 2026 07:00:00 GMT") << 0;
    // A missing header and text that is neither a number nor a date both give no value, written -1
    // in this table.
    QTest::newRow("absent") << QByteArray() << -1;
    QTest::newRow("neither") << QByteArray("soon") << -1;
}

void SpotServerTest::retryAfter()
{
    QFETCH(QByteArray, header);
    QFETCH(int, seconds);
    // A fixed "now" makes the HTTP-date rows exact: the date 90 s ahead of it gives 90, and a date
    // before it gives 0. value_or(-1) turns "no value" into the table's -1.
    const std::optional<int> got = RetryAfterSeconds(header, 1797580800);
    QCOMPARE(got.value_or(-1), seconds);
}

void SpotServerTest::refusalMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("retryAfter"); // -1: none
    QTest::addColumn<QString>("expected");
    QTest::newRow("403") << 403 << "POST is not allowed" << -1
                         << "The spot database answered HTTP 403: the server refused the request. It said: POST is not allowed";
    QTest::newRow("429 with Retry-After") << 429 << "Too many requests" << 7
                                          << "The spot database answered HTTP 429: the server is busy, try again in 7 s. "
                                             "It said: Too many requests";
    // Without a Retry-After value, a busy status still names a wait of 60 s, and an empty text
    // adds no "It said" part.
    QTest::newRow("503 without Retry-After") << 503 << "" << -1
                                             << "The spot database answered HTTP 503: the server is busy, try again in 60 s";
    // Line breaks and runs of blanks in the server's text fold into single blanks, so "1001\n\n
    // std::exception" reads "1001 std::exception".
    QTest::newRow("500") << 500 << "Code: 1001\n\n  std::exception" << -1
                         << "The spot database answered HTTP 500: the server failed. It said: Code: 1001 std::exception";
    // Tags are stripped from an HTML page, and the title and heading text that remain are joined
    // by single blanks.
    QTest::newRow("a front's error page") << 502 << "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                                                   "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n"
                                          << -1
                                          << "The spot database answered HTTP 502: the server failed. It said: "
                                             "502 Bad Gateway 502 Bad Gateway";
    QTest::newRow("other 4xx") << 400 << "Syntax error" << -1
                               << "The spot database answered HTTP 400: the server refused the query. It said: Syntax error";
}

void SpotServerTest::refusalMessages()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(int, retryAfter);
    QFETCH(QString, expected);
    // The row's -1 becomes std::nullopt, and any other value becomes an optional holding it.
    QCOMPARE(HttpRefusalMessage(status, text, retryAfter < 0 ? std::nullopt : std::optional<int>(retryAfter)), expected);
    // A long text is cut for the box.
    const QString long2k = HttpRefusalMessage(status, QString(2000, u'x'), std::nullopt);
    QVERIFY2(long2k.size() < 500, qPrintable(long2k));
}

using Environment = QMap<QByteArray, QByteArray>;

void SpotServerTest::proxies_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // "type host:port user:password", "none", or "error"
    const Environment https{{"https_proxy", "http://proxy.example:3128"}};
    QTest::newRow("none set") << Environment{} << "https://db1.wspr.live/" << "none";
    // No user or password in the proxy address shows as a bare ":" after the host and port.
    QTest::newRow("https_proxy for https") << https << "https://db1.wspr.live/" << "http proxy.example:3128 :";
    QTest::newRow("https_proxy not for http") << https << "http://db1.wspr.live/" << "none";
    QTest::newRow("http_proxy for http") << Environment{{"http_proxy", "http://p:8080"}} << "http://db1.wspr.live/"
                                         << "http p:8080 :";
    // A proxy given with no scheme is taken as an HTTP proxy.
    QTest::newRow("capitals") << Environment{{"HTTPS_PROXY", "p2:81"}} << "https://db1.wspr.live/" << "http p2:81 :";
    // When both spellings are set, the lower-case name wins.
    QTest::newRow("lower case first") << Environment{{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:2"}}
                                      << "https://db1.wspr.live/" << "http low:1 :";
    QTest::newRow("no port: 1080") << Environment{{"https_proxy", "proxy.example"}} << "https://db1.wspr.live/"
                                   << "http proxy.example:1080 :";
    QTest::newRow("user and password") << Environment{{"https_proxy", "http://ann:s%40cret@p:3128/"}}
                                       << "https://db1.wspr.live/" << "http p:3128 ann:s@cret";
    QTest::newRow("socks5") << Environment{{"https_proxy", "socks5://s:1081"}} << "https://db1.wspr.live/"
                            << "socks5 s:1081 :";
    QTest::newRow("an unknown scheme") << Environment{{"https_proxy", "ftp://p:21"}} << "https://db1.wspr.live/"
                                       << "error";
    // Each of these covers the host: the wildcard, the exact name, a suffix with or without its
    // leading dot, one entry of a comma list with blanks around it, the name with the URL's
    // default port, and the name in capitals.
    for (const char* noProxy : {"*", "db1.wspr.live", ".wspr.live", "wspr.live", "localhost, wspr.live ",
                                "db1.wspr.live:443", "DB1.WSPR.LIVE"}) {
        Environment env = https;
        env["no_proxy"] = noProxy;
        QTest::addRow("no_proxy %s", noProxy) << env << "https://db1.wspr.live/" << "none";
    }
    // None of these covers the host: a cut-off suffix, a suffix not on a dot boundary, another
    // port, and labels in the wrong order. The capitalised variable name is read as well.
    for (const char* noProxy : {"wspr.liv", "xdb1.wspr.live", "db1.wspr.live:8443", "live.wspr"}) {
        Environment env = https;
        env["NO_PROXY"] = noProxy;
        QTest::addRow("NO_PROXY %s does not cover the host", noProxy) << env << "https://db1.wspr.live/"
                                                                     << "http proxy.example:3128 :";
    }
    Environment subnet = https;
    // One entry is an IPv4 range in CIDR form and one is a bare IPv6 address; the URL's port does
    // not stop the IPv6 match.
    subnet["no_proxy"] = "10.0.0.0/8,::1";
    QTest::newRow("no_proxy address range") << subnet << "https://10.1.2.3/" << "none";
    QTest::newRow("no_proxy IPv6 address") << subnet << "https://[::1]:8443/" << "none";
    QTest::newRow("outside the range") << subnet << "https://11.1.2.3/" << "http proxy.example:3128 :";
}

void SpotServerTest::proxies()
{
    QFETCH(Environment, environment);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QString error;
    const QNetworkProxy proxy =
        ProxyForUrl(QUrl(url), [&environment](const char* name) { return environment.value(name); }, &error);
    // An unknown proxy scheme must both set an error text and fall back to no proxy.
    if (expected == QLatin1String("error")) {
        QVERIFY(!error.isEmpty());
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (expected == QLatin1String("none")) {
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
        return;
    }
    // Types other than HTTP and SOCKS5 map to "other", which no row expects, so such a result
    // fails the comparison.
    const QString type = proxy.type() == QNetworkProxy::HttpProxy     ? QStringLiteral("http")
                         : proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5")
                                                                      : QStringLiteral("other");
    // Builds the "type host:port user:password" form of the expected column; a proxy with no user
    // gives "http p:8080 :".
    QCOMPARE(QStringLiteral("%1 %2:%3 %4:%5").arg(type, proxy.hostName()).arg(proxy.port()).arg(proxy.user(), proxy.password()),
             expected);
}

// QTEST_MAIN provides main(), which runs every private slot of the class.
QTEST_MAIN(SpotServerTest)
#include "SpotServerTest.moc"
