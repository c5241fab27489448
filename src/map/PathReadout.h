#pragma once
// The great circle to the far station of a path, with the texts the main window
// shows for it and the path's end on the full-size map. A spot batch draws the
// same few thousand stations again and again, and only the texts of its last
// path are ever seen; so while a batch runs, each station is solved, formatted
// and projected once, and the texts wait for the batch's end.

#include "geodesy/GreatCircle.h"
#include "geodesy/MapGeometry.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace kovrim {

/// One path from home as the main window shows it.
struct PathSolution {
    GreatCircle gc;
    QString alphaText; ///< "α=" + azimuth in degrees, two places, + "°"
    QString distText;  ///< short-path distance, no places, + " km"
};

/// Azimuth text as the window shows it: "α=" + degrees with two places + "°".
QString AzimuthText(long double radians);
/// Degrees with two places and the locale's decimal separator, no sign for zero.
QString DegreesText(long double radians);

/// The arrow legend of a path: the station text, a line break, the azimuth text,
/// a blank and the distance text, cut to 255 bytes at a whole character.
QString ArrowLabel(const QString& legend, const PathSolution& path);

/// True when the text certainly takes no more than `maxBytes` bytes as UTF-8
/// (each UTF-16 unit counted at its most), so that a cut to that length can be
/// skipped.
bool FitsInBytes(QStringView text, std::size_t maxBytes);

class PathReadout {
public:
    /// Solves home → station. While remembering, a station solved before is
    /// taken from memory: its solution, texts and end point come out the same,
    /// since they depend on nothing else than the four coordinates (and, for the
    /// end point, the map radius).
    const PathSolution& solve(long double latMe, long double lonMe, long double latDx, long double lonDx);
    /// The end of a path on the full-size map, as ProjectToFullMap places it;
    /// remembered with the station last solved when it is that station's path.
    PixelPoint project(long double distanceKm, long double azimuth, long double mapRadiusKm);

    /// Remembering is on for the length of a batch; turning it off forgets
    /// everything, since the decimal separator of the texts may change between
    /// batches.
    void setRemembering(bool on);
    bool remembering() const { return remembering_; }

    // Texts held back until the batch's end: only the last of each is shown.
    struct Station {
        long double lat = 0;
        long double lon = 0;
    };
    void holdStation(long double lat, long double lon) { heldStation_ = Station{lat, lon}; }
    void holdPath(const PathSolution& path) { heldPath_ = path; }
    std::optional<Station> takeStation() { return std::exchange(heldStation_, std::nullopt); }
    std::optional<PathSolution> takePath() { return std::exchange(heldPath_, std::nullopt); }

private:
    struct Key {
        std::uint64_t words[8] = {}; // four long doubles, whatever their size
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Entry {
        PathSolution path;
        std::optional<PixelPoint> end;
        long double endRadiusKm = 0;
    };
    static Key keyOf(long double latMe, long double lonMe, long double latDx, long double lonDx);
    PathSolution solveAfresh(long double latMe, long double lonMe, long double latDx, long double lonDx);

    // The other station's latitude and longitude terms, by the value of each:
    // stations on locators share a few thousand of them.
    struct ValueKey {
        std::uint64_t words[2] = {};
        bool operator==(const ValueKey&) const = default;
    };
    struct ValueKeyHash {
        std::size_t operator()(const ValueKey& k) const noexcept;
    };
    static ValueKey valueKeyOf(long double v);
    GreatCircleStation stationTerms(long double latDx, long double lonDx);
    std::unordered_map<ValueKey, LatitudeTerms, ValueKeyHash> latitudes_;
    std::unordered_map<ValueKey, long double, ValueKeyHash> longitudes_; ///< for home_

    bool remembering_ = false;
    QChar separator_ = u'.';               ///< of the texts while remembering
    std::optional<GreatCircleHome> home_;  ///< the home last solved from
    bool keeping_ = true;  ///< solutions are remembered (stations do come again)
    unsigned hits_ = 0, lookups_ = 0, skipped_ = 0;
    std::unordered_map<Key, Entry, KeyHash> solved_;
    Entry* last_ = nullptr;
    Entry scratch_;
    std::optional<Station> heldStation_;
    std::optional<PathSolution> heldPath_;
};

} // namespace kovrim
