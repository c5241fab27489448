// Saving a playback as an animated WebP: 30 frames of the largest map, 1158 ×
// 1158 pixels, each the same background under a few hundred paths, a sliding
// window over the spots as the time view plays them, so that a frame shares
// most of its paths with the one before. The frames are drawn once, before
// timing; what is timed is encoding and writing the file. Reported: the time a
// frame (ms_per_frame), the size of the file (bytes) and how far the memory of
// the process rose above the drawn frames while saving (peak_mb): what the
// encoder keeps, which must not grow as a frame for every frame.

#include "platform/AnimatedWebp.h"

#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kovrim::platform;

namespace {

constexpr int Side = 1158;
constexpr int FrameCount = 30;
constexpr int PathsPerFrame = 300;
constexpr int PathsAdded = 20; // new paths a frame; as many of the oldest go

QImage background()
{
    QImage image(Side, Side, QImage::Format_RGB32);
    image.fill(QColor(20, 40, 90));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(0, Side), radius(30, 160), wobble(0.6, 1.4);
    // Land: irregular blobs.
    painter.setPen(QPen(QColor(160, 150, 110), 1));
    painter.setBrush(QColor(70, 110, 60));
    for (int blob = 0; blob < 40; ++blob) {
        const QPointF centre(place(random), place(random));
        const double r = radius(random);
        QPolygonF outline;
        for (int k = 0; k < 48; ++k) {
            const double angle = k * 2 * M_PI / 48;
            outline << centre + QPointF(std::cos(angle), std::sin(angle)) * r * wobble(random);
        }
        painter.drawPolygon(outline);
    }
    // Distance rings and bearings from home in the middle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 200, 200, 120), 1));
    for (int ring = 1; ring <= 8; ++ring)
        painter.drawEllipse(QPointF(Side / 2.0, Side / 2.0), ring * Side / 16.0, ring * Side / 16.0);
    for (int bearing = 0; bearing < 360; bearing += 30) {
        const double a = bearing * M_PI / 180;
        painter.drawLine(QPointF(Side / 2.0, Side / 2.0),
                         QPointF(Side / 2.0 + std::sin(a) * Side / 2.0, Side / 2.0 - std::cos(a) * Side / 2.0));
    }
    return image;
}

/// The frames of a playback: the background under a window of spot paths.
const std::vector<QImage>& frames()
{
    static const std::vector<QImage> all = [] {
        const QImage ground = background();
        std::mt19937 random(11);
        std::uniform_real_distribution<double> place(20, Side - 20), bend(-120, 120);
        const QColor bands[] = {QColor(255, 80, 80), QColor(255, 200, 0), QColor(80, 255, 120),
                                QColor(80, 200, 255), QColor(220, 120, 255)};
        const QPointF home(Side / 2.0, Side / 2.0);
        struct Spot {
            QPainterPath path;
            QColor colour;
        };
        std::vector<Spot> spots;
        for (int i = 0; i < PathsPerFrame + PathsAdded * FrameCount; ++i) {
            const QPointF end(place(random), place(random));
            const QPointF middle = (home + end) / 2 + QPointF(bend(random), bend(random));
            QPainterPath path(home);
            path.quadTo(middle, end);
            spots.push_back({path, bands[i % 5]});
        }
        std::vector<QImage> result;
        for (int f = 0; f < FrameCount; ++f) {
            QImage frame = ground.copy();
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            for (int i = f * PathsAdded; i < f * PathsAdded + PathsPerFrame; ++i) {
                painter.setPen(QPen(spots[std::size_t(i)].colour, 1.5));
                painter.drawPath(spots[std::size_t(i)].path);
                painter.drawEllipse(spots[std::size_t(i)].path.currentPosition(), 2.5, 2.5);
            }
            result.push_back(frame);
        }
        return result;
    }();
    return all;
}

/// A figure of this process from /proc/self/status in kB; −1 when it is not there.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

/// Lowers the peak resident memory the system reports to the present one. The
/// free memory the heap still holds from an earlier run goes back to the system
/// first: a run that reused it would seem to take nothing.
void resetPeakMemory()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_SaveAnimatedWebp(benchmark::State& state)
{
    const std::vector<QImage>& playback = frames();
    AnimatedWebpWriter::Options options;
    options.lossless = state.range(0) != 0;
    options.quality = float(state.range(1));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("playback.webp"));
    resetPeakMemory();
    const long residentKb = statusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        AnimatedWebpWriter writer(file, QSize(Side, Side), options);
        for (const QImage& frame : playback)
            writer.addFrame(frame, 200);
        writer.commit();
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["ms_per_frame"] = elapsed.count() / double(state.iterations() * FrameCount);
    state.counters["bytes"] = double(QFileInfo(file).size());
    state.counters["peak_mb"] = double(statusKb("VmHWM:") - residentKb) / 1024;
}
BENCHMARK(BM_SaveAnimatedWebp)
    ->ArgNames({"lossless", "quality"})
    ->Args({1, 90})
    ->Args({1, 25})
    ->Args({0, 90})
    ->Args({0, 75})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // drawing the frames needs no screen
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
