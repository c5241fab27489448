// Animated WebP files as the writer leaves them, read back with libwebp's own
// decoder: the canvas, the loop count, every frame's time on screen and, for
// lossless files, every pixel. A save that is cancelled or refused leaves the
// old file byte for byte and nothing beside it.
//
// The full disk needs root (a small tmpfs); where it cannot be made the row is
// skipped with the reason.

#include "FileChecks.h"
#include "DecodedWebp.h"
#include "SpecialFiles.h"

#include "platform/AnimatedWebp.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>


#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

using namespace kovrim::platform;
using namespace kovrim::test;

namespace {


const QSize Small(64, 48);

/// What the file held before: a few bytes with NULs, which a text copy would lose.
const QByteArray OldAnimation("RIFF\x10\0\0\0WEBP older", 18);

/// A frame no other frame of the test looks like: a coloured ground whose red and
/// blue differ (a swap of the channels shows), a bar whose place depends on
/// `seed`, and some noise so that no two rows are alike.
QImage frameOf(int seed, QSize size = Small)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40 + seed * 23 % 200, 90, 200 - seed * 17 % 150));
    QPainter painter(&image);
    painter.fillRect(seed * 7 % size.width(), 0, 9, size.height(), QColor(250, 240, 10));
    painter.setPen(QColor(10, 30, 250));
    painter.drawLine(0, seed % size.height(), size.width() - 1, size.height() - 1 - seed % size.height());
    painter.end();
    quint32 state = 977u * quint32(seed + 1);
    for (int i = 0; i < 40; ++i) {
        state = state * 1664525u + 1013904223u;
        image.setPixel(int(state >> 8) % size.width(), int(state >> 20) % size.height(), 0xff000000u | (state >> 4));
    }
    return image;
}

/// Noise: it does not compress, so the file is larger than a small disk.
QImage noiseFrame(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

struct Shown {
    QImage picture; // ARGB32
    int durationMs = 0;
};

/// What a viewer shows: each decoded canvas with its time on screen, and what
/// the file says of itself. `ok` is false when libwebp cannot read the file.
struct Decoded {
    bool ok = false;
    QSize canvas;
    int loopCount = -1;
    int storedFrames = -1;
    QList<Shown> frames;
};

Decoded decode(const QString& path)
{
    const kovrim::test::DecodedWebp webp = kovrim::test::decodeWebp(path);
    Decoded result{webp.ok, webp.canvas, webp.loopCount, webp.storedFrames, {}};
    for (qsizetype i = 0; i < webp.frames.size(); ++i)
        result.frames.append({webp.frames[i], webp.durationsMs[i]});
    return result;
}

/// The frames as a viewer must show them: a frame equal to the one before it
/// may be stored as one longer frame, so equal neighbours are joined.
QList<Shown> timeline(const QList<QImage>& frames, const QList<int>& durations)
{
    QList<Shown> shown;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QImage argb = frames[i].convertToFormat(QImage::Format_ARGB32);
        if (!shown.isEmpty() && shown.last().picture == argb)
            shown.last().durationMs += durations[i];
        else
            shown.append({argb, durations[i]});
    }
    return shown;
}

/// The decoded frames against the expected ones, frame by frame; an empty
/// string when they agree. Lossy frames need only be near: each channel within
/// `tolerance` on average, which a swapped channel or a wrong frame is not.
QString compareTimelines(const QList<Shown>& decoded, const QList<Shown>& expected, int tolerance)
{
    QStringList durations[2];
    for (const Shown& s : decoded)
        durations[0] << QString::number(s.durationMs);
    for (const Shown& s : expected)
        durations[1] << QString::number(s.durationMs);
    if (durations[0] != durations[1])
        return QStringLiteral("durations %1, expected %2").arg(durations[0].join(' '), durations[1].join(' '));
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QImage& a = decoded[i].picture;
        const QImage& b = expected[i].picture;
        if (a.size() != b.size())
            return QStringLiteral("frame %1 has another size").arg(i);
        qint64 sum = 0;
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // What is seen: the colour of a transparent pixel does not count.
                const QRgb p = qPremultiply(a.pixel(x, y)), q = qPremultiply(b.pixel(x, y));
                const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                              std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
                sum += d;
                if (d > worst) {
                    worst = d;
                    worstAt = QPoint(x, y);
                }
            }
        const double mean = double(sum) / (4.0 * a.width() * a.height());
        if (tolerance == 0 ? worst != 0 : mean > tolerance)
            return QStringLiteral("frame %1 differs: mean %2 a channel, at (%3, %4) %5 against %6")
                .arg(i)
                .arg(mean)
                .arg(worstAt.x())
                .arg(worstAt.y())
                .arg(a.pixel(worstAt), 8, 16, QLatin1Char('0'))
                .arg(b.pixel(worstAt), 8, 16, QLatin1Char('0'));
    }
    return QString();
}

enum class Cancel { WriterWithFrames, WriterWithoutFrames, ProgressAtStart, ProgressMidway, ProgressAtEnd };
enum class Refusal { FileSizeLimit, FullDisk };

} // namespace

Q_DECLARE_METATYPE(QList<QImage>)
Q_DECLARE_METATYPE(AnimatedWebpWriter::Options)
Q_DECLARE_METATYPE(Cancel)
Q_DECLARE_METATYPE(Refusal)

class AnimatedWebpTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup()
    {
        for (const QString& name : entries(dir.path()))
            QFileInfo(path(name)).isDir() ? (void)QDir(path(name)).removeRecursively()
                                          : (void)QFile::remove(path(name));
    }

    void writtenAnimationDecodes_data();
    void writtenAnimationDecodes();
    void saveReportsProgressAndReplacesOldFile();
    void cancelKeepsOldFile_data();
    void cancelKeepsOldFile();
    void wrongInputNamesFile_data();
    void wrongInputNamesFile();
    void savedFramesThatDoNotFitNameFile_data();
    void savedFramesThatDoNotFitNameFile();
    void refusedWriteKeepsOldFile_data();
    void refusedWriteKeepsOldFile();
};

void AnimatedWebpTest::writtenAnimationDecodes_data()
{
    QTest::addColumn<QList<QImage>>("frames");
    QTest::addColumn<QList<int>>("durations");
    QTest::addColumn<AnimatedWebpWriter::Options>("options");
    QTest::addColumn<int>("tolerance"); // mean difference a channel; 0: every pixel exact

    const AnimatedWebpWriter::Options lossless{true, 90, 0};
    QList<QImage> distinct;
    for (int i = 0; i < 6; ++i)
        distinct << frameOf(i);
    const QList<int> durations{100, 40, 250, 1000, 7, 16777215};

    QTest::newRow("lossless, distinct frames") << distinct << durations << lossless << 0;
    QTest::newRow("lossless, played three times")
        << distinct.mid(0, 3) << QList<int>{500, 500, 500} << AnimatedWebpWriter::Options{true, 90, 3} << 0;
    QTest::newRow("lossless, least effort") << distinct << durations << AnimatedWebpWriter::Options{true, 0, 0} << 0;
    QTest::newRow("a single frame") << distinct.mid(2, 1) << QList<int>{300} << lossless << 0;
    // The encoder may store equal neighbours as one frame; the time each
    // picture is on screen must stay the same.
    const QImage a = frameOf(1), b = frameOf(2);
    QTest::newRow("lossless, equal neighbours")
        << QList<QImage>{a, a, b, b, b, a, b} << QList<int>{100, 200, 50, 60, 70, 80, 90} << lossless << 0;
    QTest::newRow("lossless, all frames equal")
        << QList<QImage>{a, a, a, a} << QList<int>{10, 20, 30, 40} << lossless << 0;
    // Transparent parts of a frame are shown as transparent, whatever the frame
    // before showed there.
    QImage seeThrough = frameOf(10).convertToFormat(QImage::Format_ARGB32);
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 64; ++x)
            seeThrough.setPixel(x, y, x < 32 ? qRgba(90, 180, 30, 0) : qRgba(200, 100, 50, 128));
    // Frames drawn in other formats are converted; the colours must survive.
    QList<QImage> formats{seeThrough.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          frameOf(4).convertToFormat(QImage::Format_RGB888),
                          frameOf(5).convertToFormat(QImage::Format_RGBA8888),
                          frameOf(6).convertToFormat(QImage::Format_ARGB32),
                          frameOf(7).convertToFormat(QImage::Format_Grayscale8)};
    QTest::newRow("lossless, frames of other formats") << formats << QList<int>{100, 100, 100, 100, 100} << lossless
                                                       << 0;
    // A frame cut from a wider picture has lines longer than its width.
    static const QImage wide = frameOf(8, QSize(100, 48)); // the lines the frame points into
    QTest::newRow("lossless, frame with padded lines")
        << QList<QImage>{QImage(wide.constBits(), 64, 48, wide.bytesPerLine(), QImage::Format_RGB32), frameOf(9)}
        << QList<int>{100, 100} << lossless << 0;
    QTest::newRow("lossless, transparent band") << QList<QImage>{frameOf(11), seeThrough, frameOf(12)}
                                                << QList<int>{100, 100, 100} << lossless << 0;
    QTest::newRow("lossy") << distinct << durations << AnimatedWebpWriter::Options{false, 90, 0} << 6;
    QTest::newRow("lossy, equal neighbours, played twice")
        << QList<QImage>{a, a, b} << QList<int>{100, 200, 300} << AnimatedWebpWriter::Options{false, 75, 2} << 8;
}

void AnimatedWebpTest::writtenAnimationDecodes()
{
    QFETCH(QList<QImage>, frames);
    QFETCH(QList<int>, durations);
    QFETCH(AnimatedWebpWriter::Options, options);
    QFETCH(int, tolerance);

    const QString file = path(QStringLiteral("playback.webp"));
    {
        AnimatedWebpWriter writer(file, Small, options);
        for (qsizetype i = 0; i < frames.size(); ++i)
            writer.addFrame(frames[i], durations[i]);
        QCOMPARE(writer.frameCount(), int(frames.size()));
        writer.commit();
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("playback.webp")});

    const Decoded decoded = decode(file);
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.canvas, Small);
    QCOMPARE(decoded.storedFrames, int(decoded.frames.size()));
    QList<Shown> expected = timeline(frames, durations);
    if (expected.size() == 1) {
        // One picture is kept as a still picture: shown for good, played once.
        QCOMPARE(decoded.loopCount, 1);
        QCOMPARE(decoded.frames.size(), 1);
        expected[0].durationMs = decoded.frames[0].durationMs;
    } else {
        QCOMPARE(decoded.loopCount, options.loopCount);
    }
    const QString difference = compareTimelines(decoded.frames, expected, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void AnimatedWebpTest::saveReportsProgressAndReplacesOldFile()
{
    const QString file = path(QStringLiteral("playback.webp"));
    QVERIFY(writeBytes(file, "an older animation"));
    QList<int> drawn;
    QStringList reported;
    const bool done = saveAnimatedWebp(
        file, 4,
        [&](int i) {
            drawn << i;
            return frameOf(20 + i);
        },
        125,
        [&](int done, int total) {
            reported << QStringLiteral("%1/%2").arg(done).arg(total);
            return true;
        });
    QVERIFY(done);
    QCOMPARE(drawn, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(reported, (QStringList{"0/4", "1/4", "2/4", "3/4", "4/4"}));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("playback.webp")});
    const Decoded decoded = decode(file);
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.loopCount, 0);
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames << frameOf(20 + i);
    const QString difference = compareTimelines(decoded.frames, timeline(frames, {125, 125, 125, 125}), 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void AnimatedWebpTest::cancelKeepsOldFile_data()
{
    QTest::addColumn<Cancel>("cancel");
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("lastDrawn"); // the last frame drawn for the save; -1: none

    QTest::newRow("writer dropped after frames") << Cancel::WriterWithFrames << true << -1;
    QTest::newRow("writer dropped after frames, no old file") << Cancel::WriterWithFrames << false << -1;
    QTest::newRow("writer dropped before any frame") << Cancel::WriterWithoutFrames << true << -1;
    QTest::newRow("cancelled before the first frame") << Cancel::ProgressAtStart << true << -1;
    QTest::newRow("cancelled midway") << Cancel::ProgressMidway << true << 2;
    QTest::newRow("cancelled midway, no old file") << Cancel::ProgressMidway << false << 2;
    QTest::newRow("cancelled after the last frame") << Cancel::ProgressAtEnd << true << 4;
}

void AnimatedWebpTest::cancelKeepsOldFile()
{
    QFETCH(Cancel, cancel);
    QFETCH(bool, oldFile);
    QFETCH(int, lastDrawn);

    const QString file = path(QStringLiteral("playback.webp"));
    const QByteArray old = OldAnimation;
    if (oldFile)
        QVERIFY(writeBytes(file, old));
    const QStringList before = entries(dir.path());

    int drawn = -1;
    auto frameAt = [&](int i) {
        drawn = i;
        return frameOf(i);
    };
    switch (cancel) {
    case Cancel::WriterWithFrames: {
        AnimatedWebpWriter writer(file, Small, {});
        for (int i = 0; i < 3; ++i)
            writer.addFrame(frameOf(i), 100);
        // The new file is being made beside the old one until the writer goes.
        QCOMPARE(entries(dir.path()).size(), before.size() + 1);
        break;
    }
    case Cancel::WriterWithoutFrames: {
        AnimatedWebpWriter writer(file, Small, {});
        break;
    }
    case Cancel::ProgressAtStart:
    case Cancel::ProgressMidway:
    case Cancel::ProgressAtEnd: {
        const int stopAt = cancel == Cancel::ProgressAtStart ? 0 : cancel == Cancel::ProgressMidway ? 3 : 5;
        const bool done = saveAnimatedWebp(file, 5, frameAt, 100, [&](int done, int) { return done < stopAt; });
        QVERIFY(!done);
        break;
    }
    }
    // No frame is drawn past the cancel.
    QCOMPARE(drawn, lastDrawn);
    QCOMPARE(entries(dir.path()), before);
    if (oldFile)
        QCOMPARE(readBytes(file), old);
}

void AnimatedWebpTest::wrongInputNamesFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder missing") << "nowhere/playback.webp" << Small << Small << 100 << systemText(ENOENT);
    QTest::newRow("frame too small")
        << "playback.webp" << Small << QSize(63, 48) << 100
        << "A frame of 63 × 48 pixels does not fit an animation of 64 × 48 pixels";
    QTest::newRow("frame too tall")
        << "playback.webp" << Small << QSize(64, 49) << 100
        << "A frame of 64 × 49 pixels does not fit an animation of 64 × 48 pixels";
    QTest::newRow("no frame") << "playback.webp" << Small << QSize() << 100
                              << "A frame of 0 × 0 pixels does not fit an animation of 64 × 48 pixels";
    QTest::newRow("empty size") << "playback.webp" << QSize(0, 48) << Small << 100
                                << "An animation of 0 × 48 pixels cannot be saved as WebP, which takes 1 to 16383 "
                                   "pixels a side";
    QTest::newRow("too wide") << "playback.webp" << QSize(16384, 1) << Small << 100
                              << "An animation of 16384 × 1 pixels cannot be saved as WebP, which takes 1 to 16383 "
                                 "pixels a side";
    QTest::newRow("no time on screen") << "playback.webp" << Small << Small << 0
                                       << "A frame cannot be shown for 0 ms; WebP takes 1 to 16777215 ms";
    QTest::newRow("longer than the file counts") << "playback.webp" << Small << Small << 16777216
                                                 << "A frame cannot be shown for 16777216 ms; WebP takes 1 to "
                                                    "16777215 ms";
}

void AnimatedWebpTest::wrongInputNamesFile()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QSize, frameSize);
    QFETCH(int, durationMs);
    QFETCH(QString, reason);

    const QString file = path(name);
    const QByteArray old = "an older animation";
    const bool folderThere = QFileInfo(file).dir().exists();
    if (folderThere)
        QVERIFY(writeBytes(file, old));
    const QStringList before = entries(dir.path());

    const QString message = failureOf([&] {
        AnimatedWebpWriter writer(file, size, {});
        writer.addFrame(frameOf(1), 100); // a good frame first: the failure is in the next one
        writer.addFrame(frameSize.isEmpty() ? QImage() : frameOf(2, frameSize), durationMs);
        writer.commit();
    });
    QCOMPARE(message, QStringLiteral("Unable to write file \"%1\": %2").arg(file, reason));
    QCOMPARE(entries(dir.path()), before);
    if (folderThere)
        QCOMPARE(readBytes(file), old);
}

void AnimatedWebpTest::savedFramesThatDoNotFitNameFile_data()
{
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<int>("oddFrame"); // the frame drawn at another size; -1: none
    QTest::addColumn<QSize>("oddSize");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no frames") << 0 << -1 << QSize() << "The animation has no frames";
    QTest::newRow("a later frame of another size")
        << 5 << 3 << QSize(48, 64) << "A frame of 48 × 64 pixels does not fit an animation of 64 × 48 pixels";
    QTest::newRow("a later frame not drawn")
        << 5 << 1 << QSize() << "A frame of 0 × 0 pixels does not fit an animation of 64 × 48 pixels";
    QTest::newRow("the first frame not drawn")
        << 5 << 0 << QSize()
        << "An animation of 0 × 0 pixels cannot be saved as WebP, which takes 1 to 16383 pixels a side";
}

void AnimatedWebpTest::savedFramesThatDoNotFitNameFile()
{
    QFETCH(int, frameCount);
    QFETCH(int, oddFrame);
    QFETCH(QSize, oddSize);
    QFETCH(QString, reason);

    const QString file = path(QStringLiteral("playback.webp"));
    QVERIFY(writeBytes(file, OldAnimation));
    const QStringList before = entries(dir.path());
    const QString message = failureOf([&] {
        saveAnimatedWebp(
            file, frameCount,
            [&](int i) { return i != oddFrame ? frameOf(i) : oddSize.isEmpty() ? QImage() : frameOf(i, oddSize); },
            100, {});
    });
    QCOMPARE(message, QStringLiteral("Unable to write file \"%1\": %2").arg(file, reason));
    QCOMPARE(readBytes(file), OldAnimation);
    QCOMPARE(entries(dir.path()), before);
}

void AnimatedWebpTest::refusedWriteKeepsOldFile_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("error");

    QTest::newRow("past the file-size limit") << Refusal::FileSizeLimit << EFBIG;
    QTest::newRow("on a full disk") << Refusal::FullDisk << ENOSPC;
}

void AnimatedWebpTest::refusedWriteKeepsOldFile()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, error);

    const QString folder = path(QStringLiteral("data"));
    QVERIFY(QDir().mkdir(folder));
    std::optional<TmpfsMount> disk;
    if (refusal == Refusal::FullDisk) {
        disk.emplace(folder, "size=64k");
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN): ") +
                             disk->error()));
    }
    const QString file = folder + QStringLiteral("/playback.webp");
    const QByteArray old = OldAnimation;
    QVERIFY(writeBytes(file, old));
    const QStringList before = entries(folder);

    QString message;
    {
        // Four frames of noise, some 200 KB: more than the small disk or the
        // limit takes. The frames are encoded before anything is written, so the
        // refusal comes while the animation is written out.
        std::optional<FileSizeLimit> sizeLimit;
        if (refusal == Refusal::FileSizeLimit) {
            sizeLimit.emplace(16 * 1024);
            if (!sizeLimit->active())
                QSKIP("cannot lower the file-size limit here");
        }
        message = failureOf([&] {
            saveAnimatedWebp(file, 4, [](int i) { return noiseFrame(128, 7u + quint32(i)); }, 100, {});
        });
    }
    QCOMPARE(message, QStringLiteral("Unable to write file \"%1\": %2").arg(file, systemText(error)));
    QCOMPARE(readBytes(file), old);
    QCOMPARE(entries(folder), before);
}

QTEST_GUILESS_MAIN(AnimatedWebpTest)
#include "AnimatedWebpTest.moc"
