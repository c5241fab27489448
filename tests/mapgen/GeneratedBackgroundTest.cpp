// Missing backgrounds drawn by the program: when the picture named after a
// six-character home locator is not in the working folder, the map around that
// locator is generated, saved under the name and shown; a picture the user
// supplied always wins, and anything that is no six-character locator keeps the
// blank disc or the "too short" message. Expected maps are drawn with
// GenerateMap at the locator's south-west corner, worked out by hand
// (JO31AA: 51°N 6°E, JO31LE: 51°10'N 6°55'E).

#include "WindowFixture.h"

#include "map/GeneratedBackground.h"
#include "map/MapGenerator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QColor Grey(200, 200, 200); // the blank disc of the fixtures
const QColor Orange(240, 140, 0); // a picture of the user's
const QColor Yellow(255, 255, 0);
const QColor White(255, 255, 255);

constexpr long double Jo31aaLat = 51, Jo31aaLon = 6;
constexpr long double Jo31leLat = 51 + 10.0L / 60, Jo31leLon = 6 + 55.0L / 60;

QImage expectedMap(long double lat, long double lon, int radiusKm)
{
    return kovrim::GenerateMap(lat, lon, radiusKm).convertToFormat(QImage::Format_RGB32);
}

QImage pictureFile(const WorkFolder& folder, const QString& name)
{
    return QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32);
}

void writeLists(const WorkFolder& folder, const QString& home)
{
    folder.writeLines(QStringLiteral("mylocs.txt"), {home});
    folder.writeLines(QStringLiteral("morleskentries.txt"), {});
}

QRadioButton* radiusButton(TForm01& w, int km)
{
    switch (km) {
    case 20000: return w.RB20000;
    case 10000: return w.RB10000;
    case 3000: return w.RB3000;
    default: return w.RB1000;
    }
}

void pressGC(TForm01& w) { QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton); }

// The working folder disappears while it is current: nothing can be created in it
// any more, not even by root, who is not stopped by permission bits.
void makeUnwritable(const WorkFolder& folder)
{
    QVERIFY(QDir(folder.path()).removeRecursively());
    QFile probe(QStringLiteral("probe.txt"));
    QVERIFY2(!probe.open(QIODevice::WriteOnly), "a removed current folder still takes new files");
}

} // namespace

class GeneratedBackgroundTest : public QObject {
    Q_OBJECT

private slots:
    void sixCharacterLocator_data();
    void sixCharacterLocator();
    void generateOnlyWhatIsMissing_data();
    void generateOnlyWhatIsMissing();
    void unwritableFolderStillGetsTheMap();
    void firstStartInTheDemoFolder();
    void gcDrawsEachRadius_data();
    void gcDrawsEachRadius();
    void userPictureWins_data();
    void userPictureWins();
    void noSixCharacterLocatorKeepsTheOldWays_data();
    void noSixCharacterLocatorKeepsTheOldWays();
    void unwritableFolderInTheWindow();
};

void GeneratedBackgroundTest::sixCharacterLocator_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");

    QTest::newRow("JO31AA") << QStringLiteral("JO31AA") << true << 51.0 << 6.0;
    // 51° + 4·2.5', 6° + 11·5'
    QTest::newRow("JO31LE") << QStringLiteral("JO31LE") << true << 51 + 10.0 / 60 << 6 + 55.0 / 60;
    QTest::newRow("far south, RF81AA") << QStringLiteral("RF81AA") << true << -39.0 << 176.0;
    QTest::newRow("last square, RR99XX") << QStringLiteral("RR99XX") << true << 89 + 57.5 / 60 << 179 + 55.0 / 60;
    QTest::newRow("blank inside") << QStringLiteral("JN78 H") << false << 0.0 << 0.0;
    QTest::newRow("blank at the end") << QStringLiteral("JN78C ") << false << 0.0 << 0.0;
    QTest::newRow("sub-square beyond X") << QStringLiteral("JN78CZ") << false << 0.0 << 0.0;
    QTest::newRow("field beyond R") << QStringLiteral("ZZ99ZZ") << false << 0.0 << 0.0;
    QTest::newRow("letter in the square") << QStringLiteral("JNA8CN") << false << 0.0 << 0.0;
    QTest::newRow("five characters") << QStringLiteral("JN78C") << false << 0.0 << 0.0;
    QTest::newRow("seven characters") << QStringLiteral("JN78CN1") << false << 0.0 << 0.0;
    QTest::newRow("non-ASCII") << QStringLiteral(u"JN78Cü") << false << 0.0 << 0.0;
}

void GeneratedBackgroundTest::sixCharacterLocator()
{
    QFETCH(QString, part);
    QFETCH(bool, valid);
    QFETCH(double, lat);
    QFETCH(double, lon);
    const std::optional<kovrim::GeoPosition> p = kovrim::SixCharacterLocatorPosition(part);
    QCOMPARE(p.has_value(), valid);
    if (valid) {
        QVERIFY(std::abs(double(p->latDeg) - lat) < 1e-9);
        QVERIFY(std::abs(double(p->lonDeg) - lon) < 1e-9);
    }
}

void GeneratedBackgroundTest::generateOnlyWhatIsMissing_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("existing"); // the file already there; empty: none
    QTest::addColumn<bool>("generated");

    QTest::newRow("missing 20000 km picture") << QStringLiteral("JO31AA") << QStringLiteral("20k.png") << QByteArray() << true;
    QTest::newRow("missing 1000 km picture") << QStringLiteral("JO31AA") << QStringLiteral("1k.png") << QByteArray() << true;
    QTest::newRow("the user's picture") << QStringLiteral("JO31AA") << QStringLiteral("20k.png") << QByteArray("png") << false;
    // Not readable, but the user's: the blank disc shows, nothing is replaced.
    QTest::newRow("the user's unreadable file") << QStringLiteral("JO31AA") << QStringLiteral("3k.png")
                                                << QByteArray("not a picture") << false;
    QTest::newRow("suffix of no radius") << QStringLiteral("JO31AA") << QStringLiteral("5k.png") << QByteArray() << false;
    QTest::newRow("suffix in other case") << QStringLiteral("JO31AA") << QStringLiteral("20K.PNG") << QByteArray() << false;
    QTest::newRow("blank in the locator part") << QStringLiteral("JN78 H") << QStringLiteral("20k.png") << QByteArray() << false;
    QTest::newRow("not a locator") << QStringLiteral("ZZ99ZZ") << QStringLiteral("20k.png") << QByteArray() << false;
}

void GeneratedBackgroundTest::generateOnlyWhatIsMissing()
{
    QFETCH(QString, part);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, existing);
    QFETCH(bool, generated);

    WorkFolder folder;
    const QString name = part + suffix;
    if (existing == "png")
        folder.writePicture(name, Orange);
    else if (!existing.isEmpty())
        folder.writeBytes(name, existing);
    const QByteArray before = folder.readBytes(name);

    const std::optional<QImage> map = kovrim::GenerateMissingBackground(part, suffix);
    QCOMPARE(map.has_value(), generated);
    if (generated) {
        const QImage expected = expectedMap(Jo31aaLat, Jo31aaLon, int(kovrim::RadiusForBackgroundSuffix(suffix)));
        QVERIFY(map->convertToFormat(QImage::Format_RGB32) == expected);
        // Saved under the name the next start looks for.
        QVERIFY(pictureFile(folder, name) == expected);
    } else {
        QCOMPARE(folder.readBytes(name), before);
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), (generated || !existing.isEmpty()) ? 1 : 0);
}

void GeneratedBackgroundTest::unwritableFolderStillGetsTheMap()
{
    WorkFolder folder;
    makeUnwritable(folder);
    BoxRecorder boxes;
    const std::optional<QImage> map = kovrim::GenerateMissingBackground(QStringLiteral("JO31AA"), QStringLiteral("10k.png"));
    QVERIFY(map.has_value());
    QVERIFY(map->convertToFormat(QImage::Format_RGB32) == expectedMap(Jo31aaLat, Jo31aaLon, 10000));
    QVERIFY(!QFileInfo::exists(QStringLiteral("JO31AA10k.png")));
    QCOMPARE(boxes.errors, QStringList{});
}

// The demo folder as `make run` lays it out: the sample files and the blank disc,
// no backgrounds. The first start shows the real map around the first home
// locator and leaves it in the folder.
void GeneratedBackgroundTest::firstStartInTheDemoFolder()
{
    WindowSession s;
    const QDir demo(QStringLiteral(KOVRIM_DEMO_SOURCE));
    for (const QString& name : demo.entryList(QDir::Files))
        QVERIFY(QFile::copy(demo.filePath(name), s.folder.filePath(name)));
    s.folder.writePicture(fallbackPictureName(), Grey);
    QVERIFY(!s.folder.exists(QStringLiteral("JO31LE20k.png")));

    TForm01& w = s.open();
    QCOMPARE(w.CBMyEntry->currentText().left(6), QStringLiteral("JO31LE"));
    const QImage expected = expectedMap(Jo31leLat, Jo31leLon, 20000);
    QVERIFY(fullMapCopy(w) == expected);
    QVERIFY(pictureFile(s.folder, QStringLiteral("JO31LE20k.png")) == expected);
    QCOMPARE(w.Image1->bitmap().size(), QSize(ViewSide, ViewSide));
    // The view is renewed from the map: no longer the blank disc.
    QVERIFY(pixelColour(w.Image1->bitmap(), 270, 270) != Grey);
    QCOMPARE(w.Image2->brushColor, Yellow);
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.boxes.messages, QStringList{});
}

void GeneratedBackgroundTest::gcDrawsEachRadius_data()
{
    QTest::addColumn<int>("km");
    QTest::addColumn<QString>("file");
    QTest::newRow("10000 km") << 10000 << QStringLiteral("JO31AA10k.png");
    QTest::newRow("3000 km") << 3000 << QStringLiteral("JO31AA3k.png");
    QTest::newRow("1000 km") << 1000 << QStringLiteral("JO31AA1k.png");
}

// "GC" after choosing a radius: the missing picture of that radius is drawn, and
// the rest of "GC" happens as with any named picture.
void GeneratedBackgroundTest::gcDrawsEachRadius()
{
    QFETCH(int, km);
    QFETCH(QString, file);

    WindowSession s;
    writeLists(s.folder, QStringLiteral("jo31aa home")); // upper-cased, description after it
    s.folder.writePicture(QStringLiteral("JO31AA20k.png"), Orange);
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();
    QCOMPARE(pixelColour(w.Image2->bitmap(), 579, 579), Orange);
    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(w.Markers.count(), 1);

    radiusButton(w, km)->click();
    pressGC(w);

    const QImage expected = expectedMap(Jo31aaLat, Jo31aaLon, km);
    QVERIFY(fullMapCopy(w) == expected);
    QVERIFY(pictureFile(s.folder, file) == expected);
    QCOMPARE(double(w.MapRadiusKm), double(km));
    QVERIFY(w.Markers.isEmpty());
    QVERIFY(!w.BtSun->isEnabled());
    QCOMPARE(w.Image2->brushColor, Yellow);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.boxes.messages, QStringList{});

    // A second "GC" loads the saved file: the same map.
    w.Image2->bitmap().fill(Qt::black);
    pressGC(w);
    QVERIFY(fullMapCopy(w) == expected);
}

void GeneratedBackgroundTest::userPictureWins_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("the user's picture") << true;
    QTest::newRow("the user's unreadable file: the blank disc") << false;
}

void GeneratedBackgroundTest::userPictureWins()
{
    QFETCH(bool, readable);
    WindowSession s;
    writeLists(s.folder, QStringLiteral("JO31AA"));
    if (readable)
        s.folder.writePicture(QStringLiteral("JO31AA20k.png"), Orange);
    else
        s.folder.writeBytes(QStringLiteral("JO31AA20k.png"), "not a picture");
    s.folder.writePicture(fallbackPictureName(), Grey);
    const QByteArray before = s.folder.readBytes(QStringLiteral("JO31AA20k.png"));

    TForm01& w = s.open();
    QCOMPARE(pixelColour(w.Image2->bitmap(), 579, 579), readable ? Orange : Grey);
    QCOMPARE(pixelColour(w.Image2->bitmap(), 0, 0), readable ? Orange : Grey);
    QCOMPARE(w.Image2->brushColor, readable ? Yellow : White);
    QCOMPARE(s.folder.readBytes(QStringLiteral("JO31AA20k.png")), before);
    QCOMPARE(s.boxes.errors, QStringList{});
}

void GeneratedBackgroundTest::noSixCharacterLocatorKeepsTheOldWays_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank within six characters") << QStringLiteral("JN78 home") << QString();
    QTest::newRow("no locator") << QStringLiteral("ZZ99ZZ") << QString();
    QTest::newRow("four characters") << QStringLiteral("JO31")
                                     << QStringLiteral("JO3120k.png\r\nis too short for the big circle filename."
                                                       "\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png");
}

void GeneratedBackgroundTest::noSixCharacterLocatorKeepsTheOldWays()
{
    QFETCH(QString, home);
    QFETCH(QString, message);
    WindowSession s;
    writeLists(s.folder, home);
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();
    if (message.isEmpty())
        QCOMPARE(pixelColour(w.Image2->bitmap(), 579, 579), Grey);
    QCOMPARE(s.boxes.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    // Nothing but the fixture files.
    QStringList files = QDir(s.folder.path()).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{fallbackPictureName(), QStringLiteral("morleskentries.txt"), QStringLiteral("mylocs.txt")}));
}

// A folder that takes no new files: the generated map is shown all the same,
// with no error box.
void GeneratedBackgroundTest::unwritableFolderInTheWindow()
{
    WindowSession s;
    writeLists(s.folder, QStringLiteral("JO31AA"));
    s.folder.writePicture(QStringLiteral("JO31AA20k.png"), Orange);
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();
    makeUnwritable(s.folder);

    w.RB10000->click();
    pressGC(w);

    QVERIFY(fullMapCopy(w) == expectedMap(Jo31aaLat, Jo31aaLon, 10000));
    QCOMPARE(double(w.MapRadiusKm), 10000.0);
    QCOMPARE(w.Image2->brushColor, Yellow);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.boxes.messages, QStringList{});
}

QTEST_MAIN(GeneratedBackgroundTest)
#include "GeneratedBackgroundTest.moc"
