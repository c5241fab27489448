// The generated map backgrounds. Land and sea are checked against geography (the
// mid-Atlantic is sea, Libya land, the Caspian a hole in Asia, New Zealand's
// antipode in Spain); pixel positions come from the worked geometry of the map
// (r = d·540 / radius, north up) through ProjectToFullMap and the sun model, which
// have tests of their own; the hand-made worlds are simple shapes whose inside is
// known by construction.

#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "geodesy/MapGeometry.h"
#include "geodesy/SunModel.h"
#include "map/LandMask.h"
#include "map/MapGenerator.h"
#include "map/WorldData.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>

using namespace kovrim;

Q_DECLARE_METATYPE(kovrim::PixelPoint)

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;
constexpr long double Deg = Pi / 180;
constexpr int Centre = 579;
constexpr int Rim = 540;

struct Home {
    long double lat = 0;
    long double lon = 0;
};

Home decode(const char* locator)
{
    Home h;
    if (!GridToLatLon(locator, h.lat, h.lon))
        qFatal("not a locator: %s", locator);
    return h;
}

// Generating takes a while under the sanitizers; each map is drawn once per run.
const QImage& mapOf(const char* locator, int radiusKm)
{
    static std::map<std::pair<std::string, int>, QImage> maps;
    const auto key = std::pair{std::string(locator), radiusKm};
    auto it = maps.find(key);
    if (it == maps.end()) {
        const Home h = decode(locator);
        it = maps.emplace(key, GenerateMap(h.lat, h.lon, radiusKm)).first;
    }
    return it->second;
}

// Where a place lies on the full-size map around home, as a path to it would end.
PixelPoint pixelOf(Home home, long double lat, long double lon, long double radiusKm)
{
    const GreatCircle gc = SolveGreatCircle(home.lat, home.lon, lat, lon);
    return ProjectToFullMap(gc.distanceKm, gc.alpha, radiusKm);
}

long double pixelsFromCentre(PixelPoint p) { return std::hypot(p.x - Centre, p.y - Centre); }

enum class Surface { Land, Sea, Mixed };

// Land or sea at a pixel, judged on the 5 × 5 block round it so that rings and
// border lines crossing it (three borders meet a few pixels from JO31 on the
// large maps) do not matter; both colours in the block is "mixed".
Surface surfaceAt(const QImage& image, PixelPoint p)
{
    int land = 0, sea = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QRgb c = image.pixel(p.x + dx, p.y + dy);
            land += c == MapColours::Land;
            sea += c == MapColours::Sea;
        }
    if (land >= 3 && sea == 0)
        return Surface::Land;
    if (sea >= 3 && land == 0)
        return Surface::Sea;
    return Surface::Mixed;
}

const char* surfaceName(Surface s) { return s == Surface::Land ? "land" : s == Surface::Sea ? "sea" : "mixed"; }

// ---- a world file written by hand, in the converter's format ----------------------------

class WorldFile {
public:
    // Grid of 0.01°: degrees = units / 100.
    WorldFile() { bytes_.append("KVWD\x01\0\0\0", 8); for (double v : {0.01, 0.0, 0.01, 0.0}) f64(v); u32(36000); }

    struct Ring {
        std::vector<std::pair<double, double>> lonLat; // degrees, unwrapped
        std::vector<int> cuts;                         // edges that are no coastline
    };

    using Line = std::vector<std::pair<double, double>>;

    // Without lakes, in the first version of the format; with them, in the second.
    QByteArray build(const std::vector<Ring>& rings, const std::vector<Line>& lines, const std::vector<Line>& lakes = {})
    {
        QByteArray out = bytes_;
        if (!lakes.empty())
            out[4] = 2;
        std::swap(out, bytes_);
        u32(std::uint32_t(rings.size()));
        for (const Ring& r : rings) {
            points(r.lonLat);
            varint(r.cuts.size());
            int previous = 0;
            for (int c : r.cuts) {
                varint(std::uint64_t(c - previous));
                previous = c;
            }
        }
        u32(std::uint32_t(lines.size()));
        for (const auto& l : lines)
            points(l);
        if (!lakes.empty()) {
            u32(std::uint32_t(lakes.size()));
            for (const auto& l : lakes)
                points(l);
        }
        std::swap(out, bytes_);
        return out;
    }

private:
    void f64(double v)
    {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes_.append(char(u >> (8 * i)));
    }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.append(char(v >> (8 * i)));
    }
    void varint(std::uint64_t v)
    {
        do {
            const char b = char(v & 0x7F);
            v >>= 7;
            bytes_.append(v ? char(b | 0x80) : b);
        } while (v);
    }
    static std::uint64_t zigzag(long long v) { return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63); }
    void points(const std::vector<std::pair<double, double>>& pts)
    {
        varint(pts.size());
        long long px = 0, py = 0;
        for (auto [lon, lat] : pts) {
            const long long x = std::llround(lon * 100), y = std::llround(lat * 100);
            varint(zigzag(x - px));
            varint(zigzag(y - py));
            px = x;
            py = y;
        }
    }

    QByteArray bytes_;
};

WorldFile::Ring box(double west, double south, double east, double north)
{
    return {{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}}, {}};
}

WorldData parsed(const QByteArray& bytes)
{
    const std::optional<WorldData> world = ParseWorldData(bytes);
    if (!world)
        qFatal("hand-made world did not parse");
    return *world;
}

} // namespace

class MapGeneratorTest : public QObject {
    Q_OBJECT

private slots:
    void shippedWorldLoads();
    void handMadeWorldParses();
    void damagedWorldIsRejected_data();
    void damagedWorldIsRejected();
    void landMaskOfHandMadeWorld_data();
    void landMaskOfHandMadeWorld();
    void landAndSea_data();
    void landAndSea();
    void rimIsTheAntipode_data();
    void rimIsTheAntipode();
    void polesWhereTheSunOverlayPutsThem_data();
    void polesWhereTheSunOverlayPutsThem();
    void ringsRimAndSpokesOnProjectedPixels_data();
    void ringsRimAndSpokesOnProjectedPixels();
    void noStreakAcrossTheDiscAtTheAntipode_data();
    void noStreakAcrossTheDiscAtTheAntipode();
    void lightAndLowInContrast_data();
    void lightAndLowInContrast();
    void ringLabelsReadOnAnyGround_data();
    void ringLabelsReadOnAnyGround();
};

// The numbers the converter printed when it made the files (data/world).
void MapGeneratorTest::shippedWorldLoads()
{
    const WorldData& medium = LoadWorldData(WorldDetail::Medium);
    const WorldData& fine = LoadWorldData(WorldDetail::Fine);
    QCOMPARE(medium.landRings.size(), std::size_t(1429));
    QCOMPARE(medium.borderLines.size(), std::size_t(362));
    QCOMPARE(medium.lakeRings.size(), std::size_t(182));
    QCOMPARE(medium.points.size(), std::size_t(84829));
    QCOMPARE(fine.landRings.size(), std::size_t(4045));
    QCOMPARE(fine.borderLines.size(), std::size_t(387));
    QCOMPARE(fine.lakeRings.size(), std::size_t(1527));
    QCOMPARE(fine.points.size(), std::size_t(537331));
    // Loaded once: the same object every time.
    QVERIFY(&LoadWorldData(WorldDetail::Fine) == &fine);
    // Antarctica goes round the south pole: some ring spans a whole turn.
    bool roundThePole = false;
    for (const GeoRun& ring : medium.landRings)
        roundThePole |= ring.east - ring.west >= 359.9 && ring.south < -80;
    QVERIFY(roundThePole);
}

void MapGeneratorTest::handMadeWorldParses()
{
    WorldFile file;
    WorldFile::Ring ring = box(10, 20, 30, 40);
    ring.cuts = {1, 2}; // the east side and the north side are cuts
    const WorldData world = parsed(file.build({ring}, {{{170, 0}, {190, 5}}}));

    QCOMPARE(world.points.size(), std::size_t(7));
    QCOMPARE(world.landRings.size(), std::size_t(1));
    QCOMPARE(world.landRings[0].count, 5u);
    QCOMPARE(world.landRings[0].south, 20.0);
    QCOMPARE(world.landRings[0].east, 30.0);
    // Coastline: south side (points 0..1) and the west side (points 3..4).
    QCOMPARE(world.coastLines.size(), std::size_t(2));
    QCOMPARE(world.coastLines[0].first, 0u);
    QCOMPARE(world.coastLines[0].count, 2u);
    QCOMPARE(world.coastLines[1].first, 3u);
    QCOMPARE(world.coastLines[1].count, 2u);
    // A border running on past 180°: longitudes stay unwrapped.
    QCOMPARE(world.borderLines.size(), std::size_t(1));
    QCOMPARE(world.points[6].lonDeg, 190.0);
    QCOMPARE(world.borderLines[0].west, 170.0);
    QCOMPARE(world.borderLines[0].east, 190.0);
    QVERIFY(world.lakeRings.empty());

    // Lakes follow the borders; their shores are coastline too.
    const WorldData withLakes = parsed(file.build({box(0, 0, 40, 40)}, {}, {box(10, 10, 20, 20).lonLat}));
    QCOMPARE(withLakes.landRings.size(), std::size_t(1));
    QCOMPARE(withLakes.lakeRings.size(), std::size_t(1));
    QCOMPARE(withLakes.lakeRings[0].first, 5u);
    QCOMPARE(withLakes.lakeRings[0].count, 5u);
    QCOMPARE(withLakes.lakeRings[0].west, 10.0);
    QCOMPARE(withLakes.lakeRings[0].north, 20.0);
    QCOMPARE(withLakes.coastLines.size(), std::size_t(2));
    QCOMPARE(withLakes.coastLines[1].first, 5u);
}

void MapGeneratorTest::damagedWorldIsRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    WorldFile file;
    const QByteArray good = file.build({box(10, 20, 30, 40)}, {{{0, 0}, {1, 1}}});
    QVERIFY(ParseWorldData(good).has_value());

    QFile shipped(QStringLiteral(":/world/world-50m.bin"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray real = shipped.readAll();
    QVERIFY(ParseWorldData(real).has_value());

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong magic") << QByteArray("KVWX").append(good.mid(4));
    QTest::newRow("other version") << QByteArray(good).replace(4, 1, "\x02");
    QTest::newRow("header only") << good.left(44);
    QTest::newRow("cut short by a byte") << good.chopped(1);
    QTest::newRow("shipped file cut in half") << real.left(real.size() / 2);
    QTest::newRow("trailing byte") << QByteArray(good).append('\0');
    WorldFile::Ring badCut = box(10, 20, 30, 40);
    badCut.cuts = {4}; // a ring of 5 points has edges 0..3
    QTest::newRow("cut beyond the last edge") << file.build({badCut}, {});
    QTest::newRow("latitude beyond the pole") << file.build({box(10, 20, 30, 95)}, {});
    WorldFile::Ring single{{{5, 5}}, {}};
    QTest::newRow("ring of one point") << file.build({single}, {});
    QByteArray hugeCount = good.left(44);
    hugeCount.append("\xff\xff\xff\x0f", 4); // four thousand million rings, no bytes for them
    QTest::newRow("count beyond the bytes") << hugeCount;
    const QByteArray lakes = file.build({box(0, 0, 40, 40)}, {}, {box(10, 10, 20, 20).lonLat});
    QVERIFY(ParseWorldData(lakes).has_value());
    QTest::newRow("lakes announced, none there") << QByteArray(good).replace(4, 1, "\x02");
    QTest::newRow("lakes cut short") << lakes.chopped(1);
    QTest::newRow("lake ring not closed") << file.build({box(0, 0, 40, 40)}, {}, {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}});
    QTest::newRow("lake ring of two points") << file.build({box(0, 0, 40, 40)}, {}, {{{10, 10}, {10, 10}}});
    QTest::newRow("version 3") << QByteArray(lakes).replace(4, 1, "\x03");
}

void MapGeneratorTest::damagedWorldIsRejected()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!ParseWorldData(bytes).has_value());
}

void MapGeneratorTest::landMaskOfHandMadeWorld_data()
{
    QTest::addColumn<QByteArray>("world");
    QTest::addColumn<double>("south");
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("west");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("land");

    WorldFile file;
    const QByteArray square = file.build({box(10, 20, 30, 40)}, {});
    // An island with a lake in it: inside is where an odd number of rings enclose.
    const QByteArray lake = file.build({box(0, 0, 40, 40), box(10, 10, 20, 20)}, {});
    // An island across the 180th meridian, from 170°E to 170°W, written unwrapped.
    const QByteArray dateLine = file.build({box(170, -10, 190, 10)}, {});
    // A cap round the south pole: the ring runs east a whole turn at 60°S and back
    // to where it began one turn on.
    WorldFile::Ring cap;
    for (int lon = -180; lon <= 180; lon += 30)
        cap.lonLat.emplace_back(lon, lon % 60 == 0 ? -60 : -65);
    const QByteArray southCap = file.build({cap}, {});
    // Lakes over the land: one with an island in it, and one whose shore runs out
    // into the sea (the two sources never quite agree on a coast).
    const QByteArray lakes = file.build({box(0, 0, 40, 40)}, {},
                                        {box(10, 10, 30, 30).lonLat, box(15, 15, 20, 20).lonLat, box(35, 5, 45, 10).lonLat});

    auto row = [](const char* name, const QByteArray& w, double s, double n, double we, double sp, double lat,
                  double lon, bool land) { QTest::newRow(name) << w << s << n << we << sp << lat << lon << land; };
    row("square: inside", square, -90, 90, -180, 360, 30, 20, true);
    row("square: east of it", square, -90, 90, -180, 360, 30, 31, false);
    row("square: south of it", square, -90, 90, -180, 360, 19, 20, false);
    row("square: longitude one turn on", square, -90, 90, -180, 360, 30, 380, true);
    row("lake: water in the lake", lake, -90, 90, -180, 360, 15, 15, false);
    row("lake: land round it", lake, -90, 90, -180, 360, 30, 30, true);
    row("date line: 175°E", dateLine, -90, 90, -180, 360, 0, 175, true);
    row("date line: 175°W", dateLine, -90, 90, -180, 360, 0, -175, true);
    row("date line: 165°W is sea", dateLine, -90, 90, -180, 360, 0, -165, false);
    row("date line: 0° is sea", dateLine, -90, 90, -180, 360, 0, 0, false);
    row("date line, small box west of it", dateLine, -5, 5, 160, 18, 0, 175, true);
    row("date line, small box across it", dateLine, -5, 5, 175, 10, 0, -178, true);
    row("date line, small box across it, sea", dateLine, -5, 5, 185, 10, 0, -168, false);
    row("south cap: pole", southCap, -90, 90, -180, 360, -89.99, 45, true);
    row("south cap: 80°S at 100°W", southCap, -90, 90, -180, 360, -80, -100, true);
    row("south cap: 50°S is sea", southCap, -90, 90, -180, 360, -50, 10, false);
    row("south cap: north pole is sea", southCap, -90, 90, -180, 360, 89.99, 10, false);
    row("south cap, small box", southCap, -90, -70, 0, 360, -75, 200, true);
    row("outside the box is sea", square, -90, 0, -180, 360, 30, 20, false);
    row("lakes: water in a lake", lakes, -90, 90, -180, 360, 12, 12, false);
    row("lakes: island in the lake", lakes, -90, 90, -180, 360, 17, 17, true);
    row("lakes: land round them", lakes, -90, 90, -180, 360, 35, 35, true);
    row("lakes: shore lake on the land side", lakes, -90, 90, -180, 360, 7, 37, false);
    row("lakes: shore lake beyond the coast stays sea", lakes, -90, 90, -180, 360, 7, 42, false);
    row("lakes, small box", lakes, 5, 25, 5, 20, 12, 12, false);
}

void MapGeneratorTest::landMaskOfHandMadeWorld()
{
    QFETCH(QByteArray, world);
    QFETCH(double, south);
    QFETCH(double, north);
    QFETCH(double, west);
    QFETCH(double, span);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, land);

    const WorldData w = parsed(world);
    const LandMask mask(w, south, north, west, span, 0.25);
    QCOMPARE(mask.isLand(lat, lon), land);
}

void MapGeneratorTest::landAndSea_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<int>("radiusKm");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("land");

    struct Place {
        const char* name;
        double lat, lon;
        bool land;
        std::vector<int> radii;
    };
    const std::pair<const char*, std::vector<Place>> table[] = {
        {"JO31",
         {{"home", 51, 6, true, {20000, 10000, 3000, 1000}},
          {"mid-Atlantic", 45, -30, false, {20000, 10000, 3000}},
          {"North Sea", 55, 3, false, {3000, 1000}},
          {"Bavaria", 48.5, 11.5, true, {3000, 1000}},
          {"Libya", 27, 13, true, {20000, 10000, 3000}},
          {"Caspian Sea, a hole in Asia", 42, 50.5, false, {20000, 10000}},
          {"Pacific", 0, -150, false, {20000}},
          {"Australia", -25, 134, true, {20000}},
          {"Antarctica", -80, 30, true, {20000}},
          {"near the south pole", -88, 0, true, {20000}},
          {"Arctic Ocean", 87, 60, false, {20000, 10000}}}},
        // Chukotka reaches across the 180th meridian.
        {"RP95AA",
         {{"Chukotka east of 180°", 66.5, -175, true, {3000, 1000}},
          {"Chukotka west of 180°", 67, 172, true, {3000, 1000}},
          // A crater lake 12 km across, 55 km north of the point above.
          {"Lake Elgygytgyn", 67.5, 172.1, false, {1000}},
          {"Bering Sea on 180°", 60, 180, false, {3000, 1000}},
          {"Gulf of Anadyr", 63, -178, false, {1000}}}},
        // Far south: the disc holds the pole and the 180th meridian.
        {"QA58AA",
         {{"home in Antarctica", -82, 150, true, {20000, 3000, 1000}},
          {"south of home", -87, 150, true, {1000}},
          {"near the south pole", -88, 0, true, {3000}},
          {"Ross Sea", -76, 175, false, {3000, 1000}}}},
        {"RF81AA", {{"home in New Zealand", -39, 176, true, {20000, 10000, 3000, 1000}}}},
        // Large lakes are water on every map that shows them; the land around them
        // and the islands in them stay land.
        {"EN82AA",
         {{"Lake Superior", 47.6, -87.0, false, {20000, 10000, 3000, 1000}},
          {"Lake Michigan", 43.5, -87.0, false, {10000, 3000, 1000}},
          {"Lake Erie", 42.2, -81.2, false, {3000, 1000}},
          {"Michigan between the lakes", 43.5, -84.7, true, {20000, 10000, 3000, 1000}},
          {"Isle Royale in Lake Superior", 48.0, -88.9, true, {1000}}}},
        {"KP20LE",
         {{"Lake Ladoga", 60.9, 31.5, false, {10000, 3000, 1000}},
          {"Lake Onega", 61.7, 35.5, false, {3000, 1000}},
          {"Karelia between them", 61.3, 33.5, true, {3000, 1000}}}},
        {"KJ60GI",
         {{"Lake Victoria", -1.0, 33.0, false, {20000, 10000, 3000, 1000}},
          {"Ukerewe, an island in Lake Victoria", -2.05, 33.05, true, {1000}}}},
    };
    for (const auto& [locator, places] : table)
        for (const Place& p : places)
            for (int r : p.radii)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 km: %3").arg(locator).arg(r).arg(p.name)))
                    << QString::fromLatin1(locator) << r << p.lat << p.lon << p.land;
}

void MapGeneratorTest::landAndSea()
{
    QFETCH(QString, locator);
    QFETCH(int, radiusKm);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, land);

    const QByteArray loc = locator.toLatin1();
    const PixelPoint p = pixelOf(decode(loc.constData()), lat, lon, radiusKm);
    QVERIFY2(pixelsFromCentre(p) < Rim - 3, "the place lies on the map");
    const Surface s = surfaceAt(mapOf(loc.constData(), radiusKm), p);
    QVERIFY2(s == (land ? Surface::Land : Surface::Sea),
             qPrintable(QStringLiteral("(%1, %2) shows %3").arg(p.x).arg(p.y).arg(surfaceName(s))));
}

void MapGeneratorTest::rimIsTheAntipode_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<bool>("land");
    // 39°S 176°E: the antipode, 39°N 4°W, lies in the middle of Spain, 250 km from
    // the south coast and farther from every other coast and border; 51°N 6°E has
    // its antipode in the open Pacific.
    QTest::newRow("New Zealand: Spain all round") << QStringLiteral("RF81AA") << true;
    QTest::newRow("JO31: Pacific all round") << QStringLiteral("JO31AA") << false;
}

// Just inside the rim of the 20000 km map lie the places within 130 km of the
// antipode, in every direction, so the whole edge of the disc shows the same ground.
void MapGeneratorTest::rimIsTheAntipode()
{
    QFETCH(QString, locator);
    QFETCH(bool, land);
    const QImage& map = mapOf(locator.toLatin1().constData(), 20000);
    const QRgb expected = land ? MapColours::Land : MapColours::Sea;
    // Half way between whole degrees, off every spoke; from 12° on, clear of the
    // ring labels north-east of home.
    for (int tenth = 125; tenth < 3600; tenth += 10) {
        for (long double km : {19870.0L, 19930.0L}) {
            const PixelPoint p = ProjectToFullMap(km, tenth / 10.0L * Deg, 20000);
            QVERIFY2(map.pixel(p.x, p.y) == expected,
                     qPrintable(QStringLiteral("%1 km at %2°: (%3, %4)").arg(double(km)).arg(tenth / 10.0).arg(p.x).arg(p.y)));
        }
    }
}

void MapGeneratorTest::polesWhereTheSunOverlayPutsThem_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<int>("radiusKm");
    QTest::addColumn<PixelPoint>("north"); // full-map pixel, or (-1, -1) beyond the rim
    QTest::addColumn<PixelPoint>("south");

    const PixelPoint none{-1, -1};
    // 50°N 8°E: the poles lie 4444.4 and 15555.6 km away, 120 and 420 px out.
    QTest::newRow("JO40AA 20000 km") << QStringLiteral("JO40AA") << 20000 << PixelPoint{579, 459} << PixelPoint{579, 999};
    // 240 px: 4444.4 km at 540 px for 10000 km.
    QTest::newRow("JO40AA 10000 km") << QStringLiteral("JO40AA") << 10000 << PixelPoint{579, 339} << none;
    QTest::newRow("JO40AA 3000 km: no pole") << QStringLiteral("JO40AA") << 3000 << none << none;
    // 82°S 150°E: the south pole 888.9 km away, 480 px at 1000 km; the north pole
    // 172° away, 19111.1 km, 516 px on the whole-world map.
    QTest::newRow("QA58AA 1000 km") << QStringLiteral("QA58AA") << 1000 << none << PixelPoint{579, 1059};
    QTest::newRow("QA58AA 20000 km") << QStringLiteral("QA58AA") << 20000 << PixelPoint{579, 63} << PixelPoint{579, 603};
    // On the equator both poles are 10000 km away: exactly on the rim of the 10000 km map.
    QTest::newRow("JJ00AA 10000 km: poles on the rim") << QStringLiteral("JJ00AA") << 10000 << PixelPoint{579, 39}
                                                      << PixelPoint{579, 1119};
}

// The crosses on the poles sit on the pixels that the hand-worked geometry gives,
// and scaled to the view they fall where the sun overlay draws its pole marks
// (within the pixel the two roundings may differ by).
void MapGeneratorTest::polesWhereTheSunOverlayPutsThem()
{
    QFETCH(QString, locator);
    QFETCH(int, radiusKm);
    QFETCH(PixelPoint, north);
    QFETCH(PixelPoint, south);

    const QByteArray loc = locator.toLatin1();
    const QImage& map = mapOf(loc.constData(), radiusKm);
    std::set<std::pair<int, int>> expected;
    for (PixelPoint pole : {north, south})
        if (pole.x >= 0)
            for (int k = -4; k <= 4; ++k) {
                expected.insert({pole.x + k, pole.y});
                expected.insert({pole.x, pole.y + k});
            }
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if (map.pixel(x, y) == MapColours::Pole)
                found.insert({x, y});
    QCOMPARE(found, expected);

    const Home home = decode(loc.constData());
    SunInputs in;
    in.localTime = {2024, 6, 5, 21, 14, 0, 0, 0};
    in.zoneOffsetMinutes = -120;
    in.latMe = home.lat;
    in.lonMe = home.lon;
    in.mapRadiusKm = radiusKm;
    const SunPositions sun = ComputeSunPositions(in);
    for (auto [pole, mark] : {std::pair{north, sun.northPole}, std::pair{south, sun.southPole}}) {
        if (pole.x < 0)
            continue;
        const PixelPoint onView = FullMapToView(pole);
        QVERIFY2(std::abs(onView.x - mark.x) <= 1 && std::abs(onView.y - mark.y) <= 1,
                 qPrintable(QStringLiteral("map (%1, %2), sun overlay (%3, %4)")
                                .arg(onView.x).arg(onView.y).arg(mark.x).arg(mark.y)));
    }
}

void MapGeneratorTest::ringsRimAndSpokesOnProjectedPixels_data()
{
    QTest::addColumn<int>("radiusKm");
    QTest::addColumn<int>("ringKm");
    QTest::addColumn<int>("spokeDeg");
    QTest::newRow("20000 km: rings every 1000 km, spokes every 30°") << 20000 << 1000 << 30;
    QTest::newRow("10000 km: 1000 km, 30°") << 10000 << 1000 << 30;
    QTest::newRow("3000 km: 250 km, 15°") << 3000 << 250 << 15;
    QTest::newRow("1000 km: 100 km, 15°") << 1000 << 100 << 15;
}

// Wherever a path ends on a ring, a spoke or the rim, its end pixel (from
// ProjectToFullMap) is a pixel of that ring, spoke or rim.
void MapGeneratorTest::ringsRimAndSpokesOnProjectedPixels()
{
    QFETCH(int, radiusKm);
    QFETCH(int, ringKm);
    QFETCH(int, spokeDeg);
    const QImage& map = mapOf("JO31LE", radiusKm);
    auto colourAt = [&](long double km, long double deg) {
        const PixelPoint p = ProjectToFullMap(km, deg * Deg, radiusKm);
        return map.pixel(p.x, p.y);
    };

    // Rings, at bearings between the spokes and away from the labels north of home.
    for (int km = ringKm; km < radiusKm; km += ringKm)
        for (long double deg : {66.6L, 47.9L, 101.1L, 137.0L, 196.6L, 223.4L, 258.2L, 293.7L, 331.9L})
            QVERIFY2(colourAt(km, deg) == MapColours::Ring, qPrintable(QStringLiteral("%1 km at %2°").arg(km).arg(double(deg))));
    // The rim all round.
    for (int tenth = 0; tenth < 3600; tenth += 3)
        QVERIFY2(colourAt(radiusKm, tenth / 10.0L) == MapColours::Rim, qPrintable(QStringLiteral("rim at %1°").arg(tenth / 10.0)));
    // Spokes from the first ring out to the rim, south of home, clear of the
    // labels; the rim, the rings and the south pole's cross are drawn over them.
    for (int deg = 90; deg <= 270; deg += spokeDeg)
        for (int step = 0; step < 200; ++step) {
            const long double km = ringKm + (radiusKm - ringKm) * (step + 0.37L) / 200;
            const QRgb c = colourAt(km, deg);
            QVERIFY2(c == MapColours::Ring || c == MapColours::Rim || c == MapColours::Pole,
                     qPrintable(QStringLiteral("spoke %1° at %2 km").arg(deg).arg(double(km))));
        }
}

void MapGeneratorTest::noStreakAcrossTheDiscAtTheAntipode_data()
{
    QTest::addColumn<int>("radiusKm");
    QTest::newRow("20000 km") << 20000;
    QTest::newRow("10000 km") << 10000;
}

// A world made by hand around the antipode of a home at 0°N 0°E: an island from
// 175°E to 175°W, a border right through the antipode (0°N 180°) and one passing
// a tenth of a degree from it. Joined naively, the points on either side of the
// antipode would be joined by a chord straight through the disc; drawn right, every
// line stays out by the rim, and the island fills the rim of the 20000 km map.
void MapGeneratorTest::noStreakAcrossTheDiscAtTheAntipode()
{
    QFETCH(int, radiusKm);
    WorldFile file;
    const WorldData world = parsed(file.build({box(175, -5, 185, 5)},
                                              {{{175, 0}, {180, 0}, {185, 0}},
                                               {{176, -4}, {184, 4}},
                                               {{179.9, -5}, {179.9, 5}}}));
    const QImage map = GenerateMapFrom(world, 0, 0, radiusKm);

    int offPalette = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < 570; ++x) { // west of the labels and the pole crosses
            if (std::hypot(x - Centre, y - Centre) >= 480)
                continue;
            const QRgb c = map.pixel(x, y);
            offPalette += c != MapColours::Sea && c != MapColours::Ring;
        }
    QCOMPARE(offPalette, 0);
    if (radiusKm == 20000) { // the island, away from its lines, near the rim
        QCOMPARE(surfaceAt(map, pixelOf({}, 3, 177, 20000)), Surface::Land);
        QCOMPARE(surfaceAt(map, pixelOf({}, -3, 183, 20000)), Surface::Land);
    }
}

void MapGeneratorTest::lightAndLowInContrast_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<int>("radiusKm");
    for (int r : {20000, 10000, 3000, 1000})
        QTest::newRow(qPrintable(QStringLiteral("JO31LE %1 km").arg(r))) << QStringLiteral("JO31LE") << r;
}

// The darkest path colour that must stand out, olive (128, 128, 0), has the grey
// value 113: nothing of the map is darker than 110, the margin is white, and land
// and sea make up most of the disc.
void MapGeneratorTest::lightAndLowInContrast()
{
    QFETCH(QString, locator);
    QFETCH(int, radiusKm);
    const QImage& map = mapOf(locator.toLatin1().constData(), radiusKm);
    QCOMPARE(map.size(), QSize(1158, 1158));
    QCOMPARE(map.format(), QImage::Format_RGB32);
    int darkest = 255;
    int disc = 0, landOrSea = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QRgb c = map.pixel(x, y);
            darkest = std::min(darkest, qGray(c));
            if (std::hypot(x - Centre, y - Centre) < Rim - 1) {
                ++disc;
                landOrSea += c == MapColours::Land || c == MapColours::Sea;
            }
        }
    QVERIFY2(darkest >= 110, qPrintable(QString::number(darkest)));
    QVERIFY2(landOrSea > disc * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(landOrSea).arg(disc)));
    for (const QPoint corner : {QPoint(0, 0), QPoint(1157, 0), QPoint(0, 1157), QPoint(1157, 1157), QPoint(579, 3)})
        QCOMPARE(map.pixel(corner), MapColours::Margin);
}

void MapGeneratorTest::ringLabelsReadOnAnyGround_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<int>("radiusKm");
    QTest::addColumn<int>("labelKm");
    // Labels that cross coasts, islands, land and sea.
    QTest::newRow("AA00AA 20000 km: 16000 km") << QStringLiteral("AA00AA") << 20000 << 16000;
    QTest::newRow("FD64IA 1000 km: 100 km by Tierra del Fuego") << QStringLiteral("FD64IA") << 1000 << 100;
    QTest::newRow("KP20LE 1000 km: 300 km over the lakes") << QStringLiteral("KP20LE") << 1000 << 300;
    QTest::newRow("JO31LE 3000 km: 1000 km over the Baltic coast") << QStringLiteral("JO31LE") << 3000 << 1000;
}

// Every pixel touching the letters of a ring label (where they come within 20 of
// the label colour in each channel; the coast colour does not) is a mix of the label colour and the light halo only: no coastline,
// border, land or sea reaches the letters, whatever lies under the label. The
// letters themselves keep their colour, so the map stays low in contrast.
void MapGeneratorTest::ringLabelsReadOnAnyGround()
{
    QFETCH(QString, locator);
    QFETCH(int, radiusKm);
    QFETCH(int, labelKm);
    const QImage& map = mapOf(locator.toLatin1().constData(), radiusKm);
    const QColor label(MapColours::Label), halo(MapColours::LabelHalo);
    // A colour on the straight line from the label colour to the halo's.
    auto onLabelOverHalo = [&](QColor c) {
        const double t = double(c.green() - label.green()) / (halo.green() - label.green());
        if (t < -0.02 || t > 1.02)
            return false;
        auto near = [t](int value, int from, int to) { return std::abs(value - (from + t * (to - from))) <= 6; };
        return near(c.red(), label.red(), halo.red()) && near(c.blue(), label.blue(), halo.blue());
    };
    // The label: right of the north spoke, its baseline 12 px inside the ring.
    const int ringY = Centre - int(std::nearbyint(labelKm * double(Rim) / radiusKm));
    int ink = 0;
    for (int y = ringY + 1; y <= ringY + 15; ++y)
        for (int x = Centre + 5; x <= Centre + 70; ++x) {
            const QColor c(map.pixel(x, y));
            if (std::abs(c.red() - label.red()) > 20 || std::abs(c.green() - label.green()) > 20 ||
                std::abs(c.blue() - label.blue()) > 20)
                continue;
            ++ink;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    QVERIFY2(onLabelOverHalo(QColor(map.pixel(x + dx, y + dy))),
                             qPrintable(QStringLiteral("(%1, %2) next to the letters is %3")
                                            .arg(x + dx).arg(y + dy).arg(QColor(map.pixel(x + dx, y + dy)).name())));
        }
    QVERIFY2(ink >= 20, qPrintable(QStringLiteral("%1 pixels of the label colour").arg(ink)));
}

QTEST_MAIN(MapGeneratorTest)
#include "MapGeneratorTest.moc"
