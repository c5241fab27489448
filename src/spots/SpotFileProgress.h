#pragma once
// Progress of loading a spot file or drawing a batch of spots, for the few that
// take long: an archive of ten million rows, say. The work runs inside one
// handler and the event loop waits until it ends, so that no other handler can
// run in between; the bar is therefore painted at once on each step rather than
// when the loop comes round.

#include <QElapsedTimer>
#include <QRect>
#include <QtGlobal>

#include <optional>

class QProgressBar;
class QWidget;

namespace kovrim {

class SpotFileProgress {
public:
    /// Work that shows longer than this gets a bar (milliseconds).
    static constexpr int ShowDelayMs = 500;
    /// The bar is painted no more often than this while the work runs (milliseconds).
    static constexpr int RepaintIntervalMs = 50;

    /// Starts the clock. The bar, when it comes, is a child of `window` lying on
    /// `area` (window coordinates).
    SpotFileProgress(QWidget* window, QRect area);
    /// Removes the bar, however the work ended.
    ~SpotFileProgress();
    SpotFileProgress(const SpotFileProgress&) = delete;
    SpotFileProgress& operator=(const SpotFileProgress&) = delete;

    /// `done` of `total` units are done; shows and paints the bar when it is due.
    void step(qint64 done, qint64 total);

    /// The bar, while it is shown; nullptr before and after.
    QProgressBar* bar() const { return bar_; }

    /// Tests show the bar without waiting; nullopt restores ShowDelayMs.
    static void setShowDelayForTests(std::optional<int> milliseconds);

private:
    QWidget* window_;
    QRect area_;
    QElapsedTimer clock_;
    qint64 lastPaintMs_ = 0;
    QProgressBar* bar_ = nullptr;
};

} // namespace kovrim
