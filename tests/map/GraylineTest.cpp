// The grayline shading of the full-size map. The reference for every pixel goes
// the long way, in long double: the pointer readout's inverse of the projection
// (pixel to distance and bearing), the great-circle direct solution (to latitude
// and longitude) and SunElevationDeg, against which the shading's table-and-dot-
// product short cut must classify each pixel alike.

#ifndef Q_MOC_RUN // moc cannot parse <numbers>, which the constants include
#include "Ephemeris.h"
#include "geodesy/Constants.h"
#endif
#include "geodesy/GreatCircle.h"
#include "geodesy/MapGeometry.h"
#include "geodesy/SolarPosition.h"
#include "map/Grayline.h"

#include <QImage>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using namespace kovrim;

namespace {

// The equinox and solstices of 2025 (UTC, to the minute).
constexpr long double MarchEquinox = 1742461260;  // 2025-03-20 09:01
constexpr long double JuneSolstice = 1750473720;  // 2025-06-21 02:42
constexpr long double DecemberSolstice = 1766329380; // 2025-12-21 15:03

constexpr long double Thresholds[4] = {SunriseAltitudeDeg, CivilTwilightDeg, NauticalTwilightDeg,
                                       AstronomicalTwilightDeg};
constexpr QRgb Grey = 0xffc8c8c8;
constexpr QRgb Magenta = 0xffff00ff; // no shade of grey becomes it

struct Home {
    const char* name;
    long double lat, lon;
};
const Home Homes[] = {{"51N 7E", 51.2L, 6.96L}, {"34S 151E", -33.87L, 151.21L}, {"78N 15E", 78.2L, 15.6L}};
const long double Radii[] = {20000, 10000, 3000, 1000};

PlaceOnSphere pointAtPixel(const Home& home, long double radiusKm, int x, int y)
{
    const PointerReading r =
        ReadPointer((x - FullMapCentre) / (long double)FullMapRimRadius,
                    (FullMapCentre - y) / (long double)FullMapRimRadius, radiusKm);
    if (!r.shown) // home itself (the readout stays silent within 0.001 of the rim radius)
        return {home.lat, home.lon};
    return PointFromHome(PrepareGreatCircleHome(home.lat, home.lon), r.azimuthDeg * DegToRad,
                         r.distanceKm / EarthRadiusKm);
}

long double referenceElevation(const Home& home, long double radiusKm, const SolarPosition& sun, int x, int y)
{
    const PlaceOnSphere p = pointAtPixel(home, radiusKm, x, y);
    return SunElevationDeg(sun, p.latitude, p.longitude);
}

/// The shade for an altitude, or −1 within 1e-6° of a threshold, where the
/// short cut's double precision may decide either way.
int referenceShade(long double elevation)
{
    int shade = 0;
    for (long double t : Thresholds) {
        if (std::fabs(elevation - t) < 1e-6L)
            return -1;
        shade += elevation < t;
    }
    return shade;
}

QRgb darkened(QRgb p, int factor)
{
    auto channel = [&](int shift) { return ((((p >> shift) & 0xffu) * unsigned(factor)) >> 8) << shift; };
    return (p & 0xff000000u) | channel(16) | channel(8) | channel(0);
}

/// The shade a grey pixel was given, from its colour; −1 for any other colour.
int shadeOfGrey(QRgb p)
{
    for (int shade = 0; shade < 5; ++shade)
        if (p == darkened(Grey, GraylineFactor[shade]))
            return shade;
    return -1;
}

QImage filled(QRgb colour)
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage noise(unsigned seed)
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < FullMapSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < FullMapSize; ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return image;
}

QRgb pixel(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

/// The first moment from `from` on, minute by minute, at which the sun at home
/// has sunk to `elevation`: the map then holds day, the twilights and night near
/// home. −1 when that does not happen within two days (a polar summer or night).
long double sinkingTo(const Home& home, long double from, long double elevation)
{
    for (long double t = from; t < from + 2 * 86400; t += 60) {
        if (SunElevationDeg(home.lat, home.lon, t) >= elevation && SunElevationDeg(home.lat, home.lon, t + 60) < elevation)
            return t;
    }
    return -1;
}

/// Random pixels of the disc, home's own pixel first.
std::vector<PixelPoint> diskPixels(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(FullMapCentre - FullMapRimRadius, FullMapCentre + FullMapRimRadius);
    std::vector<PixelPoint> pixels{{FullMapCentre, FullMapCentre}};
    while (int(pixels.size()) < count) {
        const PixelPoint p{coordinate(random), coordinate(random)};
        if (GraylineGeometry::onMap(p.x, p.y))
            pixels.push_back(p);
    }
    return pixels;
}

QString caseName(const Home& home, long double radius, long double moment)
{
    return QStringLiteral("%1, %2 km, %3").arg(QLatin1String(home.name)).arg(double(radius)).arg(double(moment), 0, 'f', 0);
}

} // namespace

class GraylineTest : public QObject {
    Q_OBJECT

private slots:
    void shadesAgreeWithTheLongWayRound();
    void terminatorLiesOnTheCircleAroundTheSubSolarPoint_data();
    void terminatorLiesOnTheCircleAroundTheSubSolarPoint();
    void offTheDiskNothingChanges();
    void dayIsUntouchedAndTheRestDarkenedExactly();
    void sunSymbolAtTheSubSolarPoint();
    void pixelAltitudesAgreeWithEphemeris();
    void everyPixelTakesItsOwnShade();
};

// The frame shades whole blocks at once where the shade cannot change within
// them: every pixel of the disc must still get the shade of its own altitude,
// with the terminator drawn (pixel by pixel) and without, at every radius, for
// moments when twilight bands cross the map.
void GraylineTest::everyPixelTakesItsOwnShade()
{
    for (const Home& home : Homes) {
        for (long double radius : {20000.0L, 3000.0L}) {
            const GraylineGeometry geometry(home.lat, home.lon, radius);
            int shades[5] = {};
            for (long double moment : {sinkingTo(home, JuneSolstice, -3), sinkingTo(home, DecemberSolstice, -11),
                                       MarchEquinox + 0.37L * 86400}) {
                const SolarPosition sun = SunAt(moment);
                QImage blocks = filled(Grey);
                ShadeGrayline(blocks, geometry, sun);
                QImage pixels = filled(Grey);
                GraylineOptions withLine;
                withLine.drawTerminator = true;
                withLine.terminatorColour = Grey; // the line itself left out of the comparison
                ShadeGrayline(pixels, geometry, sun, withLine);
                for (int y = 0; y < FullMapSize; ++y) {
                    for (int x = 0; x < FullMapSize; ++x) {
                        if (!GraylineGeometry::onMap(x, y))
                            continue;
                        const int own = int(GraylineShadeAt(geometry, sun, x, y));
                        ++shades[own];
                        if (shadeOfGrey(pixel(blocks, x, y)) != own)
                            QFAIL(qPrintable(QStringLiteral("%1: (%2, %3) painted %4, its own shade is %5")
                                                 .arg(caseName(home, radius, moment))
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(shadeOfGrey(pixel(blocks, x, y)))
                                                 .arg(own)));
                        if (pixel(pixels, x, y) != Grey && shadeOfGrey(pixel(pixels, x, y)) != own)
                            QFAIL(qPrintable(QStringLiteral("%1, with the terminator: (%2, %3)")
                                                 .arg(caseName(home, radius, moment))
                                                 .arg(x)
                                                 .arg(y)));
                    }
                }
            }
            // Enough of the shades came up for the blocks' edges to be tried.
            QVERIFY(std::count_if(std::begin(shades), std::end(shades), [](int n) { return n > 0; }) >= 3);
        }
    }
}

void GraylineTest::shadesAgreeWithTheLongWayRound()
{
    unsigned seed = 1;
    for (const Home& home : Homes) {
        for (long double radius : Radii) {
            const GraylineGeometry geometry(home.lat, home.lon, radius);
            // Dusk at the equinox, when every latitude has a day and a night.
            const long double moments[] = {MarchEquinox, JuneSolstice, DecemberSolstice,
                                           sinkingTo(home, MarchEquinox, -6), sinkingTo(home, MarchEquinox + 86400, -10)};
            for (long double moment : moments) {
                QVERIFY(moment > 0);
                const SolarPosition sun = SunAt(moment);
                QImage image = filled(Grey);
                ShadeGrayline(image, geometry, sun);
                std::set<int> seen;
                for (const PixelPoint& p : diskPixels(seed++, 200)) {
                    const long double elevation = referenceElevation(home, radius, sun, p.x, p.y);
                    const int expected = referenceShade(elevation);
                    if (expected < 0)
                        continue;
                    seen.insert(expected);
                    const int painted = shadeOfGrey(pixel(image, p.x, p.y));
                    const int told = int(GraylineShadeAt(geometry, sun, p.x, p.y));
                    if (painted != expected || told != expected)
                        QFAIL(qPrintable(QStringLiteral("%1: pixel (%2, %3) at %4° painted %5, told %6, expected %7")
                                             .arg(caseName(home, radius, moment))
                                             .arg(p.x)
                                             .arg(p.y)
                                             .arg(double(elevation), 0, 'f', 9)
                                             .arg(painted)
                                             .arg(told)
                                             .arg(expected)));
                }
                // Near dusk the sample must see more than one shade, or it proves little.
                if (moment != MarchEquinox && moment != JuneSolstice && moment != DecemberSolstice && radius >= 3000)
                    QVERIFY2(seen.size() >= 3, qPrintable(caseName(home, radius, moment)));
            }
        }
    }
}

void GraylineTest::terminatorLiesOnTheCircleAroundTheSubSolarPoint_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("moment");
    QTest::addColumn<bool>("atDusk"); // moved on to when the sun sets at home
    for (double radius : {20000.0, 10000.0, 3000.0, 1000.0}) {
        for (auto [name, moment] : {std::pair{"March equinox", MarchEquinox}, std::pair{"June solstice", JuneSolstice},
                                    std::pair{"December solstice", DecemberSolstice}}) {
            const bool atDusk = radius < 20000;
            QTest::addRow("%s, %g km", name, radius) << radius << double(moment) << atDusk;
        }
    }
}

void GraylineTest::terminatorLiesOnTheCircleAroundTheSubSolarPoint()
{
    QFETCH(double, radius);
    QFETCH(double, moment);
    QFETCH(bool, atDusk);
    const Home& home = Homes[0];
    const long double when = atDusk ? sinkingTo(home, moment, SunriseAltitudeDeg) : moment;
    QVERIFY(when > 0);
    const SolarPosition sun = SunAt(when);
    const GraylineGeometry geometry(home.lat, home.lon, radius);

    QImage plain = filled(Grey);
    ShadeGrayline(plain, geometry, sun);
    QImage lined = filled(Grey);
    GraylineOptions options;
    options.drawTerminator = true;
    options.terminatorColour = Magenta;
    ShadeGrayline(lined, geometry, sun, options);

    // The sunrise altitude seen from the ground is a geocentric one 0.0024° higher:
    // the circle lies 90.833° less that from the sub-solar point.
    const long double circleDeg = 90.0L - GeocentricThresholdDeg(sun, SunriseAltitudeDeg);
    const long double pixelDeg = radius / FullMapRimRadius / EarthRadiusKm / DegToRad;
    long double worst = 0;
    int marks = 0;
    for (int y = 0; y < FullMapSize; ++y) {
        for (int x = 0; x < FullMapSize; ++x) {
            const bool marked = pixel(lined, x, y) == Magenta;
            if (!marked) {
                QCOMPARE(pixel(lined, x, y), pixel(plain, x, y));
                continue;
            }
            ++marks;
            const PlaceOnSphere p = pointAtPixel(home, radius, x, y);
            const long double angle =
                SolveGreatCircle(sun.subSolarLatDeg, sun.subSolarLonDeg, p.latitude, p.longitude).zeta / DegToRad;
            worst = std::max(worst, std::fabs(angle - circleDeg));
            if (std::fabs(angle - circleDeg) > pixelDeg)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) lies %3° from the sub-solar point, %4° from the circle")
                                     .arg(x)
                                     .arg(y)
                                     .arg(double(angle), 0, 'f', 6)
                                     .arg(double(angle - circleDeg), 0, 'f', 6)));
        }
    }
    // The line is unbroken: every pair of neighbours on the disc that the sunrise
    // altitude divides has one of its two marked.
    auto isDay = [&](int x, int y) { return pixel(plain, x, y) == Grey; };
    int pairs = 0;
    for (int y = 0; y < FullMapSize; ++y) {
        for (int x = 0; x < FullMapSize; ++x) {
            if (!GraylineGeometry::onMap(x, y))
                continue;
            for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                if (!GraylineGeometry::onMap(nx, ny) || isDay(x, y) == isDay(nx, ny))
                    continue;
                ++pairs;
                QVERIFY2(pixel(lined, x, y) == Magenta || pixel(lined, nx, ny) == Magenta,
                         qPrintable(QStringLiteral("(%1, %2)–(%3, %4) unmarked").arg(x).arg(y).arg(nx).arg(ny)));
            }
        }
    }
    QVERIFY2(marks > 100, qPrintable(QString::number(marks)));
    QVERIFY(pairs >= marks);
    qInfo("%d terminator pixels, at most %.5f° off the circle (one pixel: %.5f°)", marks, double(worst), double(pixelDeg));
}

void GraylineTest::offTheDiskNothingChanges()
{
    // Home on the equator at noon of the equinox, the map 1000 km across: a moment
    // is sought at which the sub-solar point lies within 3 px inside the rim, so
    // the symbol reaches over it.
    const Home home{"equator", 0.0L, 0.0L};
    const long double radius = 1000;
    const long double pixelKm = radius / FullMapRimRadius;
    long double moment = MarchEquinox + 3 * 3600 - 3600; // 11:01 UTC, the sun still east of home
    for (;; moment += 1) {
        const SolarPosition sun = SunAt(moment);
        const long double d = SolveGreatCircle(home.lat, home.lon, sun.subSolarLatDeg, sun.subSolarLonDeg).distanceKm;
        if (d <= radius && d >= radius - 3 * pixelKm)
            break;
        QVERIFY(moment < MarchEquinox + 4 * 3600);
    }
    const GraylineGeometry geometry(home.lat, home.lon, radius);
    GraylineOptions options;
    options.drawTerminator = true;
    options.markSubSolarPoint = true;
    // Noon (only the symbol), dusk (shades and the terminator) and midnight (all night).
    for (long double when : {moment, moment + 7 * 3600, moment + 12 * 3600}) {
        const QImage before = noise(unsigned(when));
        QImage after = before;
        ShadeGrayline(after, geometry, SunAt(when), options);
        int changed = 0;
        for (int y = 0; y < FullMapSize; ++y) {
            for (int x = 0; x < FullMapSize; ++x) {
                if (GraylineGeometry::onMap(x, y))
                    changed += pixel(after, x, y) != pixel(before, x, y);
                else if (pixel(after, x, y) != pixel(before, x, y))
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) off the disc changed").arg(x).arg(y)));
            }
        }
        QVERIFY(changed > 0);
    }
    // The symbol was clipped: fewer of its 97 pixels than all lie on the disc.
    QImage image = filled(Grey);
    ShadeGrayline(image, geometry, SunAt(moment), options);
    int symbol = 0;
    for (int y = 0; y < FullMapSize; ++y)
        for (int x = 0; x < FullMapSize; ++x)
            symbol += pixel(image, x, y) == SunSymbolFill || pixel(image, x, y) == SunSymbolRing;
    QVERIFY2(symbol > 0 && symbol < 97, qPrintable(QString::number(symbol)));
}

void GraylineTest::dayIsUntouchedAndTheRestDarkenedExactly()
{
    unsigned seed = 100;
    for (const Home& home : Homes) {
        for (long double radius : {20000.0L, 3000.0L}) {
            const GraylineGeometry geometry(home.lat, home.lon, radius);
            const long double moment = sinkingTo(home, MarchEquinox, -3);
            QVERIFY(moment > 0);
            const SolarPosition sun = SunAt(moment);
            const QImage before = noise(seed++);
            QImage after = before;
            ShadeGrayline(after, geometry, sun);
            // The shade of each pixel as the same frame paints it on grey (which the
            // test above holds to the reference): the colours must not change it.
            QImage grey = filled(Grey);
            ShadeGrayline(grey, geometry, sun);
            int day = 0;
            for (int y = 0; y < FullMapSize; ++y) {
                for (int x = 0; x < FullMapSize; ++x) {
                    if (!GraylineGeometry::onMap(x, y))
                        continue;
                    const int shade = shadeOfGrey(pixel(grey, x, y));
                    QVERIFY(shade >= 0);
                    day += shade == 0;
                    const QRgb expected = shade == 0 ? pixel(before, x, y)
                                                     : darkened(pixel(before, x, y), GraylineFactor[shade]);
                    if (pixel(after, x, y) != expected)
                        QFAIL(qPrintable(QStringLiteral("%1: (%2, %3) of shade %4 is %5, expected %6")
                                             .arg(caseName(home, radius, moment))
                                             .arg(x)
                                             .arg(y)
                                             .arg(shade)
                                             .arg(pixel(after, x, y), 8, 16)
                                             .arg(expected, 8, 16)));
                }
            }
            QVERIFY(day > 1000);
        }
    }
}

void GraylineTest::sunSymbolAtTheSubSolarPoint()
{
    const Home& home = Homes[0];
    GraylineOptions options;
    options.markSubSolarPoint = true;
    int drawn = 0;
    for (long double radius : Radii) {
        const GraylineGeometry geometry(home.lat, home.lon, radius);
        for (long double moment : {MarchEquinox, JuneSolstice, DecemberSolstice, MarchEquinox + 3 * 3600}) {
            const SolarPosition sun = SunAt(moment);
            QImage plain = filled(Grey);
            ShadeGrayline(plain, geometry, sun);
            QImage marked = filled(Grey);
            ShadeGrayline(marked, geometry, sun, options);
            const GreatCircle gc = SolveGreatCircle(home.lat, home.lon, sun.subSolarLatDeg, sun.subSolarLonDeg);
            if (gc.distanceKm > radius) {
                QVERIFY2(marked == plain, qPrintable(caseName(home, radius, moment)));
                continue;
            }
            const PixelPoint c = ProjectToFullMap(gc.distanceKm, gc.alpha, radius);
            // Near the rim the symbol is clipped; these moments keep it whole.
            QVERIFY(GraylineGeometry::onMap(c.x + 6, c.y) && GraylineGeometry::onMap(c.x, c.y - 6));
            QCOMPARE(pixel(marked, c.x, c.y), SunSymbolFill);
            QCOMPARE(pixel(marked, c.x + 4, c.y), SunSymbolFill);
            QCOMPARE(pixel(marked, c.x, c.y - 5), SunSymbolRing);
            QCOMPARE(pixel(marked, c.x + 6, c.y), pixel(plain, c.x + 6, c.y));
            ++drawn;
        }
    }
    QVERIFY(drawn >= 4);
}

// The altitude the shading works with, pixel by pixel, against an independent
// ephemeris (Debian's python3-ephem): 200 random pixel centres of the whole-earth
// map, each taken back to its place by the inverse of the projection, at 20
// moments through a year. The shading compares the geocentric altitude (the dot
// product of the place's and the sun's unit vectors); the ephemeris gives the
// sun as seen from the ground (topocentric, here without refraction: pressure 0).
// So the geocentric sine is turned into the altitude seen from the ground before
// the two are compared, to the solar model's accuracy of 0.01°.
void GraylineTest::pixelAltitudesAgreeWithEphemeris()
{
    const Home& home = Homes[0];
    const long double radius = 20000;
    const GraylineGeometry geometry(home.lat, home.lon, radius);
    const std::vector<PixelPoint> pixels = diskPixels(2025, 200);
    std::vector<PlaceOnSphere> places;
    for (const PixelPoint& p : pixels)
        places.push_back(pointAtPixel(home, radius, p.x, p.y));

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double Start2025 = 1735689600.0; // 2025-01-01 00:00 UTC
    std::vector<double> moments;
    for (int i = 0; i < 20; ++i)
        moments.push_back(Start2025 + i * (365.0 / 20) * 86400 + 86400 * unit(random));

    std::vector<std::pair<double, double>> latLon;
    for (const PlaceOnSphere& p : places)
        latLon.emplace_back(double(p.latitude), double(p.longitude));
    const test::EphemerisAltitudes ephemeris = test::SunAltitudesFromEphemeris(latLon, moments);
    QVERIFY2(ephemeris.error.isEmpty(), qPrintable(ephemeris.error));

    long double worst = 0;
    int day = 0, night = 0;
    std::size_t line = 0;
    for (double moment : moments) {
        const SolarPosition sun = SunAt(moment);
        double direction[3];
        SunDirection(sun, direction);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const double expected = ephemeris.degrees[line++];
            const long double sine = geometry.sineOfAltitude(pixels[i].x, pixels[i].y, direction);
            const long double geocentric = std::asin(std::clamp(sine, -1.0L, 1.0L)) / DegToRad;
            const long double seen = TopocentricElevationDeg(sun, geocentric);
            worst = std::max(worst, std::fabs(seen - expected));
            (expected > 0 ? day : night) += 1;
            if (std::fabs(seen - expected) > 0.01L)
                QFAIL(qPrintable(QStringLiteral("at %1 UTC (Unix), pixel (%2, %3) = %4° %5°: altitude %6°, ephemeris %7°")
                                     .arg(moment, 0, 'f', 3)
                                     .arg(pixels[i].x)
                                     .arg(pixels[i].y)
                                     .arg(double(places[i].latitude), 0, 'f', 4)
                                     .arg(double(places[i].longitude), 0, 'f', 4)
                                     .arg(double(seen), 0, 'f', 6)
                                     .arg(expected, 0, 'f', 6)));
        }
    }
    // Both halves of the earth came up, so the sign of the altitude was tried too.
    QVERIFY(day > 500 && night > 500);
    qInfo("largest altitude difference from the ephemeris: %.6f°", double(worst));
}

QTEST_APPLESS_MAIN(GraylineTest)
#include "GraylineTest.moc"
