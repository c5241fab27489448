// The path solutions a batch remembers per station must be the very solutions,
// texts and end points that solving afresh gives; the arrow label must be cut
// exactly as the platform cuts it, though it skips the cut when it cannot apply.

#include "map/PathReadout.h"

#include "geodesy/Constants.h"
#include "geodesy/GreatCircle.h"
#include "geodesy/MapGeometry.h"
#include "geodesy/ShortText.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <QTest>

using namespace kovrim;

class PathReadoutTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::setDecimalSeparatorOverride(QChar(u'.')); }
    void cleanup() { platform::setDecimalSeparatorOverride(std::nullopt); }
    void arrowLabelCutsAsThePlatformDoes_data();
    void arrowLabelCutsAsThePlatformDoes();
    void rememberedIsSolvedAfresh_data();
    void rememberedIsSolvedAfresh();
    void endPointFollowsTheRadius();
    void forgettingTakesTheNewSeparator();
    void newStationsThenOldOnesAreSolvedAfresh();
};

void PathReadoutTest::arrowLabelCutsAsThePlatformDoes_data()
{
    QTest::addColumn<QString>("legend");

    QTest::newRow("a spot's legend") << QStringLiteral("JO31LE Q1AAA Tx\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22");
    QTest::newRow("ASCII that just fits") << QString(255 - 20, u'A'); // + "\r\nα=12.34° 1234 km": 20 bytes
    QTest::newRow("ASCII one byte over") << QString(255 - 19, u'A');
    QTest::newRow("long ASCII") << QString(300, u'B');
    QTest::newRow("umlauts across the cut") << QString(120, QChar(0x00FC));
    QTest::newRow("three-byte characters") << QString(84, QChar(0x20AC));
    QTest::newRow("pairs across the cut") << QString(60, u'x') + QString::fromUtf8("\xF0\x9F\x93\xA1").repeated(60);
    QTest::newRow("bytes kept from a non-UTF-8 file") << platform::fromBytes(QByteArray(250, char(0xE9)));
}

void PathReadoutTest::arrowLabelCutsAsThePlatformDoes()
{
    QFETCH(QString, legend);
    PathSolution path;
    path.alphaText = QStringLiteral("α=12.34°");
    path.distText = QStringLiteral("1234 km");
    const QString want = platform::cutToBytes(legend + QStringLiteral("\r\n") + path.alphaText + QStringLiteral(" ") + path.distText,
                                              MaxShortText);
    QCOMPARE(ArrowLabel(legend, path), want);
}

void PathReadoutTest::rememberedIsSolvedAfresh_data()
{
    QTest::addColumn<double>("latDx");
    QTest::addColumn<double>("lonDx");

    QTest::newRow("west and north") << 40.7 << -74.0;
    QTest::newRow("far: a long path") << -33.9 << 151.2;
    QTest::newRow("home itself") << 50.5 << 7.25;
    QTest::newRow("antipode") << -50.5 << -172.75;
    QTest::newRow("on the date line") << 0.0 << 180.0;
}

void PathReadoutTest::rememberedIsSolvedAfresh()
{
    QFETCH(double, latDx);
    QFETCH(double, lonDx);
    const long double latMe = 50.5L, lonMe = 7.25L;

    const GreatCircle want = SolveGreatCircle(latMe, lonMe, latDx, lonDx);
    PathReadout readout;
    readout.setRemembering(true);
    readout.solve(latMe, lonMe, 10, 10); // another station in between
    for (int pass = 0; pass < 3; ++pass) {
        const PathSolution& got = readout.solve(latMe, lonMe, latDx, lonDx);
        QCOMPARE(double(got.gc.alpha), double(want.alpha));
        QCOMPARE(double(got.gc.zeta), double(want.zeta));
        QCOMPARE(double(got.gc.distanceKm), double(want.distanceKm));
        QCOMPARE(got.gc.hasLongPath, want.hasLongPath);
        QCOMPARE(double(got.gc.alphaLong), double(want.alphaLong));
        QCOMPARE(got.alphaText, QStringLiteral("α=") + platform::fixed(want.alpha / DegToRad, 2) + QStringLiteral("°"));
        QCOMPARE(got.distText, platform::fixed(want.distanceKm, 0) + QStringLiteral(" km"));
        const PixelPoint end = readout.project(got.gc.distanceKm, got.gc.alpha, 20000);
        QCOMPARE(end, ProjectToFullMap(want.distanceKm, want.alpha, 20000));
        readout.solve(latMe, lonMe, -10, 100);
    }
}

void PathReadoutTest::endPointFollowsTheRadius()
{
    PathReadout readout;
    readout.setRemembering(true);
    const PathSolution& path = readout.solve(50.5L, 7.25L, 40.7L, -74.0L);
    const long double km = path.gc.distanceKm, alpha = path.gc.alpha;
    QCOMPARE(readout.project(km, alpha, 20000), ProjectToFullMap(km, alpha, 20000));
    // The same station on a smaller map, and a path that is not the one just solved.
    QCOMPARE(readout.project(km, alpha, 3000), ProjectToFullMap(km, alpha, 3000));
    QCOMPARE(readout.project(km, alpha, 20000), ProjectToFullMap(km, alpha, 20000));
    QCOMPARE(readout.project(1234, 1, 20000), ProjectToFullMap(1234, 1, 20000));
}

void PathReadoutTest::forgettingTakesTheNewSeparator()
{
    PathReadout readout;
    readout.setRemembering(true);
    QCOMPARE(readout.solve(50.5L, 7.25L, 40.7L, -74.0L).alphaText.contains(u'.'), true);
    // Between two batches the user's locale may change.
    readout.setRemembering(false);
    platform::setDecimalSeparatorOverride(QChar(u','));
    readout.setRemembering(true);
    const QString alpha = readout.solve(50.5L, 7.25L, 40.7L, -74.0L).alphaText;
    QVERIFY2(alpha.contains(u',') && !alpha.contains(u'.'), qPrintable(alpha));
}

// A batch of new stations keeps few of their solutions; when stations begin to
// come again it keeps them once more. Whatever it keeps, a solution is the one
// solved afresh, for a home that changes too.
void PathReadoutTest::newStationsThenOldOnesAreSolvedAfresh()
{
    PathReadout readout;
    readout.setRemembering(true);
    auto station = [](int i) { return std::pair<long double, long double>(-80 + (i * 37) % 160 + (i % 7) / 8.0L, -179 + (i * 53) % 358 + (i % 5) / 4.0L); };
    auto check = [&](long double latMe, long double lonMe, int i) {
        const auto [lat, lon] = station(i);
        const PathSolution& got = readout.solve(latMe, lonMe, lat, lon);
        const GreatCircle want = SolveGreatCircle(latMe, lonMe, lat, lon);
        const bool same = got.gc.alpha == want.alpha && got.gc.zeta == want.zeta &&
                          got.gc.distanceKm == want.distanceKm && got.gc.alphaLong == want.alphaLong &&
                          got.alphaText == AzimuthText(want.alpha) &&
                          got.distText == platform::fixed(want.distanceKm, 0) + QStringLiteral(" km") &&
                          readout.project(got.gc.distanceKm, got.gc.alpha, 20000) ==
                              ProjectToFullMap(want.distanceKm, want.alpha, 20000);
        if (!same)
            QFAIL(qPrintable(QStringLiteral("station %1 from %2, %3").arg(i).arg(double(latMe)).arg(double(lonMe))));
    };
    for (int i = 0; i < 20000; ++i) // every one new
        check(50.5L, 7.25L, i);
    for (int round = 0; round < 4; ++round) // a few hundred coming again and again
        for (int i = 0; i < 20000; i += 50)
            check(50.5L, 7.25L, i + round % 2);
    for (int i = 0; i < 3000; i += 7) // another home, the same stations
        check(-33.875L, 151.2L, i);
}

QTEST_MAIN(PathReadoutTest)
#include "PathReadoutTest.moc"
