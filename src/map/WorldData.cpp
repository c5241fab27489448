#include "WorldData.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kovrim {

namespace {

// Reads the file front to back; any read past the end, or any count that the
// remaining bytes cannot hold, marks the reader failed and makes it return zeros.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return p_ == end_; }
    std::size_t remaining() const { return std::size_t(end_ - p_); }

    bool expect(const char* text, std::size_t size)
    {
        if (remaining() < size || std::memcmp(p_, text, size) != 0)
            return fail();
        p_ += size;
        return true;
    }

    std::uint32_t u32()
    {
        if (remaining() < 4) {
            fail();
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(std::uint8_t(p_[i])) << (8 * i);
        p_ += 4;
        return v;
    }

    double f64()
    {
        if (remaining() < 8) {
            fail();
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(std::uint8_t(p_[i])) << (8 * i);
        p_ += 8;
        return std::bit_cast<double>(v);
    }

    std::uint64_t varint()
    {
        // Most differences between neighbouring points take one byte.
        if (p_ != end_ && !(std::uint8_t(*p_) & 0x80))
            return std::uint8_t(*p_++);
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_) {
                fail();
                return 0;
            }
            const auto b = std::uint8_t(*p_++);
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        fail();
        return 0;
    }

    std::int64_t zigzag()
    {
        const std::uint64_t v = varint();
        return std::int64_t(v >> 1) ^ -std::int64_t(v & 1);
    }

    /// A count of items of at least `minBytes` bytes each that still fit.
    std::uint64_t count(std::uint64_t value, std::size_t minBytes)
    {
        if (value > remaining() / minBytes) {
            fail();
            return 0;
        }
        return value;
    }

private:
    bool fail()
    {
        failed_ = true;
        p_ = end_;
        return false;
    }

    const char* p_;
    const char* end_;
    bool failed_ = false;
};

struct Grid {
    double lonScale, lonOffset, latScale, latOffset;
};

GeoRun boxed(const std::vector<GeoPoint>& points, std::uint32_t first, std::uint32_t count)
{
    GeoRun run{first, count, 90, -90, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (std::uint32_t i = first; i < first + count; ++i) {
        run.south = std::min(run.south, points[i].latDeg);
        run.north = std::max(run.north, points[i].latDeg);
        run.west = std::min(run.west, points[i].lonDeg);
        run.east = std::max(run.east, points[i].lonDeg);
    }
    return run;
}

// A run of points: a count, the first point absolute, then differences; each
// value of a point takes one byte at least.
bool readPoints(Reader& in, const Grid& grid, std::vector<GeoPoint>& points, std::uint32_t& first,
                std::uint32_t& count)
{
    const std::uint64_t n = in.count(in.varint(), 2);
    if (in.failed() || n < 2 || points.size() + n > std::numeric_limits<std::uint32_t>::max())
        return false;
    first = std::uint32_t(points.size());
    count = std::uint32_t(n);
    std::int64_t x = 0, y = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        x += in.zigzag();
        y += in.zigzag();
        const double lat = double(y) * grid.latScale + grid.latOffset;
        const double lon = double(x) * grid.lonScale + grid.lonOffset;
        // Unwrapping never takes a shape more than a few turns round.
        if (in.failed() || !(lat >= -90.001 && lat <= 90.001) || !(std::abs(lon) <= 1080))
            return false;
        points.push_back({lon, std::clamp(lat, -90.0, 90.0)});
    }
    return true;
}

} // namespace

std::optional<WorldData> ParseWorldData(QByteArrayView bytes)
{
    Reader in(bytes);
    const bool withLakes = in.remaining() >= 8 && bytes.data()[4] == 2;
    if (!in.expect(withLakes ? "KVWD\x02\0\0\0" : "KVWD\x01\0\0\0", 8))
        return std::nullopt;
    Grid grid{};
    grid.lonScale = in.f64();
    grid.lonOffset = in.f64();
    grid.latScale = in.f64();
    grid.latOffset = in.f64();
    in.u32(); // grid units per turn: only the converter needs it
    for (double v : {grid.lonScale, grid.lonOffset, grid.latScale, grid.latOffset})
        if (!(std::abs(v) <= 1000)) // NaN included
            return std::nullopt;

    WorldData world;
    // Each point takes two bytes at least, and most take about that: room for all
    // of them at once spares the copies of a growing vector.
    world.points.reserve(std::size_t(in.remaining() / 2));
    const std::uint64_t rings = in.count(in.u32(), 4);
    for (std::uint64_t r = 0; r < rings && !in.failed(); ++r) {
        std::uint32_t first = 0, count = 0;
        if (!readPoints(in, grid, world.points, first, count))
            return std::nullopt;
        world.landRings.push_back(boxed(world.points, first, count));

        // The coastline is the ring split at its cut edges.
        const std::uint64_t cuts = in.count(in.varint(), 1);
        std::uint64_t runStart = 0;
        std::uint64_t edge = 0;
        for (std::uint64_t c = 0; c < cuts; ++c) {
            edge += in.varint();
            if (in.failed() || edge >= count - 1 || (c > 0 && edge == runStart - 1))
                return std::nullopt;
            if (edge > runStart)
                world.coastLines.push_back(boxed(world.points, first + std::uint32_t(runStart),
                                                 std::uint32_t(edge - runStart + 1)));
            runStart = edge + 1;
        }
        if (runStart < count - 1)
            world.coastLines.push_back(
                boxed(world.points, first + std::uint32_t(runStart), count - std::uint32_t(runStart)));
    }
    const std::uint64_t lines = in.count(in.u32(), 4);
    for (std::uint64_t l = 0; l < lines && !in.failed(); ++l) {
        std::uint32_t first = 0, count = 0;
        if (!readPoints(in, grid, world.points, first, count))
            return std::nullopt;
        world.borderLines.push_back(boxed(world.points, first, count));
    }
    const std::uint64_t lakes = withLakes ? in.count(in.u32(), 4) : 0;
    for (std::uint64_t l = 0; l < lakes && !in.failed(); ++l) {
        std::uint32_t first = 0, count = 0;
        if (!readPoints(in, grid, world.points, first, count))
            return std::nullopt;
        // Open, or round a pole, it would flood everything on one side of it.
        if (count < 4 || world.points[first].lonDeg != world.points[first + count - 1].lonDeg ||
            world.points[first].latDeg != world.points[first + count - 1].latDeg)
            return std::nullopt;
        world.lakeRings.push_back(boxed(world.points, first, count));
        world.coastLines.push_back(world.lakeRings.back());
    }
    if (in.failed() || !in.atEnd())
        return std::nullopt;
    return world;
}

const WorldData& LoadWorldData(WorldDetail detail)
{
    static const auto load = [](const char* resource) {
        QFile file(QString::fromLatin1(resource));
        if (!file.open(QIODevice::ReadOnly))
            return WorldData{};
        return ParseWorldData(file.readAll()).value_or(WorldData{});
    };
    if (detail == WorldDetail::Fine) {
        static const WorldData fine = load(":/world/world-10m.bin");
        return fine;
    }
    static const WorldData medium = load(":/world/world-50m.bin");
    return medium;
}

} // namespace kovrim
