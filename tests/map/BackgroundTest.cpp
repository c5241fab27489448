// Map backgrounds and the radius buttons. Each fixture picture is one flat
// colour, so a pixel of the full-size map and of the view tells which file was
// loaded; the picture names are written out by hand from the rule "first six
// characters of the home text, upper-cased, then 20k.png/10k.png/3k.png/1k.png".

#include "WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QColor Grey(200, 200, 200);   // the blank disc
const QColor Green(0, 160, 0);      // 20000 km
const QColor Blue(40, 40, 220);     // 10000 km
const QColor Orange(240, 140, 0);   // 3000 km
const QColor Purple(150, 0, 150);   // 1000 km
const QColor Yellow(255, 255, 0);
const QColor White(255, 255, 255);
const QString TooShort = QStringLiteral("\r\nis too short for the big circle filename.\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png");

void writeJn78Pictures(const WorkFolder& folder)
{
    folder.writePicture(QStringLiteral("JN78CN20k.png"), Green);
    folder.writePicture(QStringLiteral("JN78CN10k.png"), Blue);
    folder.writePicture(QStringLiteral("JN78CN3k.png"), Orange);
    folder.writePicture(QStringLiteral("JN78CN1k.png"), Purple);
    folder.writePicture(fallbackPictureName(), Grey);
}

void writeLists(const WorkFolder& folder, const QString& home)
{
    folder.writeLines(QStringLiteral("mylocs.txt"), {home});
    folder.writeLines(QStringLiteral("morleskentries.txt"), {});
}

// Both maps show the flat colour away from any path.
void verifyMapColour(TForm01& w, QColor colour)
{
    for (const QPoint p : {QPoint(0, 0), QPoint(1157, 0), QPoint(0, 1157), QPoint(1157, 1157)})
        QCOMPARE(pixelColour(w.Image2->bitmap(), p.x(), p.y()), colour);
    for (const QPoint p : {QPoint(0, 0), QPoint(539, 0), QPoint(0, 539), QPoint(539, 539)})
        QCOMPARE(pixelColour(w.Image1->bitmap(), p.x(), p.y()), colour);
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

int checkedCount(TForm01& w)
{
    int n = 0;
    for (QRadioButton* rb : {w.RB20000, w.RB10000, w.RB3000, w.RB1000})
        n += rb->isChecked() ? 1 : 0;
    return n;
}

void pressGC(TForm01& w) { QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton); }

// Pixels in the colour of the calculated paths, (128,0,0).
int pathPixels(TForm01& w)
{
    const QImage& map = w.Image2->bitmap();
    int n = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            n += QColor(map.pixel(x, y)) == QColor(128, 0, 0) ? 1 : 0;
    return n;
}

} // namespace

class BackgroundTest : public QObject {
    Q_OBJECT

private slots:
    void radiusRow_data();
    void radiusRow();
    void choosingRadiusLoadsNothing();
    void pictureName_data();
    void pictureName();
    void pictureOfAnotherSize_data();
    void pictureOfAnotherSize();
    void tooShortLocator();
    void fallbackFails_data();
    void fallbackFails();
    void brushColour_data();
    void brushColour();
};

void BackgroundTest::radiusRow_data()
{
    QTest::addColumn<int>("km");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("minKm");
    QTest::addColumn<bool>("sun");

    QTest::newRow("20000 km") << 20000 << Green << QStringLiteral("1000") << true;
    QTest::newRow("10000 km") << 10000 << Blue << QStringLiteral("500") << false;
    QTest::newRow("3000 km") << 3000 << Orange << QStringLiteral("150") << false;
    QTest::newRow("1000 km") << 1000 << Purple << QStringLiteral("50") << false;
}

void BackgroundTest::radiusRow()
{
    QFETCH(int, km);
    QFETCH(QColor, colour);
    QFETCH(QString, minKm);
    QFETCH(bool, sun);

    WindowSession s;
    writeLists(s.folder, QStringLiteral("jn78cn"));
    writeJn78Pictures(s.folder);
    TForm01& w = s.open();
    verifyMapColour(w, Green);
    if (km == 20000) { // start from another radius so that every field changes
        w.RB3000->click();
        pressGC(w);
        QCOMPARE(double(w.MapRadiusKm), 3000.0);
    }
    calculate(w, QStringLiteral("JO31"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QVERIFY(pathPixels(w) > 0);
    w.EdMaxkm->setText(QStringLiteral("7"));
    w.BtSun->setEnabled(!sun);

    radiusButton(w, km)->click();
    pressGC(w);

    verifyMapColour(w, colour);
    // The path is painted over and its marker gone.
    QCOMPARE(pathPixels(w), 0);
    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(double(w.MapRadiusKm), double(km));
    QCOMPARE(w.EdMaxkm->text(), minKm);
    QCOMPARE(w.BtSun->isEnabled(), sun);
    QVERIFY(radiusButton(w, km)->isChecked());
    QCOMPARE(checkedCount(w), 1);
    QCOMPARE(w.Image2->brushColor, Yellow);
    QCOMPARE(w.Image2->bitmap().size(), QSize(FullSize, FullSize));
    QCOMPARE(w.Image1->bitmap().size(), QSize(ViewSide, ViewSide));
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.boxes.messages, QStringList{});
}

void BackgroundTest::choosingRadiusLoadsNothing()
{
    WindowSession s;
    writeLists(s.folder, QStringLiteral("JN78CN"));
    writeJn78Pictures(s.folder);
    TForm01& w = s.open();

    for (QRadioButton* rb : {w.RB10000, w.RB1000, w.RB3000, w.RB20000, w.RB10000}) {
        rb->click();
        QVERIFY(rb->isChecked());
        QCOMPARE(checkedCount(w), 1);
    }
    // The radius takes effect only with "GC".
    verifyMapColour(w, Green);
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(w.EdMaxkm->text(), QStringLiteral("500"));
    QVERIFY(w.BtSun->isEnabled());
}

void BackgroundTest::pictureName_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("file"); // the only named picture in the folder
    QTest::addColumn<bool>("found");

    QTest::newRow("lower case is upper-cased") << QStringLiteral("jn78cn") << QStringLiteral("JN78CN20k.png") << true;
    QTest::newRow("description after six characters") << QStringLiteral("JN78CN home") << QStringLiteral("JN78CN20k.png") << true;
    QTest::newRow("longer locator uses six characters") << QStringLiteral("JN78cn42") << QStringLiteral("JN78CN20k.png") << true;
    QTest::newRow("blank inside the six characters") << QStringLiteral("JN78 home") << QStringLiteral("JN78 H20k.png") << true;
    QTest::newRow("blank inside, usual pictures only") << QStringLiteral("JN78 home") << QStringLiteral("JN78CN20k.png") << false;
    // A missing picture of a six-character locator is drawn instead of the blank
    // disc, so this row takes a home text with a blank among its first six.
    QTest::newRow("suffix keeps its own case") << QStringLiteral("JN78 home") << QStringLiteral("JN78 H20K.PNG") << false;
}

void BackgroundTest::pictureName()
{
    QFETCH(QString, home);
    QFETCH(QString, file);
    QFETCH(bool, found);

    WindowSession s;
    writeLists(s.folder, home);
    s.folder.writePicture(file, Green);
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    verifyMapColour(w, found ? Green : Grey);
    QCOMPARE(w.Image2->brushColor, found ? Yellow : White);

    // "GC" looks for the same name; paint the map first so the load shows.
    w.Image2->bitmap().fill(Qt::black);
    pressGC(w);
    verifyMapColour(w, found ? Green : Grey);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.boxes.messages, QStringList{});
}

void BackgroundTest::pictureOfAnotherSize_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("smaller") << 100;
    QTest::newRow("larger") << 1300;
}

void BackgroundTest::pictureOfAnotherSize()
{
    QFETCH(int, side);

    WindowSession s;
    writeLists(s.folder, QStringLiteral("JN78CN"));
    s.folder.writePicture(QStringLiteral("JN78CN20k.png"), Orange, QSize(side, side));
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    // Drawn at its own size from the top-left corner; the map stays 1158 × 1158.
    QCOMPARE(w.Image2->bitmap().size(), QSize(FullSize, FullSize));
    QCOMPARE(w.Image1->bitmap().size(), QSize(ViewSide, ViewSide));
    QCOMPARE(pixelColour(w.Image2->bitmap(), 0, 0), Orange);
    QCOMPARE(pixelColour(w.Image2->bitmap(), side / 2, side / 2), Orange);
    if (side > FullSize)
        QCOMPARE(pixelColour(w.Image2->bitmap(), 1157, 1157), Orange);
    QCOMPARE(s.boxes.errors, QStringList{});
}

void BackgroundTest::tooShortLocator()
{
    WindowSession s;
    writeLists(s.folder, QStringLiteral("JN78CN"));
    writeJn78Pictures(s.folder);
    TForm01& w = s.open();
    calculate(w, QStringLiteral("JO31"));
    const QImage mapBefore = fullMapCopy(w);
    const QImage viewBefore = w.Image1->bitmap().copy();
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));

    setHome(w, QStringLiteral("JN7"));
    w.RB1000->click();
    pressGC(w);

    QCOMPARE(s.boxes.messages, QStringList{QStringLiteral("JN71k.png") + TooShort});
    QCOMPARE(s.boxes.messages.front().split(QStringLiteral("\r\n")),
             (QStringList{QStringLiteral("JN71k.png"), QStringLiteral("is too short for the big circle filename."),
                          QStringLiteral("Need min. 6 chars eg JN78CN for JN78CN_20k.png")}));
    // The old picture, path included, stays; the rest of "GC" still happens.
    QVERIFY(fullMapCopy(w) == mapBefore);
    QVERIFY(w.Image1->bitmap() == viewBefore);
    QCOMPARE(double(w.MapRadiusKm), 1000.0);
    QCOMPARE(w.EdMaxkm->text(), QStringLiteral("50"));
    QVERIFY(!w.BtSun->isEnabled());
    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(checkedCount(w), 1);
    QCOMPARE(s.boxes.errors, QStringList{});
}

void BackgroundTest::fallbackFails_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("namedGarbage");
    QTest::addColumn<bool>("fallbackGarbage");

    // A missing picture of a six-character locator is drawn instead, so the rows
    // without a named picture take a home text with a blank among its first six
    // (locator part "JN78 H").
    QTest::newRow("named and fallback missing") << QStringLiteral("JN78 home") << false << false;
    QTest::newRow("named missing, fallback corrupt") << QStringLiteral("JN78 home") << false << true;
    QTest::newRow("named and fallback corrupt") << QStringLiteral("JN78CN") << true << true;
}

void BackgroundTest::fallbackFails()
{
    QFETCH(QString, home);
    QFETCH(bool, namedGarbage);
    QFETCH(bool, fallbackGarbage);

    WindowSession s;
    writeLists(s.folder, home);
    writeJn78Pictures(s.folder);
    TForm01& w = s.open();
    calculate(w, QStringLiteral("JO31"));

    const QByteArray garbage("not a picture");
    const QString named = home.left(6).toUpper() + QStringLiteral("10k.png");
    QFile::remove(s.folder.filePath(named));
    QVERIFY(!s.folder.exists(named));
    if (namedGarbage)
        s.folder.writeBytes(named, garbage);
    QVERIFY(QFile::remove(s.folder.filePath(fallbackPictureName())));
    if (fallbackGarbage)
        s.folder.writeBytes(fallbackPictureName(), garbage);
    const QImage mapBefore = fullMapCopy(w);
    const QImage viewBefore = w.Image1->bitmap().copy();
    w.EdMaxkm->setText(QStringLiteral("7"));

    w.RB10000->click();
    pressGC(w);

    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.front().contains(fallbackPictureName()), qPrintable(s.boxes.errors.front()));
    // Nothing of "GC" after the failed load happened.
    QVERIFY(fullMapCopy(w) == mapBefore);
    QVERIFY(w.Image1->bitmap() == viewBefore);
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(w.EdMaxkm->text(), QStringLiteral("7"));
    QVERIFY(w.BtSun->isEnabled());
    QVERIFY(w.RB10000->isChecked());
    QCOMPARE(checkedCount(w), 1);
}

void BackgroundTest::brushColour_data()
{
    QTest::addColumn<bool>("namedAtStart");
    QTest::addColumn<bool>("namedAtGC");
    QTest::addColumn<QColor>("fill");

    QTest::newRow("blank disc at start-up: white") << false << false << White;
    QTest::newRow("named picture: yellow") << true << true << Yellow;
    QTest::newRow("named picture later: yellow") << false << true << Yellow;
    QTest::newRow("blank disc after a named picture: still yellow") << true << false << Yellow;
}

void BackgroundTest::brushColour()
{
    QFETCH(bool, namedAtStart);
    QFETCH(bool, namedAtGC);
    QFETCH(QColor, fill);

    // Home on the equator at 0°, station MJ00 at 0°N 60°E: 6666.67 km due east,
    // 180 px out, so the end circle is centred on (759, 579). The home text has a
    // blank among its first six characters (picture "JJ00 H20k.png"), so that no
    // background is drawn for it and a missing picture shows the blank disc.
    const QString picture = QStringLiteral("JJ00 H20k.png");
    WindowSession s;
    writeLists(s.folder, QStringLiteral("JJ00 home"));
    s.folder.writePicture(fallbackPictureName(), Grey);
    if (namedAtStart)
        s.folder.writePicture(picture, Blue);
    TForm01& w = s.open();
    QVERIFY(QFile::remove(s.folder.filePath(picture)) == namedAtStart);
    if (namedAtGC)
        s.folder.writePicture(picture, Blue);
    pressGC(w);
    verifyMapColour(w, namedAtGC ? Blue : Grey);

    calculate(w, QStringLiteral("MJ00"));

    // Inside the circle, above and below the 3-pixel line through its centre.
    QCOMPARE(pixelColour(w.Image2->bitmap(), 759, 576), fill);
    QCOMPARE(pixelColour(w.Image2->bitmap(), 759, 582), fill);
    QCOMPARE(w.Image2->brushColor, fill);
}

QTEST_MAIN(BackgroundTest)
#include "BackgroundTest.moc"
