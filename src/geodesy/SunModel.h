#pragma once
// A simple sun model driven by the computer clock: where the sun stands in the
// zenith, where the date line crosses the equator, and where both and the poles
// fall on the 540-pixel map view around home.

#include "MapGeometry.h"

#include <cstdint>

namespace kovrim {

/// The operating system's local-time record, eight 16-bit fields in this order.
struct LocalTimeRecord {
    std::uint16_t year = 0;
    std::uint16_t month = 0;      ///< 1..12
    std::uint16_t dayOfWeek = 0;  ///< 0 = Sunday
    std::uint16_t day = 0;        ///< 1..31
    std::uint16_t hour = 0;       ///< 0..23
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
    friend bool operator==(const LocalTimeRecord&, const LocalTimeRecord&) = default;
};

struct SunInputs {
    LocalTimeRecord localTime;
    std::int32_t zoneOffsetMinutes = 0; ///< UTC = local + offset (−120 in central European summer time)
    long double latMe = 0;              ///< home, degrees
    long double lonMe = 0;              ///< home, degrees
    long double mapRadiusKm = 20000;    ///< km at the rim
};

struct SunPositions {
    long double lambdaSU = 0; ///< sub-solar longitude, degrees east; may lie down to about −360
    std::int32_t jahrestag = 0; ///< day of the year − 80 (0 on 21 March; leap days not counted)
    long double phiSU = 0;    ///< sub-solar latitude (declination), radians
    long double zetaMN = 0;   ///< central angle home → date line on the equator, radians
    long double alphaMN = 0;  ///< azimuth home → date line on the equator, radians 0..2π
    long double zetaSU = 0;   ///< central angle home → sub-solar point, radians
    long double alphaSU = 0;  ///< azimuth home → sub-solar point, radians 0..2π
    PixelPoint northPole;     ///< view pixels
    PixelPoint southPole;
    PixelPoint dateLine;
    PixelPoint subSolar;
};

/// Pure computation of the sun marks; no clock is read here.
SunPositions ComputeSunPositions(const SunInputs& in);

} // namespace kovrim
