// Great-circle solution. Expected values of the named cases were worked out
// independently: haversine central angle and atan2 bearing evaluated with 30
// significant digits; they round to the values the labels show (JO31 to FN20:
// 55.48°, 292.98°, 6165 km). The random properties compare against the same
// independent formulas evaluated here in long double.

#include "NearlyEqual.h"

#include "geodesy/GreatCircle.h"

#include <QtTest>

#include <cmath>
#include <numbers>
#include <random>

using kovrim::GreatCircle;
using kovrim::SolveGreatCircle;
using kovrim::UnitSphereVector;

namespace {
// Kept in long double so the degree-to-radian conversions carry the precision that the tolerances
// below assume.
constexpr long double Pi = std::numbers::pi_v<long double>;
// One degree in radians: multiplying by it turns degrees into radians, and dividing by it (as
// toDeg does) turns them back.
constexpr long double Deg = Pi / 180;

// The law of cosines resolves angles to about 1e-9 rad in 80 bits (worst next to
// 0 and π, where acos is steep); 1e-6° is still far below anything a label shows.
constexpr long double AngleTolDeg = 1e-6L;
// Twice the distance that the angle tolerance amounts to, so a distance off by the full
// AngleTolDeg still passes.
constexpr long double DistanceTolKm = 2e-4L; // 1e-6° of arc is 1.1e-4 km
// Unit-vector components are at most 1 in size, so this absolute bound is also a relative one.
constexpr long double VectorTol = 1e-12L;
// Random pairs against the independent formulas, radians.
constexpr long double PropertyTolRad = 1e-8L;

// Lets gc.zeta and gc.alpha, which are in radians, be compared with the degree columns of the
// tables.
long double toDeg(long double radians) { return radians / Deg; }

// Angle a − b brought into (−π, π], so that 0 and 2π count as the same azimuth.
struct Independent {
    // Central angle between the two points, in radians; it lies in [0, π] because it is twice the
    // asin of a root in [0, 1].
    long double zeta;
    // Initial bearing from the first point, in radians, brought into [0, 2π) by haversine().
    long double alpha;
};

// Haversine central angle and atan2 initial bearing: well conditioned where the
// law of cosines is not, and with no east/west rule of its own.
Independent haversine(long double lat1, long double lon1, long double lat2, long double lon2)
{
    // The longitude difference is not wrapped, but only its sine and cosine are used. For 170° to
    // −170°, dl is −340°, and sin²(dl/2) equals sin²(10°), so the short way is still the one
    // taken.
    const long double p1 = lat1 * Deg, p2 = lat2 * Deg, dl = (lon2 - lon1) * Deg;
    // The haversine of the central angle: sin²(Δφ/2) + cos φ1 · cos φ2 · sin²(Δλ/2).
    const long double h = std::pow(std::sin((p2 - p1) / 2), 2)
                          + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
    // Rounding can lift h a hair above 1, where asin would return NaN; min caps it at 1.
    const long double zeta = 2 * std::asin(std::sqrt(std::min(h, 1.0L)));
    // atan2 of the east and north parts of the starting direction; its result is in (−π, π].
    long double alpha = std::atan2(std::sin(dl) * std::cos(p2),
                                   std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    // Westward bearings come out negative and are moved into [π, 2π). For JO31 to FN20, −67.02°
    // becomes 292.98°.
    if (alpha < 0)
        alpha += 2 * Pi;
    return {zeta, alpha};
}

// Moves the longitude by 180° toward the other side, so the result stays in [−180, 180]: 6 gives
// −174, −76 gives 104, and 0 gives 180. Together with −lat it gives the antipode.
long double antipodeLongitude(long double lon) { return lon > 0 ? lon - 180 : lon + 180; }
} // namespace

// Each private slot is a test. A slot ending in _data fills the table that QTest runs its partner
// over, once per row.
class GreatCircleTest : public QObject {
    Q_OBJECT

private slots:
    void solve_data();
    void solve();
    void equalStationsGiveExactlyZero_data();
    void equalStationsGiveExactlyZero();
    void antipodalStationsGiveExactlyPi_data();
    void antipodalStationsGiveExactlyPi();
    void randomEqualAndAntipodalPairsAreExact();
    void randomPairsAgreeWithHaversine();
    void unitSphereVector_data();
    void unitSphereVector();
    void pointFromHome_data();
    void pointFromHome();
    void pointFromHomeUndoesTheSolution();
};

// Each long path here is the rest of the circle: zetaLong is 360° − zeta, distanceLong is 40000 km
// − distance, and alphaLong is alpha + 180°. Distances scale as 20000 km per 180° of arc, so 20°
// is 2222.2 km.
void GreatCircleTest::solve_data()
{
    QTest::addColumn<double>("latMe");
    QTest::addColumn<double>("lonMe");
    QTest::addColumn<double>("latDx");
    QTest::addColumn<double>("lonDx");
    QTest::addColumn<double>("zetaDeg");
    QTest::addColumn<double>("alphaDeg");
    QTest::addColumn<double>("distanceKm");
    QTest::addColumn<bool>("hasLongPath");
    // Checked only when hasLongPath.
    QTest::addColumn<double>("zetaLongDeg");
    QTest::addColumn<double>("distanceLongKm");
    QTest::addColumn<double>("alphaLongDeg");

    QTest::newRow("JO31 to FN20") << 51.0 << 6.0 << 40.0 << -76.0 << 55.484206004829076 << 292.97846643945104
                                  << 6164.911778314342 << false << 0.0 << 0.0 << 0.0;
    // Same arc and distance as the row above, but the bearings are not reciprocal: 49.14° back
    // against 292.98° out.
    QTest::newRow("FN20 to JO31") << 40.0 << -76.0 << 51.0 << 6.0 << 55.484206004829076 << 49.14199899149486
                                  << 6164.911778314342 << false << 0.0 << 0.0 << 0.0;
    // Raw longitudes differ by 340°, yet the solution must take the 20° way, due east at 90°.
    QTest::newRow("short way east across longitude 180")
        << 0.0 << 170.0 << 0.0 << -170.0 << 20.0 << 90.0 << 2222.2222222222222 << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("short way west across longitude 180")
        << 0.0 << -170.0 << 0.0 << 170.0 << 20.0 << 270.0 << 2222.2222222222222 << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("long path to Australia")
        << 51.0 << 6.0 << -37.0 << 145.0 << 147.88829535613766 << 80.28724274407509 << 16432.03281734863 << true
        << 212.11170464386234 << 23567.96718265137 << 260.28724274407506;
    QTest::newRow("nearly antipodal, 178 degrees east")
        << 51.0 << 6.0 << -40.0 << -176.0 << 168.91216226872433 << 7.9908771862404455 << 18768.01802985826 << true
        << 191.08783773127567 << 21231.98197014174 << 187.99087718624045;
    // Every direction reaches the antipode, and the expected values are north for the short path
    // and south for the long one, both 20000 km.
    QTest::newRow("antipode on the equator") << 0.0 << 0.0 << 0.0 << 180.0 << 180.0 << 0.0 << 20000.0 << true
                                             << 180.0 << 20000.0 << 180.0;
    // 180° apart in longitude the path runs over the pole, 80° + 70° of arc.
    QTest::newRow("180 degrees apart, target smaller longitude counts as west")
        << 10.0 << 180.0 << 20.0 << 0.0 << 150.0 << 360.0 << 50000.0 / 3 << true << 210.0 << 70000.0 / 3
        << 180.0;
    // Due north over the pole, as in the row above; 0° and 360° name the same direction, told
    // apart only by the east/west rule.
    QTest::newRow("180 degrees apart, target larger longitude counts as east")
        << 10.0 << 0.0 << 20.0 << 180.0 << 150.0 << 0.0 << 50000.0 / 3 << true << 210.0 << 70000.0 / 3 << 180.0;
    QTest::newRow("equal stations") << 51.0 << 6.0 << 51.0 << 6.0 << 0.0 << 0.0 << 0.0 << false << 0.0 << 0.0
                                    << 0.0;
    // These two rows bracket the point at which hasLongPath turns on: 143.999° of arc along the
    // equator gives no long path, 144.001° gives one of 215.999° heading west.
    QTest::newRow("just short of the long-path threshold")
        << 0.0 << 0.0 << 0.0 << 143.999 << 143.999 << 90.0 << 143.999 / 180 * 20000 << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("just past the long-path threshold")
        << 0.0 << 0.0 << 0.0 << 144.001 << 144.001 << 90.0 << 144.001 / 180 * 20000 << true << 215.999
        << 215.999 / 180 * 20000 << 270.0;
    // Home at a pole has no directions: the azimuth is 0, turned to 2π here
    // because the target lies more than 180° east in longitude.
    QTest::newRow("home at the south pole, AA00")
        << -90.0 << -180.0 << 51.0 << 6.0 << 141.0 << 360.0 << 141.0 / 180 * 20000 << false << 0.0 << 0.0 << 0.0;
}

// Compares angles in degrees and distances in km. The long-path columns are read only when
// hasLongPath is set, because the other rows carry zeros there.
void GreatCircleTest::solve()
{
    QFETCH(double, latMe);
    QFETCH(double, lonMe);
    QFETCH(double, latDx);
    QFETCH(double, lonDx);
    QFETCH(double, zetaDeg);
    QFETCH(double, alphaDeg);
    QFETCH(double, distanceKm);
    QFETCH(bool, hasLongPath);
    QFETCH(double, zetaLongDeg);
    QFETCH(double, distanceLongKm);
    QFETCH(double, alphaLongDeg);

    const GreatCircle gc = SolveGreatCircle(latMe, lonMe, latDx, lonDx);
    KOVRIM_COMPARE_NEAR(toDeg(gc.zeta), zetaDeg, AngleTolDeg);
    KOVRIM_COMPARE_NEAR(toDeg(gc.alpha), alphaDeg, AngleTolDeg);
    KOVRIM_COMPARE_NEAR(gc.distanceKm, distanceKm, DistanceTolKm);
    QCOMPARE(gc.hasLongPath, hasLongPath);
    if (hasLongPath) {
        KOVRIM_COMPARE_NEAR(toDeg(gc.zetaLong), zetaLongDeg, AngleTolDeg);
        KOVRIM_COMPARE_NEAR(gc.distanceLongKm, distanceLongKm, DistanceTolKm);
        KOVRIM_COMPARE_NEAR(toDeg(gc.alphaLong), alphaLongDeg, AngleTolDeg);
    }
}

// Covers both poles and the far grid corner RR99XX (about 89.96° N, 179.92° E), besides ordinary
// squares.
void GreatCircleTest::equalStationsGiveExactlyZero_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    // Includes points where cos²φ + sin²φ rounds one unit below 1 in 80 bits.
    QTest::newRow("JO31") << 51.0 << 6.0;
    QTest::newRow("FN20") << 40.0 << -76.0;
    QTest::newRow("equator at longitude 0") << 0.0 << 0.0;
    QTest::newRow("north pole") << 90.0 << 0.0;
    QTest::newRow("south pole, AA00") << -90.0 << -180.0;
    QTest::newRow("RR99XX") << 89.0 + 23.0 / 24 << 178.0 + 23.0 / 12;
    QTest::newRow("cosine rounds below 1 at 0.7 degrees") << 0.7 << 12.0;
    QTest::newRow("cosine rounds below 1 at 2.6 degrees") << 2.6 << -100.0;
}

void GreatCircleTest::equalStationsGiveExactlyZero()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    const GreatCircle gc = SolveGreatCircle(lat, lon, lat, lon);
    // Demands exactly zero, not a value within tolerance; on failure it prints zeta with 17 digits
    // so the size of the miss shows.
    QVERIFY2(gc.zeta == 0.0L, qPrintable(QString::number(double(gc.zeta), 'g', 17)));
    QVERIFY(gc.distanceKm == 0.0L);
    QVERIFY(gc.alpha == 0.0L);
    QVERIFY(!gc.hasLongPath);
}

void GreatCircleTest::antipodalStationsGiveExactlyPi_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("JO31") << 51.0 << 6.0;
    QTest::newRow("FN20") << 40.0 << -76.0;
    QTest::newRow("equator at longitude 0") << 0.0 << 0.0;
    QTest::newRow("equator at longitude 180") << 0.0 << 180.0;
    QTest::newRow("north pole") << 90.0 << 0.0;
    QTest::newRow("cosine rounds above -1 at 0.7 degrees") << 0.7 << 12.0;
    QTest::newRow("cosine rounds above -1 at 2.6 degrees") << 2.6 << -100.0;
}

void GreatCircleTest::antipodalStationsGiveExactlyPi()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    // Exact antipode of the point. zeta must equal Pi exactly, and a failure prints the shortfall
    // Pi − zeta.
    const GreatCircle gc = SolveGreatCircle(lat, lon, -lat, antipodeLongitude(lon));
    QVERIFY2(gc.zeta == Pi, qPrintable(QString::number(double(Pi - gc.zeta), 'g', 17)));
    KOVRIM_COMPARE_NEAR(gc.distanceKm, 20000.0L, 1e-9L);
    // At the antipode every direction is a shortest path, so only the range of the azimuths is
    // checked; alphaLong must also be above 0.
    QVERIFY(std::isfinite(gc.alpha) && gc.alpha >= 0 && gc.alpha <= 2 * Pi);
    QVERIFY(gc.hasLongPath);
    KOVRIM_COMPARE_NEAR(gc.distanceLongKm, 20000.0L, 1e-9L);
    QVERIFY(std::isfinite(gc.alphaLong) && gc.alphaLong > 0 && gc.alphaLong <= 2 * Pi);
}

void GreatCircleTest::randomEqualAndAntipodalPairsAreExact()
{
    // A fixed seed draws the same 100000 points on every run, so a failure repeats. Misses are
    // counted so that the final compare reports how many there were.
    std::mt19937_64 random(20240621);
    std::uniform_real_distribution<long double> latitude(-90, 90);
    std::uniform_real_distribution<long double> longitude(-180, 180);
    int zeroMisses = 0;
    int piMisses = 0;
    for (int i = 0; i < 100000; ++i) {
        const long double lat = latitude(random);
        const long double lon = longitude(random);

        const GreatCircle same = SolveGreatCircle(lat, lon, lat, lon);
        QVERIFY(!std::isnan(same.zeta) && !std::isnan(same.alpha));
        if (same.zeta != 0.0L)
            ++zeroMisses;

        const GreatCircle opposite = SolveGreatCircle(lat, lon, -lat, antipodeLongitude(lon));
        QVERIFY(!std::isnan(opposite.zeta) && !std::isnan(opposite.alpha) && !std::isnan(opposite.alphaLong));
        if (opposite.zeta != Pi)
            ++piMisses;
    }
    QCOMPARE(zeroMisses, 0);
    QCOMPARE(piMisses, 0);
}

void GreatCircleTest::randomPairsAgreeWithHaversine()
{
    std::mt19937_64 random(51006);
    // Latitudes stop at ±89°, away from the poles, where bearings lose their meaning.
    std::uniform_real_distribution<long double> latitude(-89, 89);
    std::uniform_real_distribution<long double> longitude(-180, 180);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        const long double lat1 = latitude(random), lon1 = longitude(random);
        const long double lat2 = latitude(random), lon2 = longitude(random);
        const Independent expected = haversine(lat1, lon1, lat2, lon2);
        // Next to the azimuth guard (stations within a few km, or nearly
        // antipodal) the azimuth is deliberately 0; those pairs are covered above.
        if (std::cos(lat1 * Deg) * std::sin(expected.zeta) < 1e-3L)
            continue;
        ++compared;
        const GreatCircle gc = SolveGreatCircle(lat1, lon1, lat2, lon2);
        KOVRIM_COMPARE_NEAR(gc.zeta, expected.zeta, PropertyTolRad);
        // Bearings are compared through their difference, so 0 and 2π count as equal.
        KOVRIM_COMPARE_NEAR(kovrim::test::angleDifference(gc.alpha, expected.alpha), 0.0L, PropertyTolRad);
        QVERIFY(gc.alpha >= 0 && gc.alpha <= 2 * Pi);
    }
    // Requires that the skip removes fewer than 1000 of the 20000 pairs, so the comparison still
    // covers nearly all draws.
    QVERIFY(compared > 19000);
}

// kx = cos lat · cos lon, ky = cos lat · sin lon, kz = sin lat; dNP is 90° − lat, the distance in
// degrees from the north pole (0 there, 180 at the south pole).
void GreatCircleTest::unitSphereVector_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("kx");
    QTest::addColumn<double>("ky");
    QTest::addColumn<double>("kz");
    QTest::addColumn<double>("dNP");

    // cos 40°·cos 76°, −cos 40°·sin 76°, sin 40°.
    QTest::newRow("FN20") << 40.0 << -76.0 << 0.185322923792935 << -0.7432896492958201 << 0.6427876096865394
                          << 50.0;
    QTest::newRow("x axis: equator at Greenwich") << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << 90.0;
    QTest::newRow("y axis: equator at 90 east") << 0.0 << 90.0 << 0.0 << 1.0 << 0.0 << 90.0;
    QTest::newRow("z axis: north pole") << 90.0 << 123.0 << 0.0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("south pole") << -90.0 << -180.0 << 0.0 << 0.0 << -1.0 << 180.0;
    QTest::newRow("equator at 180") << 0.0 << 180.0 << -1.0 << 0.0 << 0.0 << 90.0;
}

void GreatCircleTest::unitSphereVector()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, kx);
    QFETCH(double, ky);
    QFETCH(double, kz);
    QFETCH(double, dNP);

    // Components are checked against VectorTol and dNP in degrees against AngleTolDeg.
    const kovrim::SphereVector v = UnitSphereVector(lat, lon);
    KOVRIM_COMPARE_NEAR(v.kx, kx, VectorTol);
    KOVRIM_COMPARE_NEAR(v.ky, ky, VectorTol);
    KOVRIM_COMPARE_NEAR(v.kz, kz, VectorTol);
    KOVRIM_COMPARE_NEAR(v.dNP, dNP, AngleTolDeg);
}

// Start point, azimuth and arc, all in degrees, and the point that the walk should reach.
void GreatCircleTest::pointFromHome_data()
{
    QTest::addColumn<double>("latMe");
    QTest::addColumn<double>("lonMe");
    QTest::addColumn<double>("alphaDeg");
    QTest::addColumn<double>("zetaDeg");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("north along the meridian to the pole") << 0.0 << 10.0 << 0.0 << 90.0 << 90.0 << 10.0;
    QTest::newRow("east along the equator") << 0.0 << 10.0 << 90.0 << 90.0 << 0.0 << 100.0;
    QTest::newRow("west across the date line") << 0.0 << -170.0 << 270.0 << 30.0 << 0.0 << 160.0;
    QTest::newRow("east across the date line") << 0.0 << 170.0 << 90.0 << 30.0 << 0.0 << -160.0;
    // 10° south to the pole, then 20° up the meridian at 180°, ending at −70°.
    QTest::newRow("south over the pole comes up the far meridian") << -80.0 << 0.0 << 180.0 << 30.0 << -70.0 << 180.0;
    // An arc of 180° reaches the antipode whatever the azimuth: −51° and 7° − 180° = −173°.
    QTest::newRow("half way round to the antipode") << 51.0 << 7.0 << 0.0 << 180.0 << -51.0 << -173.0;
    // 51°N 7°E due east over 10°, worked with 30 digits: a great circle leaves the parallel southwards.
    QTest::newRow("due east from 51N leaves the parallel") << 51.0 << 7.0 << 90.0 << 10.0 << 49.937193153694192
                                                           << 22.65214659765689;
}

void GreatCircleTest::pointFromHome()
{
    QFETCH(double, latMe);
    QFETCH(double, lonMe);
    QFETCH(double, alphaDeg);
    QFETCH(double, zetaDeg);
    QFETCH(double, lat);
    QFETCH(double, lon);
    // Degrees are turned into radians for the call; the prepared home goes straight into
    // PointFromHome.
    const kovrim::PlaceOnSphere p =
        kovrim::PointFromHome(kovrim::PrepareGreatCircleHome(latMe, lonMe), alphaDeg * Deg, zetaDeg * Deg);
    KOVRIM_COMPARE_NEAR(p.latitude, lat, 1e-12L);
    // At a pole the longitude means nothing, so it is only compared elsewhere, through
    // angleDifference so that 180° and −180° agree.
    if (std::fabs(lat) < 90)
        KOVRIM_COMPARE_NEAR(kovrim::test::angleDifference(p.longitude * Deg, lon * Deg) / Deg, 0.0L, 1e-12L);
    QVERIFY(p.longitude > -180 && p.longitude <= 180);
}

// Walks a random distance and azimuth out from a random home, then solves from the same prepared
// home back to the point reached; the arc and the bearing must come back.
void GreatCircleTest::pointFromHomeUndoesTheSolution()
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // asin(2u − 1) spreads homes evenly over the sphere's area instead of evenly in degrees,
        // which would crowd the poles.
        const long double latMe = std::asin(2 * unit(random) - 1) / Deg, lonMe = 360 * unit(random) - 180;
        // zeta stays in [0, π), so the point reached always lies on the short path.
        const long double alpha = 2 * Pi * unit(random), zeta = Pi * unit(random);
        const auto home = kovrim::PrepareGreatCircleHome(latMe, lonMe);
        const kovrim::PlaceOnSphere p = kovrim::PointFromHome(home, alpha, zeta);
        const GreatCircle gc = SolveGreatCircle(home, p.latitude, p.longitude);
        KOVRIM_COMPARE_NEAR(gc.zeta, zeta, 1e-12L);
        // The azimuth means nothing where SolveGreatCircle sets it aside.
        if (std::fabs(std::cos(latMe * Deg) * std::sin(zeta)) > 0.001L)
            KOVRIM_COMPARE_NEAR(kovrim::test::angleDifference(gc.alpha, alpha), 0.0L, 1e-9L);
    }
}

// Runs the tests without creating an application object; the included .moc file holds the Q_OBJECT
// code for a class declared in this file.
QTEST_APPLESS_MAIN(GreatCircleTest)
#include "GreatCircleTest.moc"
