// The demo-data tool, run as a separate process on temporary folders, and the demo
// data it ships: spot rows that the main window can read, with true distances.

#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "spots/SpotLine.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

const QString Tool = QStringLiteral(KOVRIM_DEMO_DATA_TOOL);
const QString DemoSource = QStringLiteral(KOVRIM_DEMO_SOURCE);
// The fallback's name spelled in bytes, to be sure it is UTF-8 on disk.
const char* const BlankMapBytes = "leergro\xc3\x9f" "kreis.png";
const QString BlankMap = QString::fromUtf8(BlankMapBytes);

int runTool(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(Tool, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QStringList filesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
}

bool isWhite(QRgb c)
{
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

} // namespace

class DemoDataTest : public QObject {
    Q_OBJECT

    QTemporaryDir generated; // one run on a fresh folder, shared by the picture checks
    QTemporaryDir generatedSource;

private slots:
    void initTestCase();
    void freshFolderGetsCopiesAndBlankDisc();
    void blankDiscFitsTheMapGeometry();
    void existingFilesAreKept();
    void backgroundsAreLeftToKovrim_data();
    void backgroundsAreLeftToKovrim();
    void badArguments_data();
    void badArguments();
    void missingTargetFolderIsCreated();
    void demoSpotFiles_data();
    void demoSpotFiles();
    void demoLocatorFiles();
};

void DemoDataTest::initTestCase()
{
    QVERIFY(generated.isValid());
    QVERIFY(generatedSource.isValid());
    // A lower-case locator with a description after it, whose backgrounds Kovrim
    // draws itself: the tool makes none of them.
    writeFile(generatedSource.filePath("mylocs.txt"), "jo31le home\r\nFN20QI\r\n");
    writeFile(generatedSource.filePath("t1.txt"), "2018-03-04 10:22 Q1AAA\r\n");
    QCOMPARE(runTool({generatedSource.path(), generated.path()}), 0);
}

void DemoDataTest::freshFolderGetsCopiesAndBlankDisc()
{
    QStringList expected = QStringList{BlankMap, "mylocs.txt", "t1.txt"};
    expected.sort();
    QCOMPARE(filesIn(generated.path()), expected);
    QVERIFY(std::filesystem::exists(std::filesystem::path(generated.path().toStdString()) / BlankMapBytes));
    for (const char* name : {"mylocs.txt", "t1.txt"})
        QCOMPARE(readFile(generated.filePath(name)), readFile(generatedSource.filePath(name)));
}

// Home at (579, 579), the rim 540 px out, margins plain, and everything light
// enough for dark arrows to stand out.
void DemoDataTest::blankDiscFitsTheMapGeometry()
{
    const QImage image = QImage(generated.filePath(BlankMap)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(1158, 1158));

    const QRgb centre = image.pixel(579, 579);
    QVERIFY(QColor(centre).lightness() >= 200);
    QVERIFY(isWhite(image.pixel(0, 0)));
    QVERIFY(isWhite(image.pixel(1157, 1157)));
    QVERIFY(!isWhite(centre));

    // Just inside the rim the disc is coloured in every direction; just outside,
    // on the diagonals, the margin is white.
    for (int deg = 0; deg < 360; deg += 45) {
        const double a = deg * std::numbers::pi / 180;
        const int x = int(std::nearbyint(579 + 532 * std::sin(a)));
        const int y = int(std::nearbyint(579 - 532 * std::cos(a)));
        QVERIFY2(!isWhite(image.pixel(x, y)), qPrintable(QString("inside at %1°").arg(deg)));
    }
    for (int deg = 45; deg < 360; deg += 90) {
        const double a = deg * std::numbers::pi / 180;
        const int x = int(std::nearbyint(579 + 548 * std::sin(a)));
        const int y = int(std::nearbyint(579 - 548 * std::cos(a)));
        QVERIFY2(isWhite(image.pixel(x, y)), qPrintable(QString("outside at %1°").arg(deg)));
    }

    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(line[x]));
    }
    QVERIFY2(darkest >= 120, qPrintable(QString("darkest grey %1").arg(darkest)));
}

void DemoDataTest::existingFilesAreKept()
{
    QTemporaryDir source;
    QTemporaryDir target;
    writeFile(source.filePath("mylocs.txt"), "JN78CN\r\n");
    writeFile(source.filePath("t1.txt"), "from the source\r\n");
    writeFile(source.filePath("t2.txt"), "new in the source\r\n");
    const QByteArray edited = "edited by the user\r\n";
    writeFile(target.filePath("t1.txt"), edited);
    QImage own(10, 10, QImage::Format_RGB32);
    own.fill(Qt::red);
    QVERIFY(own.save(target.filePath("JN78CN20k.png")));
    QVERIFY(own.save(target.filePath(BlankMap)));
    const QByteArray ownPng = readFile(target.filePath("JN78CN20k.png"));

    QCOMPARE(runTool({source.path(), target.path()}), 0);

    QCOMPARE(readFile(target.filePath("t1.txt")), edited);
    QCOMPARE(readFile(target.filePath("t2.txt")), QByteArray("new in the source\r\n"));
    QCOMPARE(readFile(target.filePath("JN78CN20k.png")), ownPng);
    QCOMPARE(QImage(target.filePath(BlankMap)).size(), QSize(10, 10));
    const QStringList afterFirstRun = filesIn(target.path());
    QCOMPARE(afterFirstRun, (QStringList{"JN78CN20k.png", BlankMap, "mylocs.txt", "t1.txt", "t2.txt"}));

    // A second run has nothing left to do and changes nothing.
    QCOMPARE(runTool({source.path(), target.path()}), 0);
    QCOMPARE(filesIn(target.path()), afterFirstRun);
    QCOMPARE(readFile(target.filePath("JN78CN20k.png")), ownPng);
}

void DemoDataTest::backgroundsAreLeftToKovrim_data()
{
    QTest::addColumn<QByteArray>("mylocs"); // "<none>": no such file
    QTest::newRow("six-character locator") << QByteArray("JN78CN\r\n");
    QTest::newRow("no mylocs.txt") << QByteArray("<none>");
    QTest::newRow("empty mylocs.txt") << QByteArray("");
    QTest::newRow("first line empty") << QByteArray("\r\nJO31LE\r\n");
    QTest::newRow("four characters") << QByteArray("JO31\r\n");
    QTest::newRow("not a locator") << QByteArray("ZZ99ZZ\r\n");
}

// Only the blank disc is drawn, whatever the home locators are; Kovrim draws the
// backgrounds of a six-character locator itself when it loads them.
void DemoDataTest::backgroundsAreLeftToKovrim()
{
    QFETCH(QByteArray, mylocs);
    QTemporaryDir source;
    QTemporaryDir target;
    if (mylocs != "<none>")
        writeFile(source.filePath("mylocs.txt"), mylocs);

    QCOMPARE(runTool({source.path(), target.path()}), 0);
    QStringList expected{BlankMap};
    if (mylocs != "<none>")
        expected << "mylocs.txt";
    QCOMPARE(filesIn(target.path()), expected);
}

void DemoDataTest::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("none") << QStringList{} << 2;
    QTest::newRow("source only") << QStringList{DemoSource} << 2;
    QTest::newRow("three") << QStringList{DemoSource, "a", "b"} << 2;
    QTest::newRow("missing source folder") << QStringList{"/nonexistent/kovrim-demo", "<target>"} << 1;
}

void DemoDataTest::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QTemporaryDir target;
    args.replaceInStrings("<target>", target.path());
    QCOMPARE(runTool(args), exitCode);
    QCOMPARE(filesIn(target.path()), QStringList{});
}

void DemoDataTest::missingTargetFolderIsCreated()
{
    QTemporaryDir source;
    QTemporaryDir base;
    writeFile(source.filePath("t3.txt"), "x\r\n");
    const QString target = base.filePath("build/demo");
    QCOMPARE(runTool({source.path(), target}), 0);
    QCOMPARE(filesIn(target), (QStringList{BlankMap, "t3.txt"}));
}

// ---- the shipped demo data ------------------------------------------------------

void DemoDataTest::demoSpotFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minRows");
    QTest::newRow("t1.txt") << "t1.txt" << 40;
    QTest::newRow("t2.txt") << "t2.txt" << 20;
    QTest::newRow("t3.txt") << "t3.txt" << 20;
}

// Every row is a spot line with the true distance between its grids, and each file
// shows what the spot commands do: spots sent and received at home, spots the home
// station took no part in, and spots below the default 500 km minimum.
void DemoDataTest::demoSpotFiles()
{
    QFETCH(QString, name);
    QFETCH(int, minRows);
    const QByteArray bytes = readFile(DemoSource + "/" + name);
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    QVERIFY(lines.size() >= minRows);

    const std::string home = "JO31LE";
    int sentFromHome = 0, receivedAtHome = 0, withoutHome = 0, under500 = 0, beyond15000 = 0;
    for (QByteArray line : lines) {
        QVERIFY2(line.endsWith('\r'), "CR LF line ends");
        line.chop(1);
        const QString where = QString::fromLatin1(line);
        QVERIFY2(line.size() >= 90 && line.size() <= 255, qPrintable(where));

        kovrim::SpotFields f;
        QVERIFY(kovrim::SplitSpotLine({line.constData(), std::size_t(line.size())}, f));
        QVERIFY2(!f.Extra.empty() && f.PowerDbm.starts_with('+'), qPrintable(where));
        long double latTx = 0, lonTx = 0, latRx = 0, lonRx = 0;
        QVERIFY2(f.TxGrid.size() == 6 && kovrim::GridToLatLon(f.TxGrid, latTx, lonTx), qPrintable(where));
        QVERIFY2(f.RxGrid.size() == 6 && kovrim::GridToLatLon(f.RxGrid, latRx, lonRx), qPrintable(where));

        const long double km = kovrim::SolveGreatCircle(latTx, lonTx, latRx, lonRx).distanceKm;
        bool ok = false;
        const int distKm = QByteArray::fromStdString(f.DistKm).toInt(&ok);
        QVERIFY2(ok, qPrintable(where));
        QVERIFY2(std::abs(distKm - km) <= 1, qPrintable(where));
        const int snr = QByteArray::fromStdString(f.SnrDb).toInt(&ok);
        QVERIFY2(ok, qPrintable(where));
        QVERIFY2(snr >= -30 && snr <= 10, qPrintable(where));

        const bool tx = kovrim::UpperAscii(f.TxGrid) == home;
        const bool rx = kovrim::UpperAscii(f.RxGrid) == home;
        sentFromHome += tx;
        receivedAtHome += !tx && rx;
        withoutHome += !tx && !rx;
        under500 += (tx || rx) && distKm < 500;
        beyond15000 += (tx || rx) && distKm > 15000;
    }
    QVERIFY(sentFromHome >= 5);
    QVERIFY(receivedAtHome >= 5);
    QVERIFY(withoutHome >= 1);
    QVERIFY(under500 >= 1);
    QVERIFY(beyond15000 >= 1);
}

void DemoDataTest::demoLocatorFiles()
{
    QCOMPARE(readFile(DemoSource + "/mylocs.txt").left(8), QByteArray("JO31LE\r\n"));
    const QByteArray history = readFile(DemoSource + "/morleskentries.txt");
    QVERIFY(history.endsWith("\r\n"));
    QCOMPARE(history.count('\n'), history.count("\r\n"));
    QCOMPARE(history, history.toUpper());
}

QTEST_GUILESS_MAIN(DemoDataTest)
#include "DemoDataTest.moc"
