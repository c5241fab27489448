// A spot file seen through its index of line starts: the lines must be exactly
// those that loadTextList gives (CR LF, LF and CR, a final break adding no line,
// invalid UTF-8 as U+FFFD), whether the file is held in memory or read on demand
// in blocks of any size, with line breaks and characters split across blocks.

#include "geodesy/ShortText.h"
#include "platform/TextLineFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace kovrim;
using platform::Decoding;
using platform::TextLineFile;

namespace {

struct Mode {
    const char* name;
    qint64 inMemoryLimit;
    qint64 blockBytes;
};
// Block sizes of 1 to 3 bytes split every CR LF and every character somewhere.
const Mode Modes[] = {{"in memory", qint64(1) << 30, 1 << 20},
                      {"on demand, 1-byte blocks", 0, 1},
                      {"on demand, 2-byte blocks", 0, 2},
                      {"on demand, 3-byte blocks", 0, 3},
                      {"on demand, 7-byte blocks", 0, 7},
                      {"on demand, large blocks", 0, 1 << 20}};

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString name = dir.filePath(QStringLiteral("t1.txt"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return name;
}

/// Compares every line, its head and what the index showed of it with the lines
/// loadTextList makes of the same bytes. Returns an empty text when all agree.
QString differences(const QByteArray& bytes, const Mode& mode, qsizetype headBytes)
{
    QTemporaryDir dir;
    const QString name = writeFile(dir, bytes);
    const QStringList expected = platform::splitTextLines(bytes, Decoding::Utf8);
    QList<QByteArray> heads;
    TextLineFile::Options options;
    options.decoding = Decoding::Utf8;
    options.inMemoryLimit = mode.inMemoryLimit;
    options.blockBytes = mode.blockBytes;
    options.headBytes = headBytes;
    options.visitLine = [&heads](qsizetype line, QByteArrayView head) {
        if (line != heads.size())
            qFatal("lines shown out of order");
        heads << head.toByteArray();
    };
    const auto lines = TextLineFile::open(name, options);
    if (lines->readsOnDemand() != (mode.inMemoryLimit < bytes.size()))
        return QStringLiteral("read on demand: %1").arg(lines->readsOnDemand());
    if (lines->count() != expected.size() || heads.size() != expected.size())
        return QStringLiteral("%1 lines, %2 heads, expected %3").arg(lines->count()).arg(heads.size()).arg(expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (lines->text(i) != expected[i])
            return QStringLiteral("line %1: \"%2\" instead of \"%3\"").arg(i).arg(lines->text(i), expected[i]);
        const QByteArray raw = lines->bytes(i);
        if (heads[i] != raw.left(headBytes))
            return QStringLiteral("head of line %1").arg(i);
        if (lines->bytes(i, 2) != raw.left(2))
            return QStringLiteral("first bytes of line %1").arg(i);
        const std::string text = expected[i].toStdString();
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(255)})
            if (lines->textHead(i, cut) != std::string(CutWholeCharacters(text, cut)))
                return QStringLiteral("text head of line %1 at %2").arg(i).arg(cut);
    }
    return {};
}

} // namespace

class TextLineFileTest : public QObject {
    Q_OBJECT

private slots:
    void splitsAsLoadTextList_data();
    void splitsAsLoadTextList();
    void randomTextSplitsAsLoadTextList();
    void longLineReadOnlyAsFarAsAsked();
    void shrunkFileGivesShorterLines();
    void progressReachesTheSize();
    void missingFileNamesIt();
};

void TextLineFileTest::splitsAsLoadTextList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n");
    QTest::newRow("LF") << QByteArray("ab\ncd\n");
    QTest::newRow("CR") << QByteArray("ab\rcd\r");
    QTest::newRow("no final break") << QByteArray("ab\r\ncd");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nab\n\n\rcd\r\r\n");
    QTest::newRow("CR then CR LF is two lines") << QByteArray("ab\r\r\ncd");
    QTest::newRow("LF then CR is two breaks") << QByteArray("ab\n\rcd");
    QTest::newRow("only a break") << QByteArray("\r\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("one character") << QByteArray("x");
    QTest::newRow("invalid UTF-8 and a split character")
        << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xFF\xFE ok\r\n\xC3\r\nend \xE2\x82\xAC");
    QTest::newRow("NUL bytes stay in the line") << QByteArray("a\0b\r\nc", 6);
}

void TextLineFileTest::splitsAsLoadTextList()
{
    QFETCH(QByteArray, bytes);
    for (const Mode& mode : Modes)
        for (qsizetype head : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(4096)}) {
            const QString problem = differences(bytes, mode, head);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("%1, head %2: %3").arg(mode.name).arg(head).arg(problem)));
        }
}

void TextLineFileTest::randomTextSplitsAsLoadTextList()
{
    // Breaks, letters and the bytes of two-byte characters in every order.
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', char(0xC3), char(0xA9), char(0xFF), ' '};
    std::mt19937 rng(20180304);
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 1), length(0, 40);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        for (int n = length(rng); n > 0; --n)
            bytes += alphabet[pick(rng)];
        const Mode& mode = Modes[std::size_t(round) % std::size(Modes)];
        const QString problem = differences(bytes, mode, 2);
        QVERIFY2(problem.isEmpty(),
                 qPrintable(QStringLiteral("%1, bytes %2: %3").arg(mode.name, QString::fromLatin1(bytes.toHex()), problem)));
    }
}

void TextLineFileTest::longLineReadOnlyAsFarAsAsked()
{
    // A line much longer than the read window, with characters of 2 and 3 bytes.
    QByteArray longLine;
    for (int i = 0; i < 20000; ++i)
        longLine += i % 3 == 0 ? QByteArray("\xC3\xA9") : i % 3 == 1 ? QByteArray("\xE2\x82\xAC") : QByteArray("x");
    QTemporaryDir dir;
    const QString name = writeFile(dir, "first\r\n" + longLine + "\r\nlast\r\n");
    TextLineFile::Options options;
    options.decoding = Decoding::Utf8;
    options.inMemoryLimit = 0;
    options.blockBytes = 64;
    const auto lines = TextLineFile::open(name, options);
    QCOMPARE(lines->count(), 3);
    QCOMPARE(lines->bytes(1), longLine);
    QCOMPARE(lines->bytes(1, 100), longLine.left(100));
    const std::string text = QString::fromUtf8(longLine).toStdString();
    for (std::size_t cut : {std::size_t(255), std::size_t(256), std::size_t(257), std::size_t(4096)})
        QCOMPARE(lines->textHead(1, cut), std::string(CutWholeCharacters(text, cut)));
    QCOMPARE(lines->text(2), QStringLiteral("last"));
    QCOMPARE(lines->text(0), QStringLiteral("first"));
}

void TextLineFileTest::shrunkFileGivesShorterLines()
{
    // Another program may cut the file short while it is shown; the lines that are
    // gone read as empty instead of failing.
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    const QString name = writeFile(dir, bytes);
    TextLineFile::Options options;
    options.inMemoryLimit = 0;
    options.blockBytes = 32;
    const auto lines = TextLineFile::open(name, options);
    QCOMPARE(lines->count(), 100);
    QCOMPARE(lines->text(99), QStringLiteral("line 99"));
    QVERIFY(QFile::resize(name, 10)); // "line 0\r\nli"
    QCOMPARE(lines->text(0), QStringLiteral("line 0"));
    QCOMPARE(lines->text(1), QStringLiteral("li"));
    QCOMPARE(lines->text(50), QString());
    QCOMPARE(lines->textHead(99, 255), std::string());
}

void TextLineFileTest::progressReachesTheSize()
{
    QTemporaryDir dir;
    const QByteArray bytes(1000, 'x');
    const QString name = writeFile(dir, bytes + "\n" + bytes);
    QList<qint64> done;
    TextLineFile::Options options;
    options.inMemoryLimit = 0;
    options.blockBytes = 300;
    options.progress = [&done](qint64 d, qint64 total) {
        QCOMPARE(total, qint64(2001));
        done << d;
    };
    TextLineFile::open(name, options);
    QCOMPARE(done, (QList<qint64>{300, 600, 900, 1200, 1500, 1800, 2001}));
}

void TextLineFileTest::missingFileNamesIt()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t2.txt"));
    try {
        TextLineFile::open(name, Decoding::Utf8);
        QFAIL("a missing file was opened");
    } catch (const platform::PlatformError& e) {
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
    }
}

QTEST_APPLESS_MAIN(TextLineFileTest)
#include "TextLineFileTest.moc"
