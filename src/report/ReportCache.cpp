/*
 * Every find and keep first reads the clock and drops the entries that have expired, so entries
 * only go away during these calls; keep stamps its entry with that same reading.
 */
#include "ReportCache.h"

#include <QDeadlineTimer>

namespace kovrim {

ReportCache::ReportCache(Clock clock) : clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); };
}

std::optional<QByteArray> ReportCache::find(const QString& sql)
{
    const qint64 now = clock_();
    dropExpired(now);
    const auto it = entries_.constFind(sql);
    if (it == entries_.constEnd())
        return std::nullopt;
    return it->answer;
}

void ReportCache::keep(const QString& sql, const QByteArray& answer)
{
    const qint64 now = clock_();
    dropExpired(now);
    entries_.insert(sql, Entry{answer, now});
}

void ReportCache::dropExpired(qint64 nowMs)
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An entry kept at 0 ms is dropped from 600000 ms on, so it is found for just under ten
        // minutes.
        if (nowMs - it->keptMs >= LifetimeMs)
            it = entries_.erase(it);
        else
            ++it;
    }
}

} // namespace kovrim
