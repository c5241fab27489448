// The sun's apparent place. Meeus's worked example 25.a (the low-accuracy method
// the code follows) pins the equations down to their printed digits; an
// independent ephemeris, PyEphem (Debian's python3-ephem, full VSOP87 theory
// with nutation and aberration), checks the altitude over a year and the globe.

#include "NearlyEqual.h"

#include "geodesy/SolarPosition.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QProcess>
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

// Debian's interpreter, where python3-ephem installs the module; a python3 earlier
// on PATH (a virtual environment, pyenv) need not see it.
const char* const Python = "/usr/bin/python3";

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
    if (!QFileInfo::exists(QString::fromLatin1(Python)))
        QFAIL("python3 is not installed (/usr/bin/python3): run scripts/install-deps.sh");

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

    // The PyEphem date counts days from 1899-12-31 12:00 UT, 25567.5 days before
    // 1970. No pressure: no refraction, the geometric altitude.
    QByteArray script = "import ephem, math\n"
                        "o = ephem.Observer()\n"
                        "o.pressure = 0\n"
                        "o.elevation = 0\n"
                        "places = [";
    for (const Place& p : places)
        script += QByteArray("(") + QByteArray::number(p.lat, 'g', 17) + "," + QByteArray::number(p.lon, 'g', 17) + "),";
    script += "]\nmoments = [";
    for (double m : moments)
        script += QByteArray::number(m, 'f', 6) + ",";
    script += "]\n"
              "for u in moments:\n"
              "    o.date = ephem.Date(u / 86400.0 + 25567.5)\n"
              "    for lat, lon in places:\n"
              "        o.lat = math.radians(lat)\n"
              "        o.lon = math.radians(lon)\n"
              "        print(repr(math.degrees(ephem.Sun(o).alt)))\n";

    QProcess python;
    python.start(QString::fromLatin1(Python), {QStringLiteral("-c"), QString::fromUtf8(script)});
    QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
    const QByteArray errors = python.readAllStandardError();
    if (errors.contains("No module named 'ephem'"))
        QFAIL("python3-ephem is not installed: run scripts/install-deps.sh");
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0, errors.constData());
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), qsizetype(places.size() * moments.size()));

    long double worst = 0;
    qsizetype line = 0;
    for (double moment : moments) {
        const SolarPosition sun = SunAt(moment);
        for (const Place& p : places) {
            bool ok = false;
            const double expected = lines[line++].toDouble(&ok);
            QVERIFY(ok);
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
