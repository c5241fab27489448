#pragma once
// One report asked of the spot database: the views' queries sent one after the
// other through the fetch's own path (the same address form, proxies, TLS,
// limits, errors and cancel), each answer read whole into its rows. An answer
// asked within the last ten minutes comes from the cache instead, so going back
// and forth costs the public server nothing. Everything is checked before the
// first request goes out, so a report is asked whole or not at all.

#include "fetch/SpotFetch.h"
#include "report/ReportCache.h"
#include "report/ReportQuery.h"
#include "report/ReportResult.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace kovrim {

enum class ReportView {
    Hours,       ///< spots by band and hour of day
    BestDx,      ///< the best DX per band and day
    SnrDistance, ///< SNR against distance
    Ab,          ///< the A/B comparison
};

/// Every view, in the order the report shows them.
const std::vector<ReportView>& ReportViews();
/// The view's short name, as the command line and saved files name it:
/// "hours", "best-dx", "snr", "ab".
QString ReportViewName(ReportView view);
/// The view of a short name, or nothing.
std::optional<ReportView> ReportViewOfName(const QString& name);

/// The query of a view: BuildAbQuery for Ab, the others from `request`.
BuiltQuery BuildReportQuery(ReportView view, const ReportRequest& request, const AbRequest& ab);

/// The views' rows, each once its answer has come.
struct ReportAnswers {
    std::optional<Parsed<HourRow>> hours;
    std::optional<Parsed<BestDxRow>> bestDx;
    std::optional<Parsed<SnrPoint>> snr;
    std::optional<Parsed<AbCount>> ab;
};

/// What a report came to.
struct ReportOutcome {
    bool ok = false;
    bool cancelled = false;
    QString message; ///< why it failed; empty on success
    int requests = 0; ///< requests sent to the server
    int cached = 0;   ///< views answered from the cache
    qint64 bytes = 0; ///< bytes of the answers received
    /// The wait a busy server asked for (Retry-After), in seconds.
    std::optional<int> retryAfterSeconds;
};

/// The largest answer a view may send: its rows are limited to a few thousand,
/// so anything near this is no answer of these queries.
inline constexpr qint64 ReportMaxAnswerBytes = 8LL * 1024 * 1024;

class ReportRun : public QObject {
    Q_OBJECT
public:
    /// `cache` is shared by the runs of a window or tool; none keeps nothing.
    explicit ReportRun(ReportCache* cache, QObject* parent = nullptr);
    ~ReportRun() override;

    /// Asks `views` (each at most once) in the order given; a report still
    /// running is cancelled first. `request` is checked
    /// when a view other than Ab is asked, `ab` when Ab is. `finished` is emitted
    /// exactly once, from the event loop; `viewReady` before it for each view
    /// whose answer came and was read.
    void start(const ReportRequest& request, const AbRequest& ab, const std::vector<ReportView>& views,
               const SpotFetch::Options& options);
    /// Ends a running report as cancelled; the views already read stay.
    void cancel();
    bool running() const { return running_; }
    const ReportAnswers& answers() const { return answers_; }

signals:
    void viewReady(kovrim::ReportView view);
    void finished(const kovrim::ReportOutcome& outcome);

private:
    void next();
    void onFetched(const kovrim::FetchResult& result);
    /// Reads the answer of the current view; false when it is refused.
    bool take(const QByteArray& answer);
    void end(ReportOutcome outcome);

    ReportCache* cache_;
    SpotFetch* fetch_;
    SpotFetch::Options options_;
    std::vector<std::pair<ReportView, QString>> queue_; ///< the views still to ask, with their SQL
    QByteArray answer_;
    ReportAnswers answers_;
    ReportOutcome outcome_;
    bool running_ = false;
    quint64 generation_ = 0; ///< counts the starts and cancels
};

} // namespace kovrim
