// The sun's apparent place. Meeus's worked example 25.a (the low-accuracy method
// the code follows) pins the equations down to their printed digits; an
// independent ephemeris, PyEphem (Debian's python3-ephem, full VSOP87 theory
// with nutation and aberration), checks the altitude over a year and the globe.

#include "Ephemeris.h"
#include "NearlyEqual.h"

#include "geodesy/SolarPosition.h"

#include <QString>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using kovrim::JulianDayFromUnix;
using kovrim::SolarPosition;
using kovrim::SunAt;
using kovrim::SunElevationDeg;

namespace {

constexpr long double UnixEpochJulianDay = 2440587.5L;

long double unixFromJulianDay(long double jd) { return (jd - UnixEpochJulianDay) * 86400.0L; }

// The method's accuracy, which is all the tests below ask of it.
constexpr long double SolarToleranceDeg = 0.01L;

} // namespace

class SolarPositionTest : public QObject {
    Q_OBJECT

private slots:
    void julianDay_data();
    void julianDay();
    void meeusExample();
    void thresholdsInvertTheParallax_data();
    void thresholdsInvertTheParallax();
    void agreesWithEphemeris();
};

void SolarPositionTest::julianDay_data()
{
    QTest::addColumn<qint64>("unixSeconds");
    QTest::addColumn<double>("julianDay");
    QTest::newRow("1970-01-01 00:00") << qint64(0) << 2440587.5;
    QTest::newRow("J2000, 2000-01-01 12:00") << qint64(946728000) << 2451545.0;
    // Meeus example 7.a gives 1957 October 4.81 as JD 2436116.31.
    QTest::newRow("1957-10-04 19:26:24") << qint64(-386310816) << 2436116.31;
}

void SolarPositionTest::julianDay()
{
    QFETCH(qint64, unixSeconds);
    QFETCH(double, julianDay);
    KOVRIM_COMPARE_NEAR(JulianDayFromUnix(static_cast<long double>(unixSeconds)), julianDay, 1e-9L);
}

void SolarPositionTest::meeusExample()
{
    // 1992 October 13.0 TD = JD 2448908.5, passed as that instant in UTC: the
    // equations take the moment as dynamical time, and the 59 s TD − UT of 1992
    // is not applied (it moves the sun by 0.0007°).
    const SolarPosition sun = SunAt(unixFromJulianDay(2448908.5L));
    const long double declination = -(7.0L + 47.0L / 60 + 6.0L / 3600);        // −7° 47′ 06″
    const long double rightAscension = (13.0L + 13.0L / 60 + 31.4L / 3600) * 15; // 13h 13m 31.4s
    qInfo("Meeus 25.a: declination off by %.6f°, right ascension by %.6f°",
          double(sun.declinationDeg - declination), double(sun.rightAscensionDeg - rightAscension));
    KOVRIM_COMPARE_NEAR(sun.declinationDeg, declination, SolarToleranceDeg);
    KOVRIM_COMPARE_NEAR(sun.rightAscensionDeg, rightAscension, SolarToleranceDeg);
    // The example prints the decimal values too, to five places.
    KOVRIM_COMPARE_NEAR(sun.declinationDeg, -7.78507L, 0.000005L);
    KOVRIM_COMPARE_NEAR(sun.rightAscensionDeg, 198.38083L, 0.000005L);
    // Example 28.b works the equation of time for the same instant by the same
    // series: 13m 42.7s, to the tenth of a second it prints.
    KOVRIM_COMPARE_NEAR(sun.equationOfTimeMin * 60, 13 * 60 + 42.7L, 0.05L);
    KOVRIM_COMPARE_NEAR(sun.subSolarLatDeg, sun.declinationDeg, 0.0L);
    // Radius vector R = 0.99766 AU, and with it a parallax of 8.794″ / R.
    KOVRIM_COMPARE_NEAR(sun.distanceAu, 0.99766L, 0.000005L);
    KOVRIM_COMPARE_NEAR(sun.horizontalParallaxDeg * 3600, 8.8146L, 0.0001L);
}

void SolarPositionTest::thresholdsInvertTheParallax_data()
{
    QTest::addColumn<double>("topocentricDeg");
    for (double t : {-90.0, -18.0, -12.0, -6.0, -0.833, 0.0, 45.0, 89.999, 90.0})
        QTest::newRow(qPrintable(QString::number(t))) << t;
}

void SolarPositionTest::thresholdsInvertTheParallax()
{
    QFETCH(double, topocentricDeg);
    for (long double day : {2448908.5L, 2460676.5L /* 2025-01-01, near perihelion */, 2460858.5L /* aphelion */}) {
        const SolarPosition sun = SunAt(unixFromJulianDay(day));
        const long double g = kovrim::GeocentricThresholdDeg(sun, topocentricDeg);
        KOVRIM_COMPARE_NEAR(kovrim::TopocentricElevationDeg(sun, g), topocentricDeg, 1e-15L);
        // The sun seen from the ground stands lower, by the parallax times cos(altitude).
        KOVRIM_COMPARE_NEAR(g - topocentricDeg, sun.horizontalParallaxDeg * std::cos(g * M_PI / 180), 1e-12L);
    }
}

void SolarPositionTest::agreesWithEphemeris()
{
    // 200 places spread evenly over the sphere and 20 moments through 2025, each
    // at an odd second with a fraction, so that every hour angle and season comes up.
    std::mt19937_64 random(20250101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Place {
        double lat, lon;
    };
    std::vector<Place> places;
    for (int i = 0; i < 200; ++i) {
        const double lat = std::asin(2 * unit(random) - 1) * 180 / M_PI;
        places.push_back({lat, 360 * unit(random) - 180});
    }
    std::vector<double> moments;
    constexpr double Start2025 = 1735689600.0; // 2025-01-01 00:00 UTC
    for (int i = 0; i < 20; ++i)
        moments.push_back(Start2025 + i * (365.0 / 20) * 86400 + 86400 * unit(random));

    std::vector<std::pair<double, double>> latLon;
    for (const Place& p : places)
        latLon.emplace_back(p.lat, p.lon);
    const kovrim::test::EphemerisAltitudes ephemeris = kovrim::test::SunAltitudesFromEphemeris(latLon, moments);
    QVERIFY2(ephemeris.error.isEmpty(), qPrintable(ephemeris.error));

    long double worst = 0;
    std::size_t line = 0;
    for (double moment : moments) {
        const SolarPosition sun = SunAt(moment);
        for (const Place& p : places) {
            const double expected = ephemeris.degrees[line++];
            const long double actual = SunElevationDeg(sun, p.lat, p.lon);
            // The precomputed position is only a short cut: it must give the same.
            QCOMPARE(actual, SunElevationDeg(p.lat, p.lon, moment));
            worst = std::max(worst, std::fabs(actual - expected));
            if (std::fabs(actual - expected) > SolarToleranceDeg)
                QFAIL(qPrintable(QStringLiteral("at %1 UTC (Unix), %2° %3°: altitude %4°, ephemeris %5°")
                                     .arg(moment, 0, 'f', 3)
                                     .arg(p.lat)
                                     .arg(p.lon)
                                     .arg(double(actual), 0, 'f', 6)
                                     .arg(expected, 0, 'f', 6)));
        }
    }
    qInfo("largest altitude difference from the ephemeris: %.6f°", double(worst));
}

QTEST_APPLESS_MAIN(SolarPositionTest)
#include "SolarPositionTest.moc"
