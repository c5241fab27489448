#pragma once
// The map backgrounds Kovrim draws for itself: the azimuthal-equidistant map of
// the world around home, with land and sea, coastlines, borders, range rings,
// bearing spokes and the rim, on the same 1158 × 1158 picture that a prepared
// background fills: home at (579, 579), the rim 540 px out standing for the map
// radius, the earth the sphere of EarthRadiusKm. So the map agrees with every
// path, marker and pointer readout to the pixel.
//
// Everything is light and low in contrast, so that the dark path colours (maroon,
// dark blue, green, olive), the yellow end circles and the markers stand out.

#include <QImage>

namespace kovrim {

/// The colours of a generated map, each used as it is (opaque, never blended),
/// except that text and the coast and border lines are antialiased.
namespace MapColours {
inline constexpr QRgb Margin = 0xFFFFFFFF;   ///< outside the disc: white, like the blank disc's margin
inline constexpr QRgb Sea = 0xFFDAE8F4;      ///< (218, 232, 244)
inline constexpr QRgb Land = 0xFFF0ECDE;     ///< (240, 236, 222)
inline constexpr QRgb Coast = 0xFF8096B0;    ///< (128, 150, 176)
inline constexpr QRgb Border = 0xFFC4ACC4;   ///< (196, 172, 196)
inline constexpr QRgb Ring = 0xFFBEC6D4;     ///< range rings and bearing spokes (190, 198, 212)
inline constexpr QRgb Rim = 0xFF8294AC;      ///< (130, 148, 172)
inline constexpr QRgb Label = 0xFF6E7A8E;    ///< ring and bearing labels (110, 122, 142)
inline constexpr QRgb LabelHalo = 0xFFF8F8F4; ///< round the ring labels, over land, sea and lines (248, 248, 244)
inline constexpr QRgb Pole = 0xFF60789A;     ///< the crosses on the poles (96, 120, 154)
} // namespace MapColours

/// The grid of a map radius: a range ring every `ringKm`, labelled every
/// `labelEvery`-th ring, and a bearing spoke every `spokeDeg` degrees.
struct MapGridSteps {
    int ringKm = 1000;
    int labelEvery = 1;
    int spokeDeg = 30;
};

/// 20000 km: rings every 1000 km (labels every 2000), spokes every 30°;
/// 10000 km: 1000 km, 30°; 3000 km: 250 km, 15°; 1000 km: 100 km, 15°.
/// Other radii get about ten rings.
MapGridSteps GridStepsFor(long double mapRadiusKm);

/// Draws the background around home.
///
/// Land and sea: every pixel of the disc is turned back into latitude and
/// longitude (inverse azimuthal-equidistant) and looked up in a land mask, so the
/// antipode, spread along the whole rim of the 20000 km map, needs no special case.
/// Large lakes are sea-coloured water in the land, their shores drawn as coast.
/// Coast and border lines are projected forward and broken where they jump across
/// the rim. Rings, spokes, rim and pole crosses are set on exactly the pixels that
/// ProjectToFullMap gives for their distance and bearing.
///
/// @param latMe, lonMe  home, degrees (north and east positive)
/// @param mapRadiusKm   great-circle distance at the rim, km, > 0 (20000, 10000, 3000 or 1000);
///                      the large maps use the 1:50m world, the small ones 1:10m
/// @return 1158 × 1158, Format_RGB32. Takes about 0.1 to 0.3 s in an optimised build.
QImage GenerateMap(long double latMe, long double lonMe, long double mapRadiusKm);

struct WorldData;

/// The same drawing from a given world outline (a world made by hand in a test);
/// the land mask is filled from it for this one map.
QImage GenerateMapFrom(const WorldData& world, long double latMe, long double lonMe, long double mapRadiusKm);

} // namespace kovrim
