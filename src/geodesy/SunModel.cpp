#include "SunModel.h"

#include "Constants.h"
#include "GreatCircle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kovrim {

namespace {

constexpr std::array<int, 12> MonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int DayOffset = 80;                        // 21 March, the equinox, is day 0
constexpr long double Obliquity = 0.40901302328296557L; // 23.43472°
// The sun model's own, shorter literal for π/180.
constexpr long double SunDegToRad = 0.017453292519943295L;
constexpr long double AzimuthGuard = 0.0001L;

struct AngleAndAzimuth {
    long double zeta;
    long double alpha;
};

// Central angle and azimuth from home to a target; same formulas as the great
// circle, with the target longitude given both in radians (for the trigonometry)
// and in degrees (for the east/west decision).
AngleAndAzimuth AimFromHome(long double phiM, long double lambdaM, long double lonMeDeg, long double phi,
                            long double lambda, long double lonTargetDeg)
{
    AngleAndAzimuth r{};
    r.zeta = ClampedAcos(std::cos(phiM) * std::cos(phi) * std::cos(lambda - lambdaM) + std::sin(phiM) * std::sin(phi));
    const long double q = std::cos(phiM) * std::sin(r.zeta);
    if (std::fabs(q) <= AzimuthGuard) {
        r.alpha = 0;
    } else {
        const long double c = ClampAzimuthCosine((std::sin(phi) - std::sin(phiM) * std::cos(r.zeta)) / q);
        r.alpha = std::acos(c);
    }
    if (LiesWestOfHome(lonTargetDeg, lonMeDeg))
        r.alpha = 2.0L * Pi - r.alpha;
    return r;
}

} // namespace

SunPositions ComputeSunPositions(const SunInputs& in)
{
    SunPositions out;
    const LocalTimeRecord& t = in.localTime;

    const long double hoursOffset = in.zoneOffsetMinutes * 1.0L / 60.0L;
    out.lambdaSU = 180.0L - ((t.hour + hoursOffset) * 360.0L / 24.0L + (t.minute * 360.0L) / 1440.0L);
    if (out.lambdaSU > 180.0L)
        out.lambdaSU -= 360.0L;

    // A record from the clock always has month 1..12; clamp so a bad one cannot index outside the table.
    const int month = std::clamp<int>(t.month, 1, 12);
    int daysBefore = 0;
    for (int m = 0; m < month - 1; ++m)
        daysBefore += MonthDays[m];
    out.jahrestag = daysBefore + t.day - DayOffset;

    // One degree of the yearly sine per day.
    out.phiSU = Obliquity * std::sin(out.jahrestag * SunDegToRad);

    const long double phiM = in.latMe * SunDegToRad;
    const long double lambdaM = in.lonMe * SunDegToRad;

    const AngleAndAzimuth dateLine = AimFromHome(phiM, lambdaM, in.lonMe, 0.0L, Pi, 180.0L);
    out.zetaMN = dateLine.zeta;
    out.alphaMN = dateLine.alpha;

    long double lonSunForSide = out.lambdaSU;
    while (lonSunForSide <= -180.0L)
        lonSunForSide += 360.0L;
    const AngleAndAzimuth sun =
        AimFromHome(phiM, lambdaM, in.lonMe, out.phiSU, out.lambdaSU * SunDegToRad, lonSunForSide);
    out.zetaSU = sun.zeta;
    out.alphaSU = sun.alpha;

    out.dateLine = ProjectToView(out.zetaMN, out.alphaMN, in.mapRadiusKm);
    out.subSolar = ProjectToView(out.zetaSU, out.alphaSU, in.mapRadiusKm);
    out.northPole = {ViewCentre, ViewCentre - RoundToPixel(ViewRadiusForAngle(Pi / 2.0L - phiM, in.mapRadiusKm))};
    out.southPole = {ViewCentre, ViewCentre - RoundToPixel(ViewRadiusForAngle(Pi / 2.0L - phiM - Pi, in.mapRadiusKm))};
    return out;
}

} // namespace kovrim
