// The front, the certificates and the proxy that the fetch tests put between
// the program and its spot database: each does what the public front and a
// company proxy do, or those tests would prove nothing about the real way.

#include "ClickHouseServer.h"
#include "PublicFront.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QtTest>

#include <memory>

using kovrim::test::ClickHouseServer;
using kovrim::test::ConnectProxy;
using kovrim::test::PublicFront;
using kovrim::test::TestCertificates;

namespace {

/// What came back for one request.
struct Answer {
    // status stays 0 when no HTTP status came back, e.g. after a failed handshake.
    int status = 0; ///< 0 when no HTTP answer came
    QByteArray body;
    // The raw Retry-After header, empty when the answer has none.
    QByteArray retryAfter;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    // TLS errors in the order the client reported them. None are ignored, so any of them ends the
    // handshake.
    QList<QSslError::SslError> sslErrors;

    // One line for failure messages: status, error code and text, TLS error numbers, Retry-After
    // and at most 500 bytes of the body.
    QByteArray describe() const
    {
        QStringList ssl;
        for (const auto e : sslErrors)
            ssl << QString::number(int(e));
        return QStringLiteral("HTTP %1, error %2 (%3), TLS errors [%4], Retry-After %5, body: %6")
            .arg(status)
            .arg(int(error))
            .arg(errorText, ssl.join(QLatin1Char(',')), QString::fromLatin1(retryAfter),
                 QString::fromUtf8(body.left(500)))
            .toUtf8();
    }
};

// One request as a case builds it. By default it is a GET with no headers and no body.
struct Call {
    QByteArray method = "GET";
    QByteArray target; ///< the path and query, as sent
    QByteArrayList headers; ///< "Name: value"
    QByteArray body;
    QSslCertificate ca; ///< trusted besides the system's CAs, unless null
    // NoProxy by default, so no system or environment proxy takes part unless a case sets one.
    QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::NoProxy);
};

QUrl withTarget(const QUrl& base, const QByteArray& target)
{
    QByteArray text = base.toEncoded();
    if (text.endsWith('/') && target.startsWith('/'))
        text.chop(1);
    return QUrl::fromEncoded(text + target, QUrl::StrictMode);
}

/// Sends one request with a manager of its own, so nothing of a connection or
/// a TLS session carries over from one case to the next.
Answer send(const QUrl& base, const Call& call)
{
    QNetworkAccessManager manager;
    manager.setProxy(call.proxy);
    QNetworkRequest request(withTarget(base, call.target));
    for (const QByteArray& header : call.headers) {
        // Splits at the first colon and trims the value, so "Name: value" and "Name:value" send
        // the same header.
        const int colon = header.indexOf(':');
        request.setRawHeader(header.left(colon), header.mid(colon + 1).trimmed());
    }
    // The test CA is added to the default configuration, so the system's CAs stay trusted too.
    if (!call.ca.isNull()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(call.ca);
        request.setSslConfiguration(tls);
    }
    // sendCustomRequest sends any method name with the given body, so POST and DELETE go out as
    // the case wrote them.
    QNetworkReply* reply = manager.sendCustomRequest(request, call.method, call.body);
    Answer answer;
    // The errors are only recorded, never ignored, so a rejected certificate ends the reply with a
    // handshake error.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&answer](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            answer.sslErrors.append(e.error());
    });
    // The local loop runs until the reply finishes or 60 s pass, whichever comes first.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // On timeout the reply is aborted, and the timeout text is kept instead of the abort's own
    // error string.
    if (!reply->isFinished()) {
        reply->abort();
        answer.errorText = QStringLiteral("no answer within 60 s");
    }
    // A missing status attribute gives toInt() 0, which Answer reads as no HTTP answer.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.retryAfter = reply->rawHeader("Retry-After");
    answer.error = reply->error();
    if (answer.errorText.isEmpty() && reply->error() != QNetworkReply::NoError)
        answer.errorText = reply->errorString();
    // The reply is deleted before the local manager goes out of scope.
    delete reply;
    return answer;
}

/// "SELECT length('xx…x')" as a URL query whose request line is `lineSize` bytes long.
QByteArray queryWithLine(int lineSize)
{
    const QByteArray head = "/?query=SELECT%20length('";
    const QByteArray tail = "')";
    // fill is lineSize minus "GET " (4), head (25), tail (2) and " HTTP/1.1" (9). For 100 that
    // gives 60 x's, and the server answers "60".
    const int fill = lineSize - int(qstrlen("GET ") + head.size() + tail.size() + qstrlen(" HTTP/1.1"));
    return head + QByteArray(fill, 'x') + tail;
}

} // namespace

class PublicFrontTest : public QObject {
    Q_OBJECT

private slots:
    // The certificates are checked before the front is built with them. The front sits on the
    // server's HTTP port, and the proxy starts on its own.
    void initTestCase()
    {
        KOVRIM_START_CLICKHOUSE(server_);
        QVERIFY2(certificates_.ok(), qPrintable(certificates_.error()));
        front_ = std::make_unique<PublicFront>(server_.httpPort(), certificates_);
        QVERIFY2(front_->ok(), qPrintable(front_->error()));
        proxy_ = std::make_unique<ConnectProxy>();
        QVERIFY2(proxy_->ok(), qPrintable(proxy_->error()));
    }

    /// Plain HTTP: what the front passes on, drops and refuses, and the ports
    /// that stand for an overloaded or broken server.
    void answers_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArrayList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // A null QByteArray skips the body check; an empty one would demand an empty body.
        QTest::addColumn<QByteArray>("answer"); // null: not compared
        QTest::addColumn<QByteArray>("retryAfter");
        // Whether the server itself answers this request otherwise: then the
        // answer above shows that the front left something out.
        QTest::addColumn<bool>("serverDiffers");

        const QByteArrayList none;
        const QByteArray select1 = "/?query=SELECT%201";
        QTest::newRow("query passed on") << "front" << QByteArray("GET") << select1 << none << QByteArray() << 200
                                         << QByteArray("1\n") << QByteArray() << false;
        // Sent straight, default_format=JSON would change the output. The plain "1\n" through the
        // front shows the parameter was dropped.
        QTest::newRow("format parameter dropped")
            << "front" << QByteArray("GET") << select1 + "&default_format=JSON" << none << QByteArray() << 200
            << QByteArray("1\n") << QByteArray() << true;
        // Sent straight, database=system makes the server answer "system". "default" through the
        // front shows the parameter was dropped.
        QTest::newRow("database parameter dropped")
            << "front" << QByteArray("GET") << QByteArray("/?query=SELECT%20currentDatabase()&database=system") << none
            << QByteArray() << 200 << QByteArray("default\n") << QByteArray() << true;
        // The same with the parameter ahead of query, so its place in the query string does not
        // matter.
        QTest::newRow("parameter before the query dropped")
            << "front" << QByteArray("GET") << QByteArray("/?database=system&query=SELECT%20currentDatabase()")
            << none << QByteArray() << 200 << QByteArray("default\n") << QByteArray() << true;
        QTest::newRow("user header dropped") << "front" << QByteArray("GET") << select1
                                             << QByteArrayList{"X-ClickHouse-User: nobody"} << QByteArray() << 200
                                             << QByteArray("1\n") << QByteArray() << true;
        QTest::newRow("authorization dropped") << "front" << QByteArray("GET") << select1
                                               << QByteArrayList{"Authorization: Basic bm9ib2R5Og=="} << QByteArray()
                                               << 200 << QByteArray("1\n") << QByteArray() << true;
        // A body on a GET is dropped: the answer stays "1\n".
        QTest::newRow("body of a GET dropped") << "front" << QByteArray("GET") << QByteArray("/?query=SELECT%201")
                                               << none << QByteArray(" + 1") << 200 << QByteArray("1\n")
                                               << QByteArray() << true;
        // POST gets 403 and a hint to send the query as a GET, whether the query is in the body or
        // in the URL.
        QTest::newRow("POST refused") << "front" << QByteArray("POST") << QByteArray("/")
                                      << QByteArrayList{"Content-Type: text/plain"} << QByteArray("SELECT 1") << 403
                                      << QByteArray("POST is not allowed; send the query as GET ?query=\n")
                                      << QByteArray() << true;
        QTest::newRow("POST with the query in the URL refused")
            << "front" << QByteArray("POST") << select1 << QByteArrayList{"Content-Type: text/plain"} << QByteArray()
            << 403 << QByteArray("POST is not allowed; send the query as GET ?query=\n") << QByteArray() << true;
        QTest::newRow("other method refused") << "front" << QByteArray("DELETE") << select1 << none << QByteArray()
                                              << 403
                                              << QByteArray("DELETE is not allowed; send the query as GET ?query=\n")
                                              << QByteArray() << true;
        // A request line of exactly MaxRequestLine bytes passes, and the server's length() equals
        // the count of x's. One byte more gets 414, with the body not compared.
        const QByteArray longest = queryWithLine(PublicFront::MaxRequestLine);
        QTest::newRow("longest request line") << "front" << QByteArray("GET") << longest << none << QByteArray() << 200
                                              << QByteArray::number(longest.count('x')) + '\n' << QByteArray()
                                              << false;
        QTest::newRow("request line a byte too long refused")
            << "front" << QByteArray("GET") << queryWithLine(PublicFront::MaxRequestLine + 1) << none << QByteArray()
            << 414 << QByteArray() << QByteArray() << true;

        const QByteArray busy = PublicFront::BusyBody;
        const QByteArray unavailable = PublicFront::UnavailableBody;
        // The busy port answers 429 with Retry-After 7, the unavailable port 503 with 11, and the
        // failing port 500 with no Retry-After.
        QTest::newRow("busy") << "busy" << QByteArray("GET") << select1 << none << QByteArray() << 429 << busy
                              << QByteArray("7") << false;
        // The busy port answers 429 even to a POST, which the front's main port refuses with 403.
        QTest::newRow("busy to a POST too") << "busy" << QByteArray("POST") << QByteArray("/") << none
                                            << QByteArray("SELECT 1") << 429 << busy << QByteArray("7") << false;
        QTest::newRow("unavailable") << "unavailable" << QByteArray("GET") << select1 << none << QByteArray() << 503
                                     << unavailable << QByteArray("11") << false;
        QTest::newRow("failing") << "failing" << QByteArray("GET") << select1 << none << QByteArray() << 500
                                 << PublicFront::failingBody() << QByteArray() << false;
    }

    void answers()
    {
        QFETCH(QString, port);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArrayList, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, serverDiffers);

        // Maps a row's port name to one of the front's URLs; any other name uses plain HTTP.
        const QUrl base = port == QLatin1String("busy")          ? front_->busyUrl()
                          : port == QLatin1String("unavailable") ? front_->unavailableUrl()
                          : port == QLatin1String("failing")     ? front_->failingUrl()
                                                                 : front_->httpUrl();
        Call call;
        call.method = method;
        call.target = target;
        call.headers = headers;
        call.body = body;
        // The log size is taken before sending, so the entry after it belongs to this request.
        const qsizetype logged = front_->requests().size();
        const Answer got = send(base, call);
        QVERIFY2(got.status == status, got.describe().constData());
        if (!answer.isNull())
            QCOMPARE(got.body, answer);
        QCOMPARE(got.retryAfter, retryAfter);

        // The front logged the request as the client sent it.
        QTRY_COMPARE(front_->requests().size(), logged + 1);
        const PublicFront::Request seen = front_->requests().constLast();
        // One front serves several ports and logs each request with the port it came in on.
        QCOMPARE(seen.port, quint16(base.port()));
        QCOMPARE(seen.status, status);
        QCOMPARE(seen.method, method);
        // A 414 line is logged only as far as the front read it: more than 8000 bytes, and a
        // prefix of what was sent.
        if (status == 414) // logged as far as the front read it
            QVERIFY(seen.target.size() > 8000 && target.startsWith(seen.target));
        else
            QCOMPARE(seen.target, target);

        // Sends the same call straight to the server. A different status or body proves the front
        // changed something.
        if (serverDiffers) {
            const Answer direct = send(server_.url(), call);
            QVERIFY2(direct.status != got.status || direct.body != got.body, direct.describe().constData());
        }
    }

    /// HTTPS with each certificate, trusted or not, straight or through the
    /// proxy; and plain HTTP through the proxy.
    void tlsAndProxy_data()
    {
        QTest::addColumn<QString>("port"); // "http" or a certificate's name
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<int>("status"); // 0: the handshake fails
        QTest::addColumn<QList<QSslError::SslError>>("sslErrors"); // what the client reports, in its order

        using E = QList<QSslError::SslError>;
        // The good certificate passes only with the test CA trusted. Untrusted, it gives the two
        // issuer errors, in that order.
        QTest::newRow("good, CA trusted") << "good" << true << false << 200 << E{};
        QTest::newRow("good, CA not trusted")
            << "good" << false << false << 0
            << E{QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToVerifyFirstCertificate};
        QTest::newRow("expired") << "expired" << true << false << 0 << E{QSslError::CertificateExpired};
        QTest::newRow("other host") << "otherhost" << true << false << 0 << E{QSslError::HostNameMismatch};
        QTest::newRow("good through the proxy") << "good" << true << true << 200 << E{};
        QTest::newRow("expired through the proxy")
            << "expired" << true << true << 0 << E{QSslError::CertificateExpired};
        // "http" matches no certificate name, so the base stays the plain HTTP URL.
        QTest::newRow("plain HTTP through the proxy") << "http" << false << true << 200 << E{};
    }

    void tlsAndProxy()
    {
        QFETCH(QString, port);
        QFETCH(bool, trustCa);
        QFETCH(bool, viaProxy);
        QFETCH(int, status);
        QFETCH(QList<QSslError::SslError>, sslErrors);

        QUrl base = front_->httpUrl();
        // Uses the HTTPS URL of the certificate whose name equals port; with no match, httpUrl is
        // kept.
        for (const auto kind : TestCertificates::Kinds)
            if (port == TestCertificates::name(kind))
                base = front_->httpsUrl(kind);
        QVERIFY(base.isValid());
        Call call;
        call.target = "/?query=SELECT%201";
        if (trustCa)
            call.ca = certificates_.caCertificate();
        if (viaProxy)
            call.proxy = proxy_->networkProxy();
        const qsizetype logged = front_->requests().size();
        // A snapshot of the proxy's log, so only this case's line is expected beyond it.
        const QByteArrayList proxied = proxy_->requests();

        const Answer got = send(base, call);
        QVERIFY2(got.status == status, got.describe().constData());
        QCOMPARE(got.sslErrors, sslErrors);
        if (status == 200) {
            QCOMPARE(got.body, QByteArray("1\n"));
            QTRY_COMPARE(front_->requests().size(), logged + 1);
            QCOMPARE(front_->requests().constLast().port, quint16(base.port()));
            QCOMPARE(front_->requests().constLast().target, call.target);
        } else {
            // Every failing case must fail at the handshake, not later.
            QCOMPARE(got.error, QNetworkReply::SslHandshakeFailedError);
        }

        // Through the proxy: HTTPS as a tunnel to the host and port, plain HTTP
        // as a request for the whole URL. Straight: nothing at the proxy.
        QByteArrayList expected = proxied;
        if (viaProxy)
            expected << (base.scheme() == QLatin1String("https")
                             ? "CONNECT " + base.host().toLatin1() + ':' + QByteArray::number(base.port()) + " HTTP/1.1"
                             : "GET " + withTarget(base, call.target).toEncoded() + " HTTP/1.1");
        // Retried, since the proxy may log after the reply. Equality also shows that straight
        // cases added nothing to the proxy's log.
        QTRY_COMPARE(proxy_->requests(), expected);
    }

    // Proxy first, then the front, then the server: the reverse of the order they started in.
    void cleanupTestCase()
    {
        proxy_.reset();
        front_.reset();
        server_.stop();
    }

private:
    ClickHouseServer server_;
    // The test CA and the good, expired and other-host certificates that the front's HTTPS ports
    // use.
    TestCertificates certificates_;
    std::unique_ptr<PublicFront> front_;
    std::unique_ptr<ConnectProxy> proxy_;
};

QTEST_GUILESS_MAIN(PublicFrontTest)
#include "PublicFrontTest.moc"
