// Times building the time view's spot table against "go" on the same file: the
// table reads every line once and solves and projects each spot that involves
// home, as the batch does, but draws nothing; it should cost no more than the
// batch. "go" is the real handler on a real window, timed as bench_batch times
// it (the file already loaded into the list, the view painted at the end); the
// table is built from the file as the list holds it, and, separately, opening
// and indexing the file once more is timed too. The two run alternately, so a
// busy machine slows both alike. The file is a StationLog of 1,000,000 lines,
// one in ten involving home, as bench_batch's largest input.
// With --table-only the table alone is built, once, for a memory figure on
// files too big to draw: its own bytes and the process's peak resident size
// before and after (the file is read into memory too, and counts in the peak).
// Usage: bench_timeview_table [--lines N] [--home-every K] [--repeats R] [--table-only]

#include "BenchSupport.h"
#include "BenchWindow.h"

#include "mainwindow/TForm01.h"
#include "map/MapView.h"
#include "platform/Numbers.h"
#include "platform/TextLineFile.h"
#include "timeview/SpotTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <vector>

using namespace kovrim;

namespace {

struct TableRun {
    double openMs = 0;
    double buildMs = 0;
    std::size_t spots = 0;
    std::size_t bytes = 0;
    std::size_t texts = 0;
};

TableRun tableMs(const SpotTable::Settings& settings)
{
    TableRun run;
    QElapsedTimer timer;
    timer.start();
    const SpotFileLines file = SpotFileLines::open(QStringLiteral("t1.txt"));
    run.openMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const SpotTable::Source source{&file, 1};
    const SpotTable table = SpotTable::build(std::span(&source, 1), settings);
    run.buildMs = double(timer.nsecsElapsed()) / 1e6;
    run.spots = table.size();
    run.bytes = table.bytes();
    run.texts = table.textCount();
    return run;
}

/// The process's peak resident set so far, in bytes (0 where unknown).
std::size_t peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return std::size_t(line.mid(6).trimmed().split(' ').front().toULongLong()) * 1024;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int lines = int(std::max(1L, bench::option(args, "--lines", 1000000)));
    const int homeEvery = int(std::max(1L, bench::option(args, "--home-every", 10)));
    const int repeats = int(std::max(1L, bench::option(args, "--repeats", 5)));

    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    bench::writeStationSpotFile(QStringLiteral("t1.txt"), lines, homeEvery);
    const SpotTable::Settings settings{QString::fromLatin1(bench::HomeLocator), bench::windowMinKmText(), 20000};

    if (args.contains(QStringLiteral("--table-only"))) {
        const std::size_t before = peakResidentBytes();
        QElapsedTimer timer;
        timer.start();
        const SpotFileLines file = SpotFileLines::open(QStringLiteral("t1.txt"));
        const std::size_t afterOpen = peakResidentBytes();
        const SpotTable::Source source{&file, 1};
        const SpotTable table = SpotTable::build(std::span(&source, 1), settings);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const std::size_t afterBuild = peakResidentBytes();
        std::printf("spot table alone: %d lines, one in %d involving home, %.1f s to open and build\n", lines, homeEvery,
                    ms / 1000);
        std::printf("   spots       %9zu  (%zu texts)\n", table.size(), table.textCount());
        std::printf("   table       %9.1f MB  (%.1f bytes a spot)\n", double(table.bytes()) / 1e6,
                    double(table.bytes()) / double(std::max<std::size_t>(1, table.size())));
        std::printf("   peak RSS    %9.1f MB before, %.1f MB with the file read, %.1f MB with the table built\n",
                    double(before) / 1e6, double(afterOpen) / 1e6, double(afterBuild) / 1e6);
        std::printf("   the build's own peak %.1f MB\n", double(afterBuild - afterOpen) / 1e6);
        return 0;
    }

    std::vector<double> go, build, open;
    bench::GoRun lastGo;
    TableRun lastTable;
    for (int r = 0; r < repeats; ++r) {
        // Alternate which of the two goes first, so neither always meets a warmer cache.
        if (r % 2 == 0) {
            lastGo = bench::timeGo(false);
            lastTable = tableMs(settings);
        } else {
            lastTable = tableMs(settings);
            lastGo = bench::timeGo(false);
        }
        go.push_back(lastGo.ms);
        build.push_back(lastTable.buildMs);
        open.push_back(lastTable.openMs);
    }
    const double goMedian = bench::median(go), buildMedian = bench::median(build);
    const std::size_t spots = std::max<std::size_t>(1, lastTable.spots);
    std::printf("spot table against \"go\": %d lines, one in %d involving home; medians of %d alternating runs\n",
                lines, homeEvery, repeats);
    std::printf("   go          %9.1f ms  %6d markers\n", goMedian, lastGo.markers);
    std::printf("   table build %9.1f ms  %6zu spots  (%.2f of go)\n", buildMedian, lastTable.spots,
                buildMedian / goMedian);
    std::printf("   open+index  %9.1f ms  (the file read once more, for the table alone)\n", bench::median(open));
    std::printf("   memory      %9zu bytes  %zu a row, %.1f a spot with %zu texts\n", lastTable.bytes, sizeof(SpotRow),
                double(lastTable.bytes) / double(spots), lastTable.texts);
    std::fflush(stdout);
    return 0;
}
