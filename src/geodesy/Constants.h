#pragma once
// Symbols used throughout the geodesy core:
//   Lat/Lon   latitude and longitude in degrees (north and east positive)
//   zeta (ζ)  central angle between two stations, radians
//   alpha (α) azimuth at home, clockwise from north, radians, 0..2π
//   an "L" suffix means the long path (the other way round the globe)
//   Full*     pixels of the 1158 × 1158 full-size map, View* pixels of the 540 × 540 view

#include <numbers>

namespace kovrim {

inline constexpr long double Pi = std::numbers::pi_v<long double>;

// A sphere whose half circumference is exactly 20000 km, so the antipode of home
// lies on the rim of the 20000 km map: 20000 / π = 6366.197723675813 km.
inline constexpr long double EarthRadiusKm = 20000.0L / Pi;

// Degrees to radians (multiply) / radians to degrees (divide), with the digits the
// great-circle code has always used; the sun model keeps its own shorter literal.
inline constexpr long double DegToRad = 0.017453292519943295769L;

inline constexpr int FullMapSize = 1158;
inline constexpr int FullMapCentre = 579;
inline constexpr int FullMapRimRadius = 540;
inline constexpr int ViewSize = 540;
inline constexpr int ViewCentre = 270;

} // namespace kovrim
