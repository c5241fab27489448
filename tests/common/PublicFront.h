#pragma once
// The way to the spot database as users have it, for the tests: the database is
// reached through a front that takes the SQL only from `?query=` of a GET,
// refuses everything else, speaks TLS and sometimes answers "busy". Here:
//
//  - TestCertificates: a test CA and server certificates signed by it (good,
//    expired, for another host), made with the openssl command line;
//  - PublicFront: nginx before a ClickHouseServer's HTTP port, behaving as the
//    front does, on plain HTTP and on one HTTPS port per certificate, plus
//    ports that answer every request as an overloaded or broken server would;
//  - ConnectProxy: tinyproxy, an HTTP proxy with CONNECT, as users behind a
//    company proxy have it.
//
// Each runs in a temporary folder of its own on free loopback ports, as root or
// as a normal user alike, and is gone when its object is. A missing program is
// reported as a failure with the reason: `scripts/install-deps.sh` installs it.

#include "ClickHouseServer.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <memory>
#include <set>
#include <vector>

namespace kovrim::test {

namespace frontdetail {

inline bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Runs a short command to its end; the reason when it fails, with what it said.
inline QString run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!process.waitForStarted(10000))
        return QStringLiteral("%1 did not start: %2").arg(command, process.errorString());
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("%1 did not end within 60 s").arg(command);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed (exit code %2): %3")
            .arg(command)
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAll()));
    return {};
}

/// A program that stays running in the foreground, killed with the test
/// process should that die without cleaning up.
inline std::unique_ptr<QProcess> startDaemon(const QString& program, const QStringList& arguments,
                                             const QString& folder, const QString& consoleFile)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(consoleFile);
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(program, arguments);
    return process;
}

inline void stopDaemon(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    process.reset();
}

inline bool accepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

/// `count` distinct free loopback ports, or none.
inline std::vector<quint16> freePorts(int count)
{
    std::set<quint16> ports;
    for (int tries = 0; int(ports.size()) < count && tries < count * 4; ++tries) {
        const quint16 port = freeLoopbackPort();
        if (port != 0)
            ports.insert(port);
    }
    if (int(ports.size()) < count)
        return {};
    return {ports.begin(), ports.end()};
}

/// Text for a double-quoted nginx string. It must hold no '$': nginx would
/// take it for a variable, and has no escape for it.
inline QByteArray nginxString(const QByteArray& text)
{
    QByteArray out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += QByteArray("\\") + c;
        else
            out += c;
    }
    return out;
}

} // namespace frontdetail

/// A test CA and three server certificates it signed, each with its key, all
/// PEM files in a temporary folder. Made in the constructor; `ok()` tells
/// whether that worked, `error()` why not.
class TestCertificates {
public:
    enum Kind {
        Good,      ///< localhost, valid from yesterday for a year
        Expired,   ///< localhost, valid only on 2020-01-01
        OtherHost, ///< valid now, but for db1.example.org only
    };
    static constexpr std::array<Kind, 3> Kinds = {Good, Expired, OtherHost};
    static constexpr const char* Program = "/usr/bin/openssl";

    /// The kind as a word, for file names and test rows.
    static QString name(Kind kind)
    {
        switch (kind) {
        case Good:
            return QStringLiteral("good");
        case Expired:
            return QStringLiteral("expired");
        case OtherHost:
            return QStringLiteral("otherhost");
        }
        return {};
    }

    /// The host name a certificate is made out to.
    static QString hostName(Kind kind)
    {
        return kind == OtherHost ? QStringLiteral("db1.example.org") : QStringLiteral("localhost");
    }

    TestCertificates() { error_ = make(); }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    QString caFile() const { return folder_.filePath(QStringLiteral("ca.pem")); }
    QString certFile(Kind kind) const { return folder_.filePath(name(kind) + QStringLiteral(".pem")); }
    QString keyFile(Kind kind) const { return folder_.filePath(name(kind) + QStringLiteral(".key")); }
    /// The CA's certificate, to trust in a QSslConfiguration.
    QSslCertificate caCertificate() const
    {
        const QList<QSslCertificate> all = QSslCertificate::fromPath(caFile(), QSsl::Pem);
        return all.isEmpty() ? QSslCertificate() : all.first();
    }

private:
    QString make()
    {
        if (!folder_.isValid())
            return QStringLiteral("cannot make a temporary folder: %1").arg(folder_.errorString());
        if (!QFileInfo::exists(QString::fromLatin1(Program)))
            return QStringLiteral("%1 is not installed (package openssl): run scripts/install-deps.sh")
                .arg(QString::fromLatin1(Program));
        const QString dir = folder_.path();
        // A configuration of our own, so neither the system's openssl.cnf nor its
        // defaults decide what the certificates hold. `openssl ca` is used to
        // sign, as it alone takes a start date in the past.
        const QByteArray config = "[ca]\n"
                                  "default_ca = test_ca\n"
                                  "[test_ca]\n"
                                  "database = index.txt\n"
                                  "serial = serial\n"
                                  "new_certs_dir = issued\n"
                                  "default_md = sha256\n"
                                  "policy = any_name\n"
                                  "unique_subject = no\n"
                                  "[any_name]\n"
                                  "commonName = supplied\n"
                                  "[req]\n"
                                  "distinguished_name = dn\n"
                                  "prompt = no\n"
                                  "[dn]\n"
                                  "CN = Kovrim test CA\n"
                                  "[ca_ext]\n"
                                  "basicConstraints = critical, CA:TRUE\n"
                                  "keyUsage = critical, keyCertSign, cRLSign\n"
                                  "subjectKeyIdentifier = hash\n";
        if (!frontdetail::writeFile(folder_.filePath(QStringLiteral("ca.cnf")), config)
            || !frontdetail::writeFile(folder_.filePath(QStringLiteral("index.txt")), {})
            || !frontdetail::writeFile(folder_.filePath(QStringLiteral("serial")), "1000\n")
            || !QDir(dir).mkpath(QStringLiteral("issued")))
            return QStringLiteral("cannot write the CA's files in %1").arg(dir);

        const QString openssl = QString::fromLatin1(Program);
        auto newKey = [&](const QString& file) {
            // P-256 keys: made in a moment, unlike RSA ones.
            return frontdetail::run(openssl,
                                    {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                                     QStringLiteral("-out"), file},
                                    dir);
        };
        QString why = newKey(QStringLiteral("ca.key"));
        if (why.isEmpty())
            why = frontdetail::run(openssl,
                                   {QStringLiteral("req"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                                    QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
                                    QStringLiteral("ca.key"), QStringLiteral("-days"), QStringLiteral("3650"),
                                    QStringLiteral("-extensions"), QStringLiteral("ca_ext"), QStringLiteral("-out"),
                                    QStringLiteral("ca.pem")},
                                   dir);
        if (!why.isEmpty())
            return QStringLiteral("cannot make the test CA: %1").arg(why);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto asn1Time = [](const QDateTime& t) {
            return t.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
        };
        for (const Kind kind : Kinds) {
            const QString base = name(kind);
            const QString host = hostName(kind);
            // A day back, so a clock a little behind still finds it valid.
            QString from = asn1Time(now.addDays(-1));
            QString until = asn1Time(now.addDays(365));
            if (kind == Expired) {
                from = QStringLiteral("20200101000000Z");
                until = QStringLiteral("20200102000000Z");
            }
            const QByteArray extensions = "basicConstraints = CA:FALSE\n"
                                          "keyUsage = critical, digitalSignature, keyEncipherment\n"
                                          "extendedKeyUsage = serverAuth\n"
                                          "subjectAltName = DNS:" + host.toLatin1() + "\n";
            if (!frontdetail::writeFile(folder_.filePath(base + QStringLiteral(".ext")), extensions))
                return QStringLiteral("cannot write %1.ext in %2").arg(base, dir);
            why = newKey(base + QStringLiteral(".key"));
            if (why.isEmpty())
                why = frontdetail::run(openssl,
                                       {QStringLiteral("req"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                                        QStringLiteral("-new"), QStringLiteral("-key"), base + QStringLiteral(".key"),
                                        QStringLiteral("-subj"), QStringLiteral("/CN=") + host, QStringLiteral("-out"),
                                        base + QStringLiteral(".csr")},
                                       dir);
            if (why.isEmpty())
                why = frontdetail::run(openssl,
                                       {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                                        QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-cert"),
                                        QStringLiteral("ca.pem"), QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
                                        QStringLiteral("-in"), base + QStringLiteral(".csr"), QStringLiteral("-out"),
                                        base + QStringLiteral(".pem"), QStringLiteral("-startdate"), from,
                                        QStringLiteral("-enddate"), until, QStringLiteral("-extfile"),
                                        base + QStringLiteral(".ext")},
                                       dir);
            if (!why.isEmpty())
                return QStringLiteral("cannot make the %1 certificate: %2").arg(base, why);
        }
        return {};
    }

    QTemporaryDir folder_;
    QString error_;
};

/// nginx before a ClickHouse HTTP port, as the public front stands before the
/// spot database:
///  - `GET /?query=<SQL>` goes on as `GET /?query=<SQL>` (still encoded, any path
///    dropped), without the other URL parameters, the request's headers or a
///    body; the answer comes back as the server sends it, unbuffered, however
///    long it takes;
///  - any other method is refused with 403 and a line of text;
///  - a request line over 8 KB is refused with 414.
/// It does so on plain HTTP and, given certificates, on one HTTPS port per
/// certificate. Other ports answer every request with 429, 503 or 500.
/// Started by the constructor; `ok()` tells whether it runs, `error()` why not.
class PublicFront {
public:
    static constexpr const char* Program = "/usr/sbin/nginx";
    /// The longest request line the front takes, without its CRLF: with it,
    /// 8 KB. One byte more is refused with 414.
    static constexpr int MaxRequestLine = 8190;
    static constexpr int BusyStatus = 429;
    static constexpr int BusyRetryAfter = 7;
    static constexpr const char* BusyBody = "Too many requests: 20 per minute for all users";
    static constexpr int UnavailableStatus = 503;
    static constexpr int UnavailableRetryAfter = 11;
    static constexpr const char* UnavailableBody =
        "Service unavailable: the database is being restarted, try again shortly";
    static constexpr int FailingStatus = 500;

    /// What the failing port answers: a long report, for the shortening of
    /// error texts.
    static QByteArray failingBody()
    {
        QByteArray body = "Internal server error while running the query.\n";
        for (int frame = 0; body.size() < 2000; ++frame)
            body += "  frame " + QByteArray::number(frame)
                    + ": a detail of the server's inner workings that a user of the map has no need to read\n";
        return body;
    }

    /// One request as the front's access log has it.
    struct Request {
        quint16 port = 0;   ///< the front's port it came to
        int status = 0;     ///< what the front answered
        QByteArray method;  ///< e.g. GET
        QByteArray target;  ///< the path and query as sent, still encoded; of a
                            ///< request line too long, as much as was read
        QByteArray line;    ///< the whole request line
        QUrlQuery query() const
        {
            const int mark = target.indexOf('?');
            return QUrlQuery(mark < 0 ? QString() : QString::fromLatin1(target.mid(mark + 1)));
        }
    };

    explicit PublicFront(quint16 clickHousePort) : clickHousePort_(clickHousePort) { error_ = start(); }
    /// A front whose answers reach the client no faster than a link of
    /// `bytesPerSecond`, as the public server's answers reach a user at home.
    struct Link {
        qint64 bytesPerSecond = 0;
    };
    PublicFront(quint16 clickHousePort, Link link) : clickHousePort_(clickHousePort), link_(link) { error_ = start(); }
    PublicFront(quint16 clickHousePort, const TestCertificates& certificates) : clickHousePort_(clickHousePort)
    {
        if (!certificates.ok()) {
            error_ = QStringLiteral("no certificates for the front: %1").arg(certificates.error());
            return;
        }
        for (const auto kind : TestCertificates::Kinds)
            tls_.push_back({kind, certificates.certFile(kind), certificates.keyFile(kind), 0});
        error_ = start();
    }
    ~PublicFront() { stop(); }
    PublicFront(const PublicFront&) = delete;
    PublicFront& operator=(const PublicFront&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    bool running() const { return process_ && process_->state() == QProcess::Running; }

    /// http://127.0.0.1:PORT/
    QUrl httpUrl() const { return loopbackUrl(httpPort_); }
    /// https://localhost:PORT/ with the certificate `kind`; empty without certificates.
    QUrl httpsUrl(TestCertificates::Kind kind) const
    {
        for (const Tls& t : tls_)
            if (t.kind == kind && t.port != 0)
                return QUrl(QStringLiteral("https://localhost:%1/").arg(t.port));
        return {};
    }
    /// Answers everything with 429, Retry-After 7 and BusyBody.
    QUrl busyUrl() const { return loopbackUrl(busyPort_); }
    /// Answers everything with 503, Retry-After 11 and UnavailableBody.
    QUrl unavailableUrl() const { return loopbackUrl(unavailablePort_); }
    /// Answers everything with 500 and failingBody().
    QUrl failingUrl() const { return loopbackUrl(failingPort_); }
    QString folder() const { return folder_.path(); }

    /// The requests that reached any of the front's ports so far, oldest first.
    /// nginx logs a request just after its answer went out, so a test that has
    /// just read an answer waits for its line (QTRY_…).
    QList<Request> requests() const
    {
        QList<Request> all;
        const QByteArray log = frontdetail::readFile(folder_.filePath(QStringLiteral("access.log")));
        for (const QByteArray& text : log.split('\n')) {
            // port status "request line"
            const int firstSpace = text.indexOf(' ');
            const int secondSpace = text.indexOf(' ', firstSpace + 1);
            if (firstSpace < 0 || secondSpace < 0 || !text.endsWith('"') || text.at(secondSpace + 1) != '"')
                continue;
            Request r;
            r.port = quint16(text.left(firstSpace).toUInt());
            r.status = text.mid(firstSpace + 1, secondSpace - firstSpace - 1).toInt();
            r.line = text.mid(secondSpace + 2, text.size() - secondSpace - 3);
            const QByteArrayList words = r.line.split(' ');
            r.method = words.value(0);
            r.target = words.value(1);
            all.append(r);
        }
        return all;
    }

    /// nginx's complaints: what it wrote before its log was open, then the log.
    QString errorLog() const
    {
        return QString::fromUtf8(frontdetail::readFile(folder_.filePath(QStringLiteral("console.txt")))
                                 + frontdetail::readFile(folder_.filePath(QStringLiteral("error.log"))).right(3000));
    }

    /// Ends nginx (SIGTERM, then a wait); the object's ports are then closed.
    void stop() { frontdetail::stopDaemon(process_); }

private:
    struct Tls {
        TestCertificates::Kind kind;
        QString cert;
        QString key;
        quint16 port;
    };

    static QUrl loopbackUrl(quint16 port)
    {
        return port == 0 ? QUrl() : QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

    QString start()
    {
        if (!folder_.isValid())
            return QStringLiteral("cannot make a temporary folder: %1").arg(folder_.errorString());
        if (!QFileInfo::exists(QString::fromLatin1(Program)))
            return QStringLiteral("%1 is not installed (package nginx): run scripts/install-deps.sh")
                .arg(QString::fromLatin1(Program));
        QString why;
        for (int attempt = 0; attempt < 4; ++attempt) {
            why = startOnce();
            if (why.isEmpty())
                return {};
            if (!why.contains(QLatin1String("Address already in use")))
                break;
        }
        return why;
    }

    QString startOnce()
    {
        stop();
        const std::vector<quint16> ports = frontdetail::freePorts(4 + int(tls_.size()));
        if (ports.empty())
            return QStringLiteral("no free loopback ports: Address already in use");
        httpPort_ = ports[0];
        busyPort_ = ports[1];
        unavailablePort_ = ports[2];
        failingPort_ = ports[3];
        for (size_t i = 0; i < tls_.size(); ++i)
            tls_[i].port = ports[4 + i];

        const QDir dir(folder_.path());
        const QByteArray base = dir.absolutePath().toUtf8();
        for (const char* sub : {"body", "proxy", "fastcgi", "uwsgi", "scgi"})
            dir.mkpath(QString::fromLatin1(sub));
        for (const char* file : {"access.log", "error.log", "console.txt", "nginx.pid"})
            QFile::remove(dir.filePath(QString::fromLatin1(file)));

        // What every front port does with a request.
        const QByteArray front =
            "location / {\n"
            "    if ($request_method != GET) {\n"
            "        return 403 \"$request_method is not allowed; send the query as GET ?query=\\n\";\n"
            "    }\n"
            // With a variable in it, proxy_pass sends exactly this target: the
            // query as the client encoded it, nothing else of the client's URL.
            "    proxy_pass http://127.0.0.1:" + QByteArray::number(clickHousePort_) + "/?query=$arg_query;\n"
            "    proxy_pass_request_headers off;\n"
            "    proxy_pass_request_body off;\n"
            // Else nginx still announces the length of the body it left out,
            // and the server waits for it.
            "    proxy_set_header Content-Length \"\";\n"
            // Chunked answers from the server, so one cut short stays cut short
            // on the way to the client instead of ending as if complete.
            "    proxy_http_version 1.1;\n"
            // Each piece passed on as it comes: a streamed answer and a stalled
            // one look to the client as they would from the server itself.
            + (link_.bytesPerSecond > 0
                   // nginx limits the rate only of what it buffers; held in
                   // memory alone, the answer still streams at the link's pace.
                   ? "    proxy_buffering on;\n    proxy_max_temp_file_size 0;\n    limit_rate "
                         + QByteArray::number(link_.bytesPerSecond) + ";\n"
                   : QByteArray("    proxy_buffering off;\n"))
            + "    proxy_read_timeout 3600s;\n"
            "    proxy_send_timeout 3600s;\n"
            "}\n";
        if (!frontdetail::writeFile(dir.filePath(QStringLiteral("front.conf")), front))
            return QStringLiteral("cannot write the front's configuration in %1").arg(dir.path());

        auto fixedAnswer = [](quint16 port, int status, int retryAfter, const QByteArray& body) {
            QByteArray server = "server {\n    listen 127.0.0.1:" + QByteArray::number(port) + ";\n";
            if (retryAfter > 0)
                server += "    add_header Retry-After " + QByteArray::number(retryAfter) + " always;\n";
            return server + "    return " + QByteArray::number(status) + " \"" + frontdetail::nginxString(body)
                   + "\";\n}\n";
        };
        // Paths quoted: a temporary folder may have a space in its name.
        auto quoted = [](const QByteArray& path) { return '"' + path + '"'; };
        auto inFolder = [&](const char* name) { return quoted(base + '/' + name); };
        QByteArray servers = "server {\n    listen 127.0.0.1:" + QByteArray::number(httpPort_)
                             + ";\n    include front.conf;\n}\n";
        for (const Tls& t : tls_)
            servers += "server {\n    listen 127.0.0.1:" + QByteArray::number(t.port)
                       + " ssl;\n    server_name localhost;\n    ssl_certificate " + quoted(t.cert.toUtf8())
                       + ";\n    ssl_certificate_key " + quoted(t.key.toUtf8()) + ";\n    include front.conf;\n}\n";
        servers += fixedAnswer(busyPort_, BusyStatus, BusyRetryAfter, BusyBody);
        servers += fixedAnswer(unavailablePort_, UnavailableStatus, UnavailableRetryAfter, UnavailableBody);
        servers += fixedAnswer(failingPort_, FailingStatus, 0, failingBody());

        // One process, not a master with workers: it keeps the user that started
        // it (root in CI, so no "user" switch that could not read this folder),
        // and when the test process dies it takes all of nginx with it.
        const QByteArray config = "master_process off;\n"
                                  "pid " + inFolder("nginx.pid") + ";\n"
                                  "lock_file " + inFolder("nginx.lock") + ";\n"
                                  "error_log " + inFolder("error.log") + " info;\n"
                                  "events { worker_connections 512; }\n"
                                  "http {\n"
                                  "  log_format front '$server_port $status \"$request\"';\n"
                                  "  access_log " + inFolder("access.log") + " front;\n"
                                  "  client_body_temp_path " + inFolder("body") + ";\n"
                                  "  proxy_temp_path " + inFolder("proxy") + ";\n"
                                  "  fastcgi_temp_path " + inFolder("fastcgi") + ";\n"
                                  "  uwsgi_temp_path " + inFolder("uwsgi") + ";\n"
                                  "  scgi_temp_path " + inFolder("scgi") + ";\n"
                                  "  default_type text/plain;\n"
                                  "  server_tokens off;\n"
                                  "  large_client_header_buffers 4 8k;\n"
                                  "  send_timeout 3600s;\n"
                                  + servers + "}\n";
        if (!frontdetail::writeFile(dir.filePath(QStringLiteral("nginx.conf")), config))
            return QStringLiteral("cannot write the front's configuration in %1").arg(dir.path());

        // -e: nginx opens its built-in error log before it reads the
        // configuration; that one is in a system folder.
        process_ = frontdetail::startDaemon(QString::fromLatin1(Program),
                                            {QStringLiteral("-p"), dir.absolutePath() + QLatin1Char('/'),
                                             QStringLiteral("-c"), dir.absoluteFilePath(QStringLiteral("nginx.conf")),
                                             QStringLiteral("-e"), dir.absoluteFilePath(QStringLiteral("error.log")),
                                             QStringLiteral("-g"), QStringLiteral("daemon off;")},
                                            dir.absolutePath(), dir.absoluteFilePath(QStringLiteral("console.txt")));
        if (!process_->waitForStarted(10000))
            return QStringLiteral("%1 did not start: %2").arg(QString::fromLatin1(Program), process_->errorString());

        // The pid file is written once every port is bound; a port that accepts
        // before that may be someone else's.
        std::vector<quint16> all = {httpPort_, busyPort_, unavailablePort_, failingPort_};
        for (const Tls& t : tls_)
            all.push_back(t.port);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (process_->state() == QProcess::NotRunning) {
                process_->waitForFinished(1000);
                return QStringLiteral("nginx ended at start (exit code %1):\n%2")
                    .arg(process_->exitCode())
                    .arg(errorLog());
            }
            if (!frontdetail::readFile(dir.filePath(QStringLiteral("nginx.pid"))).trimmed().isEmpty()
                && std::all_of(all.begin(), all.end(), frontdetail::accepts))
                return {};
            QThread::msleep(50);
        }
        const QString log = errorLog();
        stop();
        return QStringLiteral("nginx did not listen within 20 s:\n%1").arg(log);
    }

    quint16 clickHousePort_;
    Link link_;
    std::vector<Tls> tls_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    QString error_;
    quint16 httpPort_ = 0;
    quint16 busyPort_ = 0;
    quint16 unavailablePort_ = 0;
    quint16 failingPort_ = 0;
};

/// tinyproxy on loopback: an HTTP proxy that forwards plain HTTP requests and
/// tunnels CONNECT to any port, the way to the internet on many company
/// networks. Started by the constructor; `ok()` tells whether it runs.
class ConnectProxy {
public:
    static constexpr const char* Program = "/usr/bin/tinyproxy";

    ConnectProxy() { error_ = start(); }
    ~ConnectProxy() { stop(); }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    bool running() const { return process_ && process_->state() == QProcess::Running; }

    /// http://127.0.0.1:PORT
    QUrl url() const { return port_ == 0 ? QUrl() : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    quint16 port() const { return port_; }
    /// The proxy as a QNetworkAccessManager takes it.
    QNetworkProxy networkProxy() const
    {
        return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port_);
    }

    /// The request lines that came through so far, oldest first:
    /// "CONNECT localhost:443 HTTP/1.1", "GET http://127.0.0.1:8123/?… HTTP/1.1".
    QByteArrayList requests() const
    {
        // CONNECT   Dec 17 17:11:08.018 [13527]: Request (file descriptor 5): CONNECT localhost:18082 HTTP/1.1
        static const QByteArray mark = "]: Request (file descriptor ";
        QByteArrayList lines;
        for (const QByteArray& text : log().split('\n')) {
            const int at = text.indexOf(mark);
            const int colon = at < 0 ? -1 : text.indexOf("): ", at + mark.size());
            if (colon >= 0)
                lines.append(text.mid(colon + 3).trimmed());
        }
        return lines;
    }
    /// How many CONNECT requests came through so far.
    int connects() const
    {
        int n = 0;
        for (const QByteArray& line : requests())
            n += line.startsWith("CONNECT ");
        return n;
    }

    QByteArray log() const { return frontdetail::readFile(folder_.filePath(QStringLiteral("tinyproxy.log"))); }

    void stop() { frontdetail::stopDaemon(process_); }

private:
    QString start()
    {
        if (!folder_.isValid())
            return QStringLiteral("cannot make a temporary folder: %1").arg(folder_.errorString());
        if (!QFileInfo::exists(QString::fromLatin1(Program)))
            return QStringLiteral("%1 is not installed (package tinyproxy): run scripts/install-deps.sh")
                .arg(QString::fromLatin1(Program));
        QString why;
        for (int attempt = 0; attempt < 4; ++attempt) {
            why = startOnce();
            // tinyproxy says no more than this when its port is taken.
            if (why.isEmpty() || !why.contains(QLatin1String("Could not create listening sockets")))
                break;
        }
        return why;
    }

    QString startOnce()
    {
        stop();
        port_ = freeLoopbackPort();
        if (port_ == 0)
            return QStringLiteral("no free loopback port");
        const QDir dir(folder_.path());
        const QByteArray base = dir.absolutePath().toUtf8();
        for (const char* file : {"tinyproxy.log", "console.txt", "tinyproxy.pid"})
            QFile::remove(dir.filePath(QString::fromLatin1(file)));
        // No User or Group: it stays who started it, root or not (as root it only
        // warns). No Allow and no ConnectPort lines: every client and every port
        // may go through, where the system's configuration allows CONNECT to 443
        // and 563 only. Timeout: a tunnel may stay quiet while a long query runs.
        const QByteArray config = "Port " + QByteArray::number(port_) + "\n"
                                  "Listen 127.0.0.1\n"
                                  "Timeout 3600\n"
                                  "MaxClients 100\n"
                                  "DisableViaHeader Yes\n"
                                  "LogFile \"" + base + "/tinyproxy.log\"\n"
                                  "LogLevel Connect\n"
                                  "PidFile \"" + base + "/tinyproxy.pid\"\n";
        if (!frontdetail::writeFile(dir.filePath(QStringLiteral("tinyproxy.conf")), config))
            return QStringLiteral("cannot write the proxy's configuration in %1").arg(dir.path());
        process_ = frontdetail::startDaemon(QString::fromLatin1(Program),
                                            {QStringLiteral("-d"), QStringLiteral("-c"),
                                             dir.absoluteFilePath(QStringLiteral("tinyproxy.conf"))},
                                            dir.absolutePath(), dir.absoluteFilePath(QStringLiteral("console.txt")));
        if (!process_->waitForStarted(10000))
            return QStringLiteral("%1 did not start: %2").arg(QString::fromLatin1(Program), process_->errorString());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (process_->state() == QProcess::NotRunning) {
                process_->waitForFinished(1000);
                return QStringLiteral("tinyproxy ended at start (exit code %1): %2\n%3")
                    .arg(process_->exitCode())
                    .arg(QString::fromUtf8(frontdetail::readFile(dir.filePath(QStringLiteral("console.txt")))),
                         QString::fromUtf8(log().right(3000)));
            }
            // Up when it wrote its pid file and its port accepts.
            if (!frontdetail::readFile(dir.filePath(QStringLiteral("tinyproxy.pid"))).trimmed().isEmpty()
                && frontdetail::accepts(port_))
                return {};
            QThread::msleep(50);
        }
        const QString last = QString::fromUtf8(log().right(3000));
        stop();
        return QStringLiteral("tinyproxy did not listen within 20 s:\n%1").arg(last);
    }

    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    QString error_;
    quint16 port_ = 0;
};

} // namespace kovrim::test
