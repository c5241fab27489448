#pragma once
// The grayline: the full-size map shaded by the sun's altitude at the place each
// pixel shows, for one UTC moment. Daylight is left as it is; civil, nautical and
// astronomical twilight and the night are darkened in steps.
//
// The geometry is worked once per home and map radius: a pixel (dx east, dy
// north of home, in pixels) lies at central angle θ = r·k from home, r = √(dx²+dy²),
// k the radians per pixel, in direction atan2(dx, dy), so its unit vector is
//   p = cos θ · h + (sin θ / r) · (dy · n + dx · e)
// with h home's unit vector and n, e north and east at home. cos θ and sin θ / r
// depend on dx² + dy² alone and are kept in one table, so a frame takes for each
// pixel two table reads and a dot product with the sun's direction, compared with
// the sines of the thresholds: no trigonometry per pixel.

#include "geodesy/GreatCircle.h"
#include "geodesy/SolarPosition.h"

#include <QImage>
#include <QRgb>

#include <vector>

namespace kovrim {

/// Where the sun stands for a pixel, from day to night. The thresholds are the
/// sun's altitude (as SunElevationDeg gives it) in degrees, each band including its
/// upper bound.
enum class GraylineShade {
    Day,          ///< e ≥ −0.833°: the upper limb above the horizon (with standard refraction)
    Civil,        ///< −0.833° > e ≥ −6°
    Nautical,     ///< −6° > e ≥ −12°
    Astronomical, ///< −12° > e ≥ −18°
    Night,        ///< e < −18°
};

inline constexpr long double SunriseAltitudeDeg = -0.833L;
inline constexpr long double CivilTwilightDeg = -6.0L;
inline constexpr long double NauticalTwilightDeg = -12.0L;
inline constexpr long double AstronomicalTwilightDeg = -18.0L;

/// Each channel c of a shaded pixel becomes (c · factor) >> 8, exactly, in
/// integers; alpha is kept. Day 256/256, civil 218/256 (0.85), nautical 184/256
/// (0.72), astronomical 154/256 (0.60), night 128/256 (0.50): steps the eye can
/// tell apart while land, sea and lines stay readable in the night.
inline constexpr int GraylineFactor[5] = {256, 218, 184, 154, 128};

/// The sun symbol at the sub-solar point: a disc within 4 px of its centre and
/// a ring out to 5.5 px.
inline constexpr QRgb SunSymbolFill = 0xffffd700;
inline constexpr QRgb SunSymbolRing = 0xffd35400;

struct GraylineOptions {
    /// Mark the terminator (the sunrise altitude, −0.833°): of two neighbouring
    /// pixels (left–right or up–down, both on the map) on either side of it, the
    /// one whose altitude lies nearer to it.
    bool drawTerminator = false;
    QRgb terminatorColour = 0xffff8c00;
    /// Draw the sun symbol where the sun stands overhead, when that is on the map.
    bool markSubSolarPoint = false;
};

/// The per-pixel geometry of the full-size map for one home and map radius.
class GraylineGeometry {
public:
    GraylineGeometry(long double homeLat, long double homeLon, long double mapRadiusKm);

    long double homeLat() const { return homeLat_; }
    long double homeLon() const { return homeLon_; }
    long double mapRadiusKm() const { return mapRadiusKm_; }

    /// True for the pixels of the map's disc: (x − 579)² + (y − 579)² ≤ 540²,
    /// the disc the map generator fills.
    static bool onMap(int x, int y);

    /// The sine of the geocentric altitude of the sun (unit vector `sun`, Earth-fixed:
    /// x through 0°/0°, y through 0°/90°E, z north) at pixel (x, y) of the disc.
    double sineOfAltitude(int x, int y, const double sun[3]) const;

private:
    friend void ShadeGrayline(QImage&, const GraylineGeometry&, const SolarPosition&, const GraylineOptions&);

    long double homeLat_, homeLon_, mapRadiusKm_;
    double h_[3], n_[3], e_[3];
    // Indexed by dx² + dy² ≤ 540²: cos θ and sin θ / r.
    std::vector<double> cosTheta_, sinThetaOverR_;
};

/// The sun's unit vector, Earth-fixed, from its sub-solar point.
void SunDirection(const SolarPosition& sun, double out[3]);

/// The shade of the pixel (x, y) of the disc for `sun`, as ShadeGrayline paints it.
GraylineShade GraylineShadeAt(const GraylineGeometry& geometry, const SolarPosition& sun, int x, int y);

/// Shades `fullMap` (Format_RGB32 or ARGB32, 1158 × 1158, home at the centre) for
/// `sun`. Pixels off the disc are left alone, day pixels too (bit for bit).
void ShadeGrayline(QImage& fullMap, const GraylineGeometry& geometry, const SolarPosition& sun,
                   const GraylineOptions& options = {});

} // namespace kovrim
