// The grayline: one frame of shading of the full-size 1158 × 1158 map, as a time
// view redraws it for every step of its clock, and the per-home geometry that a
// new home or map radius costs once.

#include "geodesy/SolarPosition.h"
#include "map/Grayline.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

constexpr long double HomeLat = 51.1875L, HomeLon = 6.9583L; // JO31LE
constexpr long double MarchEquinoxDusk = 1742497200.0L;      // 2025-03-20 19:00 UTC: every shade on the map

void shadeFrame(benchmark::State& state, bool withTerminator)
{
    const kovrim::GraylineGeometry geometry(HomeLat, HomeLon, static_cast<long double>(state.range(0)));
    QImage image(1158, 1158, QImage::Format_RGB32);
    image.fill(0xff3070c0);
    kovrim::GraylineOptions options;
    options.drawTerminator = withTerminator;
    options.markSubSolarPoint = withTerminator;
    long double moment = MarchEquinoxDusk;
    for (auto _ : state) {
        // A new moment each frame, as the view's clock steps (the sun's place is
        // part of the frame's cost); darkening an already dark picture costs the same.
        const kovrim::SolarPosition sun = kovrim::SunAt(moment);
        kovrim::ShadeGrayline(image, geometry, sun, options);
        benchmark::DoNotOptimize(image.constBits());
        moment += 60;
    }
    state.SetItemsProcessed(state.iterations() * 1158 * 1158);
}

void BM_ShadeFrame(benchmark::State& state) { shadeFrame(state, false); }
void BM_ShadeFrameWithTerminatorAndSun(benchmark::State& state) { shadeFrame(state, true); }

void BM_Geometry(benchmark::State& state)
{
    for (auto _ : state) {
        const kovrim::GraylineGeometry geometry(HomeLat, HomeLon, static_cast<long double>(state.range(0)));
        benchmark::DoNotOptimize(&geometry);
    }
}

} // namespace

BENCHMARK(BM_ShadeFrame)->Arg(20000)->Arg(3000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShadeFrameWithTerminatorAndSun)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Geometry)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
