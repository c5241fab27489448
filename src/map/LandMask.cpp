#include "LandMask.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kovrim {

namespace {
// The ring ends a whole turn of longitude from where it began.
bool goesRoundAPole(const WorldData& world, const GeoRun& ring)
{
    return std::abs(world.points[ring.first + ring.count - 1].lonDeg - world.points[ring.first].lonDeg) > 180;
}
} // namespace

LandMask::LandMask(const WorldData& world, double southDeg, double northDeg, double westDeg, double spanDeg,
                   double cellDeg)
{
    // Cells divide the turn exactly, so that a longitude one turn on lands in the
    // same cell.
    colsPerTurn_ = std::max(1, int(std::lround(360.0 / cellDeg)));
    perDeg_ = colsPerTurn_ / 360.0;
    cellDeg_ = 360.0 / colsPerTurn_;
    south_ = std::clamp(southDeg, -90.0, 90.0);
    west_ = westDeg;
    const double north = std::clamp(northDeg, south_, 90.0);
    rows_ = int(std::ceil((north - south_) * perDeg_));
    cols_ = std::clamp(int(std::ceil(std::min(spanDeg, 360.0) * perDeg_)), 0, colsPerTurn_);
    wordsPerRow_ = (cols_ + 63) / 64;
    bits_.assign(std::size_t(rows_) * std::size_t(wordsPerRow_), 0);
    if (rows_ == 0 || cols_ == 0)
        return;

    forEachRingSpan(world, world.landRings, [&](int row, double fromDeg, double toDeg) {
        toggleSpan(bits_.data() + std::size_t(row) * std::size_t(wordsPerRow_), fromDeg, toDeg);
    });
    // Lakes are water over the land: filled on their own, then taken out of it, so
    // that a lake shore a little beyond the coast makes no land in the sea.
    // The lakes' spans are gathered, sorted by row and toggled into one row at a
    // time, so only the rows a lake reaches cost any work.
    std::vector<Span> spans;
    forEachRingSpan(world, world.lakeRings, [&](int row, double fromDeg, double toDeg) {
        spans.push_back({row, fromDeg, toDeg});
    });
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.row < b.row; });
    std::vector<std::uint64_t> lake(std::size_t(wordsPerRow_), 0);
    for (std::size_t k = 0; k < spans.size();) {
        const int row = spans[k].row;
        for (; k < spans.size() && spans[k].row == row; ++k)
            toggleSpan(lake.data(), spans[k].fromDeg, spans[k].toDeg);
        std::uint64_t* line = bits_.data() + std::size_t(row) * std::size_t(wordsPerRow_);
        for (int w = 0; w < wordsPerRow_; ++w) {
            line[w] &= ~lake[std::size_t(w)];
            lake[std::size_t(w)] = 0;
        }
    }
}

template <class SpanSink>
void LandMask::forEachRingSpan(const WorldData& world, const std::vector<GeoRun>& rings, SpanSink&& sink) const
{
    const double top = south_ + rows_ * cellDeg_;
    for (const GeoRun& ring : rings) {
        // A ring round a pole fills everything between itself and the pole.
        const bool roundPole = goesRoundAPole(world, ring);
        const double ringSouth = roundPole && ring.south + ring.north < 0 ? -90 : ring.south;
        const double ringNorth = roundPole && ring.south + ring.north >= 0 ? 90 : ring.north;
        if (ringNorth < south_ || ringSouth > top)
            continue;
        // A ring wholly east or west of a box narrower than the turn toggles none
        // of its cells: skip the work (the small maps meet most lakes this way).
        if (!roundPole && cols_ < colsPerTurn_ && ring.east - ring.west < 360) {
            const double start = ring.west - west_ - 360 * std::floor((ring.west - west_) / 360);
            if (start >= cols_ * cellDeg_ && start + (ring.east - ring.west) < 360)
                continue;
        }
        ringSpans(world, ring, sink);
    }
}

template <class SpanSink>
void LandMask::ringSpans(const WorldData& world, const GeoRun& ring, SpanSink& sink) const
{
    std::vector<GeoPoint> pts(world.points.begin() + ring.first, world.points.begin() + ring.first + ring.count);
    // A ring that ends a whole turn from its start goes round a pole: close it over
    // that pole, so that it encloses the cap (Antarctica down to the south pole).
    if (goesRoundAPole(world, ring)) {
        const double pole = ring.south + ring.north < 0 ? -90.0 : 90.0;
        const GeoPoint first = pts.front();
        pts.push_back({pts.back().lonDeg, pole});
        pts.push_back({first.lonDeg, pole});
        pts.push_back(first);
    }

    // Where each row's centre line crosses an edge; an edge counts for the rows
    // whose centre lies in [lower end, upper end), so a vertex on a centre line is
    // counted once.
    std::vector<std::pair<int, double>> crossings;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const GeoPoint a = pts[k];
        const GeoPoint b = pts[k + 1];
        if (a.latDeg == b.latDeg)
            continue;
        const double lo = std::min(a.latDeg, b.latDeg);
        const double hi = std::max(a.latDeg, b.latDeg);
        const int from = std::max(0, int(std::ceil((lo - south_) * perDeg_ - 0.5)));
        const int to = std::min(rows_, int(std::ceil((hi - south_) * perDeg_ - 0.5)));
        const double slope = (b.lonDeg - a.lonDeg) / (b.latDeg - a.latDeg);
        for (int row = from; row < to; ++row) {
            const double lat = south_ + (row + 0.5) * cellDeg_;
            crossings.emplace_back(row, a.lonDeg + (lat - a.latDeg) * slope);
        }
    }
    if (crossings.empty())
        return;
    // Sorted by row, by counting them into their rows (rows are few and dense),
    // then each row's few crossings by longitude.
    int firstRow = rows_, lastRow = 0;
    for (const auto& [row, lon] : crossings) {
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
    }
    std::vector<std::size_t> start(std::size_t(lastRow - firstRow) + 2, 0);
    for (const auto& [row, lon] : crossings)
        ++start[std::size_t(row - firstRow) + 1];
    for (std::size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<double> lons(crossings.size());
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (const auto& [row, lon] : crossings)
            lons[next[std::size_t(row - firstRow)]++] = lon;
    }
    // A closed ring crosses each row an even number of times; the land of this ring
    // lies between the first and second crossing, the third and fourth, ...
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::size_t from = start[std::size_t(row - firstRow)];
        const std::size_t to = start[std::size_t(row - firstRow) + 1];
        if ((to - from) % 2 != 0)
            return; // cannot happen for a closed ring; never fill a wrong span
        std::sort(lons.begin() + std::ptrdiff_t(from), lons.begin() + std::ptrdiff_t(to));
        for (std::size_t k = from; k < to; k += 2)
            sink(row, lons[k], lons[k + 1]);
    }
}

void LandMask::toggleSpan(std::uint64_t* line, double fromDeg, double toDeg) const
{
    // Bring the span's start into the box's turn; the span may then run past its end.
    const double shift = 360 * std::floor((fromDeg - west_) / 360);
    const double a = fromDeg - west_ - shift;
    const double b = toDeg - west_ - shift;
    // The cells whose centres lie in [a, b).
    const int from = int(std::ceil(a * perDeg_ - 0.5));
    const int to = int(std::ceil(b * perDeg_ - 0.5));
    if (to - from >= colsPerTurn_) { // the whole parallel
        toggleCells(line, 0, cols_);
        return;
    }
    toggleCells(line, from, std::min(to, colsPerTurn_));
    if (to > colsPerTurn_)
        toggleCells(line, 0, to - colsPerTurn_);
}

void LandMask::toggleCells(std::uint64_t* line, int from, int to) const
{
    from = std::max(from, 0);
    to = std::min(to, cols_);
    for (int c = from; c < to;) {
        const int word = c / 64;
        const int bit = c % 64;
        const int n = std::min(64 - bit, to - c);
        const std::uint64_t mask = (n == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << n) - 1)) << bit;
        line[word] ^= mask;
        c += n;
    }
}

} // namespace kovrim
