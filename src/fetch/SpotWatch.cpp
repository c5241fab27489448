#include "SpotWatch.h"

#include "fetch/SpotAnswer.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kovrim {

namespace {

/// The answer of a poll, held until it is complete: only then is it known which
/// of its rows are new.
class AnswerInMemory : public FetchOutput {
public:
    explicit AnswerInMemory(QByteArray* bytes) : bytes_(bytes) {}
    void write(const char* data, std::size_t size) override { bytes_->append(data, qsizetype(size)); }
    void commit() override {}

private:
    QByteArray* bytes_;
};

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void failOn(const QString& fileName, const char* what, int error)
{
    throw platform::PlatformError(QStringLiteral("Unable to %1 file \"%2\": %3")
                                      .arg(QString::fromLatin1(what), fileName, systemReason(error)));
}

/// Appends the bytes in one write (repeated only for what the system did not
/// take) and waits until they are on the disk.
void appendOnDisk(const QString& fileName, qint64 wholeBytes, qint64 size, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        failOn(fileName, "open", errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        failOn(fileName, "read", errno);
    if (!S_ISREG(st.st_mode))
        throw platform::PlatformError(QStringLiteral("\"%1\" is no regular file").arg(fileName));
    // A part of a line after the last line break is what a crash mid-write
    // left: it is no spot, and the rows appended must start on a line of their own.
    qint64 base = st.st_size;
    if (wholeBytes < size && st.st_size == size) {
        if (::ftruncate(fd, wholeBytes) != 0)
            failOn(fileName, "write", errno);
        base = wholeBytes;
    }
    const char* data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            // Whatever part went out is cut again, so the file ends on a whole line.
            (void)::ftruncate(fd, base);
            failOn(fileName, "write", error);
        }
        data += n;
        left -= std::size_t(n);
    }
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        (void)::ftruncate(fd, base); // the next poll asks for these rows again
        failOn(fileName, "write", error);
    }
}

QString clockText(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc()).toString(QStringLiteral("HH:mm"));
}

} // namespace

qint64 FetchRowTime(QByteArrayView t)
{
    // "YYYY-MM-DD hh:mm:ss"
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return -1;
    const auto number = [&t](int at, int digits, int& value) {
        value = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            value = value * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, m, d, hh, mm, ss;
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d) || !number(11, 2, hh) || !number(14, 2, mm)
        || !number(17, 2, ss) || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 60)
        return -1;
    // Days from the civil date (proleptic Gregorian), 1970-01-01 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    return days * 86400 + hh * 3600 + mm * 60 + ss;
}

QByteArray SpotRowKey(QByteArrayView row)
{
    // time band rx_sign rx_loc tx_sign tx_loc distance frequency power snr drift
    QByteArrayView fields[11];
    int n = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= row.size() && n < 11; ++i) {
        if (i == row.size() || row[i] == '\t') {
            fields[n++] = row.sliced(start, i - start);
            start = i + 1;
        }
    }
    if (n != 11 || start <= row.size() || FetchRowTime(fields[0]) < 0)
        return {};
    QByteArray key;
    key.reserve(fields[0].size() + fields[1].size() + fields[2].size() + fields[4].size() + fields[7].size()
                + fields[9].size() + 5);
    for (int f : {0, 1, 4, 2, 7, 9}) {
        if (!key.isEmpty())
            key += '\t';
        key += fields[f];
    }
    return key;
}

HeldSpots ReadHeldSpots(const QString& fileName, qint64 keysFrom, QSet<QByteArray>* keys)
{
    HeldSpots held;
    if (!QFile::exists(fileName))
        return held;
    const QByteArray bytes = platform::readFileBytes(fileName, platform::TextListLimit);
    held.bytes = bytes.size();
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    held.wholeBytes = lastBreak + 1;
    const QByteArrayView whole = QByteArrayView(bytes).first(held.wholeBytes);
    qsizetype start = 0;
    for (qsizetype end; (end = whole.indexOf('\n', start)) >= 0; start = end + 1) {
        QByteArrayView line = whole.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1); // an editor may have saved the file with CR LF
        if (held.lines++ == 0) {
            held.fetchedFile = line == QByteArrayView(FetchColumns);
            if (!held.fetchedFile)
                return held;
            continue;
        }
        const qint64 time = FetchRowTime(line);
        if (time < 0)
            continue;
        held.newestUtc = std::max(held.newestUtc, time);
        if (keys && keysFrom >= 0 && time >= keysFrom)
            if (const QByteArray key = SpotRowKey(line); !key.isEmpty())
                keys->insert(key);
    }
    return held;
}

SpotWatch::SpotWatch(QObject* parent) : QObject(parent), random_(std::random_device{}())
{
    connect(&fetch_, &SpotFetch::finished, this, &SpotWatch::onFetched);
    connect(&tick_, &QTimer::timeout, this, &SpotWatch::tick);
}

SpotWatch::~SpotWatch() { stop(); }

QString SpotWatch::start(const WatchSettings& settings)
{
    stop();
    if (settings.minimumSeconds < 1)
        return QStringLiteral("The shortest pause between polls must be at least a second");
    if (settings.everySeconds < settings.minimumSeconds)
        return QStringLiteral("Polls come every %1 minutes at the most often: the spot database is shared by all "
                              "its users")
            .arg(settings.minimumSeconds / 60.0);
    if (settings.fileName.isEmpty())
        return QStringLiteral("The watch needs a spot file to write");
    FetchRequest probe = settings.request;
    probe.toUtc = std::max(probe.fromUtc + 1, QDateTime::currentSecsSinceEpoch() + 1);
    if (const BuiltQuery query = BuildSpotQuery(probe); !query.error.isEmpty())
        return query.error;
    settings_ = settings;
    running_ = true;
    failures_ = 0;
    polledOnce_ = false;
    last_ = WatchPoll{};
    nextUtc_ = QDateTime::currentSecsSinceEpoch(); // the first poll at once
    // The wall clock is looked at every second, rather than one long timer set:
    // after a suspended machine wakes, the poll that is due goes at once.
    tick_.start(std::min(1000, settings.minimumSeconds * 250));
    emit statusChanged(status());
    QTimer::singleShot(0, this, &SpotWatch::tick);
    return {};
}

void SpotWatch::stop()
{
    if (!running_)
        return;
    running_ = false;
    tick_.stop();
    fetch_.cancel(); // its ending is passed over: the watch has stopped
    emit statusChanged(status());
}

QString SpotWatch::status() const
{
    if (!running_)
        return polledOnce_ ? QStringLiteral("stopped: last poll %1 UTC, %2 new").arg(clockText(last_.atUtc)).arg(last_.newRows)
                           : QStringLiteral("stopped");
    if (!polledOnce_)
        return QStringLiteral("watching: first poll now");
    const QString outcome = last_.ok ? QStringLiteral("%1 new").arg(last_.newRows)
                                     : QStringLiteral("failed (%1)").arg(last_.message);
    return QStringLiteral("watching: last poll %1 UTC, %2, next %3")
        .arg(clockText(last_.atUtc), outcome, clockText(nextUtc_));
}

void SpotWatch::tick()
{
    if (running_ && !fetch_.running() && QDateTime::currentSecsSinceEpoch() >= nextUtc_)
        poll();
}

void SpotWatch::poll()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    last_ = WatchPoll{};
    last_.atUtc = now;
    FetchRequest request = settings_.request;
    try {
        const HeldSpots held = ReadHeldSpots(settings_.fileName);
        if (held.fetchedFile && held.newestUtc >= 0)
            request.fromUtc = held.newestUtc - WatchOverlapSeconds;
    } catch (const platform::PlatformError& e) {
        // The file cannot be read now (taken away, replaced by a folder): tried
        // again later, as a network loss is.
        onFetched([&e] {
            FetchResult failed;
            failed.message = e.message();
            return failed;
        }());
        return;
    }
    request.toUtc = std::max(request.fromUtc + 1, now + 1);
    pollFromUtc_ = request.fromUtc;
    answer_.clear();
    fetch_.start(request, settings_.options, std::make_unique<AnswerInMemory>(&answer_));
}

void SpotWatch::onFetched(const FetchResult& result)
{
    if (!running_)
        return;
    polledOnce_ = true;
    last_.ok = result.ok;
    last_.message = result.message;
    last_.cutByLimit = result.cutByLimit;
    if (result.ok) {
        try {
            bool rewritten = false;
            const auto [rows, linesBefore] = store(answer_, pollFromUtc_, &rewritten);
            last_.newRows = rows;
            last_.linesBefore = rewritten ? 0 : linesBefore;
        } catch (const platform::PlatformError& e) {
            last_.ok = false;
            last_.message = e.message();
        }
    }
    answer_ = QByteArray();
    if (last_.ok) {
        failures_ = 0;
        // A limit that cut the answer leaves rows to come: the next poll goes
        // as soon as the minimum lets it.
        scheduleAfter(last_.cutByLimit ? settings_.minimumSeconds : settings_.everySeconds);
    } else {
        ++failures_;
        // 2, 4, 8 … minutes up to half an hour (scaled with the minimum in the
        // tests), never sooner than a busy server asked.
        const int maxBackoff = int(qint64(MaxWatchBackoffSeconds) * settings_.minimumSeconds / (MinimumWatchMinutes * 60));
        qint64 pause = settings_.minimumSeconds;
        for (int i = 1; i < failures_ && pause < maxBackoff; ++i)
            pause *= 2;
        pause = std::min<qint64>(pause, std::max(maxBackoff, settings_.minimumSeconds));
        if (result.retryAfterSeconds)
            pause = std::max<qint64>(pause, *result.retryAfterSeconds);
        scheduleAfter(int(pause));
    }
    last_.nextUtc = nextUtc_;
    emit polled(last_);
    emit statusChanged(status());
}

std::pair<qint64, qint64> SpotWatch::store(const QByteArray& answer, qint64 fromUtc, bool* rewritten)
{
    QSet<QByteArray> keys;
    const HeldSpots held = ReadHeldSpots(settings_.fileName, fromUtc, &keys);
    QByteArray rows;
    qint64 count = 0;
    qsizetype start = answer.indexOf('\n') + 1; // past the header
    for (qsizetype end; start > 0 && (end = answer.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArrayView line = QByteArrayView(answer).sliced(start, end - start);
        const QByteArray key = SpotRowKey(line);
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        rows.append(line.data(), line.size() + 1); // with its line break
        ++count;
    }
    if (!held.fetchedFile) {
        // A file of another kind, or none: written anew, as a fetch writes it,
        // the previous one kept as its backup.
        SpotFileOutput output(settings_.fileName);
        const QByteArray header = QByteArray(FetchColumns) + '\n';
        output.write(header.constData(), std::size_t(header.size()));
        output.write(rows.constData(), std::size_t(rows.size()));
        output.commit();
        *rewritten = true;
        return {count, 0};
    }
    if (!rows.isEmpty() || held.wholeBytes < held.bytes)
        appendOnDisk(settings_.fileName, held.wholeBytes, held.bytes, rows);
    return {count, held.lines};
}

void SpotWatch::scheduleAfter(int seconds)
{
    qint64 due = QDateTime::currentSecsSinceEpoch() + seconds;
    if (settings_.minimumSeconds >= MinimumWatchMinutes * 60) {
        // Stations upload their decodes at the even minutes: a poll then would
        // miss the newest slot and meet everybody else's polls.
        constexpr qint64 Cycle = 120;
        std::uniform_int_distribution<int> offset(30, 90);
        qint64 at = due - due % Cycle + offset(random_);
        if (at < due)
            at += Cycle;
        due = at;
    }
    nextUtc_ = due;
}

} // namespace kovrim
