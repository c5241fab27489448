#pragma once
// A real spot database for the tests: clickhouse-server started in a temporary
// folder of its own, on free loopback ports, with the public spot table; and a
// TCP proxy in front of it that holds its answers back, for the timeout cases.
//
// When the server program is missing, the tests fail, with the reason; they skip
// instead only when all of these hold: the program is missing, the environment
// has KOVRIM_ALLOW_SKIP_CLICKHOUSE=1, CI is not set and the tests do not run as
// root (CI runs as root). So a CI machine without the package can never pass by
// skipping. `scripts/install-deps.sh` installs the package.
//
// The server's time zone is set to Europe/Berlin on purpose: times read back
// must be UTC whatever the server's zone is.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <utility>

namespace kovrim::test {

/// A loopback port nobody listened on a moment ago.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

/// Whether a missing server program may skip the tests (see the top of this file).
inline bool clickHouseSkipAllowed()
{
    return qgetenv("KOVRIM_ALLOW_SKIP_CLICKHOUSE") == "1" && qEnvironmentVariableIsEmpty("CI") && ::geteuid() != 0;
}

/// The columns of the public spot table, in its order.
inline const char* const SpotTableColumns =
    "id, time, band, rx_sign, rx_lat, rx_lon, rx_loc, tx_sign, tx_lat, tx_lon, tx_loc, distance, azimuth, "
    "rx_azimuth, frequency, power, snr, drift, version, code";

class ClickHouseServer {
public:
    static constexpr const char* Program = "/usr/sbin/clickhouse-server";

    /// What one HTTP request came to.
    struct Reply {
        int status = 0;        ///< the HTTP status; 0 when none came
        QByteArray body;
        QString networkError;  ///< the transport's complaint, if any
        bool ok() const { return status == 200; }
        QByteArray describe() const
        {
            return QStringLiteral("HTTP %1, %2: %3").arg(status).arg(networkError, QString::fromUtf8(body.left(2000))).toUtf8();
        }
    };

    /// `profileSettings`: XML elements for the settings of the default profile,
    /// e.g. "<max_result_rows>1000</max_result_rows>", limits as a public
    /// server imposes them.
    explicit ClickHouseServer(const QByteArray& profileSettings = {}) : profileSettings_(profileSettings) {}
    ~ClickHouseServer() { stop(); }
    ClickHouseServer(const ClickHouseServer&) = delete;
    ClickHouseServer& operator=(const ClickHouseServer&) = delete;

    /// Starts the server and waits until it answers; the reason when it does not,
    /// with the end of its error log. Ports taken by someone else in the meantime
    /// are retried with others.
    QString start()
    {
        if (!folder_.isValid())
            return QStringLiteral("cannot make a temporary folder: %1").arg(folder_.errorString());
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

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(httpPort_)); }
    quint16 httpPort() const { return httpPort_; }
    QString folder() const { return folder_.path(); }
    bool running() const { return process_ && process_->state() == QProcess::Running; }

    /// The last lines of the server's error log.
    QString errorLog() const
    {
        QFile log(folder_.filePath(QStringLiteral("log/error.log")));
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("(no error log)");
        const QByteArray all = log.readAll();
        return QString::fromUtf8(all.right(3000));
    }

    /// Sends `sql` as the body of a POST; `settings` go into the URL as the
    /// server's settings. Waits at most `timeoutMs`.
    Reply query(const QByteArray& sql, const QUrlQuery& settings = {}, int timeoutMs = 120000)
    {
        QUrl target = url();
        target.setQuery(settings);
        return post(target, sql, timeoutMs);
    }

    /// Creates wspr.rx as the public database has it (anew when it was there).
    Reply createSpotTable()
    {
        Reply r = query("CREATE DATABASE IF NOT EXISTS wspr");
        if (!r.ok())
            return r;
        r = query("DROP TABLE IF EXISTS wspr.rx");
        if (!r.ok())
            return r;
        QUrlQuery settings;
        settings.addQueryItem(QStringLiteral("allow_experimental_low_cardinality_type"), QStringLiteral("1"));
        return query("CREATE TABLE wspr.rx (id UInt64, time DateTime, band Int16, rx_sign LowCardinality(String), "
                     "rx_lat Float32, rx_lon Float32, rx_loc LowCardinality(String), tx_sign LowCardinality(String), "
                     "tx_lat Float32, tx_lon Float32, tx_loc LowCardinality(String), distance UInt16, azimuth UInt16, "
                     "rx_azimuth UInt16, frequency UInt64, power Int8, snr Int8, drift Int8, "
                     "version LowCardinality(String), code Int8) ENGINE = MergeTree ORDER BY time",
                     settings);
    }

    /// Inserts tab-separated rows of `columns` (a comma-separated list) into wspr.rx.
    Reply insertRows(const QByteArray& columns, const QByteArray& tsv)
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("query"),
                       QStringLiteral("INSERT INTO wspr.rx (%1) FORMAT TabSeparated").arg(QString::fromUtf8(columns)));
        QUrl target = url();
        target.setQuery(q);
        return post(target, tsv, 120000);
    }

    /// Generates `count` spots on the server itself, one a second from `fromUtc`,
    /// on 20 m, each sent by `txLoc` and heard by a station elsewhere: a big
    /// answer made in a moment, without sending it over the network first.
    Reply insertGeneratedSpots(qint64 count, qint64 fromUtc, const QString& txLoc)
    {
        return query(QStringLiteral("INSERT INTO wspr.rx SELECT number, toDateTime(%1 + number), 14, "
                                    "concat('Q', toString(number % 100000), 'RX'), -12.5, 130.25, 'PH57kk', 'Q0HOME', "
                                    "50.5, 6.5, '%2', 10000 + number % 7000, 100, 280, 14097000 + number % 200, 37, "
                                    "toInt8(number % 40) - 30, 0, '2.6.1', 1 FROM system.numbers LIMIT %3")
                         .arg(fromUtc)
                         .arg(txLoc)
                         .arg(count)
                         .toUtf8());
    }

    /// Stops the server and starts it again on the same ports and data, as after
    /// a restart of the machine it runs on; the reason it failed, or nothing.
    QString restart()
    {
        stop();
        return launch();
    }

    /// Ends the server as a service manager would: SIGTERM, then a wait.
    void stop()
    {
        if (!process_)
            return;
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(30000)) {
                process_->kill();
                process_->waitForFinished(10000);
            }
        }
        process_.reset();
    }

    /// Ends the server at once (SIGKILL), as a crash or a pulled cable would,
    /// whatever it is sending.
    void kill()
    {
        if (!process_)
            return;
        process_->kill();
        process_->waitForFinished(10000);
        process_.reset();
    }

private:
    QString startOnce()
    {
        stop();
        httpPort_ = freeLoopbackPort();
        tcpPort_ = freeLoopbackPort();
        if (httpPort_ == 0 || tcpPort_ == 0 || httpPort_ == tcpPort_)
            return QStringLiteral("no free loopback port: Address already in use");
        const QDir dir(folder_.path());
        // A fresh data folder each attempt: nothing of a failed start is left over.
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        for (const char* sub : {"data", "tmp", "log"})
            dir.mkpath(QString::fromLatin1(sub));
        QFile::remove(dir.filePath(QStringLiteral("log/error.log")));
        const QString base = dir.absolutePath();
        const QString config = QStringLiteral(
            "<yandex>\n"
            "  <logger><level>warning</level><log>%1/log/server.log</log><errorlog>%1/log/error.log</errorlog>"
            "<console>0</console></logger>\n"
            "  <listen_host>127.0.0.1</listen_host>\n"
            "  <http_port>%2</http_port>\n"
            "  <tcp_port>%3</tcp_port>\n"
            "  <path>%1/data/</path>\n"
            "  <tmp_path>%1/tmp/</tmp_path>\n"
            "  <users_config>users.xml</users_config>\n"
            "  <default_profile>default</default_profile>\n"
            "  <default_database>default</default_database>\n"
            "  <mark_cache_size>536870912</mark_cache_size>\n"
            "  <timezone>Europe/Berlin</timezone>\n"
            "</yandex>\n")
                                   .arg(base)
                                   .arg(httpPort_)
                                   .arg(tcpPort_);
        const QByteArray users = "<yandex>\n"
                                 "  <profiles><default>" + profileSettings_ + "</default></profiles>\n"
                                 "  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>"
                                 "<profile>default</profile><quota>default</quota></default></users>\n"
                                 "  <quotas><default></default></quotas>\n"
                                 "</yandex>\n";
        if (!writeFile(dir.filePath(QStringLiteral("config.xml")), config.toUtf8())
            || !writeFile(dir.filePath(QStringLiteral("users.xml")), users))
            return QStringLiteral("cannot write the server's configuration in %1").arg(base);

        return launch();
    }

    /// Starts the server program on the configuration and data in place, and
    /// waits until it answers.
    QString launch()
    {
        const QDir dir(folder_.path());
        const QString base = dir.absolutePath();
        process_ = std::make_unique<QProcess>();
        process_->setWorkingDirectory(base);
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setStandardOutputFile(dir.filePath(QStringLiteral("log/console.txt")));
        // Should the test process die without cleaning up, the server goes with it.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_->start(QString::fromLatin1(Program), {QStringLiteral("--config-file=%1/config.xml").arg(base)});
        if (!process_->waitForStarted(10000))
            return QStringLiteral("%1 did not start: %2").arg(QString::fromLatin1(Program), process_->errorString());

        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (process_->state() == QProcess::NotRunning)
                return QStringLiteral("clickhouse-server ended at start (exit code %1); its error log:\n%2")
                    .arg(process_->exitCode())
                    .arg(errorLog());
            const Reply r = query("SELECT 1", {}, 2000);
            if (r.ok() && r.body == "1\n")
                return {};
            QThread::msleep(100);
        }
        const QString log = errorLog();
        stop();
        return QStringLiteral("clickhouse-server did not answer SELECT 1 within 30 s on port %1; its error log:\n%2")
            .arg(httpPort_)
            .arg(log);
    }

    static bool writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    Reply post(const QUrl& target, const QByteArray& body, int timeoutMs)
    {
        if (!network_)
            network_ = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
        QNetworkReply* reply = network_->post(request, body);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
        Reply r;
        if (!reply->isFinished()) {
            reply->abort();
            r.networkError = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        } else {
            r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r.body = reply->readAll();
            if (reply->error() != QNetworkReply::NoError)
                r.networkError = reply->errorString();
        }
        reply->deleteLater();
        return r;
    }

    QByteArray profileSettings_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QNetworkAccessManager> network_;
    quint16 httpPort_ = 0;
    quint16 tcpPort_ = 0;
};

/// Starts `server` (a ClickHouseServer) and gives it the spot table, or ends the
/// test function: a failure with the reason, or a skip where the rule at the top
/// of this file allows one.
#define KOVRIM_START_CLICKHOUSE(server)                                                                                \
    do {                                                                                                               \
        if (!QFileInfo::exists(QString::fromLatin1(::kovrim::test::ClickHouseServer::Program))) {                       \
            if (::kovrim::test::clickHouseSkipAllowed())                                                               \
                QSKIP("clickhouse-server is not installed (/usr/sbin/clickhouse-server) and "                          \
                      "KOVRIM_ALLOW_SKIP_CLICKHOUSE=1 allows skipping");                                               \
            QFAIL("clickhouse-server is not installed (/usr/sbin/clickhouse-server): run scripts/install-deps.sh, "    \
                  "or on a developer machine set KOVRIM_ALLOW_SKIP_CLICKHOUSE=1 to skip these tests");                \
        }                                                                                                              \
        const QString startError = (server).start();                                                                   \
        QVERIFY2(startError.isEmpty(), qPrintable(startError));                                                        \
        const auto created = (server).createSpotTable();                                                               \
        QVERIFY2(created.ok(), created.describe().constData());                                                        \
    } while (false)

/// A TCP proxy on loopback in front of a server: requests pass at once, the
/// answer is held back `delayMs` from the connection's start (for ever when
/// negative), then passed on as it came. Runs in the event loop of its thread.
class DelayingProxy {
public:
    DelayingProxy(quint16 upstreamPort, int delayMs) : upstreamPort_(upstreamPort), delayMs_(delayMs)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection())
                relay(client);
        });
    }

    bool listening() const { return server_.isListening(); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    /// Connections accepted so far.
    int connections() const { return connections_; }

private:
    struct Link {
        QTcpSocket* client = nullptr;
        QTcpSocket* upstream = nullptr;
        QByteArray toUpstream;
        QByteArray toClient;
        bool released = false;
        bool upstreamClosed = false;
    };

    void relay(QTcpSocket* client)
    {
        ++connections_;
        auto link = std::make_shared<Link>();
        link->client = client;
        link->upstream = new QTcpSocket(client);
        QTcpSocket* upstream = link->upstream;
        auto flushToClient = [link] {
            if (!link->released)
                return;
            if (!link->toClient.isEmpty())
                link->client->write(std::exchange(link->toClient, {}));
            if (link->upstreamClosed)
                link->client->disconnectFromHost();
        };
        QObject::connect(client, &QTcpSocket::readyRead, client, [link] {
            link->toUpstream += link->client->readAll();
            if (link->upstream->state() == QAbstractSocket::ConnectedState)
                link->upstream->write(std::exchange(link->toUpstream, {}));
        });
        QObject::connect(upstream, &QTcpSocket::connected, client, [link] {
            if (!link->toUpstream.isEmpty())
                link->upstream->write(std::exchange(link->toUpstream, {}));
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [link, flushToClient] {
            link->toClient += link->upstream->readAll();
            flushToClient();
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [link, flushToClient] {
            link->upstreamClosed = true;
            flushToClient();
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [link] { link->upstream->abort(); });
        if (delayMs_ >= 0)
            QTimer::singleShot(delayMs_, client, [link, flushToClient] {
                link->released = true;
                flushToClient();
            });
        upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
    }

    QTcpServer server_;
    quint16 upstreamPort_;
    int delayMs_;
    int connections_ = 0;
};

} // namespace kovrim::test
