#include "SpotFetch.h"

#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace kovrim {

namespace {

constexpr qint64 ReadBufferBytes = 1024 * 1024;
// Of a refusing server's text, more than a box can show is never needed.
constexpr qsizetype MaxRefusalBytes = 64 * 1024;

FetchResult failed(const QString& message)
{
    FetchResult result;
    result.message = message;
    return result;
}

} // namespace

// ---- a spot file as the destination -----------------------------------------------------

struct SpotFileOutput::Impl {
    QString fileName;
    platform::ReplacingFile file;
    explicit Impl(const QString& name) : fileName(name), file(name) {}
};

SpotFileOutput::SpotFileOutput(const QString& fileName) : impl_(std::make_unique<Impl>(fileName)) {}

SpotFileOutput::~SpotFileOutput() = default;

void SpotFileOutput::write(const char* data, std::size_t size)
{
    if (!impl_->file.write(data, size))
        impl_->file.failWith(impl_->file.error());
}

void SpotFileOutput::commit()
{
    // The previous file becomes the backup, as the editor keeps one; should the
    // new file then fail to take the name, the previous one gets it back.
    const QString& name = impl_->fileName;
    const QString backup = name + QStringLiteral(".bak");
    const QByteArray nameBytes = QFile::encodeName(name);
    const QByteArray backupBytes = QFile::encodeName(backup);
    const bool hadFile = QFileInfo::exists(name);
    if (hadFile) {
        std::remove(backupBytes.constData());
        if (std::rename(nameBytes.constData(), backupBytes.constData()) != 0)
            throw platform::PlatformError(QStringLiteral("Unable to rename file \"%1\" to \"%2\": %3")
                                              .arg(name, backup, QString::fromLocal8Bit(std::strerror(errno))));
    }
    try {
        impl_->file.commit();
    } catch (const platform::PlatformError&) {
        if (hadFile)
            std::rename(backupBytes.constData(), nameBytes.constData());
        throw;
    }
}

// ---- the fetch ------------------------------------------------------------------------------

SpotFetch::SpotFetch(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this))
{
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &SpotFetch::onTimeout);
}

SpotFetch::~SpotFetch()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void SpotFetch::start(const FetchRequest& request, const Options& options, std::unique_ptr<FetchOutput> output)
{
    launch(BuildSpotQuery(request), QByteArray(FetchColumns), request.rowLimit, options, std::move(output));
}

void SpotFetch::startQuery(const QString& sql, const QByteArray& header, qint64 rowLimit, const Options& options,
                           std::unique_ptr<FetchOutput> output)
{
    launch(BuiltQuery{sql, sql.isEmpty() ? QStringLiteral("There is no query to send") : QString()}, header, rowLimit,
           options, std::move(output));
}

void SpotFetch::launch(const BuiltQuery& query, const QByteArray& header, qint64 rowLimit, const Options& options,
                       std::unique_ptr<FetchOutput> output)
{
    options_ = options;
    output_ = std::move(output);
    pending_.clear();
    check_ = SpotAnswerCheck(rowLimit, header);
    refusal_.clear();
    tlsErrors_.clear();
    timedOut_ = false;
    cancelled_ = false;
    result_ = FetchResult{};

    // Whatever cannot be asked is reported from the event loop, as every other
    // ending is.
    const auto refuseAtOnce = [this](const QString& message) {
        QTimer::singleShot(0, this, [this, message] { end(failed(message)); });
    };
    if (!query.error.isEmpty())
        return refuseAtOnce(query.error);
    // The public front takes the SQL only from the address of a GET.
    const QUrl url = SpotQueryUrl(options.server, query.sql);
    if (url.toEncoded().size() > MaxRequestLineBytes)
        return refuseAtOnce(QStringLiteral("The query is longer than the %1 KB the spot database takes")
                                .arg(MaxRequestLineBytes / 1024));
    QString proxyError;
    const QNetworkProxy proxy = ProxyForUrl(url, options.environment, &proxyError);
    if (!proxyError.isEmpty())
        return refuseAtOnce(proxyError);
    network_->setProxy(proxy);
    // A proxy that cannot be reached is named in the message: the user set it,
    // and the server behind it is not to blame.
    proxyInUse_ = proxy.type() == QNetworkProxy::NoProxy
                      ? QString()
                      : QStringLiteral("%1:%2 (%3)").arg(proxy.hostName()).arg(proxy.port()).arg(
                            url.scheme() == QLatin1String("https") ? QStringLiteral("https_proxy")
                                                                   : QStringLiteral("http_proxy"));

    QNetworkRequest http(url);
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!options.caFile.isEmpty()) {
        // Read even for an http:// server, so that a mistyped name is told
        // before the address changes to https:// and the fetch fails on trust.
        QList<QSslCertificate> authorities;
        try {
            authorities = LoadCaCertificates(options.caFile);
        } catch (const platform::PlatformError& e) {
            return refuseAtOnce(e.message());
        }
        if (url.scheme() == QLatin1String("https")) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(authorities);
            http.setSslConfiguration(tls);
        }
    }
    reply_ = network_->get(http);
    connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) { tlsErrors_ += errors; });
    // The answer may be far larger than memory should hold: Qt reads from the
    // connection only as fast as the rows are written out.
    reply_->setReadBufferSize(ReadBufferBytes);
    connect(reply_, &QNetworkReply::readyRead, this, &SpotFetch::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &SpotFetch::onFinished);
    timeout_.start(options.timeoutMs);
}

void SpotFetch::cancel()
{
    if (!reply_)
        return;
    cancelled_ = true;
    reply_->abort(); // finishes the reply: onFinished ends the fetch
}

void SpotFetch::onTimeout()
{
    if (!reply_)
        return;
    timedOut_ = true;
    reply_->abort();
}

bool SpotFetch::takeLines(bool atEnd)
{
    // The whole lines of the buffer go out in one write.
    qsizetype start = 0;
    qsizetype writtenUpTo = 0;
    const auto flush = [this, &writtenUpTo](qsizetype upTo) {
        if (upTo > writtenUpTo)
            output_->write(pending_.constData() + writtenUpTo, std::size_t(upTo - writtenUpTo));
        writtenUpTo = upTo;
    };
    QByteArrayView lastRow; // its time is the last one written
    const auto noteLastTime = [this, &lastRow] {
        if (!lastRow.isEmpty())
            result_.lastTime = QString::fromUtf8(lastRow.first(std::max<qsizetype>(0, lastRow.indexOf('\t'))).toByteArray());
    };
    for (qsizetype newline; (newline = pending_.indexOf('\n', start)) >= 0; start = newline + 1) {
        const QByteArrayView line(pending_.constData() + start, newline - start);
        const SpotAnswerCheck::Line kind = check_.take(line);
        result_.rows = check_.rows();
        switch (kind) {
        case SpotAnswerCheck::Line::Header:
            break;
        case SpotAnswerCheck::Line::Row:
            lastRow = line;
            break;
        case SpotAnswerCheck::Line::BeyondLimit:
            // One row more than the limit: the limit cut the answer.
            flush(start);
            noteLastTime();
            result_.cutByLimit = true;
            pending_.clear();
            return true;
        case SpotAnswerCheck::Line::Refused:
            fail(check_.message());
            return false;
        }
    }
    noteLastTime();
    flush(start);
    pending_.remove(0, start);
    if (atEnd) {
        if (const QString refused = check_.finish(pending_.size()); !refused.isEmpty()) {
            fail(refused);
            return false;
        }
    }
    return true;
}

void SpotFetch::onReadyRead()
{
    if (!reply_ || result_.cutByLimit)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    timeout_.start(options_.timeoutMs);
    const QByteArray chunk = reply_->readAll();
    result_.bytes += chunk.size();
    if (status >= 400) {
        // The server's text says why; its start is enough, however long it is.
        refusal_ += chunk.left(MaxRefusalBytes - refusal_.size());
        if (refusal_.size() >= MaxRefusalBytes)
            refuse(status, refusal_, reply_->rawHeader("Retry-After"));
        return;
    }
    if (result_.bytes > options_.maxBytes) {
        fail(QStringLiteral("The answer of the spot database is larger than %1 MB; narrow the time window or lower "
                            "the row limit")
                 .arg(options_.maxBytes / (1024 * 1024)));
        return;
    }
    pending_ += chunk;
    try {
        if (!takeLines(false))
            return;
    } catch (const platform::PlatformError& e) {
        fail(e.message());
        return;
    }
    // A row without end is refused as soon as it is longer than any row can be,
    // not once it has filled the memory.
    if (const QString tooLong = check_.unfinished(pending_.size()); !tooLong.isEmpty()) {
        fail(tooLong);
        return;
    }
    emit progress(result_.rows, result_.bytes);
    if (result_.cutByLimit) {
        // Everything the limit lets through is there; the rest is not needed.
        reply_->disconnect(this);
        reply_->abort();
        onFinished();
    }
}

void SpotFetch::onFinished()
{
    if (!reply_)
        return;
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->disconnect(this);
    reply->deleteLater();
    timeout_.stop();

    if (cancelled_) {
        FetchResult cancelled = failed(QStringLiteral("The fetch was cancelled; nothing was written"));
        cancelled.cancelled = true;
        end(cancelled);
        return;
    }
    if (timedOut_) {
        end(failed(QStringLiteral("The spot database at %1 did not answer within %2 s")
                 .arg(options_.server.toString())
                 .arg(options_.timeoutMs / 1000.0)));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result_.httpStatus = status;
    if (status >= 400) {
        const QByteArray rest = reply->read(MaxRefusalBytes - refusal_.size());
        result_.bytes += rest.size();
        refusal_ += rest;
        refuse(status, refusal_.isEmpty() ? reply->errorString().toUtf8() : refusal_, reply->rawHeader("Retry-After"));
        return;
    }
    if (!tlsErrors_.isEmpty() && reply->error() != QNetworkReply::NoError && result_.bytes == 0) {
        end(failed(DescribeTlsErrors(tlsErrors_, reply->url().host())));
        return;
    }
    if (!result_.cutByLimit && reply->error() != QNetworkReply::NoError) {
        end(failed(result_.bytes > 0
                       ? QStringLiteral("The answer of the spot database broke off after %1 rows: %2")
                             .arg(result_.rows)
                             .arg(reply->errorString())
                       : proxyInUse_.isEmpty()
                           ? QStringLiteral("The spot database at %1 could not be reached: %2")
                                 .arg(options_.server.toString(), reply->errorString())
                           : QStringLiteral("The spot database at %1 could not be reached through the proxy %2: %3")
                                 .arg(options_.server.toString(), proxyInUse_, reply->errorString())));
        return;
    }
    try {
        if (!result_.cutByLimit) {
            const QByteArray rest = reply->readAll();
            result_.bytes += rest.size();
            pending_ += rest;
            if (!takeLines(true))
                return;
        }
        output_->commit();
    } catch (const platform::PlatformError& e) {
        end(failed(e.message()));
        return;
    }
    FetchResult done = result_;
    done.ok = true;
    end(done);
}

void SpotFetch::fail(const QString& message) { abandon(failed(message)); }

void SpotFetch::abandon(FetchResult result)
{
    if (reply_) {
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    timeout_.stop();
    end(std::move(result));
}

void SpotFetch::refuse(int status, const QByteArray& body, const QByteArray& retryAfter)
{
    FetchResult refused = failed({});
    refused.httpStatus = status;
    if (status == 429 || status == 503)
        refused.retryAfterSeconds = RetryAfterSeconds(retryAfter, QDateTime::currentSecsSinceEpoch());
    refused.message = HttpRefusalMessage(status, QString::fromUtf8(body), refused.retryAfterSeconds);
    abandon(std::move(refused));
}

void SpotFetch::end(FetchResult result)
{
    result.rows = result.ok ? result.rows : result_.rows;
    result.bytes = result_.bytes;
    if (result.httpStatus == 0)
        result.httpStatus = result_.httpStatus;
    output_.reset(); // an uncommitted file is removed, the previous one untouched
    emit finished(result);
}

} // namespace kovrim
