// Pixel geometry of the azimuthal map. Expected pixels were worked out by hand:
// before rounding X = 579 + r·sin α and Y = 579 − r·cos α with r = d·540 / radius
// (10000 km at 45° on the 20000 km map: r = 270, X = 769.92, Y = 388.08), and the
// view is the full-size pixel divided by 2.14444444 (770 → 359.07, 388 → 180.93).
// The properties read a pixel back to distance and bearing with atan2 and hypot,
// as the pointer readout does, without going through the code under test.

#include "NearlyEqual.h"

#include "geodesy/MapGeometry.h"

#include <QtTest>

#include <cmath>
#include <numbers>
#include <random>

using kovrim::FullMapToView;
using kovrim::PixelPoint;
using kovrim::ProjectToFullMap;
using kovrim::ProjectToView;
using kovrim::RoundToPixel;

namespace {
constexpr long double Pi = std::numbers::pi_v<long double>;
constexpr long double EarthRadius = 20000.0L / Pi;

constexpr long double FullCentre = 579;
constexpr long double FullRim = 540;
constexpr long double ViewCentre = 270;
// The pointer readout's rim on the view.
constexpr long double ViewRim = 251.8135L;

// Rounding each coordinate moves a point by at most half a pixel on each axis,
// √2/2 in all; "within a pixel" leaves room for that and nothing more.
constexpr long double PixelTol = 1.0L;

// Angle a − b brought into (−π, π].
struct Polar {
    long double radius;  // pixels from the centre
    long double azimuth; // radians clockwise from north
};

// A pixel read back as distance and direction from the centre: north up, east right.
Polar readBack(PixelPoint p, long double centre)
{
    const long double east = p.x - centre;
    const long double north = centre - p.y;
    long double azimuth = std::atan2(east, north);
    if (azimuth < 0)
        azimuth += 2 * Pi;
    return {std::hypot(east, north), azimuth};
}

const long double MapRadii[] = {20000, 10000, 3000, 1000};
} // namespace

class MapGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void projectToFullMap_data();
    void projectToFullMap();
    void pixelTiesRoundToEven_data();
    void pixelTiesRoundToEven();
    void fullMapToView_data();
    void fullMapToView();
    void projectToView_data();
    void projectToView();
    void fullMapReadsBackDistanceAndBearing();
    void viewReadsBackDistanceAndBearing();
    void antipodeLandsOnTheRim();
    void bothViewRoutesAgreeWithinAPixel();
};

void MapGeometryTest::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 down to even") << 2.5 << 2;
    QTest::newRow("3.5 up to even") << 3.5 << 4;
    QTest::newRow("-2.5 up to even") << -2.5 << -2;
    QTest::newRow("-3.5 down to even") << -3.5 << -4;
    QTest::newRow("0.5 to zero") << 0.5 << 0;
    QTest::newRow("-0.5 to zero") << -0.5 << 0;
    QTest::newRow("1157.5 up to even") << 1157.5 << 1158;
    QTest::newRow("below a half") << 2.4999999 << 2;
    QTest::newRow("above a half") << 2.5000001 << 3;
    QTest::newRow("negative above a half") << -1759.27 << -1759;
}

void MapGeometryTest::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(RoundToPixel(value), expected);
}

void MapGeometryTest::projectToFullMap_data()
{
    QTest::addColumn<double>("distanceKm");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("mapRadiusKm");
    QTest::addColumn<PixelPoint>("full");
    QTest::addColumn<PixelPoint>("view");

    const double pi = std::numbers::pi;
    QTest::newRow("home, north") << 0.0 << 0.0 << 20000.0 << PixelPoint{579, 579} << PixelPoint{270, 270};
    QTest::newRow("home, any azimuth") << 0.0 << 2.0 << 1000.0 << PixelPoint{579, 579} << PixelPoint{270, 270};
    QTest::newRow("antipode due north") << 20000.0 << 0.0 << 20000.0 << PixelPoint{579, 39} << PixelPoint{270, 18};
    QTest::newRow("antipode due east") << 20000.0 << pi / 2 << 20000.0 << PixelPoint{1119, 579}
                                       << PixelPoint{522, 270};
    QTest::newRow("antipode due south") << 20000.0 << pi << 20000.0 << PixelPoint{579, 1119}
                                        << PixelPoint{270, 522};
    QTest::newRow("antipode due west") << 20000.0 << 3 * pi / 2 << 20000.0 << PixelPoint{39, 579}
                                       << PixelPoint{18, 270};
    QTest::newRow("half way, north-east") << 10000.0 << pi / 4 << 20000.0 << PixelPoint{770, 388}
                                          << PixelPoint{359, 181};
    QTest::newRow("rim of the 1000 km map at 30 degrees")
        << 1000.0 << pi / 6 << 1000.0 << PixelPoint{849, 111} << PixelPoint{396, 52};
    QTest::newRow("rim of the 3000 km map due west") << 3000.0 << 3 * pi / 2 << 3000.0 << PixelPoint{39, 579}
                                                     << PixelPoint{18, 270};
    // r = 2700: X = 579 + 1350, Y = 579 − 2338.27; nothing is clipped.
    QTest::newRow("five times beyond the rim") << 5000.0 << pi / 6 << 1000.0 << PixelPoint{1929, -1759}
                                               << PixelPoint{900, -820};
}

void MapGeometryTest::projectToFullMap()
{
    QFETCH(double, distanceKm);
    QFETCH(double, azimuth);
    QFETCH(double, mapRadiusKm);
    QFETCH(PixelPoint, full);
    QFETCH(PixelPoint, view);

    const PixelPoint projected = ProjectToFullMap(distanceKm, azimuth, mapRadiusKm);
    QCOMPARE(projected, full);
    QCOMPARE(FullMapToView(projected), view);
}

void MapGeometryTest::pixelTiesRoundToEven_data()
{
    QTest::addColumn<double>("distanceKm");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<PixelPoint>("full");

    // With a map radius of 540 km one km is one full-size pixel, so the offsets
    // below are exact halves; rounding away from zero would give 576, 582 and 1122.
    const double pi = std::numbers::pi;
    QTest::newRow("2.5 px north rounds to 2") << 2.5 << 0.0 << PixelPoint{579, 577};
    QTest::newRow("2.5 px south rounds to 2") << 2.5 << pi << PixelPoint{579, 581};
    QTest::newRow("3.5 px north rounds to 4") << 3.5 << 0.0 << PixelPoint{579, 575};
    QTest::newRow("542.5 px south rounds to 542") << 542.5 << pi << PixelPoint{579, 1121};
}

void MapGeometryTest::pixelTiesRoundToEven()
{
    QFETCH(double, distanceKm);
    QFETCH(double, azimuth);
    QFETCH(PixelPoint, full);
    QCOMPARE(ProjectToFullMap(distanceKm, azimuth, 540.0L), full);
}

void MapGeometryTest::fullMapToView_data()
{
    QTest::addColumn<PixelPoint>("full");
    QTest::addColumn<PixelPoint>("view");
    // 579 / 2.14444444 = 270.0000006, 39 → 18.19, 1119 → 521.81, 1158 → 540.0000013.
    QTest::newRow("centre") << PixelPoint{579, 579} << PixelPoint{270, 270};
    QTest::newRow("rim, top left") << PixelPoint{39, 39} << PixelPoint{18, 18};
    QTest::newRow("rim, bottom right") << PixelPoint{1119, 1119} << PixelPoint{522, 522};
    QTest::newRow("corners") << PixelPoint{0, 1158} << PixelPoint{0, 540};
    QTest::newRow("outside the image") << PixelPoint{-100, 2000} << PixelPoint{-47, 933};
}

void MapGeometryTest::fullMapToView()
{
    QFETCH(PixelPoint, full);
    QFETCH(PixelPoint, view);
    QCOMPARE(FullMapToView(full), view);
}

void MapGeometryTest::projectToView_data()
{
    QTest::addColumn<double>("centralAngle");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("mapRadiusKm");
    QTest::addColumn<PixelPoint>("view");

    // The rim lies 540·540/1158 = 251.81 view pixels out.
    const double pi = std::numbers::pi;
    QTest::newRow("home") << 0.0 << 1.0 << 20000.0 << PixelPoint{270, 270};
    QTest::newRow("antipode due north") << pi << 0.0 << 20000.0 << PixelPoint{270, 18};
    QTest::newRow("antipode due east") << pi << pi / 2 << 20000.0 << PixelPoint{522, 270};
    QTest::newRow("antipode due south") << pi << pi << 20000.0 << PixelPoint{270, 522};
    QTest::newRow("antipode due west") << pi << 3 * pi / 2 << 20000.0 << PixelPoint{18, 270};
    // r = 125.91: x = 270 + 89.03, y = 270 − 89.03.
    QTest::newRow("quarter circle north-east") << pi / 2 << pi / 4 << 20000.0 << PixelPoint{359, 181};
    // 1000 km on the 1000 km map: x = 270 + 125.91, y = 270 − 218.08.
    QTest::newRow("rim of the 1000 km map at 30 degrees")
        << double(1000 / EarthRadius) << pi / 6 << 1000.0 << PixelPoint{396, 52};
}

void MapGeometryTest::projectToView()
{
    QFETCH(double, centralAngle);
    QFETCH(double, azimuth);
    QFETCH(double, mapRadiusKm);
    QFETCH(PixelPoint, view);
    QCOMPARE(ProjectToView(centralAngle, azimuth, mapRadiusKm), view);
}

void MapGeometryTest::fullMapReadsBackDistanceAndBearing()
{
    std::mt19937_64 random(579);
    std::uniform_real_distribution<long double> unit(0, 1);
    for (long double mapRadius : MapRadii) {
        const long double kmPerPixel = mapRadius / FullRim;
        for (int i = 0; i < 5000; ++i) {
            const long double distance = unit(random) * mapRadius;
            const long double azimuth = unit(random) * 2 * Pi;
            const Polar back = readBack(ProjectToFullMap(distance, azimuth, mapRadius), FullCentre);
            const long double exactRadius = distance / kmPerPixel;
            KOVRIM_COMPARE_NEAR(back.radius * kmPerPixel, distance, PixelTol * kmPerPixel);
            // Close to the centre every direction is within a pixel.
            if (exactRadius > PixelTol)
                KOVRIM_COMPARE_NEAR(kovrim::test::angleDifference(back.azimuth, azimuth) * exactRadius, 0.0L, PixelTol);
        }
    }
}

void MapGeometryTest::viewReadsBackDistanceAndBearing()
{
    std::mt19937_64 random(270);
    std::uniform_real_distribution<long double> unit(0, 1);
    for (long double mapRadius : MapRadii) {
        const long double kmPerPixel = mapRadius / ViewRim;
        for (int i = 0; i < 5000; ++i) {
            const long double distance = unit(random) * mapRadius;
            const long double azimuth = unit(random) * 2 * Pi;
            const Polar back = readBack(ProjectToView(distance / EarthRadius, azimuth, mapRadius), ViewCentre);
            const long double exactRadius = distance / kmPerPixel;
            KOVRIM_COMPARE_NEAR(back.radius * kmPerPixel, distance, PixelTol * kmPerPixel);
            if (exactRadius > PixelTol)
                KOVRIM_COMPARE_NEAR(kovrim::test::angleDifference(back.azimuth, azimuth) * exactRadius, 0.0L, PixelTol);
        }
    }
}

void MapGeometryTest::antipodeLandsOnTheRim()
{
    // The whole earth fills the 20000 km map: 20000 km in any direction is the rim.
    std::mt19937_64 random(1119);
    std::uniform_real_distribution<long double> direction(0, 2 * Pi);
    for (int i = 0; i < 2000; ++i) {
        const long double azimuth = direction(random);
        KOVRIM_COMPARE_NEAR(readBack(ProjectToFullMap(20000, azimuth, 20000), FullCentre).radius, FullRim, PixelTol);
        KOVRIM_COMPARE_NEAR(readBack(ProjectToView(Pi, azimuth, 20000), ViewCentre).radius, ViewRim, PixelTol);
    }
}

void MapGeometryTest::bothViewRoutesAgreeWithinAPixel()
{
    // Rounding at full size and again at view size, or once at view size, may
    // differ by one pixel and no more.
    std::mt19937_64 random(2144);
    std::uniform_real_distribution<long double> unit(0, 1);
    for (long double mapRadius : MapRadii) {
        for (int i = 0; i < 5000; ++i) {
            const long double distance = unit(random) * mapRadius;
            const long double azimuth = unit(random) * 2 * Pi;
            const PixelPoint viaFull = FullMapToView(ProjectToFullMap(distance, azimuth, mapRadius));
            const PixelPoint direct = ProjectToView(distance / EarthRadius, azimuth, mapRadius);
            QVERIFY2(std::abs(viaFull.x - direct.x) <= 1 && std::abs(viaFull.y - direct.y) <= 1,
                     qPrintable(QStringLiteral("%1 km at %2 rad: (%3, %4) against (%5, %6)")
                                    .arg(double(distance))
                                    .arg(double(azimuth))
                                    .arg(viaFull.x)
                                    .arg(viaFull.y)
                                    .arg(direct.x)
                                    .arg(direct.y)));
        }
    }
}

QTEST_APPLESS_MAIN(MapGeometryTest)
#include "MapGeometryTest.moc"
