#pragma once
// What the secondary windows may read of the main window's map: the full-size
// bitmap, the station markers, the last pointer position over the view and the
// map radius. Nothing here lets them change the main window.

#include "map/MarkerList.h"

#include <QImage>
#include <QPoint>

namespace kovrim {

class MainMapAccess {
public:
    virtual ~MainMapAccess() = default;
    /// The 1158 × 1158 full-size map with its background and paths (no sun marks).
    virtual const QImage& fullSizeMap() const = 0;
    /// The station markers of the view, oldest first (view pixels).
    virtual const MarkerList& stationMarkers() const = 0;
    /// Last pointer position reported over the 540 × 540 view, view pixels.
    virtual QPoint lastPointer() const = 0;
    /// Great-circle distance the map rim stands for, km.
    virtual long double mapRadiusKm() const = 0;
};

} // namespace kovrim
