// A spot file seen through its index of line starts: the lines must be exactly
// those that loadTextList gives (CR LF, LF and CR, a final break adding no line,
// invalid UTF-8 as U+FFFD), whether the file is held in memory or read on demand
// in blocks of any size, with line breaks and characters split across blocks.

#include "geodesy/ShortText.h"
#include "platform/TextLineFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <numeric>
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

/// The lines of `bytes` as plainly as they can be told: CR LF, LF and CR each end
/// one, and a final break adds none.
QList<QByteArray> referenceLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    QByteArray line;
    bool open = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines << line;
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines << line;
    return lines;
}

/// Where each line of `bytes` starts, as referenceLines splits it.
QList<qsizetype> referenceStarts(const QByteArray& bytes)
{
    QList<qsizetype> starts;
    qsizetype at = 0;
    for (const QByteArray& line : referenceLines(bytes)) {
        starts << at;
        at += line.size();
        if (at < bytes.size())
            at += bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
    }
    return starts;
}

std::unique_ptr<TextLineFile> openIn(const QString& name, const Mode& mode)
{
    TextLineFile::Options options;
    options.inMemoryLimit = mode.inMemoryLimit;
    options.blockBytes = mode.blockBytes;
    return TextLineFile::open(name, options);
}

/// Line numbers in the orders that matter to the kept starts: in order, backward,
/// at random, and in short runs forward from random lines (as a list repaints).
std::vector<std::pair<QString, std::vector<qsizetype>>> readingOrders(qsizetype count)
{
    std::vector<qsizetype> forward(std::size_t(count), 0), backward, random, runs;
    std::iota(forward.begin(), forward.end(), qsizetype(0));
    backward.assign(forward.rbegin(), forward.rend());
    random = forward;
    std::mt19937 rng(64);
    std::shuffle(random.begin(), random.end(), rng);
    for (std::size_t r = 0; count > 0 && r < 40; ++r) {
        const qsizetype from = std::uniform_int_distribution<qsizetype>(0, count - 1)(rng);
        for (qsizetype i = from; i < std::min(count, from + 20); ++i)
            runs.push_back(i);
    }
    return {{QStringLiteral("forward"), forward},
            {QStringLiteral("backward"), backward},
            {QStringLiteral("random"), random},
            {QStringLiteral("runs"), runs}};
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
    void keptStartsGiveEveryLine_data();
    void keptStartsGiveEveryLine();
    void headIsAViewOfTheLine();
    void shrunkOrGrownFileAcrossKeptStarts();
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

void TextLineFileTest::keptStartsGiveEveryLine_data()
{
    // Hundreds of lines, so that many lines lie between two kept starts and the
    // blocks split breaks at those starts too.
    QTest::addColumn<QByteArray>("bytes");
    QByteArray crlf, cr, breaks, noFinal, longLines, mixed;
    for (int i = 0; i < 200; ++i) {
        crlf += QByteArray(i % 11, char('a' + i % 26)) + "\r\n";
        cr += QByteArray(i % 3, 'c') + "\r";
        noFinal += "row " + QByteArray::number(i) + (i % 2 ? "\n" : "\r\n");
        longLines += QByteArray(40 + (i * 37) % 160, char('A' + i % 26)) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    noFinal += "last";
    longLines += QByteArray(5000, 'L') + "\r\n" + QByteArray(3, 'x');
    breaks = QByteArray(70, '\n') + QByteArray("\r\n").repeated(70) + QByteArray(70, '\r') + QByteArray("\n\r").repeated(40);
    std::mt19937 rng(1978);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', ' '};
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 1);
    for (int i = 0; i < 700; ++i)
        mixed += alphabet[pick(rng)];
    QTest::newRow("CR LF, lines of every short length") << crlf;
    QTest::newRow("CR only, empty lines among them") << cr;
    QTest::newRow("nothing but breaks of every kind") << breaks;
    QTest::newRow("no final break") << noFinal;
    QTest::newRow("lines longer than a block, one longer than any") << longLines;
    QTest::newRow("breaks and letters at random") << mixed;
    // Line 63 ends with CR, line 64 is empty and ends with CR LF, the kept start
    // of line 64 falling on a CR whose LF follows.
    QTest::newRow("CR then CR LF where a start is kept")
        << QByteArray("a\n").repeated(63) + "b\r\r\nc\n" + QByteArray("d\r").repeated(70);
}

void TextLineFileTest::keptStartsGiveEveryLine()
{
    QFETCH(QByteArray, bytes);
    const QList<QByteArray> expected = referenceLines(bytes);
    QVERIFY(expected.size() > 2 * (qsizetype(1) << TextLineFile::MarkBits));
    QTemporaryDir dir;
    const QString name = writeFile(dir, bytes);
    const Mode modes[] = {Modes[0], Modes[2], Modes[3], Modes[4], {"on demand, 64-byte blocks", 0, 64}, Modes[5]};
    for (const Mode& mode : modes) {
        for (const auto& [order, lines] : readingOrders(expected.size())) {
            // A fresh file for each order, so that no order is read with what an
            // earlier one left known.
            const auto file = openIn(name, mode);
            QCOMPARE(file->count(), expected.size());
            QByteArray scratch;
            qsizetype step = 0;
            for (const qsizetype i : lines) {
                const QByteArray& line = expected[i];
                // Whole lines and heads of several lengths in turn, each also after a
                // look at only the first bytes of the line.
                bool same = true;
                switch (step++ % 4) {
                case 0:
                    same = file->bytes(i) == line;
                    break;
                case 1:
                    same = file->head(i, -1, scratch) == line;
                    break;
                case 2:
                    same = file->head(i, 3, scratch) == line.left(3) && file->head(i, 100, scratch) == line.left(100);
                    break;
                default:
                    same = file->head(i, 0, scratch).isEmpty() && file->bytes(i, 1) == line.left(1) &&
                           file->bytes(i) == line;
                    break;
                }
                if (!same)
                    QFAIL(qPrintable(QStringLiteral("%1, %2, line %3").arg(mode.name, order).arg(i)));
            }
        }
    }
}

void TextLineFileTest::headIsAViewOfTheLine()
{
    // Short lines are views of the window (or of the text in memory), so reading
    // them in order needs no storage of the caller's; a line longer than the window
    // comes in the caller's scratch, and a head of it that fits does not.
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "spot row " + QByteArray::number(i) + "\r\n";
    const QByteArray longLine(10000, 'x');
    bytes += longLine + "\nend";
    QTemporaryDir dir;
    const QString name = writeFile(dir, bytes);
    for (const Mode& mode : {Modes[0], Mode{"on demand, 4096-byte blocks", 0, 4096}}) {
        const auto file = openIn(name, mode);
        QCOMPARE(file->count(), 1002);
        QByteArray scratch;
        for (qsizetype i = 0; i < 1000; ++i) {
            const QByteArrayView line = file->head(i, 4096, scratch);
            QVERIFY2(line == "spot row " + QByteArray::number(i), mode.name);
            QVERIFY2(scratch.isNull(), mode.name);
            QVERIFY2(file->head(i, 4, scratch) == "spot", mode.name);
        }
        QCOMPARE(file->head(1000, 4096, scratch).toByteArray(), longLine.left(4096));
        QVERIFY(scratch.isNull());
        const QByteArrayView whole = file->head(1000, -1, scratch);
        QCOMPARE(whole.toByteArray(), longLine);
        QCOMPARE(whole.data() == scratch.constData(), file->readsOnDemand());
        QCOMPARE(file->head(1001, -1, scratch).toByteArray(), QByteArray("end"));
        // textHead cuts as before, whichever way the line is read.
        QCOMPARE(file->textHead(999, 255), std::string("spot row 999"));
        QCOMPARE(file->textHead(1000, 255), std::string(255, 'x'));
    }
}

void TextLineFileTest::shrunkOrGrownFileAcrossKeptStarts()
{
    // A file cut short while it is shown gives of each line what is still there,
    // exactly as when every start was kept: its text up to the cut, and nothing
    // for the lines that began after it. A file that grew gives the lines it had.
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "line " + QByteArray::number(i) + (i % 5 == 0 ? "\n" : "\r\n");
    bytes += "last";
    const QList<QByteArray> lines = referenceLines(bytes);
    const QList<qsizetype> starts = referenceStarts(bytes);
    QCOMPARE(lines.size(), 301);
    const qsizetype cuts[] = {0, 5, starts[64], starts[128] - 1, starts[130] + 3, starts[299] - 1, bytes.size() - 1};
    QTemporaryDir dir;
    for (const Mode& mode : {Modes[4], Modes[5]}) {
        for (const qsizetype cut : cuts) {
            const QString name = writeFile(dir, bytes);
            const auto file = openIn(name, mode);
            QVERIFY(QFile::resize(name, cut));
            for (const auto& [order, indexes] : readingOrders(lines.size()))
                for (const qsizetype i : indexes)
                    if (file->bytes(i) != lines[i].left(std::max<qsizetype>(0, cut - starts[i])))
                        QFAIL(qPrintable(QStringLiteral("%1, cut at %2, %3, line %4").arg(mode.name).arg(cut).arg(order).arg(i)));
        }
        const QString name = writeFile(dir, bytes);
        const auto file = openIn(name, mode);
        QFile grown(name);
        QVERIFY(grown.open(QIODevice::Append) && grown.write(" goes on\r\nand more\r\n") > 0);
        grown.close();
        for (const auto& [order, indexes] : readingOrders(lines.size()))
            for (const qsizetype i : indexes)
                if (file->bytes(i) != lines[i])
                    QFAIL(qPrintable(QStringLiteral("%1, grown, %2, line %3").arg(mode.name, order).arg(i)));
    }
}

QTEST_APPLESS_MAIN(TextLineFileTest)
#include "TextLineFileTest.moc"
