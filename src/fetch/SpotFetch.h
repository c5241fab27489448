#pragma once
// One fetch of spots from the spot database over HTTP: the query is sent, and the
// answer is checked as it streams in (the header asked for, whole rows, a size
// limit) and written to its destination without ever being held whole. The
// window stays responsive: everything happens in the event loop's callbacks.
// Whatever goes wrong, or a cancel, ends the fetch with a clear message and
// leaves the destination as it was.

#include "fetch/SpotAnswer.h"
#include "fetch/SpotQuery.h"
#include "fetch/SpotServer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kovrim {

/// Where the rows of an answer go.
class FetchOutput {
public:
    virtual ~FetchOutput() = default;
    /// Throws platform::PlatformError when the bytes cannot be written.
    virtual void write(const char* data, std::size_t size) = 0;
    /// The answer is complete: make it what the destination holds.
    virtual void commit() = 0;
};

/// A spot file replaced only when the answer is complete: the rows go to a new
/// file beside it, the previous file becomes its ".bak" (an older ".bak" is
/// removed), and the new file takes the name. Until then, and whenever anything
/// fails, the previous file stays exactly as it was.
class SpotFileOutput : public FetchOutput {
public:
    explicit SpotFileOutput(const QString& fileName);
    ~SpotFileOutput() override;
    void write(const char* data, std::size_t size) override;
    void commit() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// A small answer kept in memory, such as the report's aggregates: taken
/// whole once the fetch ends well, and empty otherwise.
class AnswerBuffer : public FetchOutput {
public:
    explicit AnswerBuffer(QByteArray* answer) : answer_(answer) {}
    void write(const char* data, std::size_t size) override { pending_.append(data, qsizetype(size)); }
    void commit() override { *answer_ = std::move(pending_); }

private:
    QByteArray* answer_;
    QByteArray pending_;
};

/// What a fetch came to.
struct FetchResult {
    bool ok = false;
    bool cancelled = false;
    QString message;     ///< why it failed; empty on success
    qint64 rows = 0;     ///< rows written
    qint64 bytes = 0;    ///< bytes of the answer received
    bool cutByLimit = false; ///< more rows matched than the limit let through
    QString lastTime;    ///< time of the last row written ("YYYY-MM-DD hh:mm:ss", UTC)
    int httpStatus = 0;  ///< the server's HTTP status, 0 when none came
    /// The wait a busy server asked for (Retry-After), in seconds.
    std::optional<int> retryAfterSeconds;
};

class SpotFetch : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl server = QUrl(QString::fromLatin1(DefaultSpotServer));
        int timeoutMs = DefaultFetchTimeoutSeconds * 1000; ///< longest wait for the next bytes
        qint64 maxBytes = 256LL * 1024 * 1024;               ///< largest answer taken
        /// A PEM file of CAs trusted besides the system's, e.g. a company TLS
        /// proxy's; empty for the system's alone.
        QString caFile;
        /// Where the proxy variables are read; the tests give their own.
        EnvironmentLookup environment = ProcessEnvironment();
    };

    explicit SpotFetch(QObject* parent = nullptr);
    ~SpotFetch() override;

    /// Sends the request and streams the answer into `output`. The request must
    /// build (BuildSpotQuery); otherwise the fetch ends at once with its error.
    /// `finished` is emitted exactly once, from the event loop.
    void start(const FetchRequest& request, const Options& options, std::unique_ptr<FetchOutput> output);
    /// Sends another query the same way, with the same checks, limits and
    /// endings: its answer must start with `header` (it asks for
    /// TSVWithNames), and every row must have the header's columns. One row
    /// more than `rowLimit` ends the fetch with `cutByLimit`.
    void startQuery(const QString& sql, const QByteArray& header, qint64 rowLimit, const Options& options,
                    std::unique_ptr<FetchOutput> output);
    /// Ends a running fetch as cancelled; nothing is written.
    void cancel();
    bool running() const { return reply_ != nullptr; }

signals:
    void progress(qint64 rows, qint64 bytes);
    void finished(const kovrim::FetchResult& result);

private:
    void launch(const BuiltQuery& query, const QByteArray& header, qint64 rowLimit, const Options& options,
                std::unique_ptr<FetchOutput> output);
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void fail(const QString& message);
    /// Drops the reply in flight, if any, and ends the fetch with `result`.
    void abandon(FetchResult result);
    /// Ends the fetch on an HTTP status of 400 or more, with the server's text.
    void refuse(int status, const QByteArray& body, const QByteArray& retryAfter);
    void end(FetchResult result);
    /// Takes the complete lines of the buffer; false when one is refused (the fetch has then failed).
    bool takeLines(bool atEnd);

    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    QTimer timeout_;
    Options options_;
    std::unique_ptr<FetchOutput> output_;
    QByteArray pending_;      ///< bytes after the last complete line
    QByteArray refusal_;      ///< the start of a refusing server's text
    QList<QSslError> tlsErrors_;
    QString proxyInUse_; ///< "host:port (variable)", empty when going direct
    SpotAnswerCheck check_{0};
    bool timedOut_ = false;
    bool cancelled_ = false;
    FetchResult result_;
};

} // namespace kovrim
