// The render tool kovrim-render, run as a separate process in a folder of its
// own: its PNG is the time view's frame of the same spots drawn here, pixel for
// pixel, for the window, radius, bands and colours the command line names; its
// WebP plays the frames of the span; a failed write keeps the older file; and
// every mistake on the command line or failure gets its exit code and a message
// that names it.

#include "DecodedWebp.h"
#include "MorningSpots.h"
#include "ToolProcess.h"
#include "geodesy/Constants.h"
#include "map/MapCanvas.h"
#include "platform/Boxes.h"
#include "platform/TextLineFile.h"
#include "timeview/BandPalette.h"
#include "timeview/FrameAnimation.h"
#include "timeview/FrameRenderer.h"
#include "timeview/SpotTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>



using namespace kovrim;

namespace {

const QString Tool = QStringLiteral(KOVRIM_RENDER_TOOL);

const QByteArray& Spots = kovrim::test::MorningSpots;
// A second file: two more spots, one at a time the first file has too.
const QByteArray MoreSpots = "2018-03-04  06:20   Q1AAA      21.096032   -12    0   JO31le   +37   5.012   Q4ZSA     PM95vq    9200    5717\n"
                             "2018-03-04  06:50   Q1AAA      28.126066   -13   -1   JO31LE   +37   5.012   Q4WAB     CN87tp    8010    4977\n";

/// "2018-03-04 06:00:00" as UTC seconds.
qint64 utc(const char* text)
{
    const QString t = QString::fromLatin1(text);
    return QDateTime(QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss")), QTimeZone::utc())
        .toSecsSinceEpoch();
}

struct Run {
    int exitCode = -1; // -1: crashed or hung
    QString out;
    QString err;
};

Run runTool(const QString& folder, const QStringList& args, rlim_t fileSizeLimit = 0)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (fileSizeLimit)
        test::limitFileSize(process, fileSizeLimit);
    process.start(Tool, args);
    Run run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // Qt's own note on a machine without a session is no word of the tool's.
    QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("QStandardPaths: ")); });
    run.err = lines.join(QLatin1Char('\n'));
    return run;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// A folder with the spot files s.txt and s2.txt.
struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        writeBytes(dir.filePath(QStringLiteral("s.txt")), Spots);
        writeBytes(dir.filePath(QStringLiteral("s2.txt")), MoreSpots);
    }
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

/// The time view's frame of the folder's spot files, drawn in this process on
/// the background the tool left in the folder.
struct InProcess {
    std::vector<SpotFileLines> files;
    SpotTable table;
    MapCanvas canvas;
    std::unique_ptr<FrameRenderer> renderer;

    InProcess(const Folder& folder, const QStringList& names, const MapRadius& radius, const QString& minKm)
    {
        for (const QString& name : names)
            files.push_back(SpotFileLines::open(folder.file(name)));
        std::vector<SpotTable::Source> sources;
        for (std::size_t i = 0; i < files.size(); ++i)
            sources.push_back({&files[i], int(i) + 1});
        table = SpotTable::build(sources, {QStringLiteral("JO31LE"), minKm.isEmpty() ? QString::fromLatin1(radius.minKm) : minKm,
                                           radius.km});
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        canvas.loadBackground(QStringLiteral("JO31LE"), QString::fromLatin1(radius.suffix));
        QDir::setCurrent(previous);
        renderer = std::make_unique<FrameRenderer>(table, canvas.fullMap(), canvas.brushColor());
    }
};

int pixelsOf(const QImage& picture, QRgb colour)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += (line[x] | 0xff000000u) == colour;
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(const MapRadius*)

class RenderToolTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureIsTheFrame_data();
    void pictureIsTheFrame();
    void bandsLeaveOthersOut_data();
    void bandsLeaveOthersOut();
    void animationPlaysTheSpan();
    void failedWriteKeepsTheOlderFile_data();
    void failedWriteKeepsTheOlderFile();
    void mistakesAndFailures_data();
    void mistakesAndFailures();
    void help();
};

void RenderToolTest::initTestCase()
{
    // A background that is refused would show a box; here it fails the test.
    platform::setErrorBoxHandler([](const QString& text) { QFAIL(qPrintable(text)); });
}

void RenderToolTest::pictureIsTheFrame_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<const MapRadius*>("radius");
    QTest::addColumn<QString>("minKm");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("spots");
    const qint64 first = utc("2018-03-04 06:00:00");
    const qint64 afterLast = utc("2018-03-04 07:50:01");
    const QStringList one{"s.txt"};
    QTest::newRow("every spot, file colours") << QStringList{} << one << &Radius20000 << QString() << first << afterLast
                                              << FullMapSize << 6;
    QTest::newRow("--from and --to, both forms")
        << QStringList{"--from", "2018-03-04 06:05", "--to", "2018-03-04T07:00Z"} << one << &Radius20000 << QString()
        << utc("2018-03-04 06:05:00") << utc("2018-03-04 07:00:00") << FullMapSize << 3;
    QTest::newRow("--from alone: up to the last spot")
        << QStringList{"--from", "2018-03-04T06:40:00"} << one << &Radius20000 << QString()
        << utc("2018-03-04 06:40:00") << afterLast << FullMapSize << 3;
    QTest::newRow("--to alone: from the first spot")
        << QStringList{"--to", "2018-03-04 06:20"} << one << &Radius20000 << QString() << first
        << utc("2018-03-04 06:20:00") << FullMapSize << 2;
    QTest::newRow("by band, grayline, legend")
        << QStringList{"--by-band", "--grayline", "--legend"} << one << &Radius20000 << QString() << first << afterLast
        << FullMapSize << 6;
    QTest::newRow("--min-km lets the short spot in")
        << QStringList{"--min-km", "500"} << one << &Radius20000 << QStringLiteral("500") << first
        << utc("2018-03-04 08:00:01") << FullMapSize << 7;
    QTest::newRow("3000 km map with its km min")
        << QStringList{"--radius", "3000", "--grayline"} << one << &Radius3000 << QString() << first
        << utc("2018-03-04 08:00:01") << FullMapSize << 7;
    QTest::newRow("smaller picture") << QStringList{"--size", "300", "--by-band"} << one << &Radius20000 << QString()
                                     << first << afterLast << 300 << 6;
    QTest::newRow("two files in their colours")
        << QStringList{} << QStringList{"s.txt", "s2.txt"} << &Radius20000 << QString() << first << afterLast
        << FullMapSize << 8;
    QTest::newRow("the same two files swapped")
        << QStringList{} << QStringList{"s2.txt", "s.txt"} << &Radius20000 << QString() << first << afterLast
        << FullMapSize << 8;
}

void RenderToolTest::pictureIsTheFrame()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(const MapRadius*, radius);
    QFETCH(QString, minKm);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, size);
    QFETCH(int, spots);
    Folder folder;
    const Run run = runTool(folder.path(), QStringList{"jo31le", "--spots"} + files + args +
                                               QStringList{"--out", "map.png"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("wrote map.png: %1 spots\n").arg(spots));
    const QImage written = QImage(folder.file(QStringLiteral("map.png"))).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), QSize(size, size));

    InProcess here(folder, files, *radius, minKm);
    FrameOptions options;
    options.byBand = args.contains(QStringLiteral("--by-band"));
    options.grayline = args.contains(QStringLiteral("--grayline"));
    options.legend = args.contains(QStringLiteral("--legend"));
    const Frame frame = here.renderer->render(from, to, options);
    QCOMPARE(frame.spotCount, spots);
    const QImage expected = size == FullMapSize ? ComposeFrame(frame, options.byBand)
                                                : FramePicture(frame, options.byBand, size);
    QVERIFY(written == expected.convertToFormat(QImage::Format_RGB32));
}

void RenderToolTest::bandsLeaveOthersOut_data()
{
    QTest::addColumn<QString>("bands");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("spots");
    QTest::newRow("20m") << "20m" << QList<int>{14} << 2;
    QTest::newRow("metres left out, two bands") << "40,30m" << QList<int>{7, 10} << 4;
    QTest::newRow("capitals and blanks") << "20 M, 40M" << QList<int>{7, 14} << 4;
    QTest::newRow("a band without spots") << "80m" << QList<int>{} << 0;
}

// With --by-band each band drawn shows its colour (paths, markers, key) and
// no band left out does.
void RenderToolTest::bandsLeaveOthersOut()
{
    QFETCH(QString, bands);
    QFETCH(QList<int>, shown);
    QFETCH(int, spots);
    Folder folder;
    const Run run = runTool(folder.path(), {"JO31LE", "--spots", "s.txt", "--by-band", "--bands", bands, "--out", "b.png"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("wrote b.png: %1 spots\n").arg(spots));
    const QImage written(folder.file(QStringLiteral("b.png")));
    for (const int band : {7, 10, 14}) {
        const int count = pixelsOf(written, BandColour(std::int16_t(band)));
        if (shown.contains(band))
            QVERIFY2(count > 100, qPrintable(QStringLiteral("%1 m: %2 pixels").arg(BandName(std::int16_t(band))).arg(count)));
        else
            QVERIFY2(count == 0, qPrintable(QStringLiteral("%1: %2 pixels").arg(BandName(std::int16_t(band))).arg(count)));
    }
}

// Every frame of the WebP is the frame of its window, from the first spot to
// just after the last, in steps, each looking back the window's minutes.
void RenderToolTest::animationPlaysTheSpan()
{
    Folder folder;
    const Run run = runTool(folder.path(), {"JO31LE", "--spots", "s.txt", "--by-band", "--window", "30", "--step",
                                            "10", "--size", "120", "--out", "play.WebP"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("wrote play.WebP: 12 frames\n"));
    const test::DecodedWebp decoded = test::decodeWebp(folder.file(QStringLiteral("play.WebP")));
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.canvas, QSize(120, 120));
    QCOMPARE(decoded.loopCount, 0);
    // 06:00 to 07:50:01 in 10-minute steps: eleven whole ones and one of a second.
    QCOMPARE(decoded.frames.size(), 12);
    QCOMPARE(decoded.durationsMs, QList<int>(12, 500));

    InProcess here(folder, {"s.txt"}, Radius20000, QString());
    FrameOptions options;
    options.byBand = true;
    options.grayline = false; // the tool shades only when asked
    const AnimationSpan span{utc("2018-03-04 06:00:00"), utc("2018-03-04 07:50:01"), 30 * 60, 10 * 60};
    QList<int> counts;
    for (int k = 0; k < 12; ++k) {
        const auto [from, to] = span.frameWindow(k);
        const Frame frame = here.renderer->render(from, to, options);
        counts << frame.spotCount;
        QVERIFY2(decoded.frames[k] == FramePicture(frame, true, 120).convertToFormat(QImage::Format_ARGB32),
                 qPrintable(QStringLiteral("frame %1").arg(k)));
    }
    QCOMPARE(counts, (QList<int>{1, 2, 3, 2, 2, 1, 2, 1, 1, 0, 0, 1}));
}

void RenderToolTest::failedWriteKeepsTheOlderFile_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("picture") << "map.png" << QStringList{};
    QTest::newRow("animation") << "play.webp" << QStringList{"--step", "60"};
}

// Under a file-size limit the write fails part-way: exit code 1, the reason,
// the older file byte for byte and no temporary file beside it.
void RenderToolTest::failedWriteKeepsTheOlderFile()
{
    QFETCH(QString, out);
    QFETCH(QStringList, args);
    Folder folder;
    // The background first, so that the limit meets the output alone.
    QCOMPARE(runTool(folder.path(), {"JO31LE", "--spots", "s.txt", "--size", "16", "--out", "first.png"}).exitCode, 0);
    QVERIFY(QFile::remove(folder.file(QStringLiteral("first.png"))));
    const QByteArray older("older file\0with a NUL", 21);
    QVERIFY(writeBytes(folder.file(out), older));
    const Run run = runTool(folder.path(), QStringList{"JO31LE", "--spots", "s.txt", "--out", out} + args, 64 * 1024);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(out) && run.err.contains(QStringLiteral("File too large")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("usage:")), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(readBytes(folder.file(out)), older);
    QCOMPARE(entries(folder.path()), (QStringList{"JO31LE20k.png", out, "s.txt", "s2.txt"}));
}

void RenderToolTest::mistakesAndFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList spots{"--spots", "s.txt"};
    const QStringList out{"--out", "x.png"};
    QTest::newRow("no home") << spots + out << 2 << "no home locator";
    QTest::newRow("home of four characters") << QStringList{"JO31"} + spots + out << 2 << "\"JO31\"";
    QTest::newRow("home that is no locator") << QStringList{"ZZ99ZZ"} + spots + out << 2 << "\"ZZ99ZZ\"";
    QTest::newRow("two homes") << QStringList{"JO31LE", "JN78CN"} + spots + out << 2 << "one home locator";
    QTest::newRow("no --spots") << QStringList{"JO31LE"} + out << 2 << "no spot files";
    QTest::newRow("--spots without files") << QStringList{"JO31LE", "--spots"} + out << 2 << "--spots needs";
    QTest::newRow("four spot files") << QStringList{"JO31LE", "--spots", "s.txt", "s2.txt", "s.txt", "s2.txt"} + out
                                     << 2 << "one to three";
    QTest::newRow("missing spot file") << QStringList{"JO31LE", "--spots", "s.txt", "gone.txt"} + out << 1
                                       << "gone.txt";
    QTest::newRow("spot file that is a folder") << QStringList{"JO31LE", "--spots", "."} + out << 1 << "\".\"";
    QTest::newRow("radius of no map") << QStringList{"JO31LE", "--radius", "5000"} + spots + out << 2 << "\"5000\"";
    QTest::newRow("radius in other words") << QStringList{"JO31LE", "--radius", "20 000"} + spots + out << 2
                                           << "\"20 000\"";
    QTest::newRow("km min not a number") << QStringList{"JO31LE", "--min-km", "5OO"} + spots + out << 2 << "\"5OO\"";
    QTest::newRow("size too small") << QStringList{"JO31LE", "--size", "15"} + spots + out << 2 << "--size";
    QTest::newRow("size too large") << QStringList{"JO31LE", "--size", "4097"} + spots + out << 2 << "\"4097\"";
    QTest::newRow("size not a number") << QStringList{"JO31LE", "--size", "big"} + spots + out << 2 << "\"big\"";
    QTest::newRow("no such band") << QStringList{"JO31LE", "--bands", "20m,21m"} + spots + out << 2 << "\"21m\"";
    QTest::newRow("empty band in the list") << QStringList{"JO31LE", "--bands", "20m,"} + spots + out << 2
                                            << "is no band";
    QTest::newRow("time of no form") << QStringList{"JO31LE", "--from", "yesterday"} + spots + out << 2
                                     << "\"yesterday\"";
    QTest::newRow("hour 25") << QStringList{"JO31LE", "--to", "2018-03-04 25:00"} + spots + out << 2
                             << "\"2018-03-04 25:00\"";
    QTest::newRow("--from after --to")
        << QStringList{"JO31LE", "--from", "2018-03-04 07:00", "--to", "2018-03-04 06:00"} + spots + out << 2
        << "--from must come before --to";
    QTest::newRow("--from after the last spot") << QStringList{"JO31LE", "--from", "2018-03-05 00:00"} + spots + out
                                                << 2 << "--from comes after the last spot";
    QTest::newRow("no --out") << QStringList{"JO31LE"} + spots << 2 << "no output file";
    QTest::newRow("--out of another type") << QStringList{"JO31LE", "--out", "x.jpg"} + spots << 2 << "\"x.jpg\"";
    QTest::newRow("--out without a type") << QStringList{"JO31LE", "--out", "png"} + spots << 2 << "\"png\"";
    QTest::newRow("--window with a picture") << QStringList{"JO31LE", "--window", "30"} + spots + out << 2
                                             << "--window and --step";
    QTest::newRow("step of no minutes") << QStringList{"JO31LE", "--step", "0", "--out", "x.webp"} + spots << 2
                                        << "--step";
    QTest::newRow("negative window") << QStringList{"JO31LE", "--window", "-5", "--out", "x.webp"} + spots << 2
                                     << "\"-5\"";
    QTest::newRow("unknown option") << QStringList{"JO31LE", "--colour", "red"} + spots + out << 2
                                    << "unknown option --colour";
    QTest::newRow("option without its value") << QStringList{"JO31LE"} + spots + QStringList{"--out"} << 2
                                              << "--out needs a value";
    QTest::newRow("--out in a missing folder") << QStringList{"JO31LE", "--out", "nowhere/x.png"} + spots << 1
                                               << "nowhere/x.png";
    QTest::newRow("--out that is a folder") << QStringList{"JO31LE", "--out", "folder.webp"} + spots << 1
                                            << "folder.webp";
}

// A mistake on the command line is found before anything is read or drawn (no
// background is saved); a failure comes with its reason and no usage.
void RenderToolTest::mistakesAndFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Folder folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.webp")));
    const QStringList before = entries(folder.path());
    const Run run = runTool(folder.path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.startsWith(QStringLiteral("kovrim-render: ")) && run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.err.contains(QStringLiteral("usage: kovrim-render")), exitCode == 2);
    QCOMPARE(run.out, QString());
    QStringList after = entries(folder.path());
    if (exitCode == 1) // the background may have been drawn before the write failed
        after.removeAll(QStringLiteral("JO31LE20k.png"));
    QCOMPARE(after, before);
}

void RenderToolTest::help()
{
    Folder folder;
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Run run = runTool(folder.path(), {option});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("usage: kovrim-render HOME --spots FILE...")));
        for (const char* named : {"--from", "--to", "--radius", "--min-km", "--bands", "--by-band", "--grayline",
                                  "--legend", "--size", "--window", "--step", "--out"})
            QVERIFY2(run.out.contains(QLatin1String(named)), named);
        QCOMPARE(run.err, QString());
    }
}

QTEST_MAIN(RenderToolTest)
#include "RenderToolTest.moc"
