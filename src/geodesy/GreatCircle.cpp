#include "GreatCircle.h"

#include "Constants.h"

#include <cmath>
#include <limits>

namespace kovrim {

namespace {
// Below this |cos φ1 · sin ζ| the azimuth formula divides by (almost) zero; the
// azimuth is then meaningless anyway (home at a pole, stations equal or antipodal).
constexpr long double AzimuthGuard = 0.0001L;
constexpr long double ClampBand = 1.01L;
constexpr long double LongPathThreshold = 0.8L * Pi;
} // namespace

long double ClampedAcos(long double x)
{
    // For equal stations cos²φ + sin²φ rounds up to two units in the last place
    // below 1 (and likewise above −1 for antipodes), which acos would turn into
    // 4.7e-10 rad, about 3 mm. The law of cosines cannot resolve such distances,
    // so arguments that close to ±1 are taken as ±1 and give exactly 0 or π.
    constexpr long double Snap = 2.0L * std::numeric_limits<long double>::epsilon();
    if (x >= 1.0L - Snap)
        return 0.0L;
    if (x <= -1.0L + Snap)
        return Pi;
    return std::acos(x);
}

long double ClampAzimuthCosine(long double g)
{
    if (g > -ClampBand && g < -1.0L)
        return -1.0L;
    if (g > 1.0L && g < ClampBand)
        return 1.0L;
    return g;
}

bool LiesWestOfHome(long double lonTarget, long double lonMe)
{
    return (lonTarget < lonMe && lonMe - lonTarget <= 180.0L) || (lonTarget - lonMe > 180.0L);
}

GreatCircleHome PrepareGreatCircleHome(long double latMe, long double lonMe)
{
    const long double phi1 = latMe * DegToRad;
    return {latMe, lonMe, std::cos(phi1), std::sin(phi1)};
}

GreatCircle SolveGreatCircle(long double latMe, long double lonMe, long double latDx, long double lonDx)
{
    return SolveGreatCircle(PrepareGreatCircleHome(latMe, lonMe), latDx, lonDx);
}

LatitudeTerms StationLatitudeTerms(long double latDx)
{
    const long double phi2 = latDx * DegToRad;
    return {std::cos(phi2), std::sin(phi2)};
}

long double StationLongitudeTerm(const GreatCircleHome& home, long double lonDx)
{
    const long double lambda1 = home.lonMe * DegToRad;
    const long double lambda2 = lonDx * DegToRad;
    return std::cos(lambda2 - lambda1);
}

GreatCircle SolveGreatCircle(const GreatCircleHome& home, long double latDx, long double lonDx)
{
    const LatitudeTerms latitude = StationLatitudeTerms(latDx);
    return SolveGreatCircle(home, {latDx, lonDx, latitude.cosPhi, latitude.sinPhi, StationLongitudeTerm(home, lonDx)});
}

GreatCircle SolveGreatCircle(const GreatCircleHome& home, const GreatCircleStation& station)
{
    const long double lonMe = home.lonMe, lonDx = station.lonDx;
    // Each sine and cosine is taken once; the values are the same wherever the
    // formulas use them again. Home's are taken once for a whole batch.
    const long double cosPhi1 = home.cosPhi1, sinPhi1 = home.sinPhi1;
    const long double cosPhi2 = station.cosPhi2, sinPhi2 = station.sinPhi2;

    GreatCircle gc;
    gc.zeta = ClampedAcos(cosPhi1 * cosPhi2 * station.cosDeltaLambda + sinPhi1 * sinPhi2);

    const long double e = cosPhi1 * std::sin(gc.zeta);
    if (std::fabs(e) <= AzimuthGuard) {
        gc.alpha = 0.0L;
    } else {
        const long double g = ClampAzimuthCosine((sinPhi2 - sinPhi1 * std::cos(gc.zeta)) / e);
        gc.alpha = std::acos(g);
    }
    if (LiesWestOfHome(lonDx, lonMe))
        gc.alpha = 2.0L * Pi - gc.alpha;

    gc.distanceKm = EarthRadiusKm * gc.zeta;

    gc.hasLongPath = gc.zeta > LongPathThreshold;
    if (gc.hasLongPath) {
        gc.zetaLong = 2.0L * Pi - gc.zeta;
        gc.distanceLongKm = EarthRadiusKm * (2.0L * Pi - gc.zeta);
        gc.alphaLong = gc.alpha + Pi;
        if (gc.alphaLong > 2.0L * Pi)
            gc.alphaLong -= 2.0L * Pi;
    }
    return gc;
}

PlaceOnSphere PointFromHome(const GreatCircleHome& home, long double alpha, long double zeta)
{
    const long double cosZeta = std::cos(zeta), sinZeta = std::sin(zeta);
    long double sinPhi2 = home.sinPhi1 * cosZeta + home.cosPhi1 * sinZeta * std::cos(alpha);
    sinPhi2 = sinPhi2 > 1 ? 1 : (sinPhi2 < -1 ? -1 : sinPhi2);
    const long double dLambda =
        std::atan2(std::sin(alpha) * sinZeta * home.cosPhi1, cosZeta - home.sinPhi1 * sinPhi2);
    long double lon = std::fmod(home.lonMe + dLambda / DegToRad, 360.0L);
    if (lon > 180.0L)
        lon -= 360.0L;
    else if (lon <= -180.0L)
        lon += 360.0L;
    return {std::asin(sinPhi2) / DegToRad, lon};
}

SphereVector UnitSphereVector(long double latitude, long double longitude)
{
    const long double phi = latitude * DegToRad;
    const long double lambda = longitude * DegToRad;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi),
            90.0L - latitude};
}

} // namespace kovrim
