// Times the spot batch ("go") on generated files of 1,000, 10,000 and 100,000 lines,
// all involving home, against a floor: the same lines and end circles drawn straight
// onto a 1158 × 1158 image with QPainter. Each size runs in a child process so its
// peak memory is its own. Usage: bench_batch [--lines N] [--repeats R]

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
        const std::string& other = f.TxGrid.rfind("JO31LE", 0) == 0 ? f.RxGrid : f.TxGrid;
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

int runOne(int lines, int repeats)
{
    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    bench::writeSpotFile(QStringLiteral("t1.txt"), lines);

    std::vector<double> batch, floor;
    int markers = 0;
    for (int r = 0; r < repeats; ++r) {
        TForm01 window;
        window.show();
        QApplication::processEvents();
        window.RB1->setChecked(true); // loads t1.txt
        QElapsedTimer t;
        t.start();
        window.BtGoClick();
        window.Image1->repaint(); // the markers are painted with the view
        batch.push_back(t.nsecsElapsed() / 1e6);
        markers = window.Markers.count();
        floor.push_back(floorMs(window.ListBox1->lines(), window.LatMe, window.LonMe));
    }
    const double b = median(batch), f = median(floor);
    std::printf("%8d lines  batch %9.1f ms  %6.2f us/spot  floor %8.1f ms  ratio %5.2f  markers %6d  peak %6.1f MB\n",
                lines, b, b * 1000.0 / lines, f, b / f, markers, peakRssKb() / 1024.0);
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
    if (linesAt > 0)
        return runOne(args.value(linesAt + 1).toInt(), std::max(1, repeats));

    std::printf("spot batch (\"go\") against the QPainter floor; medians of %d runs\n", repeats);
    std::fflush(stdout);
    for (int lines : {1000, 10000, 100000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.start(QApplication::applicationFilePath(),
                    {QStringLiteral("--lines"), QString::number(lines), QStringLiteral("--repeats"), QString::number(repeats)});
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return child.exitCode();
    }
    return 0;
}
