/*
 * Runs a report's views one query at a time, reads each answer into ReportAnswers, emits viewReady
 * for each view and emits finished once. start builds every view's SQL into queue_ before anything
 * is sent, then schedules the first step on the event loop. next answers queued views from the
 * cache while it can, then hands the first view the cache lacks to SpotFetch. SpotFetch's finished
 * signal comes back through onFetched to take and then to next. take parses the front view's
 * answer and pops it, so the queue's front is always the view being asked. A generation counter
 * makes steps scheduled by an earlier start, or before a cancel, do nothing.
 */
#include "ReportRun.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace kovrim {

namespace {

struct ViewName {
    ReportView view;
    const char* name;
};

// The short names. ReportViewName and ReportViewOfName search this table in both directions, so a
// view missing here has no name.
constexpr ViewName Names[] = {
    {ReportView::Hours, "hours"},
    {ReportView::BestDx, "best-dx"},
    {ReportView::SnrDistance, "snr"},
    {ReportView::Ab, "ab"},
};

const char* HeaderOf(ReportView view)
{
    switch (view) {
    case ReportView::Hours: return HourColumns;
    case ReportView::BestDx: return BestDxColumns;
    case ReportView::SnrDistance: return SnrColumns;
    case ReportView::Ab: return AbColumns;
    }
    // Reached only for a value that is none of the four views.
    return "";
}

/// The rows a view's answer holds at most: its limit and the one more that
/// tells the cut.
qint64 RowsAsked(ReportView view)
{
    // A limit L asks for L + 1 rows; ParseAnswer marks the answer as cut when that extra row
    // arrives.
    return (view == ReportView::SnrDistance ? ReportSnrPointLimit : ReportRowLimit) + 1;
}

} // namespace

const std::vector<ReportView>& ReportViews()
{
    // Same order as the window's tabs, which ReportWindow::draw and currentView rely on.
    static const std::vector<ReportView> views{ReportView::Hours, ReportView::BestDx, ReportView::SnrDistance,
                                               ReportView::Ab};
    return views;
}

QString ReportViewName(ReportView view)
{
    for (const ViewName& n : Names)
        if (n.view == view)
            return QString::fromLatin1(n.name);
    return {};
}

std::optional<ReportView> ReportViewOfName(const QString& name)
{
    for (const ViewName& n : Names)
        if (name == QLatin1String(n.name))
            return n.view;
    return std::nullopt;
}

BuiltQuery BuildReportQuery(ReportView view, const ReportRequest& request, const AbRequest& ab)
{
    switch (view) {
    case ReportView::Hours: return BuildHourQuery(request);
    case ReportView::BestDx: return BuildBestDxQuery(request);
    case ReportView::SnrDistance: return BuildSnrDistanceQuery(request);
    case ReportView::Ab: return BuildAbQuery(ab);
    }
    return {{}, QStringLiteral("No such view")};
}

ReportRun::ReportRun(ReportCache* cache, QObject* parent) : QObject(parent), cache_(cache), fetch_(new SpotFetch(this))
{
    // The fetch is a child of this run, and its finished signal drives every step that follows a
    // server request.
    connect(fetch_, &SpotFetch::finished, this, &ReportRun::onFetched);
}

ReportRun::~ReportRun() = default;

void ReportRun::start(const ReportRequest& request, const AbRequest& ab, const std::vector<ReportView>& views,
                      const SpotFetch::Options& options)
{
    // A report still running is ended first and emits its own finished.
    cancel();
    options_ = options;
    // The caller's byte limit can only be lowered here, to at most ReportMaxAnswerBytes.
    options_.maxBytes = std::min(options.maxBytes, ReportMaxAnswerBytes);
    answers_ = {};
    outcome_ = {};
    queue_.clear();
    running_ = true;
    // Every query is built before the first goes out: a request that cannot be
    // asked whole is not asked at all.
    QString refusal = views.empty() ? QStringLiteral("No view is asked for") : QString();
    for (ReportView view : views) {
        if (!refusal.isEmpty())
            break;
        // A view asked for twice is queued once.
        if (std::any_of(queue_.begin(), queue_.end(), [view](const auto& q) { return q.first == view; }))
            continue;
        const BuiltQuery query = BuildReportQuery(view, request, ab);
        if (!query.error.isEmpty())
            refusal = query.error;
        // The failing view is queued too, but any refusal clears the queue below.
        queue_.emplace_back(view, query.sql);
    }
    // What this start leaves to the event loop belongs to it alone: a start
    // before then replaces it.
    const quint64 generation = ++generation_;
    if (!refusal.isEmpty()) {
        queue_.clear();
        // Even a refusal is reported from the event loop, so finished never comes before start
        // returns.
        QTimer::singleShot(0, this, [this, refusal, generation] {
            if (generation != generation_)
                return;
            ReportOutcome refused;
            refused.message = refusal;
            end(refused);
        });
        return;
    }
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_)
            next();
    });
}

void ReportRun::cancel()
{
    if (!running_)
        return;
    if (fetch_->running()) {
        fetch_->cancel(); // onFetched ends the report
        return;
    }
    queue_.clear();
    ++generation_; // the first step, still waiting in the event loop, is not taken
    // Starts from the outcome so far, so the cancelled outcome still counts requests, cache hits
    // and bytes.
    ReportOutcome cancelled = outcome_;
    cancelled.cancelled = true;
    cancelled.message = QStringLiteral("The report was cancelled");
    end(cancelled);
}

void ReportRun::next()
{
    // A step left over from a run that was cancelled or has ended does nothing.
    if (!running_)
        return;
    // Answers kept from the last ten minutes are read at once; the first view
    // not kept goes to the server.
    while (!queue_.empty()) {
        const auto& [view, sql] = queue_.front();
        // Without a cache, every view goes to the server.
        const std::optional<QByteArray> kept = cache_ ? cache_->find(sql) : std::nullopt;
        if (!kept)
            break;
        ++outcome_.cached;
        // take pops the front view, so the loop moves on to the next one. A refused cached answer
        // has already ended the report.
        if (!take(*kept))
            return;
    }
    if (queue_.empty()) {
        ReportOutcome done = outcome_;
        done.ok = true;
        end(done);
        return;
    }
    const auto& [view, sql] = queue_.front();
    // answer_ collects the new answer through the AnswerBuffer handed to the fetch.
    answer_.clear();
    ++outcome_.requests;
    fetch_->startQuery(sql, QByteArray(HeaderOf(view)), RowsAsked(view), options_,
                       std::make_unique<AnswerBuffer>(&answer_));
}

void ReportRun::onFetched(const FetchResult& result)
{
    if (!running_)
        return;
    outcome_.bytes += result.bytes;
    if (!result.ok) {
        queue_.clear();
        ReportOutcome failed = outcome_;
        failed.cancelled = result.cancelled;
        failed.message = result.cancelled ? QStringLiteral("The report was cancelled") : result.message;
        failed.retryAfterSeconds = result.retryAfterSeconds;
        end(failed);
        return;
    }
    // Copied before take, because take erases the front entry.
    const QString sql = queue_.front().second;
    // The fetch lets the row that tells the cut through; the reader counts
    // it as the one beyond the limit.
    if (!take(answer_))
        return;
    // Only an answer that was read without error is kept, so a refused answer is asked of the
    // server again next time.
    if (cache_)
        cache_->keep(sql, answer_);
    next();
}

bool ReportRun::take(const QByteArray& answer)
{
    const ReportView view = queue_.front().first;
    QString error;
    switch (view) {
    // The view's slot is set even when its answer is refused, holding the error and no rows.
    case ReportView::Hours: error = (answers_.hours = ParseHourAnswer(answer))->error; break;
    case ReportView::BestDx: error = (answers_.bestDx = ParseBestDxAnswer(answer))->error; break;
    case ReportView::SnrDistance: error = (answers_.snr = ParseSnrAnswer(answer))->error; break;
    case ReportView::Ab: error = (answers_.ab = ParseAbAnswer(answer))->error; break;
    }
    if (!error.isEmpty()) {
        queue_.clear();
        ReportOutcome refused = outcome_;
        refused.message = error;
        end(refused);
        return false;
    }
    // Popped only after a successful read, so the front stays the view whose answer is in hand.
    queue_.erase(queue_.begin());
    emit viewReady(view);
    return true;
}

void ReportRun::end(ReportOutcome outcome)
{
    // Cleared before the signal, so a slot that calls start from it finds no report running.
    running_ = false;
    emit finished(outcome);
}

} // namespace kovrim
