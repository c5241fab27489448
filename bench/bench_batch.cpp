// Times the spot batch ("go") on generated files of 1,000, 10,000 and 100,000 lines,
// all involving home, against a floor: the same lines and end circles drawn straight
// onto a 1158 × 1158 image with QPainter. Each size runs in a child process so its
// peak memory is its own. A last run takes a file of a million lines of which one
// in ten involves home: it must load and run through without trouble.
// Usage: bench_batch [--lines N] [--home-every K] [--repeats R]

#include "BenchSupport.h"

#include "geodesy/Constants.h"
#include "geodesy/MapGeometry.h"
#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "map/MapView.h"
#include "map/PathPainter.h"
#include "spots/SpotLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace kovrim;

namespace {

long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The floor: only the drawing, with the end points and widths worked out beforehand.
double floorMs(const QStringList& lines, long double latMe, long double lonMe)
{
    struct Path {
        PixelPoint end;
        int width;
    };
    std::vector<Path> paths;
    for (const QString& l : lines) {
        SpotFields f;
        SplitSpotLine(UpperAscii(l.toStdString()), f);
        const bool homeSent = f.TxGrid.rfind("JO31LE", 0) == 0;
        if (!homeSent && f.RxGrid.rfind("JO31LE", 0) != 0)
            continue; // not drawn by the batch either
        const std::string& other = homeSent ? f.RxGrid : f.TxGrid;
        long double lat = 0, lon = 0;
        GridToLatLon(other, lat, lon);
        const GreatCircle gc = SolveGreatCircle(latMe, lonMe, lat, lon);
        const int weight = (5 * std::stoi(f.SnrDb) + 150) / 30;
        paths.push_back({ProjectToFullMap(gc.distanceKm, gc.alpha, 20000), PathPenForWeight(weight).width()});
    }
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QElapsedTimer t;
    t.start();
    QPainter p(&image);
    p.setBrush(Qt::yellow);
    for (const Path& path : paths) {
        p.setPen(QPen(QColor(0, 0, 160), path.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QRect(path.end.x - 6, path.end.y - 6, 12, 12));
        p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(path.end.x, path.end.y));
    }
    p.end();
    return t.nsecsElapsed() / 1e6;
}

int runOne(int lines, int homeEvery, int repeats)
{
    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    bench::writeSpotFile(QStringLiteral("t1.txt"), lines, homeEvery);

    std::vector<double> batch, floor, load;
    int markers = 0;
    for (int r = 0; r < repeats; ++r) {
        TForm01 window;
        window.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        window.RB1->setChecked(true); // loads t1.txt
        load.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        window.BtGoClick();
        window.Image1->repaint(); // the markers are painted with the view
        batch.push_back(t.nsecsElapsed() / 1e6);
        markers = window.Markers.count();
        floor.push_back(floorMs(window.ListBox1->lines(), window.LatMe, window.LonMe));
    }
    const double b = median(batch), f = median(floor);
    std::printf("%8d lines (%6d drawn)  load %7.1f ms  batch %9.1f ms  %6.2f us/line  floor %8.1f ms  ratio %5.2f  "
                "peak %6.1f MB\n",
                lines, markers, median(load), b, b * 1000.0 / lines, f, b / f, peakRssKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int repeatsAt = args.indexOf(QStringLiteral("--repeats"));
    const int repeats = repeatsAt > 0 ? args.value(repeatsAt + 1).toInt() : 3;
    const int linesAt = args.indexOf(QStringLiteral("--lines"));
    const int homeAt = args.indexOf(QStringLiteral("--home-every"));
    const int homeEvery = homeAt > 0 ? std::max(1, args.value(homeAt + 1).toInt()) : 1;
    if (linesAt > 0)
        return runOne(args.value(linesAt + 1).toInt(), homeEvery, std::max(1, repeats));

    std::printf("spot batch (\"go\") against the QPainter floor; medians of %d runs\n", repeats);
    std::fflush(stdout);
    const struct {
        int lines, homeEvery, repeats;
    } runs[] = {{1000, 1, repeats}, {10000, 1, repeats}, {100000, 1, repeats}, {1000000, 10, 1}};
    for (const auto& run : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.start(QApplication::applicationFilePath(),
                    {QStringLiteral("--lines"), QString::number(run.lines), QStringLiteral("--home-every"),
                     QString::number(run.homeEvery), QStringLiteral("--repeats"), QString::number(run.repeats)});
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return child.exitCode();
    }
    return 0;
}
