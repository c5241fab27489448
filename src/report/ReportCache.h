#pragma once
// The answers of the report's queries kept for ten minutes, so that going back
// and forth between views and periods does not ask the public server again.
// Keyed by the query's text: the same text asks the same question. Held in
// memory only; the clock can be replaced, so that tests can let time pass.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace kovrim {

class ReportCache {
public:
    /// Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    static constexpr qint64 LifetimeMs = 10 * 60 * 1000;

    /// `clock`: the steady clock of the process when none is given.
    explicit ReportCache(Clock clock = {});

    /// The answer kept for `sql`, while it is younger than LifetimeMs.
    std::optional<QByteArray> find(const QString& sql);
    /// Keeps `answer` for `sql`, replacing an older one; drops the expired ones.
    void keep(const QString& sql, const QByteArray& answer);
    qsizetype size() const { return entries_.size(); }

private:
    struct Entry {
        QByteArray answer;
        qint64 keptMs = 0;
    };
    void dropExpired(qint64 nowMs);

    Clock clock_;
    QHash<QString, Entry> entries_;
};

} // namespace kovrim
