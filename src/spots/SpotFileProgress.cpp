#include "SpotFileProgress.h"

#include <QProgressBar>
#include <QWidget>

#include <algorithm>

namespace kovrim {

namespace {
std::optional<int>& delayOverride()
{
    static std::optional<int> value;
    return value;
}
} // namespace

SpotFileProgress::SpotFileProgress(QWidget* window, QRect area) : window_(window), area_(area) { clock_.start(); }

SpotFileProgress::~SpotFileProgress() { delete bar_; }

void SpotFileProgress::setShowDelayForTests(std::optional<int> milliseconds) { delayOverride() = milliseconds; }

void SpotFileProgress::step(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    const qint64 now = clock_.elapsed();
    if (now < delayOverride().value_or(ShowDelayMs))
        return;
    if (bar_ && now - lastPaintMs_ < RepaintIntervalMs)
        return;
    if (!bar_) {
        bar_ = new QProgressBar(window_);
        bar_->setObjectName(QStringLiteral("PbSpots"));
        bar_->setRange(0, 1000);
        bar_->setGeometry(area_);
        bar_->show();
        bar_->raise();
    }
    bar_->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
    bar_->repaint();
    lastPaintMs_ = now;
}

} // namespace kovrim
