#pragma once

namespace kovrim {

/// Short and long path from home to another station on the 20000 km sphere.
struct GreatCircle {
    long double zeta = 0;        ///< central angle, radians, 0..π
    long double alpha = 0;       ///< azimuth at home, radians, clockwise from north, 0..2π (both ends possible)
    long double distanceKm = 0;  ///< short path, EarthRadiusKm·ζ, 0..20000 km
    bool hasLongPath = false;    ///< ζ > 0.8π: far enough that the long path is worth showing
    long double zetaLong = 0;    ///< 2π − ζ, radians (only meaningful with hasLongPath)
    long double distanceLongKm = 0; ///< EarthRadiusKm·(2π − ζ), km
    long double alphaLong = 0;   ///< α + π brought into (0, 2π], radians
};

/// Solves the great circle from home (latMe, lonMe) to the other station
/// (latDx, lonDx), all in degrees, by the spherical law of cosines.
///
/// Guarantees: never NaN for valid coordinates. Equal stations give ζ = 0 and
/// antipodal ones ζ = π exactly, even where rounding pushes the cosine a hair past ±1.
/// When |cos φ1 · sin ζ| ≤ 0.0001 (home within ~0.0057° of a pole, or the stations
/// closer than ~0.64 km or nearly antipodal) the azimuth is taken as 0 before the
/// east/west decision, so it may come out as 2π.
GreatCircle SolveGreatCircle(long double latMe, long double lonMe, long double latDx, long double lonDx);

/// Home's side of the solution, worked out once for many stations.
struct GreatCircleHome {
    long double latMe = 0, lonMe = 0;  ///< degrees
    long double cosPhi1 = 1, sinPhi1 = 0;
};
GreatCircleHome PrepareGreatCircleHome(long double latMe, long double lonMe);
/// SolveGreatCircle(home.latMe, home.lonMe, latDx, lonDx), to the last bit.
GreatCircle SolveGreatCircle(const GreatCircleHome& home, long double latDx, long double lonDx);

/// The other station's side: the cosine and sine of its latitude, which depend
/// on the latitude alone, and the cosine of its longitude's difference from
/// home's. Stations given by locators share a few thousand latitudes and
/// longitudes, so a batch may keep these and pass them in.
struct GreatCircleStation {
    long double latDx = 0, lonDx = 0;   ///< degrees
    long double cosPhi2 = 1, sinPhi2 = 0;
    long double cosDeltaLambda = 1;
};
struct LatitudeTerms {
    long double cosPhi = 1, sinPhi = 0;
};
LatitudeTerms StationLatitudeTerms(long double latDx);
long double StationLongitudeTerm(const GreatCircleHome& home, long double lonDx);
/// SolveGreatCircle(home, station.latDx, station.lonDx), to the last bit, when the
/// terms are those the two functions above give.
GreatCircle SolveGreatCircle(const GreatCircleHome& home, const GreatCircleStation& station);

/// A place on the sphere, degrees.
struct PlaceOnSphere {
    long double latitude = 0;  ///< −90..90
    long double longitude = 0; ///< (−180, 180]
};

/// The direct solution: where one arrives setting out from home in direction
/// `alpha` (radians, clockwise from north) over the central angle `zeta` (radians).
/// It undoes SolveGreatCircle; at a pole the longitude is whatever atan2 makes of it.
PlaceOnSphere PointFromHome(const GreatCircleHome& home, long double alpha, long double zeta);

/// A station as a point on the unit sphere: z through the poles, x through
/// longitude 0 on the equator, y through 90°E.
struct SphereVector {
    long double kx = 0, ky = 0, kz = 0; ///< dimensionless, kx²+ky²+kz² = 1
    long double dNP = 0;                ///< angular distance from the North Pole, degrees (90 − latitude)
};

/// @param latitude, longitude degrees
SphereVector UnitSphereVector(long double latitude, long double longitude);

/// Arc-cosine that returns 0 or π for arguments beyond ±1, where std::acos would
/// give NaN, and for arguments within two machine epsilons of ±1, so that equal
/// and antipodal stations come out exactly 0 and π.
long double ClampedAcos(long double x);

/// Azimuth cosines within 1.01 of ±1 come from rounding and are set to ±1; the band
/// is strict on both sides, as the azimuth code has always applied it.
long double ClampAzimuthCosine(long double g);

/// True when a station at longitude `lonTarget` lies west of home along the shorter
/// way round in longitude (degrees). At exactly 180° apart it counts as west only
/// when the target has the smaller longitude.
bool LiesWestOfHome(long double lonTarget, long double lonMe);

} // namespace kovrim
