#include "SolarPosition.h"

#include "Constants.h"

#include <cmath>

namespace kovrim {

namespace {

constexpr long double SecondsPerDay = 86400.0L;
constexpr long double UnixEpochJulianDay = 2440587.5L; // 1970-01-01 00:00
constexpr long double J2000JulianDay = 2451545.0L;     // 2000-01-01 12:00
constexpr long double DaysPerCentury = 36525.0L;
// The sun's equatorial horizontal parallax at one astronomical unit, 8.794″.
constexpr long double EquatorialParallaxAt1AuDeg = 8.794L / 3600.0L;

long double sinDeg(long double a) { return std::sin(a * DegToRad); }
long double cosDeg(long double a) { return std::cos(a * DegToRad); }

/// Brought into [0, 360).
long double wrap360(long double a)
{
    a = std::fmod(a, 360.0L);
    return a < 0 ? a + 360.0L : a;
}

} // namespace

long double JulianDayFromUnix(long double unixSeconds)
{
    return unixSeconds / SecondsPerDay + UnixEpochJulianDay;
}

SolarPosition SunAt(long double unixSeconds)
{
    SolarPosition sun;
    const long double jd = JulianDayFromUnix(unixSeconds);
    const long double t = (jd - J2000JulianDay) / DaysPerCentury;
    sun.julianDay = jd;

    // Geometric mean longitude and anomaly, eccentricity of the Earth's orbit.
    const long double l0 = wrap360(280.46646L + t * (36000.76983L + t * 0.0003032L));
    const long double m = 357.52911L + t * (35999.05029L - 0.0001537L * t);
    const long double e = 0.016708634L - t * (0.000042037L + 0.0000001267L * t);

    const long double centre = sinDeg(m) * (1.914602L - t * (0.004817L + 0.000014L * t))
                               + sinDeg(2 * m) * (0.019993L - 0.000101L * t) + sinDeg(3 * m) * 0.000289L;
    const long double trueLongitude = l0 + centre;
    const long double trueAnomaly = m + centre;
    sun.distanceAu = 1.000001018L * (1 - e * e) / (1 + e * cosDeg(trueAnomaly));
    sun.horizontalParallaxDeg = EquatorialParallaxAt1AuDeg / sun.distanceAu;

    // The Moon's node drives the chief term of nutation; 0.00569° is the aberration.
    const long double omega = 125.04L - 1934.136L * t;
    const long double nutationLongitude = -0.00478L * sinDeg(omega);
    const long double apparentLongitude = trueLongitude - 0.00569L + nutationLongitude;

    const long double meanObliquity =
        23.0L + (26.0L + (21.448L - t * (46.8150L + t * (0.00059L - t * 0.001813L))) / 60.0L) / 60.0L;
    const long double obliquity = meanObliquity + 0.00256L * cosDeg(omega);

    const long double sinLambda = sinDeg(apparentLongitude);
    sun.rightAscensionDeg =
        wrap360(std::atan2(cosDeg(obliquity) * sinLambda, cosDeg(apparentLongitude)) / DegToRad);
    sun.declinationDeg = std::asin(sinDeg(obliquity) * sinLambda) / DegToRad;

    const long double y = std::pow(std::tan(obliquity * DegToRad / 2), 2);
    const long double eot = y * sinDeg(2 * l0) - 2 * e * sinDeg(m) + 4 * e * y * sinDeg(m) * cosDeg(2 * l0)
                            - 0.5L * y * y * sinDeg(4 * l0) - 1.25L * e * e * sinDeg(2 * m);
    sun.equationOfTimeMin = 4.0L * eot / DegToRad;

    // The hour angle from apparent sidereal time (Meeus 12.4 plus the equation of
    // the equinoxes) rather than from the equation of time: the latter's short
    // series is off by a few seconds of time, which is 0.01–0.02° of longitude.
    const long double d = jd - J2000JulianDay;
    const long double meanSidereal =
        280.46061837L + 360.98564736629L * d + t * t * (0.000387933L - t / 38710000.0L);
    const long double apparentSidereal = meanSidereal + nutationLongitude * cosDeg(obliquity);
    sun.greenwichHourAngleDeg = wrap360(apparentSidereal - sun.rightAscensionDeg);

    sun.subSolarLatDeg = sun.declinationDeg;
    long double lon = -sun.greenwichHourAngleDeg;
    if (lon <= -180.0L)
        lon += 360.0L;
    sun.subSolarLonDeg = lon;
    return sun;
}

long double GeocentricSunElevationDeg(const SolarPosition& sun, long double latDeg, long double lonDeg)
{
    const long double hourAngle = sun.greenwichHourAngleDeg + lonDeg;
    long double s = sinDeg(latDeg) * sinDeg(sun.declinationDeg)
                    + cosDeg(latDeg) * cosDeg(sun.declinationDeg) * cosDeg(hourAngle);
    // Rounding can push the sine a hair past ±1 with the sun straight overhead or underfoot.
    s = s > 1 ? 1 : (s < -1 ? -1 : s);
    return std::asin(s) / DegToRad;
}

long double SunElevationDeg(const SolarPosition& sun, long double latDeg, long double lonDeg)
{
    return TopocentricElevationDeg(sun, GeocentricSunElevationDeg(sun, latDeg, lonDeg));
}

long double TopocentricElevationDeg(const SolarPosition& sun, long double geocentricDeg)
{
    return geocentricDeg - sun.horizontalParallaxDeg * cosDeg(geocentricDeg);
}

long double GeocentricThresholdDeg(const SolarPosition& sun, long double topocentricDeg)
{
    // g − p·cos g = t is solved by iterating g ← t + p·cos g: p is 0.0024°, so each
    // step gains about five decimal places, and three leave nothing to gain in long double.
    long double g = topocentricDeg;
    for (int i = 0; i < 4; ++i)
        g = topocentricDeg + sun.horizontalParallaxDeg * cosDeg(g);
    return g;
}

long double SunElevationDeg(long double latDeg, long double lonDeg, long double unixSeconds)
{
    return SunElevationDeg(SunAt(unixSeconds), latDeg, lonDeg);
}

} // namespace kovrim
