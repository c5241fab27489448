#include "MapGeometry.h"

#include "Constants.h"

#include <cmath>

namespace kovrim {

namespace {
// Full-to-view ratio 1158/540 as the marker placement has always written it; the
// magnifier uses other roundings of the same ratio, so each keeps its own literal.
constexpr long double FullToViewMarkerRatio = 2.14444444L;
} // namespace

int RoundToPixel(long double v)
{
    // Far beyond any bitmap; keeps the int conversion defined for absurd inputs.
    constexpr long double Limit = 1.0e9L;
    if (!(v > -Limit))
        return v != v ? 0 : -static_cast<int>(Limit);
    if (v > Limit)
        return static_cast<int>(Limit);
    return static_cast<int>(std::nearbyint(v));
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

} // namespace kovrim
