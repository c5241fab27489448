#pragma once
// The outline of the world that the generated map backgrounds are drawn from:
// the land as closed rings and the borders between countries, from Natural Earth
// (public domain), and the large lakes, from GSHHG (LGPL), converted once into a
// compact binary file that ships inside the program (data/world/ tells how it was
// made).
//
// Longitudes are unwrapped along every ring and line: neighbouring points never
// lie more than 180° apart, so a shape that crosses the 180th meridian runs on to
// 181°, 182°... instead of jumping back to −179°. Antarctica's ring goes round the
// south pole and so ends a whole turn east or west of where it began.

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace kovrim {

/// Natural Earth scale: 1:50 million for the two large maps, 1:10 million for the
/// two small ones, where a pixel is only 2 to 6 km.
enum class WorldDetail { Medium, Fine };

struct GeoPoint {
    double lonDeg = 0; ///< degrees east, unwrapped (may lie beyond ±180)
    double latDeg = 0; ///< degrees north, −90..90
};

/// Consecutive points of WorldData::points with their bounding box.
struct GeoRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    double south = 0, north = 0; ///< degrees
    double west = 0, east = 0;   ///< degrees, unwrapped like the points
};

struct WorldData {
    std::vector<GeoPoint> points;
    /// Land outlines and the holes in them (the Caspian Sea), each closed: its last
    /// point equals the first, or lies a whole turn of longitude from it when the
    /// ring goes round a pole. Inside is what an odd number of rings encloses.
    std::vector<GeoRun> landRings;
    /// Inland lakes and the islands in them, each closed. The land rings run across
    /// the lakes (they are merged country outlines): water is what an odd number of
    /// lake rings encloses, whatever the land rings say.
    std::vector<GeoRun> lakeRings;
    /// The coastline: the land rings without the edges that are only cuts of the
    /// data (along the 180th meridian, along the south pole), then the lake shores.
    std::vector<GeoRun> coastLines;
    /// Borders between two countries.
    std::vector<GeoRun> borderLines;
};

/// Reads the binary world file (version 1 without lakes, version 2 with them).
/// Nothing when the bytes are not one, are cut short
/// or carry numbers that make no sense; never reads beyond the bytes.
std::optional<WorldData> ParseWorldData(QByteArrayView bytes);

/// The world at the given detail, read from the program's resources on first use
/// and kept for the rest of the process. A build without the resource gives an
/// empty world (all sea), which the map tests catch.
const WorldData& LoadWorldData(WorldDetail detail);

} // namespace kovrim
