// The map tool kovrim-mapgen, run as a separate process: it writes the pictures
// under the names the main window looks for, the same maps the window draws, and
// refuses what is no six-character locator or no map radius.

#include "ToolProcess.h"

#include "map/MapGenerator.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>



namespace {

const QString Tool = QStringLiteral(KOVRIM_MAPGEN_TOOL);

int runTool(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(Tool, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

QStringList filesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
}

} // namespace

class MapGenToolTest : public QObject {
    Q_OBJECT

private slots:
    void fourPictures();
    void oneRadius_data();
    void oneRadius();
    void outFolderIsCreated();
    void badArguments_data();
    void badArguments();
    void fileSizeLimitFailsTheWrite();
};

// A lower-case locator with more after it: named by its first six characters in
// upper case, centred on JO31LE's south-west corner (51°10'N 6°55'E).
void MapGenToolTest::fourPictures()
{
    QTemporaryDir out;
    QByteArray printed;
    QCOMPARE(runTool({QStringLiteral("jo31le42"), QStringLiteral("--out"), out.path()}, &printed), 0);
    QCOMPARE(filesIn(out.path()),
             (QStringList{"JO31LE10k.png", "JO31LE1k.png", "JO31LE20k.png", "JO31LE3k.png"}));
    QCOMPARE(printed.count("wrote "), 4);
    const QImage written = QImage(out.filePath("JO31LE20k.png")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(written == kovrim::GenerateMap(51 + 10.0L / 60, 6 + 55.0L / 60, 20000));
}

void MapGenToolTest::oneRadius_data()
{
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("file");
    QTest::newRow("20000") << QStringLiteral("20000") << QStringLiteral("RF81AA20k.png");
    QTest::newRow("3000") << QStringLiteral("3000") << QStringLiteral("RF81AA3k.png");
    QTest::newRow("1000") << QStringLiteral("1000") << QStringLiteral("RF81AA1k.png");
}

void MapGenToolTest::oneRadius()
{
    QFETCH(QString, radius);
    QFETCH(QString, file);
    QTemporaryDir out;
    QCOMPARE(runTool({QStringLiteral("--radius"), radius, QStringLiteral("RF81AA"), QStringLiteral("--out"), out.path()}), 0);
    QCOMPARE(filesIn(out.path()), QStringList{file});
    const QImage written = QImage(out.filePath(file)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(written == kovrim::GenerateMap(-39, 176, radius.toInt()));
}

void MapGenToolTest::outFolderIsCreated()
{
    QTemporaryDir base;
    const QString out = base.filePath(QStringLiteral("maps/new"));
    QCOMPARE(runTool({QStringLiteral("JN78CN"), QStringLiteral("--radius"), QStringLiteral("10000"), QStringLiteral("--out"), out}), 0);
    QCOMPARE(filesIn(out), QStringList{QStringLiteral("JN78CN10k.png")});
}

void MapGenToolTest::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("four characters") << QStringList{"JO31"} << 2;
    QTest::newRow("blank within six") << QStringList{"JO31 home"} << 2;
    QTest::newRow("no locator") << QStringList{"ZZ99ZZ"} << 2;
    QTest::newRow("two locators") << QStringList{"JO31LE", "JN78CN"} << 2;
    QTest::newRow("radius of no map") << QStringList{"JO31LE", "--radius", "5000"} << 2;
    QTest::newRow("radius in other words") << QStringList{"JO31LE", "--radius", "20.000"} << 2;
    QTest::newRow("empty radius") << QStringList{"JO31AB", "--radius", ""} << 2;
    QTest::newRow("radius without value") << QStringList{"JO31LE", "--radius"} << 2;
    QTest::newRow("unknown option") << QStringList{"JO31LE", "--size", "3"} << 2;
    QTest::newRow("folder that cannot be made") << QStringList{"JO31LE", "--out", "/proc/kovrim-maps"} << 1;
}

void MapGenToolTest::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    const int code = runTool(args);
    QDir::setCurrent(previous);
    QCOMPARE(code, exitCode);
    QCOMPARE(filesIn(cwd.path()), QStringList{});
}

// Under a file-size limit (ulimit -f) the write must fail like any other, not
// end the tool by SIGXFSZ half-way with a temporary file left behind.
void MapGenToolTest::fileSizeLimitFailsTheWrite()
{
    QTemporaryDir out;
    QProcess process;
    kovrim::test::limitFileSize(process, 16 * 1024);
    process.start(Tool, {QStringLiteral("JO31LE"), QStringLiteral("--radius"), QStringLiteral("1000"),
                         QStringLiteral("--out"), out.path()});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("JO31LE1k.png")) && errors.contains(QStringLiteral("File too large")),
             qPrintable(errors));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

QTEST_MAIN(MapGenToolTest)
#include "MapGenToolTest.moc"
