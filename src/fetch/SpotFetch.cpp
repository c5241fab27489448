#include "SpotFetch.h"

#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <cstdio>

namespace kovrim {

namespace {

constexpr int ColumnCount = 11;
constexpr qint64 ReadBufferBytes = 1024 * 1024;
// The server's complaint is shown in a box: its first lines are enough.
constexpr int MaxServerMessage = 300;

FetchResult failed(const QString& message)
{
    FetchResult result;
    result.message = message;
    return result;
}

QString shortened(QString text)
{
    text = text.simplified();
    if (text.size() > MaxServerMessage)
        text = text.left(MaxServerMessage) + QStringLiteral("…");
    return text;
}

/// Checks one line of the answer; the reason it is refused, or nothing.
QString checkRow(QByteArrayView line)
{
    int tabs = 0;
    for (char c : line)
        tabs += c == '\t';
    if (tabs != ColumnCount - 1)
        return QStringLiteral("The spot database sent a row of %1 columns instead of %2").arg(tabs + 1).arg(ColumnCount);
    return {};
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
    request_ = request;
    options_ = options;
    output_ = std::move(output);
    pending_.clear();
    headerSeen_ = false;
    timedOut_ = false;
    cancelled_ = false;
    result_ = FetchResult{};

    const BuiltQuery query = BuildSpotQuery(request);
    if (!query.error.isEmpty()) {
        // Reported from the event loop, as every other ending is.
        QTimer::singleShot(0, this, [this, message = query.error] { end(failed(message)); });
        return;
    }
    QNetworkRequest http(options.server);
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->post(http, query.sql.toUtf8());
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
    for (;;) {
        const qsizetype newline = pending_.indexOf('\n', start);
        if (newline < 0)
            break;
        const QByteArrayView line(pending_.constData() + start, newline - start);
        const qsizetype next = newline + 1;
        if (!headerSeen_) {
            if (line != QByteArrayView(FetchColumns)) {
                fail(QStringLiteral("The spot database answered with other columns than asked for: \"%1\"")
                         .arg(shortened(QString::fromUtf8(line.toByteArray()))));
                return false;
            }
            headerSeen_ = true;
        } else if (result_.rows >= request_.rowLimit) {
            // One row more than the limit: the limit cut the answer.
            flush(start);
            noteLastTime();
            result_.cutByLimit = true;
            pending_.clear();
            return true;
        } else {
            if (const QString refused = checkRow(line); !refused.isEmpty()) {
                // An error found while the answer streams comes as text after the rows.
                fail(line.startsWith("Code:") ? QStringLiteral("The spot database broke off its answer: %1")
                                                    .arg(shortened(QString::fromUtf8(line.toByteArray())))
                                              : refused);
                return false;
            }
            ++result_.rows;
            lastRow = line;
        }
        start = next;
    }
    noteLastTime();
    flush(start);
    pending_.remove(0, start);
    if (atEnd && !pending_.isEmpty()) {
        fail(headerSeen_ ? QStringLiteral("The answer of the spot database broke off in the middle of a row")
                         : QStringLiteral("The spot database sent no header line"));
        return false;
    }
    return true;
}

void SpotFetch::onReadyRead()
{
    if (!reply_ || result_.cutByLimit)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return; // the server's message is read whole at the end
    timeout_.start(options_.timeoutMs);
    const QByteArray chunk = reply_->readAll();
    result_.bytes += chunk.size();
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
    if (status >= 400) {
        const QString body = QString::fromUtf8(reply->readAll().left(64 * 1024));
        end(failed(QStringLiteral("The spot database refused the query (HTTP %1): %2")
                 .arg(status)
                 .arg(shortened(body.isEmpty() ? reply->errorString() : body))));
        return;
    }
    if (!result_.cutByLimit && reply->error() != QNetworkReply::NoError) {
        end(failed(result_.bytes > 0
                       ? QStringLiteral("The answer of the spot database broke off after %1 rows: %2")
                             .arg(result_.rows)
                             .arg(reply->errorString())
                       : QStringLiteral("The spot database at %1 could not be reached: %2")
                             .arg(options_.server.toString(), reply->errorString())));
        return;
    }
    try {
        if (!result_.cutByLimit) {
            const QByteArray rest = reply->readAll();
            result_.bytes += rest.size();
            pending_ += rest;
            if (!takeLines(true))
                return;
            if (!headerSeen_) {
                end(failed(QStringLiteral("The spot database sent an empty answer")));
                return;
            }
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

void SpotFetch::fail(const QString& message)
{
    if (reply_) {
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    timeout_.stop();
    end(failed(message));
}

void SpotFetch::end(FetchResult result)
{
    result.rows = result.ok ? result.rows : result_.rows;
    result.bytes = result_.bytes;
    output_.reset(); // an uncommitted file is removed, the previous one untouched
    emit finished(result);
}

QString CheckSpotAnswer(const QByteArray& answer, int rowLimit)
{
    const QList<QByteArray> lines = answer.split('\n');
    if (answer.isEmpty())
        return QStringLiteral("The spot database sent an empty answer");
    if (lines.first() != FetchColumns)
        return QStringLiteral("The spot database answered with other columns than asked for");
    if (!answer.endsWith('\n'))
        return QStringLiteral("The answer of the spot database broke off in the middle of a row");
    int rows = 0;
    for (qsizetype i = 1; i + 1 < lines.size() && rows < rowLimit; ++i, ++rows)
        if (const QString refused = checkRow(lines[i]); !refused.isEmpty())
            return refused;
    return {};
}

} // namespace kovrim
