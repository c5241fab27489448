#pragma once
// The station markers: small discs at the far end of each path on the map view,
// each with the path's label as tooltip. A busy spot batch places a hundred
// thousand of them, so they are plain records painted by the view rather than
// one widget each, and placing one never walks the list.

#include "platform/Colours.h"

#include <QByteArray>
#include <QHash>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <vector>

namespace kovrim {

struct Marker {
    int left = 0;   ///< view pixels: centre x − half size
    int top = 0;    ///< view pixels: centre y − half size
    int size = 0;   ///< width and height, 2 × half size
    platform::ColorRef color = 0; ///< fill, 0x00BBGGRR; the outline is black, one pixel
    QString hint;   ///< the path's full label (may hold line breaks)
};

/// Ordered, owning list of markers, oldest first.
class MarkerList {
public:
    /// First 8 UTF-8 bytes of a label with a..z upper-cased: markers with equal keys
    /// belong to the same station.
    static QByteArray MarkerKey(const QString& label);

    /// Appends a marker centred on (x, y).
    void CreateMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label);
    /// Removes the oldest marker of the same station (key) at the same place, if
    /// any, then appends the new one. Constant time on average.
    void PlaceMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label);
    /// Removes every marker.
    void ClearMarkers();
    /// Removes the newest marker; false when there was none.
    bool DeleteLastMarker();

    int count() const { return static_cast<int>(alive_); }
    bool isEmpty() const { return alive_ == 0; }

    /// Markers in order, oldest first (a copy; for the magnifier and tests).
    std::vector<Marker> markers() const;
    /// Calls f(marker) for every marker, oldest first.
    template <class F> void forEach(F&& f) const
    {
        for (const Slot& s : slots_)
            if (s.alive)
                f(s.marker);
    }
    /// The topmost (newest) marker whose square contains the view point, or null.
    const Marker* markerAt(QPoint viewPoint) const;

    // For the view's paint cache: markers appended since `appendedSince(n)` can be
    // painted over the old picture; a change of `removals()` needs a full repaint.
    std::uint64_t removals() const { return removals_; }
    std::size_t slotCount() const { return slots_.size(); }
    template <class F> void forEachFromSlot(std::size_t firstSlot, F&& f) const
    {
        for (std::size_t i = firstSlot; i < slots_.size(); ++i)
            if (slots_[i].alive)
                f(slots_[i].marker);
    }

private:
    static constexpr std::uint32_t None = ~std::uint32_t{0};

    // MarkerKey packed into a number, made without a string for the usual label
    // that starts with eight ASCII characters.
    struct StationKey {
        std::uint64_t bytes = 0;
        std::uint8_t length = 0;
        bool operator==(const StationKey&) const = default;
    };
    static StationKey stationKey(const QString& label);

    struct PlaceKey {
        StationKey station;
        int left = 0;
        int top = 0;
        bool operator==(const PlaceKey&) const = default;
        friend std::size_t qHash(const PlaceKey& k, std::size_t seed = 0) noexcept
        {
            return qHashMulti(seed, k.station.bytes, k.station.length, k.left, k.top);
        }
    };
    // The live markers of one station at one place, oldest to newest, linked
    // through their slots.
    struct Chain {
        std::uint32_t oldest = None;
        std::uint32_t newest = None;
    };
    struct Slot {
        Marker marker;
        StationKey key;
        std::uint32_t older = None; ///< previous live slot of the same chain
        std::uint32_t newer = None; ///< next live slot of the same chain
        bool alive = true;
    };

    static PlaceKey placeOf(const Slot& s) { return {s.key, s.marker.left, s.marker.top}; }
    void append(Marker marker, StationKey key, Chain& chain);
    void unlink(Chain& chain, std::uint32_t index);
    void kill(std::uint32_t index);
    void removeSlot(std::uint32_t index);
    void compactIfSparse();

    std::vector<Slot> slots_; // creation order; removed entries stay as dead slots until compaction
    std::size_t alive_ = 0;
    std::uint64_t removals_ = 0;
    QHash<PlaceKey, Chain> byPlace_;
};

} // namespace kovrim
