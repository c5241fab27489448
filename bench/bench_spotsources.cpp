// A monthly archive of spots in t1.txt: ten million rows of the spot database's
// CSV archive, generated into a temporary folder, of which one in a thousand
// involves home. Loading it ("1") is timed with the process's peak memory, then
// the batch ("go") over all of it. Each run is a child process of its own, so its
// peak memory is its own; the medians of the runs are reported. First, Google
// Benchmark times reading one row of each form as the listing row it stands for.
// Usage: bench_spotsources [--rows N] [--repeats R] [--skip-micro] [benchmark flags]

#include "BenchSupport.h"

#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "map/MapView.h"
#include "spots/SpotSources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

using namespace kovrim;

namespace {

using bench::median;
using bench::statusKb;

// ---- the archive --------------------------------------------------------------

void append(std::string& out, long long value)
{
    // 24 bytes hold any long long in decimal (at most 20 characters with the sign); to_chars
    // returns the end of the digits, so only those are appended.
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

/// Writes `rows` archive rows of May 2024; every `homeEvery`-th row has home as
/// transmitter or receiver (in turn), the others two stations elsewhere.
void writeArchive(const QString& name, long rows, int homeEvery)
{
    // Each entry pairs a frequency in MHz with its band column, so the single index drawn per row
    // keeps the two consistent.
    static const char* bands[][2] = {{"1.838100", "1"},  {"3.570100", "3"},   {"7.040100", "7"},
                                     {"10.140200", "10"}, {"14.097100", "14"}, {"21.096100", "21"}};
    static const int powers[] = {23, 30, 33, 37, 40};
    // A fixed seed makes every invocation write the same archive, so results from separate
    // invocations compare like with like.
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<int> snr(-30, 10), band(0, 5), power(0, 4), drift(-1, 1), km(500, 19000), az(0, 359);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(name));
    std::string out;
    // Rows collect in an 8 MiB string that is written out in blocks rather than row by row.
    out.reserve(1 << 23);
    const std::string home = "JO31le";
    long double latHome = 0, lonHome = 0;
    GridToLatLon("JO31LE", latHome, lonHome);
    for (long i = 0; i < rows; ++i) {
        // With homeEvery 1000, rows 0, 1000, 2000, … involve home; homeSends alternates over them:
        // row 0 sends, row 1000 receives, row 2000 sends.
        const bool involvesHome = i % homeEvery == 0;
        const bool homeSends = (i / homeEvery) % 2 == 0;
        std::string other = bench::randomLocator(rng), elsewhere = bench::randomLocator(rng);
        long distance = km(rng);
        if (involvesHome) {
            long double lat = 0, lon = 0;
            GridToLatLon(other, lat, lon);
            // Rows with home get the real rounded great-circle distance, but never below 600 km;
            // other rows keep the random 500–19000 km.
            distance = std::max(600L, long(SolveGreatCircle(latHome, lonHome, lat, lon).distanceKm + 0.5L));
            elsewhere = home;
        }
        // Home sending gives tx home, rx other; home receiving gives tx other, rx home (elsewhere
        // was set to home); other rows pair two random locators.
        const std::string& txGrid = involvesHome && homeSends ? home : other;
        const std::string& rxGrid = involvesHome && homeSends ? other : elsewhere;
        char call[16];
        // For example, i = 27 gives "Q7BB": 27 % 10 = 7, 27 % 26 = 1 and 27 / 26 = 1.
        std::snprintf(call, sizeof call, "Q%ldA%c%c", i % 10, char('A' + i % 26), char('A' + (i / 26) % 26));
        const int b = band(rng);
        // The id column is 7000000000 plus the row index, so ids are unique and ascending.
        append(out, 7000000000LL + i);
        out += ',';
        // Rows 0–1999 share the first time, rows 2000–3999 come 120 s later, and so on.
        append(out, 1714521600LL + i / 2000 * 120); // two thousand spots every two minutes
        out += ',';
        // Columns follow the archive order: id, time, receiver call, receiver grid, SNR, MHz,
        // transmitter call, transmitter grid, power, drift, km, azimuth, band, version, code.
        out += involvesHome && homeSends ? call : "Q0RX";
        out += ',';
        out += rxGrid;
        out += ',';
        append(out, snr(rng));
        out += ',';
        out += bands[b][0];
        out += ',';
        out += involvesHome && homeSends ? "Q0HOME" : call;
        out += ',';
        out += txGrid;
        out += ',';
        append(out, powers[power(rng)]);
        out += ',';
        append(out, drift(rng));
        out += ',';
        append(out, distance);
        out += ',';
        append(out, az(rng));
        out += ',';
        out += bands[b][1];
        out += ",2.6.1,1\n";
        // Each row is far shorter than 256 bytes, so flushing at this margin keeps the string
        // within its reservation.
        if (out.size() > (1u << 23) - 256) {
            file.write(out.data(), qint64(out.size()));
            out.clear();
        }
    }
    // This writes the last partial block; the file closes when QFile goes out of scope.
    file.write(out.data(), qint64(out.size()));
}

// ---- one run ------------------------------------------------------------------

int runChild(const QString& folder)
{
    // The parent wrote t1.txt into this folder under that relative name.
    QDir::setCurrent(folder);
    bench::quietBoxes();
    TForm01 window;
    window.show();
    QApplication::processEvents();
    // The peak resident size after the window alone is shown is the baseline the load's peak is
    // compared with.
    const long baseKb = statusKb("VmHWM:");

    QElapsedTimer t;
    t.start();
    window.RB1->setChecked(true); // loads t1.txt
    const double loadMs = t.nsecsElapsed() / 1e6;
    const long loadPeakKb = statusKb("VmHWM:");
    const long loadedKb = statusKb("VmRSS:");
    const int lines = window.ListBox1->count();

    t.start();
    window.BtGoClick();
    window.Image1->repaint(); // the markers are painted with the view
    const double batchMs = t.nsecsElapsed() / 1e6;
    // The parent reads these eight fields by position as f[0]…f[7], so any change here must be
    // matched in main.
    std::printf("%d %.1f %ld %ld %ld %.1f %d %ld\n", lines, loadMs, baseKb, loadPeakKb, loadedKb, batchMs,
                window.Markers.count(), statusKb("VmHWM:"));
    return 0;
}

// ---- rows read as spots (Google Benchmark) ------------------------------------------

void BM_ReadArchiveRow(benchmark::State& state)
{
    // This is the fifteen-column form that writeArchive produces.
    const std::string row = "7000123456,1714558920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200,296,14,2.6.1,1";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSpotLine(row, nullptr));
}
BENCHMARK(BM_ReadArchiveRow);

void BM_ReadExportRow(benchmark::State& state)
{
    // Dereferencing assumes this header always parses.
    const ExportColumns header = *ReadExportHeader("id,time,band,rx_sign,rx_lat,rx_lon,rx_loc,tx_sign,tx_lat,tx_lon,"
                                                   "tx_loc,distance,azimuth,rx_azimuth,frequency,power,snr,drift,"
                                                   "version,code");
    const std::string row =
        "1,2024-05-01 10:22:00,14,Q9ZZZ,40.6,-74.2,FN20qi,Q1AAA,51.2,6.7,JO31le,6200,296,52,14097082,37,-25,0,2.6.1,1";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSpotLine(row, &header));
}
BENCHMARK(BM_ReadExportRow);

void BM_ReadListingRow(benchmark::State& state)
{
    // The fixed-width listing form is read without a header.
    const std::string row =
        "2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  +37   5.012  Q9ZZZ        FN20qi   6200   3852";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSpotLine(row, nullptr));
}
BENCHMARK(BM_ReadListingRow);

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform lets the window be built and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // Index 0 is the program itself, so only a real --child flag matches; the folder follows it.
    const int childAt = args.indexOf(QStringLiteral("--child"));
    if (childAt > 0)
        return runChild(args.value(childAt + 1));

    auto option = [&](const char* name, long fallback) { return bench::option(args, name, fallback); };
    const long rows = option("--rows", 10000000);
    // At least one run is always made, so the medians below have data.
    const int repeats = int(std::max(1L, option("--repeats", 3)));

    if (!args.contains(QStringLiteral("--skip-micro"))) {
        // Google Benchmark is given only the program name, so it runs with its defaults and never
        // sees --rows or --repeats.
        int benchArgc = 1;
        benchmark::Initialize(&benchArgc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    // The folder and the archive are removed when dir is destroyed, after every run has finished.
    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    QElapsedTimer t;
    t.start();
    writeArchive(QStringLiteral("t1.txt"), rows, 1000);
    std::printf("\n%ld archive rows, one in 1000 involving home: %.0f MB written in %.1f s\n", rows,
                QFileInfo(QStringLiteral("t1.txt")).size() / 1048576.0, t.nsecsElapsed() / 1e9);
    std::fflush(stdout);

    std::vector<double> load, loadPeak, loaded, base, batch, batchPeak;
    int lines = 0, drawn = 0;
    for (int r = 0; r < repeats; ++r) {
        // Each repeat is a fresh child process, so each peak memory figure is that run's own; an
        // empty list is treated as a failed run.
        const QByteArrayList f = bench::runSelf({QStringLiteral("--child"), dir.path()}, 8);
        if (f.isEmpty()) {
            std::fprintf(stderr, "run %d failed\n", r + 1);
            return 1;
        }
        lines = f[0].toInt();
        load.push_back(f[1].toDouble());
        // The child reports kB, so dividing by 1024 gives MB: 204800 kB becomes 200 MB.
        base.push_back(f[2].toDouble() / 1024);
        loadPeak.push_back(f[3].toDouble() / 1024);
        loaded.push_back(f[4].toDouble() / 1024);
        batch.push_back(f[5].toDouble());
        drawn = f[6].toInt();
        batchPeak.push_back(f[7].toDouble() / 1024);
        std::printf("run %d: load %.0f ms, peak %.0f MB; batch %.1f s, peak %.0f MB\n", r + 1, load.back(),
                    loadPeak.back(), batch.back() / 1000, batchPeak.back());
        std::fflush(stdout);
    }
    std::printf("medians of %d runs over %d lines (%d markers on the map):\n"
                "  load  %8.0f ms   peak memory %6.0f MB (window alone %4.0f MB, after loading %4.0f MB resident)\n"
                "  batch %8.1f s    %6.2f us/line   peak memory %6.0f MB\n",
                repeats, lines, drawn, median(load), median(loadPeak), median(base), median(loaded),
                median(batch) / 1000, median(batch) * 1000 / std::max(1, lines), median(batchPeak));
    return 0;
}
