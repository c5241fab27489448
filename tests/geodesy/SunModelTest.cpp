// Sun model. Clock values were worked by hand from the day table and the hour
// angle (14:00 local at −120 min is 12:00 UTC, so the sun stands over longitude 0).
// Angles and pixels of the placed marks come from an independent haversine/atan2
// evaluation with 30 significant digits (home 50°N 8°E, 21 June 14:00: date line
// at 302.70, 91.76 → (303, 92)).

#include "NearlyEqual.h"

#include "geodesy/SunModel.h"

#include <QtTest>

#include <cmath>
#include <numbers>

using kovrim::ComputeSunPositions;
using kovrim::LocalTimeRecord;
using kovrim::PixelPoint;
using kovrim::SunInputs;
using kovrim::SunPositions;

namespace {
constexpr long double Pi = std::numbers::pi_v<long double>;
constexpr long double Deg = Pi / 180;

constexpr long double LongitudeTolDeg = 1e-9L; // sums of exact quarter degrees
constexpr long double AngleTolDeg = 1e-6L;

SunInputs inputs(int month, int day, int hour, int minute, int offset, double latMe = 0, double lonMe = 0)
{
    SunInputs in;
    in.localTime.year = 2023;
    in.localTime.month = std::uint16_t(month);
    in.localTime.day = std::uint16_t(day);
    in.localTime.hour = std::uint16_t(hour);
    in.localTime.minute = std::uint16_t(minute);
    in.zoneOffsetMinutes = offset;
    in.latMe = latMe;
    in.lonMe = lonMe;
    in.mapRadiusKm = 20000;
    return in;
}
} // namespace

class SunModelTest : public QObject {
    Q_OBJECT

private slots:
    void clock_data();
    void clock();
    void secondsAndYearAreIgnored();
    void marks_data();
    void marks();
    void homeAtTheNorthPole();
    void homeUnderTheSunOrOpposite_data();
    void homeUnderTheSunOrOpposite();
};

void SunModelTest::clock_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("lambdaSU");
    QTest::addColumn<int>("jahrestag");
    // 0.40901302328296557·sin(jahrestag°), in degrees.
    QTest::addColumn<double>("phiSUDeg");

    QTest::newRow("central European summer, 14:00 on 21 June")
        << 6 << 21 << 14 << 0 << -120 << 0.0 << 92 << 23.420444201760944;
    QTest::newRow("UTC midnight on 1 January stays at 180")
        << 1 << 1 << 0 << 0 << 0 << 180.0 << -79 << -23.00415818848464;
    QTest::newRow("UTC 23:59 on 31 December") << 12 << 31 << 23 << 59 << 0 << -179.75 << 285 << -22.636201279852955;
    QTest::newRow("equinox, 21 March") << 3 << 21 << 12 << 0 << 0 << 0.0 << 0 << 0.0;
    // 180 − (0 − 2)·15 − 7.5 = 202.5, brought down once.
    QTest::newRow("00:30 in summer time wraps to -157.5") << 6 << 21 << 0 << 30 << -120 << -157.5 << 92
                                                          << 23.420444201760944;
    // 180 − (23 + 5)·15: no correction at the lower end.
    QTest::newRow("23:00 five hours west stays at -240") << 6 << 21 << 23 << 0 << 300 << -240.0 << 92
                                                         << 23.420444201760944;
    // A zone 5½ hours east: the offset is divided as a fraction, 180 − 6.5·15.
    QTest::newRow("half-hour zone, 12:00 at -330") << 6 << 21 << 12 << 0 << -330 << 82.5 << 92
                                                   << 23.420444201760944;
    QTest::newRow("leap day counts as 1 March") << 2 << 29 << 12 << 0 << 0 << 0.0 << -20 << -8.015146293196916;
    QTest::newRow("1 March") << 3 << 1 << 12 << 0 << 0 << 0.0 << -20 << -8.015146293196916;
}

void SunModelTest::clock()
{
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, offset);
    QFETCH(double, lambdaSU);
    QFETCH(int, jahrestag);
    QFETCH(double, phiSUDeg);

    const SunPositions sun = ComputeSunPositions(inputs(month, day, hour, minute, offset, 50, 8));
    KOVRIM_COMPARE_NEAR(sun.lambdaSU, lambdaSU, LongitudeTolDeg);
    QCOMPARE(sun.jahrestag, jahrestag);
    KOVRIM_COMPARE_NEAR(sun.phiSU / Deg, phiSUDeg, AngleTolDeg);
}

void SunModelTest::secondsAndYearAreIgnored()
{
    SunInputs plain = inputs(6, 21, 14, 0, -120, 50, 8);
    SunInputs other = plain;
    other.localTime.year = 2024;
    other.localTime.dayOfWeek = 5;
    other.localTime.second = 59;
    other.localTime.millisecond = 999;
    const SunPositions a = ComputeSunPositions(plain);
    const SunPositions b = ComputeSunPositions(other);
    QVERIFY(a.lambdaSU == b.lambdaSU);
    QCOMPARE(a.jahrestag, b.jahrestag);
    QCOMPARE(a.subSolar, b.subSolar);
}

void SunModelTest::marks_data()
{
    QTest::addColumn<double>("latMe");
    QTest::addColumn<double>("lonMe");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("zetaMNDeg");
    QTest::addColumn<double>("alphaMNDeg");
    QTest::addColumn<PixelPoint>("dateLine");
    QTest::addColumn<double>("zetaSUDeg");
    QTest::addColumn<double>("alphaSUDeg");
    QTest::addColumn<PixelPoint>("subSolar");
    QTest::addColumn<PixelPoint>("northPole");
    QTest::addColumn<PixelPoint>("southPole");

    // All on 21 June. At 14:00, offset −120, the sun stands over (23.420444°N, 0°);
    // it lies west of 8°E, so its azimuth is turned into the western half.
    QTest::newRow("home 50N 8E") << 50.0 << 8.0 << 14 << -120 << 129.53370621068524 << 10.396047080877794
                                 << PixelPoint{303, 92} << 27.305429979230375 << 196.1641556906328
                                 << PixelPoint{259, 307} << PixelPoint{270, 214} << PixelPoint{270, 466};
    // Longitude 180 lies 280° east of 100°W, so the shorter way is west.
    QTest::newRow("home 40N 100W, date line to the west")
        << 40.0 << -100.0 << 14 << -120 << 82.35572994370557 << 263.5336456057255 << PixelPoint{156, 283}
        << 82.33219505934211 << 65.75885345082314 << PixelPoint{375, 223} << PixelPoint{270, 200}
        << PixelPoint{270, 452};
    // At 23:00, offset +300, the sub-solar longitude is −240, that is 120°E: west
    // of home at 150°E, which only shows once it is brought into (−180, 180].
    QTest::newRow("home 35N 150E, sub-solar longitude -240 lies west")
        << 35.0 << 150.0 << 23 << 300 << 44.81335459832554 << 134.81213059155925 << PixelPoint{314, 314}
        << 28.484880795844497 << 254.15542761707042 << PixelPoint{232, 281} << PixelPoint{270, 193}
        << PixelPoint{270, 445};
}

void SunModelTest::marks()
{
    QFETCH(double, latMe);
    QFETCH(double, lonMe);
    QFETCH(int, hour);
    QFETCH(int, offset);
    QFETCH(double, zetaMNDeg);
    QFETCH(double, alphaMNDeg);
    QFETCH(PixelPoint, dateLine);
    QFETCH(double, zetaSUDeg);
    QFETCH(double, alphaSUDeg);
    QFETCH(PixelPoint, subSolar);
    QFETCH(PixelPoint, northPole);
    QFETCH(PixelPoint, southPole);

    const SunPositions sun = ComputeSunPositions(inputs(6, 21, hour, 0, offset, latMe, lonMe));
    KOVRIM_COMPARE_NEAR(sun.zetaMN / Deg, zetaMNDeg, AngleTolDeg);
    KOVRIM_COMPARE_NEAR(sun.alphaMN / Deg, alphaMNDeg, AngleTolDeg);
    QCOMPARE(sun.dateLine, dateLine);
    KOVRIM_COMPARE_NEAR(sun.zetaSU / Deg, zetaSUDeg, AngleTolDeg);
    KOVRIM_COMPARE_NEAR(sun.alphaSU / Deg, alphaSUDeg, AngleTolDeg);
    QCOMPARE(sun.subSolar, subSolar);
    QCOMPARE(sun.northPole, northPole);
    QCOMPARE(sun.southPole, southPole);
}

void SunModelTest::homeAtTheNorthPole()
{
    // Every direction from the pole is south; the azimuth guard sets 0 and the
    // east/west rule turns the sun's (at longitude 0, west of 8°E) into 2π, so
    // both marks stand straight above the centre at their distances:
    // date line 90° → 125.91 px, sun 90° − 23.42° → 93.14 px.
    const SunPositions sun = ComputeSunPositions(inputs(6, 21, 14, 0, -120, 90, 8));
    KOVRIM_COMPARE_NEAR(sun.alphaMN, 0.0L, 1e-12L);
    KOVRIM_COMPARE_NEAR(sun.alphaSU, 2 * Pi, 1e-12L);
    QCOMPARE(sun.dateLine, (PixelPoint{270, 144}));
    QCOMPARE(sun.subSolar, (PixelPoint{270, 177}));
    QCOMPARE(sun.northPole, (PixelPoint{270, 270}));
    QCOMPARE(sun.southPole, (PixelPoint{270, 522}));
}

void SunModelTest::homeUnderTheSunOrOpposite_data()
{
    QTest::addColumn<double>("lonMe");
    QTest::addColumn<double>("zetaSU");
    QTest::addColumn<PixelPoint>("subSolar");
    // Noon UTC at the equinox puts the sun over (0°, 0°) exactly.
    QTest::newRow("home under the sun") << 0.0 << 0.0 << PixelPoint{270, 270};
    QTest::newRow("home opposite the sun") << 180.0 << double(Pi) << PixelPoint{270, 18};
}

void SunModelTest::homeUnderTheSunOrOpposite()
{
    QFETCH(double, lonMe);
    QFETCH(double, zetaSU);
    QFETCH(PixelPoint, subSolar);
    const SunPositions sun = ComputeSunPositions(inputs(3, 21, 12, 0, 0, 0, lonMe));
    QVERIFY(!std::isnan(sun.zetaSU) && !std::isnan(sun.alphaSU));
    KOVRIM_COMPARE_NEAR(sun.zetaSU, zetaSU, 1e-9L);
    QCOMPARE(sun.subSolar, subSolar);
}

QTEST_APPLESS_MAIN(SunModelTest)
#include "SunModelTest.moc"
