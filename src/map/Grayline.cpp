#include "Grayline.h"

#include "geodesy/Constants.h"
#include "geodesy/MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kovrim {

namespace {

constexpr int Rim = FullMapRimRadius;
constexpr int RimSquared = Rim * Rim;

/// Half the width of the disc's row dy pixels from home: the largest dx with
/// dx² + dy² ≤ 540², or −1 for rows off the disc.
int halfWidth(int dy)
{
    if (dy < -Rim || dy > Rim)
        return -1;
    int half = static_cast<int>(std::sqrt(double(RimSquared - dy * dy)));
    // sqrt of an exact integer is correctly rounded, but keep the bound exact anyway.
    while (half * half + dy * dy > RimSquared)
        --half;
    while ((half + 1) * (half + 1) + dy * dy <= RimSquared)
        ++half;
    return half;
}

/// The sun seen from home's frame: its components along h, n and e.
struct SunInFrame {
    double h, n, e;
};

/// Each channel times factor / 256, rounded down; alpha kept. Red and blue share
/// one multiplication: 255 · 256 fits in the 16 bits between them.
inline QRgb darken(QRgb p, std::uint32_t factor)
{
    const std::uint32_t rb = (((p & 0x00ff00ffu) * factor) >> 8) & 0x00ff00ffu;
    const std::uint32_t g = (((p & 0x0000ff00u) * factor) >> 8) & 0x0000ff00u;
    return (p & 0xff000000u) | rb | g;
}

/// The sines of the four thresholds as geocentric altitudes, highest first.
struct Thresholds {
    double sine[4];
};

Thresholds thresholdsFor(const SolarPosition& sun)
{
    Thresholds t;
    const long double degrees[4] = {SunriseAltitudeDeg, CivilTwilightDeg, NauticalTwilightDeg,
                                    AstronomicalTwilightDeg};
    for (int i = 0; i < 4; ++i)
        t.sine[i] = static_cast<double>(std::sin(GeocentricThresholdDeg(sun, degrees[i]) * DegToRad));
    return t;
}

inline int shadeIndex(double s, const Thresholds& t)
{
    return (s < t.sine[0]) + (s < t.sine[1]) + (s < t.sine[2]) + (s < t.sine[3]);
}

} // namespace

GraylineGeometry::GraylineGeometry(long double homeLat, long double homeLon, long double mapRadiusKm)
    : homeLat_(homeLat), homeLon_(homeLon), mapRadiusKm_(mapRadiusKm)
{
    const long double phi = homeLat * DegToRad, lambda = homeLon * DegToRad;
    const long double cp = std::cos(phi), sp = std::sin(phi), cl = std::cos(lambda), sl = std::sin(lambda);
    const long double h[3] = {cp * cl, cp * sl, sp};
    const long double n[3] = {-sp * cl, -sp * sl, cp};
    const long double e[3] = {-sl, cl, 0};
    for (int i = 0; i < 3; ++i) {
        h_[i] = static_cast<double>(h[i]);
        n_[i] = static_cast<double>(n[i]);
        e_[i] = static_cast<double>(e[i]);
    }

    // The readout's inverse: r pixels from home are r / 540 of the map radius.
    const long double radiansPerPixel = mapRadiusKm / (FullMapRimRadius * EarthRadiusKm);
    cosTheta_.resize(RimSquared + 1);
    sinThetaOverR_.resize(RimSquared + 1);
    cosTheta_[0] = 1;
    sinThetaOverR_[0] = 0; // multiplies a zero offset at home itself
    for (int k = 1; k <= RimSquared; ++k) {
        const long double r = std::sqrt(static_cast<long double>(k));
        const long double theta = r * radiansPerPixel;
        cosTheta_[k] = static_cast<double>(std::cos(theta));
        sinThetaOverR_[k] = static_cast<double>(std::sin(theta) / r);
    }
}

bool GraylineGeometry::onMap(int x, int y)
{
    const int dx = x - FullMapCentre, dy = y - FullMapCentre;
    return dx * dx + dy * dy <= RimSquared;
}

double GraylineGeometry::sineOfAltitude(int x, int y, const double sun[3]) const
{
    const int dx = x - FullMapCentre, dy = FullMapCentre - y;
    const SunInFrame s{h_[0] * sun[0] + h_[1] * sun[1] + h_[2] * sun[2],
                       n_[0] * sun[0] + n_[1] * sun[1] + n_[2] * sun[2],
                       e_[0] * sun[0] + e_[1] * sun[1] + e_[2] * sun[2]};
    const int k = dx * dx + dy * dy;
    return cosTheta_[k] * s.h + sinThetaOverR_[k] * (dy * s.n + dx * s.e);
}

void SunDirection(const SolarPosition& sun, double out[3])
{
    const long double phi = sun.subSolarLatDeg * DegToRad, lambda = sun.subSolarLonDeg * DegToRad;
    out[0] = static_cast<double>(std::cos(phi) * std::cos(lambda));
    out[1] = static_cast<double>(std::cos(phi) * std::sin(lambda));
    out[2] = static_cast<double>(std::sin(phi));
}

GraylineShade GraylineShadeAt(const GraylineGeometry& geometry, const SolarPosition& sun, int x, int y)
{
    double direction[3];
    SunDirection(sun, direction);
    return static_cast<GraylineShade>(shadeIndex(geometry.sineOfAltitude(x, y, direction), thresholdsFor(sun)));
}

void ShadeGrayline(QImage& fullMap, const GraylineGeometry& geometry, const SolarPosition& sun,
                   const GraylineOptions& options)
{
    if (fullMap.width() != FullMapSize || fullMap.height() != FullMapSize || fullMap.depth() != 32)
        return;
    double direction[3];
    SunDirection(sun, direction);
    const double* const h = geometry.h_;
    const double* const n = geometry.n_;
    const double* const e = geometry.e_;
    const SunInFrame s{h[0] * direction[0] + h[1] * direction[1] + h[2] * direction[2],
                       n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2],
                       e[0] * direction[0] + e[1] * direction[1] + e[2] * direction[2]};
    const Thresholds t = thresholdsFor(sun);
    const double* const cosTheta = geometry.cosTheta_.data();
    const double* const sinThetaOverR = geometry.sinThetaOverR_.data();

    auto sineAt = [&](int dx, int dy) {
        const int k = dx * dx + dy * dy;
        return cosTheta[k] * s.h + sinThetaOverR[k] * (dy * s.n + dx * s.e);
    };

    if (!options.drawTerminator) {
        // The shade is the same over wide areas, so the disc is taken in blocks
        // of 8 × 8 pixels. Moving a pixel on the map moves at most
        // `radiansPerPixel` on the sphere (the projection stretches nothing), so
        // no sine in a block differs from the one at its pixel (4, 4) by more
        // than that times the farthest pixel's distance, √32. A block whose
        // sine lies farther than this from every threshold has one shade
        // throughout, the one each pixel would get; other blocks, and blocks
        // reaching past the rim, are shaded pixel by pixel.
        constexpr int Block = 8;
        const double radiansPerPixel =
            static_cast<double>(geometry.mapRadiusKm() / (FullMapRimRadius * EarthRadiusKm));
        const double reach = radiansPerPixel * std::sqrt(32.0) + 1e-9; // and a margin for rounding
        auto shadePixel = [&](QRgb* line, int dx, int dy) {
            const int shade = shadeIndex(sineAt(dx, dy), t);
            if (shade != 0) {
                QRgb& p = line[FullMapCentre + dx];
                p = darken(p, static_cast<std::uint32_t>(GraylineFactor[shade]));
            }
        };
        for (int top = FullMapCentre - Rim; top <= FullMapCentre + Rim; top += Block) {
            const int bottom = std::min(top + Block - 1, FullMapCentre + Rim);
            for (int left = FullMapCentre - Rim; left <= FullMapCentre + Rim; left += Block) {
                const int right = std::min(left + Block - 1, FullMapCentre + Rim);
                const bool whole = bottom - top == Block - 1 && right - left == Block - 1 &&
                                   GraylineGeometry::onMap(left, top) && GraylineGeometry::onMap(right, top) &&
                                   GraylineGeometry::onMap(left, bottom) && GraylineGeometry::onMap(right, bottom);
                if (whole) {
                    const double sine = sineAt(left + 4 - FullMapCentre, FullMapCentre - (top + 4));
                    bool uniform = true;
                    for (double threshold : t.sine)
                        uniform = uniform && std::fabs(sine - threshold) > reach;
                    if (uniform) {
                        const int shade = shadeIndex(sine, t);
                        if (shade == 0)
                            continue;
                        const auto factor = static_cast<std::uint32_t>(GraylineFactor[shade]);
                        for (int y = top; y <= bottom; ++y) {
                            auto* line = reinterpret_cast<QRgb*>(fullMap.scanLine(y));
                            for (int x = left; x <= right; ++x)
                                line[x] = darken(line[x], factor);
                        }
                        continue;
                    }
                }
                for (int y = top; y <= bottom; ++y) {
                    const int dy = FullMapCentre - y;
                    const int half = halfWidth(dy);
                    auto* line = reinterpret_cast<QRgb*>(fullMap.scanLine(y));
                    for (int x = std::max(left, FullMapCentre - half); x <= std::min(right, FullMapCentre + half); ++x)
                        shadePixel(line, x - FullMapCentre, dy);
                }
            }
        }
    }

    // The sines of this row and the one above, for the terminator, indexed by x.
    std::vector<double> above(FullMapSize), here(FullMapSize);
    QRgb* lineAbove = nullptr;
    int halfAbove = -1;
    const double sunrise = t.sine[0];

    for (int y = FullMapCentre - Rim; y <= FullMapCentre + Rim && options.drawTerminator; ++y) {
        const int dy = FullMapCentre - y;
        const int half = halfWidth(dy);
        auto* line = reinterpret_cast<QRgb*>(fullMap.scanLine(y));
        const double north = dy * s.n;
        const int k0 = dy * dy;
        for (int dx = -half; dx <= half; ++dx) {
            const int k = k0 + dx * dx;
            const double sine = cosTheta[k] * s.h + sinThetaOverR[k] * (north + dx * s.e);
            here[FullMapCentre + dx] = sine;
            const int shade = shadeIndex(sine, t);
            if (shade != 0) {
                QRgb& p = line[FullMapCentre + dx];
                p = darken(p, static_cast<std::uint32_t>(GraylineFactor[shade]));
            }
        }
        if (options.drawTerminator) {
            // Of each pair across the sunrise altitude, the pixel nearer to it.
            auto mark = [&](QRgb* l1, int x1, double s1, QRgb* l2, int x2, double s2) {
                if ((s1 >= sunrise) == (s2 >= sunrise))
                    return;
                if (std::fabs(s1 - sunrise) <= std::fabs(s2 - sunrise))
                    l1[x1] = options.terminatorColour;
                else
                    l2[x2] = options.terminatorColour;
            };
            for (int dx = -half + 1; dx <= half; ++dx) {
                const int x = FullMapCentre + dx;
                mark(line, x - 1, here[x - 1], line, x, here[x]);
            }
            const int shared = std::min(half, halfAbove);
            for (int dx = -shared; dx <= shared; ++dx) {
                const int x = FullMapCentre + dx;
                mark(lineAbove, x, above[x], line, x, here[x]);
            }
        }
        std::swap(above, here);
        lineAbove = line;
        halfAbove = half;
    }

    if (options.markSubSolarPoint) {
        const GreatCircle gc = SolveGreatCircle(geometry.homeLat(), geometry.homeLon(), sun.subSolarLatDeg,
                                                sun.subSolarLonDeg);
        if (gc.distanceKm <= geometry.mapRadiusKm()) {
            const PixelPoint c = ProjectToFullMap(gc.distanceKm, gc.alpha, geometry.mapRadiusKm());
            for (int dy = -6; dy <= 6; ++dy) {
                for (int dx = -6; dx <= 6; ++dx) {
                    const int x = c.x + dx, y = c.y + dy;
                    const int r2 = dx * dx + dy * dy;
                    // Clipped to the disc, so that nothing off the map is touched.
                    if (r2 > 30 || !GraylineGeometry::onMap(x, y))
                        continue;
                    reinterpret_cast<QRgb*>(fullMap.scanLine(y))[x] = r2 <= 16 ? SunSymbolFill : SunSymbolRing;
                }
            }
        }
    }
}

} // namespace kovrim
