#pragma once
// The station markers: small discs at the far end of each path on the map view,
// each with the path's label as tooltip. A busy spot batch places a hundred
// thousand of them, so they are plain records painted by the view rather than
// one widget each, and placing one never walks the list.

#include "platform/Platform.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <unordered_map>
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
    struct Slot {
        Marker marker;
        QByteArray key;
        bool alive = true;
    };
    struct PlaceKey {
        QByteArray key;
        int left;
        int top;
        bool operator==(const PlaceKey&) const = default;
    };
    struct PlaceKeyHash {
        std::size_t operator()(const PlaceKey& k) const noexcept;
    };

    void removeSlot(std::size_t index);
    void compactIfSparse();

    std::vector<Slot> slots_; // creation order; removed entries stay as dead slots until compaction
    std::size_t alive_ = 0;
    std::uint64_t removals_ = 0;
    // Live slots of each station and place, oldest first.
    std::unordered_map<PlaceKey, std::vector<std::uint32_t>, PlaceKeyHash> byPlace_;
};

} // namespace kovrim
