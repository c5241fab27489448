// The geodesy routines that run once per spot: both locators of a spot are
// decoded and the great circle between them is solved, 100,000 spots per batch.
// Inputs are prepared arrays of varied values, cycled through, so that neither
// the branch predictor nor the compiler sees the same locator every time.

#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PreparedCount = 4096; // a power of two: cycling is a mask

// Locators of `length` characters (4, 6 or 8) in mixed case, each optionally
// followed by a description as spot files and home lists carry it.
std::vector<std::string> makeLocators(std::size_t length, bool withDescription)
{
    std::mt19937 random(static_cast<unsigned>(length * 2 + withDescription));
    std::uniform_int_distribution<int> field(0, 17), sub(0, 23), digit(0, 9), upper(0, 1);
    std::vector<std::string> texts;
    texts.reserve(PreparedCount);
    for (std::size_t i = 0; i < PreparedCount; ++i) {
        std::string t;
        t += char('A' + field(random));
        t += char('A' + field(random));
        t += char('0' + digit(random));
        t += char('0' + digit(random));
        if (length >= 6) {
            const char base = upper(random) ? 'A' : 'a';
            t += char(base + sub(random));
            t += char(base + sub(random));
        }
        if (length >= 8) {
            t += char('0' + digit(random));
            t += char('0' + digit(random));
        }
        if (withDescription)
            t += " club station at the river, 100 W";
        texts.push_back(std::move(t));
    }
    return texts;
}

void decodeLocators(benchmark::State& state, const std::vector<std::string>& texts)
{
    std::size_t i = 0;
    for (auto _ : state) {
        long double lat = 0, lon = 0;
        const bool ok = kovrim::GridToLatLon(texts[i++ & (PreparedCount - 1)], lat, lon);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lon);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GridToLatLon_4(benchmark::State& state) { decodeLocators(state, makeLocators(4, false)); }
void BM_GridToLatLon_6(benchmark::State& state) { decodeLocators(state, makeLocators(6, false)); }
void BM_GridToLatLon_8(benchmark::State& state) { decodeLocators(state, makeLocators(8, false)); }
void BM_GridToLatLon_6WithDescription(benchmark::State& state) { decodeLocators(state, makeLocators(6, true)); }
BENCHMARK(BM_GridToLatLon_4);
BENCHMARK(BM_GridToLatLon_6);
BENCHMARK(BM_GridToLatLon_8);
BENCHMARK(BM_GridToLatLon_6WithDescription);

struct Pair {
    long double latMe, lonMe, latDx, lonDx;
};

// Mostly ordinary pairs anywhere on the globe, with some of the cases that take
// the other branches: equal stations, antipodes and home at a pole.
std::vector<Pair> makePairs()
{
    std::mt19937_64 random(6165);
    std::uniform_real_distribution<long double> lat(-90, 90), lon(-180, 180);
    std::vector<Pair> pairs;
    pairs.reserve(PreparedCount);
    for (std::size_t i = 0; i < PreparedCount; ++i) {
        Pair p{lat(random), lon(random), lat(random), lon(random)};
        switch (i % 64) {
        case 0: p.latDx = p.latMe, p.lonDx = p.lonMe; break;
        case 1: p.latDx = -p.latMe, p.lonDx = p.lonMe > 0 ? p.lonMe - 180 : p.lonMe + 180; break;
        case 2: p.latMe = 90; break;
        default: break;
        }
        pairs.push_back(p);
    }
    return pairs;
}

void BM_SolveGreatCircle(benchmark::State& state)
{
    const std::vector<Pair> pairs = makePairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & (PreparedCount - 1)];
        benchmark::DoNotOptimize(kovrim::SolveGreatCircle(p.latMe, p.lonMe, p.latDx, p.lonDx));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveGreatCircle);

// One batch of spots as far as the geodesy goes: two 6-character locators
// decoded and the great circle solved for each of 100,000 spots.
void BM_SpotBatchGeodesy(benchmark::State& state)
{
    constexpr std::size_t SpotsPerBatch = 100000;
    const std::vector<std::string> home = makeLocators(6, false);
    const std::vector<std::string> other = makeLocators(6, true);
    for (auto _ : state) {
        for (std::size_t s = 0; s < SpotsPerBatch; ++s) {
            long double latMe = 0, lonMe = 0, latDx = 0, lonDx = 0;
            kovrim::GridToLatLon(home[s & (PreparedCount - 1)], latMe, lonMe);
            kovrim::GridToLatLon(other[(s * 7) & (PreparedCount - 1)], latDx, lonDx);
            benchmark::DoNotOptimize(kovrim::SolveGreatCircle(latMe, lonMe, latDx, lonDx));
        }
    }
    state.SetItemsProcessed(state.iterations() * SpotsPerBatch);
}
BENCHMARK(BM_SpotBatchGeodesy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
