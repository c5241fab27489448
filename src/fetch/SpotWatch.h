#pragma once
// Watching the spot database: the spots involving home are fetched again and
// again into a spot file, so that the map keeps itself up to date. Each poll asks
// from half an hour before the newest spot the file holds (uploads come late)
// up to now, and appends only the rows the file does not hold yet, in one write
// that is on the disk before the poll counts as done. A failure of any kind
// (network, server, a suspended machine) only delays the next poll, with a
// growing pause; the first poll that gets through asks from the newest spot held
// again, so nothing in between is missed. The public server is shared by all its
// users, so polls never come closer than two minutes, and fall at a random
// second away from the even minutes, when stations upload.

#include "fetch/SpotFetch.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <random>
#include <utility>

namespace kovrim {

inline constexpr int DefaultWatchMinutes = 4;
inline constexpr int MinimumWatchMinutes = 2;
/// How far before the newest spot held each poll asks again: late uploads.
inline constexpr qint64 WatchOverlapSeconds = 30 * 60;
/// The longest pause after failures.
inline constexpr int MaxWatchBackoffSeconds = 30 * 60;

struct WatchSettings {
    QString fileName;
    /// Home, band, direction and row limit of every poll; `fromUtc` is where the
    /// first poll starts when the file holds no fetched spot yet.
    FetchRequest request;
    SpotFetch::Options options;
    int everySeconds = DefaultWatchMinutes * 60;
    /// The shortest pause between polls. Only the tests lower it, to run many
    /// polls in seconds; below two minutes the polls are not moved off the even
    /// minutes either.
    int minimumSeconds = MinimumWatchMinutes * 60;
};

/// What one poll came to.
struct WatchPoll {
    bool ok = false;
    QString message;        ///< why it failed
    qint64 atUtc = 0;       ///< when it was sent
    qint64 newRows = 0;     ///< rows appended
    qint64 linesBefore = 0; ///< lines of the file before the rows were appended (0: written anew)
    bool cutByLimit = false;
    qint64 nextUtc = 0;     ///< when the next poll is due
};

/// The rows of a fetched spot file that matter to the next poll.
struct HeldSpots {
    bool fetchedFile = false; ///< the file starts with the header a fetch writes
    qint64 newestUtc = -1;    ///< the newest spot's time; -1 for none
    qint64 lines = 0;         ///< whole lines (ended by a line break)
    qint64 wholeBytes = 0;    ///< bytes up to the end of the last whole line
    qint64 bytes = 0;         ///< the file's size
};

/// Reads what the watch needs of a spot file: whether it is a fetched file, its
/// newest spot, and where its last whole line ends (a crash mid-write may have
/// left a part of a line after it, which is no spot). When `keysFrom` is given,
/// the identities of the rows from that time on are added to `keys`. A missing
/// file holds nothing. Throws platform::PlatformError when it cannot be read.
HeldSpots ReadHeldSpots(const QString& fileName, qint64 keysFrom = -1, QSet<QByteArray>* keys = nullptr);

/// A row's identity: two rows are the same spot when their time, band,
/// transmitting and receiving call, frequency and SNR are equal. Empty for a line
/// that is no row of a fetch.
QByteArray SpotRowKey(QByteArrayView row);

/// Seconds since 1970 of a fetch row's "YYYY-MM-DD hh:mm:ss" time (UTC); -1 if
/// the text is no such time.
qint64 FetchRowTime(QByteArrayView text);

class SpotWatch : public QObject {
    Q_OBJECT
public:
    explicit SpotWatch(QObject* parent = nullptr);
    ~SpotWatch() override;

    /// Starts watching: the first poll goes at once. The reason it cannot start
    /// (a pause shorter than the minimum, a request that cannot be asked), or
    /// nothing.
    QString start(const WatchSettings& settings);
    /// Ends the watch; a poll in flight is cancelled and writes nothing.
    void stop();
    bool running() const { return running_; }
    bool polling() const { return fetch_.running(); }
    /// "watching: last poll 14:06 UTC, 12 new, next 14:10".
    QString status() const;
    const WatchSettings& settings() const { return settings_; }
    int failures() const { return failures_; }
    qint64 nextPollUtc() const { return nextUtc_; }

signals:
    void polled(const kovrim::WatchPoll& poll);
    void statusChanged(const QString& status);

private:
    void tick();
    void poll();
    void onFetched(const FetchResult& result);
    /// Appends the answer's new rows; the rows appended and the lines before.
    std::pair<qint64, qint64> store(const QByteArray& answer, qint64 fromUtc, bool* rewritten);
    void scheduleAfter(int seconds);

    WatchSettings settings_;
    SpotFetch fetch_;
    QTimer tick_;
    bool running_ = false;
    int failures_ = 0;
    qint64 nextUtc_ = 0;
    qint64 pollFromUtc_ = 0;
    QByteArray answer_;
    WatchPoll last_;
    bool polledOnce_ = false;
    std::mt19937 random_;
};

} // namespace kovrim
