#include "MapGeometry.h"

#include "Constants.h"

#include <cmath>

namespace kovrim {

namespace {
// Full-to-view ratio 1158/540 as the marker placement has always written it; the
// magnifier uses other roundings of the same ratio, so each keeps its own literal.
constexpr long double FullToViewMarkerRatio = 2.14444444L;
// The view's rim radius 540 · 540 / 1158 = 251.81347… as the readout has always
// written it.
constexpr long double ViewReadoutRimPixels = 251.8135L;
} // namespace

int RoundToPixel(long double v)
{
    // Far beyond any bitmap; keeps the int conversion defined for absurd inputs.
    constexpr long double Limit = 1.0e9L;
    if (!(v > -Limit))
        return v != v ? 0 : -static_cast<int>(Limit);
    if (v > Limit)
        return static_cast<int>(Limit);
    // rint rounds as nearbyint does, half to even in the default mode, without
    // saving and restoring the floating-point environment around it: a batch
    // rounds two coordinates for every path.
    return static_cast<int>(std::rint(v));
}

PixelPoint ProjectToFullMap(long double distanceKm, long double azimuth, long double mapRadiusKm)
{
    const long double r = (distanceKm * FullMapRimRadius) / mapRadiusKm;
    const long double angle = azimuth + Pi * 0.5L;
    return {FullMapCentre - RoundToPixel(r * std::cos(angle)), FullMapCentre - RoundToPixel(r * std::sin(angle))};
}

PixelPoint FullMapToView(PixelPoint full)
{
    return {RoundToPixel(static_cast<long double>(full.x) / FullToViewMarkerRatio),
            RoundToPixel(static_cast<long double>(full.y) / FullToViewMarkerRatio)};
}

long double ViewRadiusForAngle(long double centralAngle, long double mapRadiusKm)
{
    // Evaluated in exactly this order: it is how the view positions have always been
    // rounded, and reordering shifts some points by a pixel.
    return ((((270.0L * centralAngle) * EarthRadiusKm) / 1158.0L) * 1080.0L) / mapRadiusKm;
}

PixelPoint ProjectToView(long double centralAngle, long double azimuth, long double mapRadiusKm)
{
    const long double r = ViewRadiusForAngle(centralAngle, mapRadiusKm);
    const long double angle = azimuth + Pi / 2.0L;
    return {ViewCentre - RoundToPixel(r * std::cos(angle)), ViewCentre - RoundToPixel(r * std::sin(angle))};
}

PointerReading ReadPointer(long double east, long double north, long double mapRadiusKm)
{
    PointerReading reading;
    const long double r = std::sqrt(east * east + north * north);
    if (!(r > 0.001L && r < 1.05L))
        return reading;
    reading.shown = true;
    reading.distanceKm = r * mapRadiusKm;
    // East in the place of y and north in the place of x: the angle from north, clockwise.
    long double a = std::atan2(east, north);
    if (a < 0)
        a += 2 * Pi;
    reading.azimuthDeg = a * 180 / Pi;
    return reading;
}

PointerReading ReadViewPointer(int x, int y, long double mapRadiusKm)
{
    return ReadPointer((x - ViewCentre) / ViewReadoutRimPixels, (ViewCentre - y) / ViewReadoutRimPixels, mapRadiusKm);
}

} // namespace kovrim
