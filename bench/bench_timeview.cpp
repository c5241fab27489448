// The time view's playback: 300 consecutive frames of a one-hour window stepped
// by two minutes over a busy day (100,000 spots of a StationLog, its stations
// heard Zipf-fashion, all on one day, one in ten not involving home), each frame
// drawn from the spot table as the view draws it:
//   Frame/file_colours       the frame in file colours, no grayline
//   Frame/by_band_grayline   by band over the grayline, the view's own look
// and what a frame cannot do without, drawn the plainest way:
//   Floor/copy               the background copied into the frame's picture
//   Floor/paths              QPainter's drawLine and drawEllipse with the paths'
//                            own pens for the same spots, on a copy
//   Floor/night              QPainter filling the night as polygons: the four
//                            terminator circles (sunrise, civil, nautical and
//                            astronomical) projected on the map, each filled in
//                            semi-transparent black, on a copy
// Each reports milliseconds per frame (the counter ms_per_frame); at the end the
// medians over the repetitions and the ratio of each frame to the floor
// (copy + paths + night) are printed.

#include "BenchSupport.h"

#include "geodesy/Constants.h"
#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "geodesy/MapGeometry.h"
#include "geodesy/SolarPosition.h"
#include "map/DemoMapArt.h"
#include "map/PathPainter.h"
#include "platform/Colours.h"
#include "platform/TextLineFile.h"
#include "spots/SpotFileColours.h"
#include "timeview/FrameRenderer.h"
#include "timeview/SpotTable.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kovrim;

namespace {

constexpr int Spots = 100000;
constexpr int Frames = 300;
constexpr std::int64_t WindowSeconds = 3600;
constexpr std::int64_t StepSeconds = 120;
constexpr int DayOfMay = 1;

// The first window ends at 06:00 UTC: the 300 frames run to 15:58.
std::int64_t firstFrom()
{
    return QDateTime(QDate(2024, 5, DayOfMay), QTime(5, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

struct Day {
    SpotFileLines file;
    std::unique_ptr<SpotTable> table;
    QImage background;
    QColor brush = QColor(Qt::yellow);
};

Day& day()
{
    // Made in place and kept: the table refers to the file it was read from.
    static Day* const d = [] {
        auto* made = new Day;
        bench::StationLog log;
        QByteArray bytes;
        bytes.reserve(Spots * 110);
        for (int i = 0; i < Spots; ++i)
            bytes += QByteArray::fromStdString(log.row(i, i % 10 != 0, DayOfMay)) + "\r\n";
        made->file = SpotFileLines::fromBytes(std::move(bytes));
        const SpotTable::Source source{&made->file, 1};
        made->table = std::make_unique<SpotTable>(SpotTable::build(
            std::span(&source, 1), {QString::fromLatin1(bench::HomeLocator), QStringLiteral("500"), 20000}));
        long double lat = 0, lon = 0;
        GridToLatLon(bench::HomeLocator, lat, lon);
        made->background = MakeGraticuleMap(lat, lon, 20000).convertToFormat(QImage::Format_RGB32);
        return made;
    }();
    return *d;
}

/// Milliseconds per frame of each repetition, by benchmark name.
std::map<std::string, std::vector<double>>& perFrame()
{
    static std::map<std::string, std::vector<double>> m;
    return m;
}

/// Runs `frame(k)` for the 300 frames once per iteration, and records and
/// reports the milliseconds a frame took.
template <class F>
void runFrames(benchmark::State& state, const char* name, F&& frame)
{
    double seconds = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < Frames; ++k)
            frame(k);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += Frames;
    }
    const double ms = 1000.0 * seconds / double(frames);
    state.counters["ms_per_frame"] = ms;
    perFrame()[name].push_back(ms);
}

std::int64_t fromOf(int k) { return firstFrom() + std::int64_t(k) * StepSeconds; }

void frames(benchmark::State& state, const char* name, bool byBand)
{
    Day& d = day();
    FrameRenderer renderer(*d.table, d.background, d.brush);
    FrameOptions options;
    options.byBand = byBand;
    options.grayline = byBand;
    Frame frame;
    std::int64_t spots = 0;
    runFrames(state, name, [&](int k) {
        renderer.render(fromOf(k), fromOf(k) + WindowSeconds, options, frame);
        spots += frame.spotCount;
        benchmark::DoNotOptimize(frame.map.constBits());
    });
    state.counters["spots_per_frame"] = double(spots) / double(state.iterations() * Frames);
}

void BM_FrameFileColours(benchmark::State& state) { frames(state, "file_colours", false); }
void BM_FrameByBandGrayline(benchmark::State& state) { frames(state, "by_band_grayline", true); }

void BM_FloorCopy(benchmark::State& state)
{
    Day& d = day();
    QImage picture(d.background.size(), d.background.format());
    runFrames(state, "copy", [&](int) {
        std::memcpy(picture.bits(), d.background.constBits(), std::size_t(d.background.sizeInBytes()));
        benchmark::DoNotOptimize(picture.constBits());
    });
}

// The spots' lines and end circles, nothing else: no "Tx" marks, no markers.
// The copy they are drawn on is not part of the time (Floor/copy is); what
// lies below a line does not change what QPainter does for it.
void BM_FloorPaths(benchmark::State& state)
{
    Day& d = day();
    QImage picture = d.background.copy();
    const QColor pen = platform::toQColor(File1Colours.path);
    runFrames(state, "paths", [&](int k) {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(d.brush);
        for (const SpotRow* row : d.table->windowInFileOrder(fromOf(k), fromOf(k) + WindowSeconds)) {
            p.setPen(QPen(pen, PathPenForWeight(row->weight).width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawEllipse(QRect(row->endX - 6, row->endY - 6, 12, 12));
            p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(row->endX, row->endY));
        }
    });
}

/// The circle of places at angular distance `radiusDeg` from the unit vector
/// `centre`, projected on the whole-earth map around home, 360 points.
QPolygonF projectedCircle(const GreatCircleHome& home, const double centre[3], double radiusDeg)
{
    // Two unit vectors across the centre.
    double u[3] = {-centre[1], centre[0], 0};
    double norm = std::hypot(u[0], u[1]);
    if (norm < 1e-9) {
        u[0] = 1, u[1] = 0, norm = 1;
    }
    u[0] /= norm, u[1] /= norm;
    const double v[3] = {centre[1] * u[2] - centre[2] * u[1], centre[2] * u[0] - centre[0] * u[2],
                         centre[0] * u[1] - centre[1] * u[0]};
    const double c = std::cos(radiusDeg * double(DegToRad)), s = std::sin(radiusDeg * double(DegToRad));
    QPolygonF polygon;
    polygon.reserve(360);
    for (int i = 0; i < 360; ++i) {
        const double phi = i * double(DegToRad);
        double p[3];
        for (int j = 0; j < 3; ++j)
            p[j] = c * centre[j] + s * (std::cos(phi) * u[j] + std::sin(phi) * v[j]);
        const long double lat = std::asin(std::clamp(p[2], -1.0, 1.0)) / DegToRad;
        const long double lon = std::atan2(p[1], p[0]) / DegToRad;
        const GreatCircle gc = SolveGreatCircle(home, lat, lon);
        const PixelPoint at = ProjectToFullMap(gc.distanceKm, gc.alpha, 20000);
        polygon << QPointF(at.x, at.y);
    }
    return polygon;
}

void BM_FloorNight(benchmark::State& state)
{
    Day& d = day();
    QImage picture = d.background.copy();
    const GreatCircleHome home = PrepareGreatCircleHome(d.table->homeLat(), d.table->homeLon());
    const double homeVector[3] = {
        std::cos(double(d.table->homeLat() * DegToRad)) * std::cos(double(d.table->homeLon() * DegToRad)),
        std::cos(double(d.table->homeLat() * DegToRad)) * std::sin(double(d.table->homeLon() * DegToRad)),
        std::sin(double(d.table->homeLat() * DegToRad))};
    const double thresholds[] = {-0.833, -6, -12, -18};
    QPainterPath rim;
    rim.addEllipse(QPointF(FullMapCentre, FullMapCentre), FullMapRimRadius, FullMapRimRadius);
    runFrames(state, "night", [&](int k) {
        const SolarPosition sun = SunAt(static_cast<long double>(fromOf(k) + WindowSeconds));
        double toSun[3];
        SunDirection(sun, toSun);
        const double away[3] = {-toSun[0], -toSun[1], -toSun[2]};
        // The rim is home's antipode: a cap holding it is the disc less the
        // other cap, whose outline closes on the map.
        const double antipodeFromSunDeg =
            std::acos(std::clamp(-(homeVector[0] * toSun[0] + homeVector[1] * toSun[1] + homeVector[2] * toSun[2]),
                                 -1.0, 1.0)) / double(DegToRad);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        for (const double t : thresholds) {
            // Night below t: within 90° + t of the anti-solar point.
            const double nightRadius = 90 + t;
            const bool holdsRim = 180 - antipodeFromSunDeg < nightRadius;
            if (!holdsRim) {
                p.drawPolygon(projectedCircle(home, away, nightRadius));
            } else {
                QPainterPath night = rim;
                night.addPolygon(projectedCircle(home, toSun, 180 - nightRadius));
                night.setFillRule(Qt::OddEvenFill);
                p.drawPath(night);
            }
        }
    });
}

void summary()
{
    auto median = [](const char* name) { return bench::median(perFrame()[name]); };
    const double copy = median("copy"), paths = median("paths"), night = median("night");
    const double floor = copy + paths + night;
    if (floor <= 0)
        return;
    std::printf("\nmedian ms per frame: copy %.3f, paths %.3f, night %.3f, floor %.3f\n", copy, paths, night, floor);
    for (const char* name : {"file_colours", "by_band_grayline"})
        if (!perFrame()[name].empty())
            std::printf("%-17s %.3f ms per frame, %.2f × the floor\n", name, median(name), median(name) / floor);
}

} // namespace

BENCHMARK(BM_FrameFileColours)->Name("Frame/file_colours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameByBandGrayline)->Name("Frame/by_band_grayline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCopy)->Name("Floor/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPaths)->Name("Floor/paths")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorNight)->Name("Floor/night")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Fonts and painting need a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::quietBoxes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    day(); // the day's spots, read once before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    return 0;
}
