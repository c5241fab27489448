// Times the spot batch ("go"), the real handler, against a floor: the same end
// circles, lines and "Tx" marks drawn straight onto a 1158 × 1158 image with
// QPainter, with the end points, widths and mark places worked out beforehand.
// Batch and floor run alternately in one process, so that a busy machine slows
// both alike; the ratio is taken run by run. The spot files are logs of a few
// thousand stations, some heard far more often than others, with SNRs that reach
// all three line widths. Sizes of 1,000, 10,000 and 100,000 lines all involve
// home; the million-line file has one line in ten that does. Each size runs in a
// child process of its own, so its peak memory is its own.
// Usage: bench_batch [--lines N] [--home-every K] [--repeats R]

#include "BenchSupport.h"

#include "geodesy/Constants.h"
#include "geodesy/MapGeometry.h"
#include "mainwindow/TForm01.h"
#include "map/MapView.h"
#include "map/PathPainter.h"
#include "spots/SpotLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace kovrim;

namespace {

// Starts the peak-memory count afresh (Linux 4.0 and later), so that writing the
// spot file and preparing the floor do not count.
void resetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

// What the batch draws for one spot, worked out beforehand.
struct FloorPath {
    PixelPoint end;
    int width = 3;
    int weight = 1;     // clamped: the gap between end and mark
    bool mark = false;  // "Tx": the spot was received at home
};

std::vector<FloorPath> floorPaths(const QString& fileName)
{
    long double latMe = 0, lonMe = 0;
    GridToLatLon(bench::HomeLocator, latMe, lonMe);
    std::vector<FloorPath> paths;
    std::ifstream file(fileName.toStdString());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        SpotFields f;
        if (!SplitSpotLine(UpperAscii(line), f))
            continue;
        const bool homeSent = f.TxGrid.rfind(bench::HomeLocator, 0) == 0;
        if (!homeSent && f.RxGrid.rfind(bench::HomeLocator, 0) != 0)
            continue; // not drawn by the batch either
        long double lat = 0, lon = 0;
        GridToLatLon(homeSent ? f.RxGrid : f.TxGrid, lat, lon);
        const GreatCircle gc = SolveGreatCircle(latMe, lonMe, lat, lon);
        const PathPen pen = PathPenForWeight((5 * std::stoi(f.SnrDb) + 150) / 30);
        paths.push_back({ProjectToFullMap(gc.distanceKm, gc.alpha, 20000), pen.width(), pen.weight, !homeSent});
    }
    return paths;
}

// The floor: QPainter drawing each end circle, each "Tx" mark and each line, in
// the batch's order and colours (spot file 1 on a named background).
double floorMs(const std::vector<FloorPath>& paths)
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QFont font = FullMapFont();
    const QFontMetrics metrics(font);
    const QString tx = QStringLiteral("Tx");
    const int t = metrics.horizontalAdvance(tx);
    const int ascent = metrics.ascent();
    const QColor pathColor(0, 0, 160);
    const QColor brush(Qt::yellow);

    QElapsedTimer timer;
    timer.start();
    QPainter p(&image);
    p.setBrush(brush);
    p.setFont(font);
    p.setBackground(brush);
    for (const FloorPath& path : paths) {
        const QPen pen(pathColor, path.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawEllipse(QRect(path.end.x - 6, path.end.y - 6, 12, 12));
        if (path.mark) {
            p.setPen(Qt::black);
            p.setBackgroundMode(Qt::OpaqueMode);
            const int left = path.end.x < FullMapCentre ? path.end.x - 1 - t - path.weight : path.end.x + path.weight + 1;
            p.drawText(left, path.end.y - 8 + ascent, tx);
            p.setBackgroundMode(Qt::TransparentMode);
            p.setPen(pen);
        }
        p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(path.end.x, path.end.y));
    }
    p.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct BatchRun {
    double ms = 0;
    int markers = 0;
};

BatchRun batchMs()
{
    TForm01 window;
    window.show();
    QApplication::processEvents();
    window.RB1->setChecked(true); // loads t1.txt
    QElapsedTimer timer;
    timer.start();
    window.BtGoClick();
    window.Image1->repaint(); // the markers are painted with the view
    return {double(timer.nsecsElapsed()) / 1e6, window.Markers.count()};
}

int runOne(int lines, int homeEvery, int repeats)
{
    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    bench::writeStationSpotFile(QStringLiteral("t1.txt"), lines, homeEvery);
    const std::vector<FloorPath> paths = floorPaths(QStringLiteral("t1.txt"));
    int widths[12] = {};
    int marks = 0;
    for (const FloorPath& p : paths) {
        ++widths[p.width];
        marks += p.mark;
    }

    resetPeakRss();
    std::vector<double> batch, floor, ratio;
    int markers = 0;
    for (int r = 0; r < repeats; ++r) {
        // Alternate which of the two goes first, so neither always meets a warmer cache.
        double b = 0, f = 0;
        if (r % 2 == 0) {
            const BatchRun run = batchMs();
            b = run.ms;
            markers = run.markers;
            f = floorMs(paths);
        } else {
            f = floorMs(paths);
            const BatchRun run = batchMs();
            b = run.ms;
            markers = run.markers;
        }
        batch.push_back(b);
        floor.push_back(f);
        ratio.push_back(b / f);
    }
    const Spread b = spread(batch), f = spread(floor), q = spread(ratio);
    std::printf("%8d lines %7zu drawn (w3 %zu%% w7 %zu%% w11 %zu%%, Tx %zu%%) %5d markers\n", lines, paths.size(),
                100 * std::size_t(widths[3]) / std::max<std::size_t>(1, paths.size()),
                100 * std::size_t(widths[7]) / std::max<std::size_t>(1, paths.size()),
                100 * std::size_t(widths[11]) / std::max<std::size_t>(1, paths.size()),
                100 * std::size_t(marks) / std::max<std::size_t>(1, paths.size()), markers);
    std::printf("   batch %9.1f ms (%9.1f .. %9.1f)  %6.2f us/line %6.2f us/drawn\n", b.median, b.min, b.max,
                b.median * 1000.0 / lines, b.median * 1000.0 / std::max<std::size_t>(1, paths.size()));
    std::printf("   floor %9.1f ms (%9.1f .. %9.1f)  %6.2f us/drawn\n", f.median, f.min, f.max,
                f.median * 1000.0 / std::max<std::size_t>(1, paths.size()));
    std::printf("   ratio %9.2f    (%9.2f .. %9.2f)  of %d runs; peak memory %.1f MB\n", q.median, q.min, q.max, repeats,
                bench::statusKb("VmHWM:") / 1024.0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int repeatsAt = args.indexOf(QStringLiteral("--repeats"));
    const int repeats = repeatsAt > 0 ? std::max(1, args.value(repeatsAt + 1).toInt()) : 5;
    const int linesAt = args.indexOf(QStringLiteral("--lines"));
    const int homeAt = args.indexOf(QStringLiteral("--home-every"));
    const int homeEvery = homeAt > 0 ? std::max(1, args.value(homeAt + 1).toInt()) : 1;
    if (linesAt > 0)
        return runOne(args.value(linesAt + 1).toInt(), homeEvery, repeats);

    std::printf("spot batch (\"go\") against the QPainter floor; medians (min .. max) of %d alternating runs\n", repeats);
    std::fflush(stdout);
    const struct {
        int lines, homeEvery;
    } runs[] = {{1000, 1}, {10000, 1}, {100000, 1}, {1000000, 10}};
    for (const auto& run : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.start(QApplication::applicationFilePath(),
                    {QStringLiteral("--lines"), QString::number(run.lines), QStringLiteral("--home-every"),
                     QString::number(run.homeEvery), QStringLiteral("--repeats"), QString::number(repeats)});
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return child.exitCode();
    }
    return 0;
}
