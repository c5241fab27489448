#pragma once
// Pixel geometry of the azimuthal-equidistant map centred on home: north up,
// east right, distance from the centre proportional to great-circle distance.
// The full-size map is 1158 × 1158 with home at (579, 579) and the rim 540 px out;
// the view is the same picture scaled to 540 × 540 (home at (270, 270)).
// All routines are pure: the map radius is passed in, nothing global is read.

namespace kovrim {

struct PixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

/// Rounds to the nearest integer, ties to even (the default FP rounding mode),
/// as every float-to-pixel conversion of the map does.
int RoundToPixel(long double v);

/// Places a point `distanceKm` from home in direction `azimuth` (radians, clockwise
/// from north) on the full-size map, scaled so that `mapRadiusKm` lands on the rim.
/// Nothing is clipped: beyond the rim gives coordinates outside 0..1157.
PixelPoint ProjectToFullMap(long double distanceKm, long double azimuth, long double mapRadiusKm);

/// Full-size pixel to view pixel (÷ 2.14444444, rounded half to even):
/// 579 → 270, 39 → 18, 1119 → 522.
PixelPoint FullMapToView(PixelPoint full);

/// Places a point given by its central angle from home (radians) and azimuth
/// straight onto the view. It rounds once at view scale, so it may differ by one
/// pixel from ProjectToFullMap followed by FullMapToView; the sun marks use it.
PixelPoint ProjectToView(long double centralAngle, long double azimuth, long double mapRadiusKm);

/// Distance of a point from the view centre in view pixels for a central angle
/// (radians); 251.81347 px at the rim (θ·EarthRadiusKm = mapRadiusKm).
long double ViewRadiusForAngle(long double centralAngle, long double mapRadiusKm);

/// What a pointer over the map reads as seen from home.
struct PointerReading {
    bool shown = false;        ///< false at the centre itself and 5 % or more beyond the rim
    long double distanceKm = 0; ///< great-circle distance from home, km
    long double azimuthDeg = 0; ///< clockwise from north, degrees [0, 360)
};

/// The readout for a pointer `east` and `north` of home, both in units of the rim
/// radius (north positive upwards): the normalised radius r must lie strictly
/// between 0.001 and 1.05; the distance is r · mapRadiusKm, the projection being
/// linear in distance.
PointerReading ReadPointer(long double east, long double north, long double mapRadiusKm);

/// The readout for view pixel (x, y): home at (270, 270), the rim 251.8135 px out.
PointerReading ReadViewPointer(int x, int y, long double mapRadiusKm);

} // namespace kovrim
