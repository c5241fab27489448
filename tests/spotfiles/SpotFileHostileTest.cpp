// Spot files that are not what their names promise, met where the user meets
// them: choosing file "1". A named pipe must not block, a device must not be read
// for ever, and a file of one enormous line must load at once, show a cut line
// and give "1" exactly what the line's first bytes give.

#include "SpecialFiles.h"
#include "SpotWindowSession.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

using namespace spotfiles;
using kovrim::test::makeSpecial;
using kovrim::test::peakMemoryMb;
using kovrim::test::Special;
using kovrim::test::Watchdog;

Q_DECLARE_METATYPE(Special)

namespace {

/// What the list shows for a line.
QString shownLine(const kovrim::TForm01& w, int row)
{
    const QAbstractItemModel* model = w.ListBox1->model();
    return model->data(model->index(row, 0), Qt::DisplayRole).toString();
}

/// Writes the row followed by `padding` bytes of 'x' and a line break, in blocks,
/// so that the test itself does not hold the file in memory.
void writeLongLine(const QString& path, const QByteArray& row, qint64 padding)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(row) == row.size());
    const QByteArray block(1 << 20, 'x');
    for (qint64 left = padding; left > 0; left -= block.size())
        QVERIFY(file.write(block.constData(), std::min<qint64>(left, block.size())) > 0);
    QVERIFY(file.write("\r\n") == 2);
}

struct Outcome {
    std::map<QString, QString> captions;
    QImage map;
    int markers = 0;
    QStringList errors;
};

/// Chooses file "1" and presses "1" once.
Outcome chooseAndProcess(WindowSession& s)
{
    kovrim::TForm01& w = s.w();
    {
        const Watchdog watchdog("choosing file 1");
        s.select(w.RB1);
    }
    s.pressOne();
    return {s.captions(), w.Image2->bitmap().copy(), w.Markers.count(), s.errors};
}

} // namespace

class SpotFileHostileTest : public QObject {
    Q_OBJECT

private slots:
    void specialFile_data();
    void specialFile();
    void oneEnormousLine();
    void longLinesShownCut_data();
    void longLinesShownCut();
};

void SpotFileHostileTest::specialFile_data()
{
    QTest::addColumn<Special>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("named pipe") << Special::Fifo << QStringLiteral("Is a named pipe (FIFO), not a regular file");
    QTest::newRow("folder") << Special::Folder << QStringLiteral("Is a directory");
    QTest::newRow("socket") << Special::Socket << QStringLiteral("Is a socket, not a regular file");
    QTest::newRow("link to /dev/zero") << Special::LinkToDevZero
                                       << QStringLiteral("Is a character device, not a regular file");
}

void SpotFileHostileTest::specialFile()
{
    QFETCH(Special, kind);
    QFETCH(QString, reason);

    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots(QStringLiteral("t2.txt"), {ExampleRow});
    s.select(w.RB2);
    QCOMPARE(w.ListBox1->count(), 1);
    QVERIFY(makeSpecial(QStringLiteral("t1.txt"), kind));

    const long before = peakMemoryMb();
    {
        const Watchdog watchdog("choosing file 1");
        s.select(w.RB1);
    }
    QCOMPARE(s.errors, QStringList{QStringLiteral("Unable to open file \"t1.txt\": ") + reason});
    QVERIFY2(peakMemoryMb() - before < 64, "the file was read");
    // As for a missing file: the list is empty and the window goes on.
    QCOMPARE(w.ListBox1->count(), 0);
    s.errors.clear();
    s.select(w.RB2);
    QCOMPARE(w.ListBox1->count(), 1);
    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
}

void SpotFileHostileTest::oneEnormousLine()
{
    // A spot row followed by 100 MB more on the same line.
    const qint64 padding = qint64(100) << 20;
    Outcome enormous;
    {
        WindowSession s;
        writeLongLine(s.path(QStringLiteral("t1.txt")), ExampleRow + ' ', padding);
        const long before = peakMemoryMb();
        enormous = chooseAndProcess(s);
        const long grown = peakMemoryMb() - before;
        // Far less than the file: only the line index and a read window are held.
        QVERIFY2(grown < 64, qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grown)));

        kovrim::TForm01& w = s.w();
        QCOMPARE(w.ListBox1->count(), 1);
        const QString shown = shownLine(w, 0);
        QCOMPARE(shown.size(), 1001);
        QVERIFY(shown.startsWith(QString::fromLatin1(ExampleRow + " xxx")));
        QCOMPARE(shown.back(), QChar(0x2026));
        // The line itself is kept as read.
        QCOMPARE(w.ListBox1->line(0).size(), ExampleRow.size() + 1 + padding);
    }

    // The spot routines read the line's first 255 bytes: a file holding only those
    // gives the same captions, the same map and the same markers.
    Outcome cut;
    {
        WindowSession s;
        writeLongLine(s.path(QStringLiteral("t1.txt")), ExampleRow + ' ', 255 - ExampleRow.size() - 1);
        cut = chooseAndProcess(s);
    }
    QCOMPARE(enormous.errors, cut.errors);
    QCOMPARE(enormous.captions, cut.captions);
    QCOMPARE(enormous.markers, cut.markers);
    QVERIFY(enormous.map == cut.map);
}

void SpotFileHostileTest::longLinesShownCut_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown");

    const QString a1000(1000, u'a');
    const QString euro = QString(QChar(0x20AC));
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    QTest::newRow("1000 characters: whole") << QByteArray(1000, 'a') << a1000;
    QTest::newRow("1001 characters: cut") << QByteArray(1001, 'a') << a1000 + QChar(0x2026);
    QTest::newRow("1000 three-byte characters: whole") << euro.repeated(1000).toUtf8() << euro.repeated(1000);
    QTest::newRow("1001 three-byte characters: cut")
        << euro.repeated(1001).toUtf8() << euro.repeated(1000) + QChar(0x2026);
    // 999 units and a character of two: the pair is not split.
    QTest::newRow("four-byte character at the cut")
        << (QByteArray(999, 'a') + clef.toUtf8() + "b") << QString(999, u'a') + QChar(0x2026);
    QTest::newRow("four-byte character ends at the cut")
        << (QByteArray(998, 'a') + clef.toUtf8()) << QString(998, u'a') + clef;
}

void SpotFileHostileTest::longLinesShownCut()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);

    WindowSession s;
    // Larger than what is held in memory too, so that both ways of reading are met.
    s.writeFile(QStringLiteral("t1.txt"), ExampleRow + "\r\n" + line + "\r\n" + QByteArray(17 << 20, 'y'));
    s.select(s.w().RB1);
    QCOMPARE(shownLine(s.w(), 1), shown);
    QCOMPARE(shownLine(s.w(), 0), QString::fromLatin1(ExampleRow));
    QCOMPARE(s.w().ListBox1->line(1), QString::fromUtf8(line));

    s.writeFile(QStringLiteral("t2.txt"), line);
    s.select(s.w().RB2);
    QCOMPARE(shownLine(s.w(), 0), shown);
}

QTEST_MAIN(SpotFileHostileTest)
#include "SpotFileHostileTest.moc"
