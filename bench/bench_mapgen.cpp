// Drawing the map backgrounds: one map of each radius, the four maps of a new home
// locator (drawn alone, and drawn and saved as the program does when they are
// missing), and the one-time costs of a process: reading the world outline and
// filling the land mask of the large maps. Homes are cycled over the world, from
// Europe to the far south and across the 180th meridian.

#include "geodesy/Locator.h"
#include "map/GeneratedBackground.h"
#include "map/LandMask.h"
#include "map/MapGenerator.h"
#include "map/WorldData.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

using namespace kovrim;

namespace {

constexpr std::array Homes = {"JO31LE", "FN20QI", "RF81AA", "QA58AA", "RP95AA", "PM95VQ", "GG66QD", "KP20LE"};

GeoPosition homeAt(std::size_t i)
{
    return *SixCharacterLocatorPosition(QString::fromLatin1(Homes[i % Homes.size()]));
}

// The world data and the shared land mask are made on first use; keep that out of
// the timings of single maps.
void warmUp()
{
    static const bool done = [] {
        GenerateMap(51, 7, 20000);
        GenerateMap(51, 7, 1000);
        return true;
    }();
    (void)done;
}

void BM_GenerateMap(benchmark::State& state)
{
    warmUp();
    const long double radiusKm = state.range(0);
    std::size_t i = 0;
    for (auto _ : state) {
        const GeoPosition home = homeAt(i++);
        QImage map = GenerateMap(home.latDeg, home.lonDeg, radiusKm);
        benchmark::DoNotOptimize(map.constBits());
    }
}
BENCHMARK(BM_GenerateMap)->Arg(20000)->Arg(10000)->Arg(3000)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FourMapsOfNewHome(benchmark::State& state)
{
    warmUp();
    std::size_t i = 0;
    for (auto _ : state) {
        const GeoPosition home = homeAt(i++);
        for (long double radiusKm : {20000.0L, 10000.0L, 3000.0L, 1000.0L}) {
            QImage map = GenerateMap(home.latDeg, home.lonDeg, radiusKm);
            benchmark::DoNotOptimize(map.constBits());
        }
    }
}
BENCHMARK(BM_FourMapsOfNewHome)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// As the program meets a new home locator: each missing picture drawn and saved.
void BM_FourMissingBackgroundsSaved(benchmark::State& state)
{
    warmUp();
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    std::size_t i = 0;
    for (auto _ : state) {
        const QString locator = QString::fromLatin1(Homes[i++ % Homes.size()]);
        for (const char* suffix : {"20k.png", "10k.png", "3k.png", "1k.png"}) {
            const QString name = locator + QLatin1String(suffix);
            state.PauseTiming();
            QFile::remove(name);
            state.ResumeTiming();
            std::optional<QImage> map = GenerateMissingBackground(locator, QLatin1String(suffix));
            benchmark::DoNotOptimize(map);
        }
    }
    QDir::setCurrent(previous);
}
BENCHMARK(BM_FourMissingBackgroundsSaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReadWorldData(benchmark::State& state)
{
    QFile file(state.range(0) == 50 ? QStringLiteral(":/world/world-50m.bin") : QStringLiteral(":/world/world-10m.bin"));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        std::optional<WorldData> world = ParseWorldData(bytes);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_ReadWorldData)->Arg(50)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WorldLandMask(benchmark::State& state)
{
    const WorldData& world = LoadWorldData(WorldDetail::Medium);
    for (auto _ : state) {
        LandMask mask(world, -90, 90, -180, 360, 0.05);
        benchmark::DoNotOptimize(mask);
    }
}
BENCHMARK(BM_WorldLandMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // the labels need fonts, never a screen
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
