// The undo backup's PNG writer: whatever the picture, Qt's PNG reader (libpng
// and zlib, nothing of ours) must give back every pixel; a picture that does not
// compress is stored, not blown up; and the file is replaced whole or not at all.

#include "map/DemoMapArt.h"
#include "map/UndoBackup.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include <unistd.h>

using namespace kovrim;

namespace {

// Builds a picture of random RGB with alpha forced to opaque; the fixed seed gives the same pixels
// on every run, so a failure can be reproduced.
QImage noise(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    return image;
}

// Runs, repeated rows, single odd pixels and runs longer than one copy can take.
QImage mapLike()
{
    // Later assignments in the loop override earlier ones: disc checker first, then grid lines,
    // then the sparse odd pixels on top.
    QImage image(1158, 1158, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 224));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Pixels inside a disc of radius 540 around (579, 579) get a two-colour checker of 37
            // by 53 pixel cells, and the rest keeps the fill.
            if ((x - 579) * (x - 579) + (y - 579) * (y - 579) < 540 * 540)
                row[x] = (x / 37 + y / 53) % 2 ? qRgb(190, 220, 250) : qRgb(200, 230, 180);
            // Grey lines every 97 columns and every 89 rows cross the whole picture, including the
            // area outside the disc.
            if (x % 97 == 0 || y % 89 == 0)
                row[x] = qRgb(120, 120, 120);
            // Single pixels where 7x + 13y is a multiple of 1009, for example (144, 1) since 1008
            // + 13 = 1021 is not, but (0, 0) is, break up runs with colours taken from the
            // coordinates.
            if ((x * 7 + y * 13) % 1009 == 0)
                row[x] = qRgb(x % 256, y % 256, 7);
        }
    }
    return image;
}

// Decodes through Qt's own PNG reader; on a decode failure it returns a null image, whose size
// then fails the caller's comparison.
QImage readBack(const QByteArray& png)
{
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class UndoBackupTest : public QObject {
    Q_OBJECT

private slots:
    void pixelsComeBack_data();
    void pixelsComeBack();
    void mapsShrinkNoiseIsStored();
    void nextPictureReusesUnchangedRows_data();
    void nextPictureReusesUnchangedRows();
    void fileReplacedWhole();
    void linkIsReplacedNotFollowed();
    void fileThatCannotBeWritten_data();
    void fileThatCannotBeWritten();
};

void UndoBackupTest::pixelsComeBack_data()
{
    QTest::addColumn<QImage>("picture");

    QTest::newRow("graticule map") << MakeGraticuleMap(50.0L, 5.0L, 20000).convertToFormat(QImage::Format_RGB32);
    QTest::newRow("blank disc") << MakeBlankMapDisc().convertToFormat(QImage::Format_RGB32);
    QTest::newRow("map-like runs and rows") << mapLike();
    QTest::newRow("noise: stored") << noise(QSize(1158, 1158), 1);
    // Rows 50 to 79 are set to one colour, and rows 80 to 119 each copy the row above; row 80
    // copies row 79, so all 70 rows end up the same colour between noise above and below.
    QTest::newRow("noise with runs") << [] {
        QImage image = noise(QSize(300, 200), 2);
        for (int y = 50; y < 120; ++y)
            for (int x = 0; x < 300; ++x)
                image.setPixel(x, y, y < 80 ? qRgb(1, 2, 3) : image.pixel(x, y - 1));
        return image;
    }();
    QTest::newRow("one pixel") << noise(QSize(1, 1), 3);
    QTest::newRow("one column") << [] {
        QImage image(1, 500, QImage::Format_RGB32);
        image.fill(qRgb(9, 9, 9));
        return image;
    }();
    QTest::newRow("one long row of one colour") << [] {
        QImage image(5000, 1, QImage::Format_RGB32);
        image.fill(qRgb(200, 100, 50));
        return image;
    }();
    // Three rows of 12000 pixels each, where the single pixel at (5, 1) makes the middle row
    // differ from its identical neighbours.
    QTest::newRow("rows wider than the copy window") << [] {
        QImage image(12000, 3, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        image.setPixel(5, 1, qRgb(1, 1, 1));
        return image;
    }();
    // Alpha 40 is not opaque; the expected picture goes through the same RGB32 conversion and only
    // red, green and blue are compared, so alpha plays no part in the check.
    QTest::newRow("alpha is dropped") << [] {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(qRgba(10, 200, 30, 40));
        return image;
    }();
}

void UndoBackupTest::pixelsComeBack()
{
    QFETCH(QImage, picture);
    // The result is checked only by decoding, so any valid PNG stream that gives back the pixels
    // passes.
    const QImage back = readBack(EncodeMapPng(picture));
    QCOMPARE(back.size(), picture.size());
    const QImage want = picture.convertToFormat(QImage::Format_RGB32);
    // Alpha is masked out on both sides by rebuilding each pixel with qRgb from its three
    // channels, and the first differing pixel is reported by its coordinates.
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (qRgb(qRed(back.pixel(x, y)), qGreen(back.pixel(x, y)), qBlue(back.pixel(x, y))) !=
                qRgb(qRed(want.pixel(x, y)), qGreen(want.pixel(x, y)), qBlue(want.pixel(x, y))))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

void UndoBackupTest::mapsShrinkNoiseIsStored()
{
    // Size of 1158 rows of three bytes per pixel, each with PNG's one filter byte: 1158 × 3475 =
    // 4,024,050 bytes.
    const qsizetype raw = 1158 * (1 + 3 * 1158);
    // A map with large areas of one colour comes out far smaller than its pixels ...
    QVERIFY2(EncodeMapPng(MakeBlankMapDisc()).size() < raw / 20, qPrintable(QString::number(EncodeMapPng(MakeBlankMapDisc()).size())));
    // For these two pictures the bounds are 201,202 bytes for the blank disc and 1,006,012 bytes
    // for the map-like picture.
    QVERIFY(EncodeMapPng(mapLike()).size() < raw / 4);
    // ... and noise no larger than its pixels and the few bytes of a PNG around them.
    const qsizetype noisy = EncodeMapPng(noise(QSize(1158, 1158), 4)).size();
    // Allows about 0.1% (4,024 bytes) plus 100 bytes over the raw size, 4,028,174 bytes in all,
    // for the PNG framing around stored data.
    QVERIFY2(noisy <= raw + raw / 1000 + 100, qPrintable(QString::number(noisy)));
}

void UndoBackupTest::nextPictureReusesUnchangedRows_data()
{
    QTest::addColumn<QRect>("changed"); // rows and columns painted over between two backups
    QTest::addColumn<QSize>("size");    // of the second picture

    // A null QRect has top 0 and bottom -1, so the painting loop does not run and the second
    // picture is identical to the first.
    QTest::newRow("nothing") << QRect() << QSize(1158, 1158);
    QTest::newRow("one pixel in the first row") << QRect(500, 0, 1, 1) << QSize(1158, 1158);
    QTest::newRow("rows across a band's edge") << QRect(100, 16, 700, 4) << QSize(1158, 1158);
    QTest::newRow("a path's worth of rows") << QRect(579, 200, 9, 380) << QSize(1158, 1158);
    QTest::newRow("the last row") << QRect(0, 1157, 1158, 1) << QSize(1158, 1158);
    QTest::newRow("everything") << QRect(0, 0, 1158, 1158) << QSize(1158, 1158);
    QTest::newRow("another size") << QRect() << QSize(600, 400);
}

void UndoBackupTest::nextPictureReusesUnchangedRows()
{
    QFETCH(QRect, changed);
    QFETCH(QSize, size);

    const QImage first = mapLike();
    // A different size is a crop from the top left of the first picture, and the same size starts
    // as a shared copy of it.
    QImage second = size == first.size() ? first : first.copy(QRect(QPoint(0, 0), size));
    // Detaching before painting keeps the first picture, which the encoder has already seen, apart
    // from the pixels changed in the second.
    second.detach();
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        for (int x = changed.left(); x <= changed.right(); ++x)
            second.setPixel(x, y, qRgb((x * 31) % 256, 99, (y * 17) % 256));

    // A single encoder is given both pictures in turn, so anything it keeps from the first call is
    // in play when the second is encoded.
    MapPngEncoder encoder;
    encoder.encode(first);
    const QByteArray again = encoder.encode(second);
    // What the encoder kept makes no difference: the bytes of a fresh encoding.
    QVERIFY(again == EncodeMapPng(second));
    QCOMPARE(readBack(again), second.convertToFormat(QImage::Format_RGB32));
}

void UndoBackupTest::fileReplacedWhole()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The backup is written by a relative name, so the test moves into the temporary folder and
    // moves back at the end.
    QDir::setCurrent(dir.path());
    const QImage first = mapLike();
    QImage second = first;
    second.fill(qRgb(1, 2, 3));

    WriteUndoBackup(first, QStringLiteral("ctrlzbackup.png"));
    QCOMPARE(platform::loadPicture(QStringLiteral("ctrlzbackup.png")).convertToFormat(QImage::Format_RGB32), first);
    // Owner read and write only, so the comparison after the second write shows whether the group
    // and other read bits stay unset.
    QVERIFY(QFile::setPermissions(QStringLiteral("ctrlzbackup.png"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    WriteUndoBackup(second, QStringLiteral("ctrlzbackup.png"));
    QCOMPARE(platform::loadPicture(QStringLiteral("ctrlzbackup.png")).convertToFormat(QImage::Format_RGB32), second);
    // The replaced file keeps its permissions, and nothing is left beside it.
    QCOMPARE(QFile::permissions(QStringLiteral("ctrlzbackup.png")) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Hidden files are listed too, so a leftover temporary file beside the backup would show up
    // here.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ctrlzbackup.png")});
    QDir::setCurrent(previous);
}

// The backup is Kovrim's own scratch file: a link planted under its name must not
// aim the write at a file elsewhere. The link itself is replaced.
void UndoBackupTest::linkIsReplacedNotFollowed()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QVERIFY(QDir().mkdir(QStringLiteral("elsewhere")));
    const QByteArray outside("a file of the user's outside the working folder\n");
    {
        QFile file(QStringLiteral("elsewhere/notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(outside) == outside.size());
    }
    QVERIFY(QFile::link(QStringLiteral("elsewhere/notes.txt"), QStringLiteral("ctrlzbackup.png")));
    // A link whose target does not exist checks that the write does not create a file at the far
    // end of the link.
    QVERIFY(QFile::link(QStringLiteral("elsewhere/missing.png"), QStringLiteral("dangling.png")));

    const QImage picture = mapLike();
    WriteUndoBackup(picture, QStringLiteral("ctrlzbackup.png"));
    WriteUndoBackup(picture, QStringLiteral("dangling.png"));

    QVERIFY(!QFileInfo(QStringLiteral("ctrlzbackup.png")).isSymLink());
    QCOMPARE(platform::loadPicture(QStringLiteral("ctrlzbackup.png")).convertToFormat(QImage::Format_RGB32), picture);
    QVERIFY(!QFileInfo(QStringLiteral("dangling.png")).isSymLink());
    QFile file(QStringLiteral("elsewhere/notes.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), outside);
    // Only the original file is in the other folder, so neither link was followed to create or
    // change a file there.
    QCOMPARE(QDir(QStringLiteral("elsewhere")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
    QDir::setCurrent(previous);
}

void UndoBackupTest::fileThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a folder of the name") << "folder";
    QTest::newRow("a read-only file") << "read-only file";
    QTest::newRow("a read-only folder") << "read-only folder";
}

void UndoBackupTest::fileThatCannotBeWritten()
{
    QFETCH(QString, obstacle);
    // A user with effective id 0 is not stopped by permission bits, so only the
    // directory-in-the-way case can fail for that user.
    if (obstacle != QLatin1String("folder") && ::geteuid() == 0)
        QSKIP("root writes where permissions say no");

    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString name = QStringLiteral("ctrlzbackup.png");
    const QImage old = noise(QSize(20, 20), 5);
    if (obstacle == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    } else {
        // The first backup is written while nothing is in the way, so there is an old file whose
        // survival can be checked afterwards.
        WriteUndoBackup(old, name);
        if (obstacle == QLatin1String("read-only file"))
            QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner));
        else
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    QString message;
    try {
        WriteUndoBackup(mapLike(), name);
    } catch (const platform::PlatformError& e) {
        message = e.message();
    }
    // Write permission on the folder is given back in every case before any check, so a failed
    // check still leaves a folder the temporary directory can remove.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(message.startsWith(QStringLiteral("Unable to write file \"ctrlzbackup.png\": ")), qPrintable(message));
    // The old backup, if there was one, is whole, and no stray file is left.
    if (obstacle != QLatin1String("folder"))
        QCOMPARE(platform::loadPicture(name).convertToFormat(QImage::Format_RGB32), old);
    // A directory under the backup's name is not counted by QDir::Files, so that case expects no
    // files and the others expect only the old backup.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden).size(), obstacle == QLatin1String("folder") ? 0 : 1);
    QDir::setCurrent(previous);
}

QTEST_MAIN(UndoBackupTest)
#include "UndoBackupTest.moc"
