// Times the spot batch ("go"), the real handler, against a floor: the same
// drawing done straight onto a 1158 × 1158 image with QPainter, with the end
// points, widths, texts and text places worked out beforehand. Batch and floor
// run alternately in one process, so that a busy machine slows both alike; the
// ratio is taken run by run. Three inputs:
//   zipf      a log of 3,000 stations, some heard far more often than others, with
//             SNRs that reach all three line widths; floor FloorTx (end circles,
//             lines and "Tx" marks);
//   distinct  the same, but every spot a station never seen before, so nothing a
//             batch remembers of a station is met again; floor FloorTx;
//   legend    the zipf log with "Legend" checked, so every path also writes its
//             grid and call; floor FloorLegend (circles, lines and legend texts,
//             the very QPainter calls of the plain path drawing).
// Sizes of 1,000, 10,000 and 100,000 lines all involve home; the million-line
// file has one line in ten that does. Each input and size runs in a child
// process of its own, so its peak memory is its own.
// Usage: bench_batch [--input zipf,distinct,legend] [--sizes 1000,10000,...]
//                    [--repeats R]
//        bench_batch --input NAME --lines N [--home-every K] [--repeats R]

#include "BenchSupport.h"
#include "BenchWindow.h"

#include "geodesy/Constants.h"
#include "geodesy/MapGeometry.h"
#include "mainwindow/TForm01.h"
#include "geodesy/ShortText.h"
#include "map/MapCanvas.h"
#include "map/MapView.h"
#include "map/PathPainter.h"
#include "map/PathReadout.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "spots/SpotLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unordered_set>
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

enum class Input { Zipf, Distinct, Legend };

const char* inputName(Input input)
{
    return input == Input::Zipf ? "zipf" : input == Input::Distinct ? "distinct" : "legend";
}

// What the batch draws for one spot, worked out beforehand.
struct FloorPath {
    PixelPoint end;
    int width = 3;
    int weight = 1;     // clamped: the gap between end and mark
    bool mark = false;  // "Tx": the spot was received at home
    QString legend;     // with "Legend" checked: the text beside the end ...
    QPoint legendAt;    // ... and the start of its base line
};

struct FloorInput {
    std::vector<FloorPath> paths;
    std::size_t partners = 0; // different "grid call" among the drawn spots
};

// The spots of the file as the batch reads them: the same lines skipped, the same
// label made for each, and from the label the same legend text the plain drawing
// writes (SplitPathLabel, cut to MaxShortText bytes, the mark before or after).
FloorInput floorPaths(const QString& fileName, int minKm, bool legend)
{
    long double latMe = 0, lonMe = 0;
    GridToLatLon(bench::HomeLocator, latMe, lonMe);
    const QFontMetrics metrics(FullMapFont());
    auto cut = [](const QString& s) { return platform::cutToBytes(s, MaxShortText); };
    PathReadout readout;
    FloorInput input;
    std::unordered_set<std::string> partners;
    std::ifstream file(fileName.toStdString());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = UpperAscii(line);
        SpotFields f;
        if (line.size() < MinSpotLineLength || !SplitSpotLine(line, f))
            continue;
        if (platform::textToInt(QString::fromStdString(f.DistKm)) < minKm)
            continue;
        const std::string_view home = std::string_view(bench::HomeLocator).substr(0, 6);
        std::string target;
        if (std::string_view(f.TxGrid).substr(0, 6) == home)
            target = f.RxGrid + " " + f.RxCall;
        else if (std::string_view(f.RxGrid).substr(0, 6) == home)
            target = f.TxGrid + " " + f.TxCall + " Tx";
        else
            continue; // not drawn by the batch either
        long double lat = 0, lon = 0;
        if (!GridToLatLon(target, lat, lon))
            continue;
        partners.insert(target.substr(0, target.find(" Tx")));
        const int snr = platform::textToInt(QString::fromStdString(f.SnrDb));
        const PathSolution solution = readout.solve(latMe, lonMe, lat, lon);
        const PathPen pen = PathPenForWeight(MapCanvas::WeightForSnr(snr));
        FloorPath path;
        path.end = ProjectToFullMap(solution.gc.distanceKm, solution.gc.alpha, 20000);
        path.width = pen.width();
        path.weight = pen.weight;
        std::string text = target + "\r\n" + BandText(f.FreqMHz) + " " + f.SnrDb + " dB " + f.PowerW + "W\r\n" + f.Date
                           + " " + f.Time;
        text.resize(CutWholeCharacters(text, MaxShortText).size());
        const QString label = ArrowLabel(QString::fromStdString(text), solution);
        path.mark = HasTxMark(label);
        if (legend) {
            const PathLabelParts parts = SplitPathLabel(label);
            const QString words = cut(QStringLiteral(" ") + parts.firstWords + QStringLiteral(" "));
            const bool left = path.end.x < FullMapCentre;
            path.legend = cut(left ? words + QStringLiteral(" ") + parts.mark : parts.mark + QStringLiteral(" ") + words);
            const int t = metrics.horizontalAdvance(path.legend);
            path.legendAt = QPoint(left ? path.end.x - 1 - t - pen.weight : path.end.x + pen.weight + 1,
                                   path.end.y - 8 + metrics.ascent());
        }
        input.paths.push_back(std::move(path));
    }
    input.partners = partners.size();
    return input;
}

// FloorTx: QPainter drawing each end circle, each "Tx" mark and each line, in
// the batch's order and colours (spot file 1 on a named background).
double floorTxMs(const std::vector<FloorPath>& paths)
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

// FloorLegend: each end circle, each line and each legend text with the QPainter
// calls the plain path drawing makes, in the batch's order and colours.
double floorLegendMs(const std::vector<FloorPath>& paths)
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QFont font = FullMapFont();
    const QColor pathColor(0, 0, 160);
    const QColor brush(Qt::yellow);

    QElapsedTimer timer;
    timer.start();
    QPainter p(&image);
    for (const FloorPath& path : paths) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(pathColor, path.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(brush);
        p.drawEllipse(QRect(path.end.x - 6, path.end.y - 6, 12, 12));
        p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(path.end.x, path.end.y));
        p.setFont(font);
        p.setPen(Qt::black);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(brush);
        p.drawText(path.legendAt, path.legend);
    }
    p.end();
    return double(timer.nsecsElapsed()) / 1e6;
}


int runOne(Input input, int lines, int homeEvery, int repeats)
{
    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    if (input == Input::Distinct)
        bench::writeDistinctSpotFile(QStringLiteral("t1.txt"), lines, homeEvery);
    else
        bench::writeStationSpotFile(QStringLiteral("t1.txt"), lines, homeEvery);
    const bool legend = input == Input::Legend;
    const FloorInput floorInput = floorPaths(QStringLiteral("t1.txt"), platform::textToInt(bench::windowMinKmText()), legend);
    const std::vector<FloorPath>& paths = floorInput.paths;
    auto floorMs = [&] { return legend ? floorLegendMs(paths) : floorTxMs(paths); };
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
            const bench::GoRun run = bench::timeGo(legend);
            b = run.ms;
            markers = run.markers;
            f = floorMs();
        } else {
            f = floorMs();
            const bench::GoRun run = bench::timeGo(legend);
            b = run.ms;
            markers = run.markers;
        }
        batch.push_back(b);
        floor.push_back(f);
        ratio.push_back(b / f);
    }
    const Spread b = spread(batch), f = spread(floor), q = spread(ratio);
    const std::size_t drawn = std::max<std::size_t>(1, paths.size());
    std::printf("%-8s %8d lines %7zu drawn (w3 %zu%% w7 %zu%% w11 %zu%%, Tx %zu%%) %6zu partners %5d markers\n",
                inputName(input), lines, paths.size(), 100 * std::size_t(widths[3]) / drawn,
                100 * std::size_t(widths[7]) / drawn, 100 * std::size_t(widths[11]) / drawn,
                100 * std::size_t(marks) / drawn, floorInput.partners, markers);
    std::printf("   batch %9.1f ms (%9.1f .. %9.1f)  %6.2f us/line %6.2f us/drawn\n", b.median, b.min, b.max,
                b.median * 1000.0 / lines, b.median * 1000.0 / drawn);
    std::printf("   floor %9.1f ms (%9.1f .. %9.1f)  %6.2f us/drawn  %s\n", f.median, f.min, f.max,
                f.median * 1000.0 / drawn, legend ? "FloorLegend" : "FloorTx");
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
    const int repeats = int(std::max(1L, bench::option(args, "--repeats", 5)));

    std::vector<Input> inputs;
    const int inputAt = args.indexOf(QStringLiteral("--input"));
    const QStringList inputNames = inputAt > 0 ? args.value(inputAt + 1).split(QLatin1Char(','))
                                               : QStringList{QStringLiteral("zipf"), QStringLiteral("distinct"),
                                                             QStringLiteral("legend")};
    for (const QString& name : inputNames) {
        const Input all[] = {Input::Zipf, Input::Distinct, Input::Legend};
        const auto it = std::find_if(std::begin(all), std::end(all),
                                     [&](Input i) { return name == QLatin1String(inputName(i)); });
        if (it == std::end(all)) {
            std::fprintf(stderr, "unknown input %s (zipf, distinct or legend)\n", qPrintable(name));
            return 2;
        }
        inputs.push_back(*it);
    }

    const int linesAt = args.indexOf(QStringLiteral("--lines"));
    if (linesAt > 0) {
        if (inputs.size() != 1) {
            std::fprintf(stderr, "--lines takes one --input\n");
            return 2;
        }
        const int homeEvery = int(std::max(1L, bench::option(args, "--home-every", 1)));
        return runOne(inputs.front(), args.value(linesAt + 1).toInt(), homeEvery, repeats);
    }

    std::vector<int> sizes;
    const int sizesAt = args.indexOf(QStringLiteral("--sizes"));
    if (sizesAt > 0) {
        for (const QString& size : args.value(sizesAt + 1).split(QLatin1Char(',')))
            if (size.toInt() > 0)
                sizes.push_back(size.toInt());
    } else {
        sizes = {1000, 10000, 100000, 1000000};
    }

    std::printf("spot batch (\"go\") against the QPainter floor; medians (min .. max) of %d alternating runs\n", repeats);
    std::fflush(stdout);
    for (Input input : inputs) {
        for (int lines : sizes) {
            // A million lines hold one spot in ten that involves home.
            const int homeEvery = lines >= 1000000 ? 10 : 1;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            child.start(QApplication::applicationFilePath(),
                        {QStringLiteral("--input"), QString::fromLatin1(inputName(input)), QStringLiteral("--lines"),
                         QString::number(lines), QStringLiteral("--home-every"), QString::number(homeEvery),
                         QStringLiteral("--repeats"), QString::number(repeats)});
            child.waitForFinished(-1);
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                return child.exitCode() != 0 ? child.exitCode() : 1;
        }
    }
    return 0;
}
