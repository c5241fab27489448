#pragma once
// The sun's apparent place for a UTC moment by NOAA's solar equations (after
// Meeus, "Astronomical Algorithms", the low-accuracy method of chapter 25),
// good to about 0.01°. The sun command keeps its own day-table model
// (SunModel.h); this one serves anything that needs the sun for a true moment.
//
// The moment is taken as Terrestrial Time where the equations want it: the
// 60–70 s by which TT runs ahead of UTC move the sun 0.0008° along the ecliptic,
// far inside the method's accuracy, and the Earth's rotation is reckoned in UT.

namespace kovrim {

struct SolarPosition {
    long double julianDay = 0;            ///< of the moment, days
    long double declinationDeg = 0;       ///< apparent, degrees, north positive
    long double rightAscensionDeg = 0;    ///< apparent, degrees [0, 360)
    long double equationOfTimeMin = 0;    ///< apparent minus mean solar time, minutes
    long double greenwichHourAngleDeg = 0; ///< of the sun, degrees [0, 360), westwards from Greenwich
    long double subSolarLatDeg = 0;       ///< = declination
    long double subSolarLonDeg = 0;       ///< where the sun stands overhead, degrees (−180, 180], east positive
    long double distanceAu = 1;           ///< from the Earth's centre, astronomical units
    long double horizontalParallaxDeg = 0; ///< the sun's horizontal parallax, about 0.0024°
};

/// Julian day of a moment given in seconds since 1970-01-01 00:00 UTC.
long double JulianDayFromUnix(long double unixSeconds);

/// The sun at `unixSeconds` (seconds since 1970-01-01 00:00 UTC, fractions allowed).
SolarPosition SunAt(long double unixSeconds);

/// Geometric altitude of the sun's centre above the horizon of (lat, lon), degrees,
/// without refraction, as seen from the ground: the geocentric altitude lowered by
/// the parallax (at most 0.0024°, half the method's error but always one way).
/// The Earth is taken as a sphere, the latitude as the direction of the vertical.
long double SunElevationDeg(const SolarPosition& sun, long double latDeg, long double lonDeg);
long double SunElevationDeg(long double latDeg, long double lonDeg, long double unixSeconds);

/// The altitude as seen from the Earth's centre: asin of the dot product of the
/// place's and the sun's unit vectors, in degrees.
long double GeocentricSunElevationDeg(const SolarPosition& sun, long double latDeg, long double lonDeg);
/// The altitude seen from the ground for a geocentric one (degrees); increasing.
long double TopocentricElevationDeg(const SolarPosition& sun, long double geocentricDeg);
/// Its inverse: the geocentric altitude at which the sun stands `topocentricDeg`
/// high as seen from the ground, so that thresholds can be compared with dot products.
long double GeocentricThresholdDeg(const SolarPosition& sun, long double topocentricDeg);

} // namespace kovrim
