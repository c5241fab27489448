// Saving the time view's playback and frames: which window each frame of a span
// shows, the animation read back with libwebp's decoder frame by frame against
// the frames rendered here, and saves that are cancelled or fail leaving the old
// file byte for byte and nothing beside it.

#include "FileChecks.h"
#include "DecodedWebp.h"
#include "MorningSpots.h"
#include "geodesy/Constants.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "timeview/FrameAnimation.h"
#include "timeview/FrameRenderer.h"
#include "timeview/SpotTable.h"
#include "platform/TextLineFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <limits>
#include <stdexcept>

using namespace kovrim;
using kovrim::test::decodeWebp;
using kovrim::test::DecodedWebp;
using kovrim::test::entries;
using kovrim::test::readBytes;
using kovrim::test::writeBytes;

namespace {

const QByteArray& Spots = kovrim::test::MorningSpots;
constexpr std::int64_t At0600 = 1520143200; // 2018-03-04 06:00 UTC
constexpr std::int64_t Minute = 60;

// The explicit length of 18 is needed because the literal holds NUL bytes, where the char*
// constructor would stop. Saves that must leave the old file are compared against these bytes.
const QByteArray OldFile("RIFF\x10\0\0\0WEBP older", 18);


/// A background no map looks like, so that a frame drawn on another shows.
QImage background()
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(QColor(200, 220, 240));
    return image;
}

// Scene is built fresh by each test, with a table made from the shared morning spots and a
// renderer over that table.
struct Scene {
    SpotFileLines file = SpotFileLines::fromBytes(Spots);
    SpotTable table;
    std::unique_ptr<FrameRenderer> renderer;
    Scene()
    {
        const SpotTable::Source source{&file, 1};
        // The settings are the home locator, the distance field's text and the map radius in km,
        // in the order the window supplies them. The 1 above is the file's number.
        table = SpotTable::build(std::span(&source, 1), {QStringLiteral("JO31LE"), QStringLiteral("1000"), 20000});
        renderer = std::make_unique<FrameRenderer>(table, background(), QColor(Qt::yellow));
    }
};

using Window = std::pair<std::int64_t, std::int64_t>;

} // namespace

// Window is declared a metatype so that it can be a data column.
Q_DECLARE_METATYPE(Window)

class FrameAnimationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void framesOfASpan_data();
    void framesOfASpan();
    void spansThatCannotPlay_data();
    void spansThatCannotPlay();
    void animationPlaysTheFrames();
    void cancelledSaveWritesNothing_data();
    void cancelledSaveWritesNothing();
    void failedSaveKeepsTheOldFile();
    void savedPicture_data();
    void savedPicture();
};

void FrameAnimationTest::initTestCase()
{
    // A write past the file-size limit must fail, not end the test.
    platform::ignoreFileSizeSignal();
}

void FrameAnimationTest::framesOfASpan_data()
{
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("window");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<Window>("first");
    QTest::addColumn<Window>("second");
    QTest::addColumn<Window>("last");
    // Every span starts at 1000 s.
    QTest::newRow("steps fill the span") << qint64(2800) << qint64(600) << qint64(600) << 3 << Window{1000, 1600}
                                         << Window{1600, 2200} << Window{2200, 2800};
    // 1801 s needs four steps. The last frame still ends at `to`, 2801, so its window starts at
    // 2201, one second after the third frame's.
    QTest::newRow("a second more: a short last step")
        << qint64(2801) << qint64(600) << qint64(600) << 4 << Window{1000, 1600} << Window{1600, 2200}
        << Window{2201, 2801};
    // A window of 0 means every frame starts at `from`, so each frame shows all the time played up
    // to its end.
    QTest::newRow("window 0: every frame from the start")
        << qint64(2800) << qint64(0) << qint64(600) << 3 << Window{1000, 1600} << Window{1000, 2200}
        << Window{1000, 2800};
    // A window reaching back past `from` is cut off at `from`, which gives the same frames as a
    // window of 0.
    QTest::newRow("window longer than the time played")
        << qint64(2800) << qint64(3600) << qint64(600) << 3 << Window{1000, 1600} << Window{1000, 2200}
        << Window{1000, 2800};
    // With a 120 s window, each frame sees only the last 120 s before its end: 1600 − 120 = 1480.
    QTest::newRow("window shorter than the step")
        << qint64(2800) << qint64(120) << qint64(600) << 3 << Window{1480, 1600} << Window{2080, 2200}
        << Window{2680, 2800};
    // The single frame ends at `to`, and its window goes 600 s back to 2200. `second` goes unused
    // because count is 1.
    QTest::newRow("step longer than the span: one frame")
        << qint64(2800) << qint64(600) << qint64(10000) << 1 << Window{2200, 2800} << Window{} << Window{2200, 2800};
    // 3600 / 120 = 30 frames. The first window is cut off at `from`, and the last one ends at 4600
    // and starts 600 s earlier, at 4000.
    QTest::newRow("one WSPR cycle a frame")
        << qint64(1000 + 3600) << qint64(600) << qint64(120) << 30 << Window{1000, 1120} << Window{1000, 1240}
        << Window{4000, 4600};
}

void FrameAnimationTest::framesOfASpan()
{
    QFETCH(qint64, to);
    QFETCH(qint64, window);
    QFETCH(qint64, step);
    QFETCH(int, count);
    QFETCH(Window, first);
    QFETCH(Window, second);
    QFETCH(Window, last);
    const AnimationSpan span{1000, to, window, step};
    QCOMPARE(span.frameCount(), count);
    QCOMPARE(span.frameWindow(0), first);
    if (count > 1)
        QCOMPARE(span.frameWindow(1), second);
    QCOMPARE(span.frameWindow(count - 1), last);
    // Indexes outside 0 to count − 1 throw at both ends, not just past the last frame.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, span.frameWindow(count));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, span.frameWindow(-1));
}

void FrameAnimationTest::spansThatCannotPlay_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("window");
    QTest::addColumn<qint64>("step");
    QTest::newRow("empty") << qint64(1000) << qint64(1000) << qint64(0) << qint64(120);
    QTest::newRow("ends before it begins") << qint64(1000) << qint64(900) << qint64(0) << qint64(120);
    QTest::newRow("no step") << qint64(1000) << qint64(2000) << qint64(0) << qint64(0);
    QTest::newRow("step backwards") << qint64(1000) << qint64(2000) << qint64(0) << qint64(-120);
    QTest::newRow("window backwards") << qint64(1000) << qint64(2000) << qint64(-1) << qint64(120);
    // The span from the least to the greatest qint64 holds more frames than an int can count, so
    // frameCount throws rather than wrapping.
    QTest::newRow("more frames than an int counts")
        << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max() << qint64(0) << qint64(1);
}

void FrameAnimationTest::spansThatCannotPlay()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, window);
    QFETCH(qint64, step);
    const AnimationSpan span{from, to, window, step};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, span.frameCount());
    // Refused before any file is touched.
    Scene scene;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("play.webp"));
    // The span is checked before any output is opened, so the folder stays empty.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             SaveFrameAnimation(*scene.renderer, FrameOptions{}, span, AnimationSave{}, path));
    QCOMPARE(entries(dir.path()), QStringList{});
}

// Every decoded frame is the frame of its window, composed and scaled as a
// saved picture is, shown for the duration asked; progress counts every frame.
void FrameAnimationTest::animationPlaysTheFrames()
{
    Scene scene;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("play.webp"));
    FrameOptions options;
    options.byBand = true;
    // 6601 s at a step of 1200 s needs six frames. The windows are 30 minutes back from the ends
    // 06:20, 06:40, 07:00, 07:20 and 07:40, and the last ends at `to`, 07:50:01.
    const AnimationSpan span{At0600, At0600 + 110 * Minute + 1, 30 * Minute, 20 * Minute};
    QCOMPARE(span.frameCount(), 6);
    AnimationSave save;
    // An odd size, well below the full map, so every frame must have gone through scaling.
    save.size = 97;
    save.frameMs = 250;
    QList<QPair<int, int>> progress;
    save.progress = [&progress](int done, int total) { progress.append({done, total}); };
    save.cancelled = [] { return false; };
    QCOMPARE(SaveFrameAnimation(*scene.renderer, options, span, save, path), AnimationResult::Saved);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("play.webp")});

    const DecodedWebp decoded = decodeWebp(path);
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.canvas, QSize(97, 97));
    // A loop count of 0 in an animated WebP means the animation repeats forever.
    QCOMPARE(decoded.loopCount, 0);
    QCOMPARE(decoded.frames.size(), 6);
    QCOMPARE(decoded.durationsMs, QList<int>(6, 250));
    QList<int> spotCounts;
    for (int k = 0; k < 6; ++k) {
        const auto [from, to] = span.frameWindow(k);
        const Frame frame = scene.renderer->render(from, to, options);
        spotCounts << frame.spotCount;
        // The expected picture is composed by band, matching options.byBand, at the saved size of
        // 97.
        const QImage expected = FramePicture(frame, true, 97).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(decoded.frames[k] == expected, qPrintable(QStringLiteral("frame %1").arg(k)));
    }
    // 06:00–06:20, 06:10–06:40, 06:30–07:00, 06:50–07:20, 07:10–07:40, 07:20:01–07:50:01
    QCOMPARE(spotCounts, (QList<int>{2, 2, 1, 1, 0, 1}));
    QList<QPair<int, int>> expectedProgress;
    // Progress comes once before the first frame with 0 done and once after each frame, seven
    // calls for six frames.
    for (int done = 0; done <= 6; ++done)
        expectedProgress.append({done, 6});
    QCOMPARE(progress, expectedProgress);
}

void FrameAnimationTest::cancelledSaveWritesNothing_data()
{
    QTest::addColumn<int>("cancelAt"); // the question (0-based) answered "cancel"
    QTest::newRow("before the first frame") << 0;
    QTest::newRow("between frames") << 2;
    // Four frames take questions 0 to 3, one before each frame, so question 4 comes after the last
    // frame has been encoded.
    QTest::newRow("after the last frame, before the file is put in place") << 4;
}

void FrameAnimationTest::cancelledSaveWritesNothing()
{
    QFETCH(int, cancelAt);
    Scene scene;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("play.webp"));
    QVERIFY(writeBytes(path, OldFile));
    // 80 minutes at a 20-minute step gives four frames, so `cancelled` is asked at most five
    // times.
    const AnimationSpan span{At0600, At0600 + 80 * Minute, 0, 20 * Minute};
    AnimationSave save;
    save.size = 64;
    int asked = 0;
    int lastDone = -1;
    save.progress = [&lastDone](int done, int) { lastDone = done; };
    // The counter goes up on every question, so `asked` tells how many times the save asked
    // whether to go on.
    save.cancelled = [&asked, cancelAt] { return asked++ == cancelAt; };
    QCOMPARE(SaveFrameAnimation(*scene.renderer, FrameOptions{}, span, save, path), AnimationResult::Cancelled);
    QCOMPARE(asked, cancelAt + 1); // nothing more is asked once cancelled
    // Progress stops at the number of frames done when the cancel came.
    QCOMPARE(lastDone, cancelAt);
    QCOMPARE(readBytes(path), OldFile);
    // Nothing is left beside the old file, so any partial output has been removed.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("play.webp")});
}

// A write the system refuses part-way (here the file-size limit) and a folder
// that is not there: an error naming the file, the old file as it was.
void FrameAnimationTest::failedSaveKeepsTheOldFile()
{
    Scene scene;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("play.webp"));
    QVERIFY(writeBytes(path, OldFile));
    // Two frames, each covering a whole hour, with the grayline drawn. AnimationSave{} takes its
    // default size and no callbacks.
    const AnimationSpan span{At0600, At0600 + 60 * Minute, 60 * Minute, 30 * Minute};
    FrameOptions options;
    options.grayline = true;

    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 16 * 1024; // far below two full-size frames
    // This lowers the soft limit on file size for the whole process. A write past it fails with
    // EFBIG, since the signal it would raise is ignored.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    // If nothing is thrown, `message` stays empty and the check below fails.
    try {
        SaveFrameAnimation(*scene.renderer, options, span, AnimationSave{}, path);
    } catch (const platform::PlatformError& e) {
        message = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // "File too large" is the system's text for EFBIG, so the message carries both the path and
    // the cause.
    QVERIFY2(message.contains(QStringLiteral("play.webp")) && message.contains(QStringLiteral("File too large")),
             qPrintable(message));
    QCOMPARE(readBytes(path), OldFile);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("play.webp")});

    // A save into a folder that does not exist must fail with the path in its message.
    const QString nowhere = dir.filePath(QStringLiteral("missing/play.webp"));
    message.clear();
    try {
        SaveFrameAnimation(*scene.renderer, options, span, AnimationSave{}, nowhere);
    } catch (const platform::PlatformError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("missing/play.webp")), qPrintable(message));
    // The save creates no "missing" folder.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("play.webp")});
}

void FrameAnimationTest::savedPicture_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("byBand");
    QTest::newRow("full size is the composed frame") << FullMapSize << true;
    QTest::newRow("smaller") << 300 << false;
    QTest::newRow("larger") << 1500 << true;
}

// The PNG read back is FramePicture's, and at full size that is ComposeFrame's
// own picture, not one that went through a scaling.
void FrameAnimationTest::savedPicture()
{
    QFETCH(int, size);
    QFETCH(bool, byBand);
    Scene scene;
    FrameOptions options;
    options.byBand = byBand;
    const Frame frame = scene.renderer->render(At0600, At0600 + 60 * Minute, options);
    // The shared morning spots put four spots in the first hour after 06:00.
    QCOMPARE(frame.spotCount, 4);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.png"));
    // SaveFramePicture is expected to overwrite an existing file.
    QVERIFY(writeBytes(path, OldFile));
    SaveFramePicture(frame, byBand, size, path);
    // Both sides are brought to RGB32 so the comparison is of pixels, whatever format the PNG was
    // read into.
    const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), QSize(size, size));
    QVERIFY(saved == FramePicture(frame, byBand, size).convertToFormat(QImage::Format_RGB32));
    if (size == FullMapSize)
        QVERIFY(saved == ComposeFrame(frame, byBand));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FramePicture(frame, byBand, 0));
    // A size of 20000 is refused by throwing before the existing PNG is touched.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SaveFramePicture(frame, byBand, 20000, path));
    QCOMPARE(QImage(path).size(), QSize(size, size)); // the refused save left it
}

QTEST_MAIN(FrameAnimationTest)
#include "FrameAnimationTest.moc"
