// The history of typed locators: how the calculate command files an entry, the
// F2 key, and the history file across a restart. Expected lists are written out
// by hand from the rules: the entry is upper-cased (a..z only) and cut to 127
// bytes, the last item equal to it after upper-casing is moved to the top, a new
// entry pushes out item 101 only, and the list is written with CR LF at close
// only if it is not empty and was read in the first place.

#include "WindowFixture.h"

#include <QLineEdit>

#include <unistd.h>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QString HistoryFile = QStringLiteral("morleskentries.txt");

void writeHome(const WorkFolder& folder)
{
    folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31")});
}

QStringList numberedEntries(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QStringLiteral("JN78 Q%1").arg(i, 3, 10, QLatin1Char('0'));
    return items;
}

void pressF2(TForm01& w) { pressKey(w.EntryCombobox, Qt::Key_F2); }

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void fileOrder_data();
    void fileOrder();
    void entryFiled_data();
    void entryFiled();
    void longListLosesItem101_data();
    void longListLosesItem101();
    void typedTextIsNotCompleted();
    void survivesRestart();
    void bytesOfOtherEncodingsKept_data();
    void bytesOfOtherEncodingsKept();
    void emptyListLeavesFileAlone();
    void unreadableFileNeverOverwritten_data();
    void unreadableFileNeverOverwritten();
    void f2RemovesCalculatedEntry();
    void f2WithoutSelectionDoesNothing();
};

void HistoryTest::fileOrder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("CR LF") << QByteArray("QF22\r\nFN20\r\nJN78\r\n") << QStringList{"QF22", "FN20", "JN78"};
    QTest::newRow("LF and CR") << QByteArray("QF22\nFN20\rJN78") << QStringList{"QF22", "FN20", "JN78"};
    QTest::newRow("empty line kept") << QByteArray("QF22\r\n\r\nJN78\r\n") << QStringList{"QF22", "", "JN78"};
    QTest::newRow("UTF-8 description") << QByteArray("JN78 Q1AAA Zürich\r\n") << QStringList{QStringLiteral("JN78 Q1AAA Zürich")};
}

void HistoryTest::fileOrder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);

    WindowSession s;
    writeHome(s.folder);
    s.folder.writeBytes(HistoryFile, bytes);
    TForm01& w = s.open();

    QCOMPARE(comboItems(w.EntryCombobox), items);
    QCOMPARE(w.EntryCombobox->currentText(), QString());
}

void HistoryTest::entryFiled_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("typed"); // one calculation each
    QTest::addColumn<QStringList>("after");

    QTest::newRow("new entry on top, description kept")
        << QStringList{"QF22"} << QStringList{"fn20 test"} << QStringList{"FN20 TEST", "QF22"};
    QTest::newRow("same entry twice is one item")
        << QStringList{"QF22"} << QStringList{"FN20", "FN20"} << QStringList{"FN20", "QF22"};
    QTest::newRow("known entry moves to the top")
        << QStringList{"QF22", "FN20", "JN78"} << QStringList{"JN78"} << QStringList{"JN78", "QF22", "FN20"};
    QTest::newRow("other letter case matches")
        << QStringList{"FN20 Q1AAA", "QF22"} << QStringList{"fn20 q1aaa"} << QStringList{"FN20 Q1AAA", "QF22"};
    QTest::newRow("lower-case item from the file matches")
        << QStringList{"QF22", "fn20 q1aaa"} << QStringList{"FN20 Q1AAA"} << QStringList{"FN20 Q1AAA", "QF22"};
    QTest::newRow("last of two matches is the one removed")
        << QStringList{"JN78", "QF22", "jn78"} << QStringList{"JN78"} << QStringList{"JN78", "JN78", "QF22"};
    QTest::newRow("a different description is another entry")
        << QStringList{"FN20 Q1AAA"} << QStringList{"FN20 Q9ZZZ"} << QStringList{"FN20 Q9ZZZ", "FN20 Q1AAA"};
    QTest::newRow("non-ASCII letters stay as typed")
        << QStringList{} << QStringList{QStringLiteral("jn78 q1aaa zürich")} << QStringList{QStringLiteral("JN78 Q1AAA ZüRICH")};
    QTest::newRow("empty entry is filed as an empty item")
        << QStringList{"QF22"} << QStringList{""} << QStringList{"", "QF22"};
    QTest::newRow("entry cut to 127 characters")
        << QStringList{} << QStringList{QStringLiteral("jo31 ") + QString(200, u'q')}
        << QStringList{QStringLiteral("JO31 ") + QString(122, u'Q')};
    // 5 + 61 × 2 bytes = 127: the two-byte letters count twice, so the tail goes.
    QTest::newRow("cut counts UTF-8 bytes")
        << QStringList{} << QStringList{QStringLiteral("jo31 ") + QString(61, u'ü') + QStringLiteral("tail")}
        << QStringList{QStringLiteral("JO31 ") + QString(61, u'ü')};
    // 5 + 60 × 2 + 1 = 126 bytes; the next ü would take bytes 127 and 128, so the
    // cut leaves it out whole instead of keeping half of it.
    QTest::newRow("cut never splits a character")
        << QStringList{} << QStringList{QStringLiteral("jo31 ") + QString(60, u'ü') + QStringLiteral("xü tail")}
        << QStringList{QStringLiteral("JO31 ") + QString(60, u'ü') + QStringLiteral("X")};
    QTest::newRow("rejected entry leaves the history")
        << QStringList{"QF22"} << QStringList{"FN2!"} << QStringList{"QF22"};
}

void HistoryTest::entryFiled()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, after);

    WindowSession s;
    writeHome(s.folder);
    s.folder.writeLines(HistoryFile, before);
    TForm01& w = s.open();

    for (const QString& entry : typed)
        calculate(w, entry);

    QCOMPARE(comboItems(w.EntryCombobox), after);
    if (!after.isEmpty() && after != before)
        QCOMPARE(w.EntryCombobox->currentText(), after.front());
}

void HistoryTest::longListLosesItem101_data()
{
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("kept");

    QTest::newRow("99 items grow to 100") << 99 << 100;
    QTest::newRow("100 items stay 100") << 100 << 100;
    QTest::newRow("105 items from the file stay 105") << 105 << 105;
}

void HistoryTest::longListLosesItem101()
{
    QFETCH(int, loaded);
    QFETCH(int, kept);

    WindowSession s;
    writeHome(s.folder);
    const QStringList old = numberedEntries(loaded);
    s.folder.writeLines(HistoryFile, old);
    TForm01& w = s.open();

    calculate(w, QStringLiteral("FN20 NEW"));

    QStringList expected = QStringList{QStringLiteral("FN20 NEW")} + old;
    if (expected.size() > 100)
        expected.removeAt(100); // only the item now at position 101 goes
    QCOMPARE(expected.size(), kept);
    QCOMPARE(comboItems(w.EntryCombobox), expected);
}

void HistoryTest::typedTextIsNotCompleted()
{
    // The field takes what was typed: a history item that begins with the same
    // letters must not be filled in behind the user's back.
    WindowSession s;
    writeHome(s.folder);
    s.folder.writeLines(HistoryFile, {QStringLiteral("FN20 Q1AAA")});
    TForm01& w = s.open();

    calculate(w, QStringLiteral("FN20"));

    QCOMPARE(comboItems(w.EntryCombobox), (QStringList{QStringLiteral("FN20"), QStringLiteral("FN20 Q1AAA")}));
}

void HistoryTest::survivesRestart()
{
    WindowSession s;
    writeHome(s.folder);
    TForm01& first = s.open(); // first start: no history yet
    QCOMPARE(s.boxes.errors.size(), 1);
    calculate(first, QStringLiteral("JN78"));
    calculate(first, QStringLiteral("fn20 q1aaa"));
    calculate(first, QStringLiteral("QF22"));
    s.close();

    QCOMPARE(s.folder.readBytes(HistoryFile), QByteArray("QF22\r\nFN20 Q1AAA\r\nJN78\r\n"));

    TForm01& second = s.open();
    QCOMPARE(comboItems(second.EntryCombobox),
             (QStringList{QStringLiteral("QF22"), QStringLiteral("FN20 Q1AAA"), QStringLiteral("JN78")}));
    QCOMPARE(s.boxes.errors.size(), 1);
}

void HistoryTest::bytesOfOtherEncodingsKept_data()
{
    QTest::addColumn<QString>("typed"); // calculated before closing; empty: nothing
    QTest::addColumn<QByteArray>("added");

    QTest::newRow("nothing calculated") << QString() << QByteArray();
    QTest::newRow("a new entry on top") << QStringLiteral("fn20") << QByteArray("FN20\r\n");
}

// A history saved by an editor in an 8-bit encoding: entries the user did not
// type are written back byte for byte.
void HistoryTest::bytesOfOtherEncodingsKept()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, added);

    const QByteArray file("JN58 M\xfcnchen\r\nJO31 \x93" "club\x94\r\nQF22\r\n");
    WindowSession s;
    writeHome(s.folder);
    s.folder.writeBytes(HistoryFile, file);
    TForm01& w = s.open();
    QCOMPARE(w.EntryCombobox->count(), 3);
    QVERIFY(w.EntryCombobox->itemText(0).startsWith(QStringLiteral("JN58 M")));
    if (!typed.isEmpty())
        calculate(w, typed);
    s.close();

    QCOMPARE(s.folder.readBytes(HistoryFile), added + file);
}

void HistoryTest::emptyListLeavesFileAlone()
{
    WindowSession s;
    writeHome(s.folder);
    s.folder.writeLines(HistoryFile, {QStringLiteral("QF22")});
    TForm01& w = s.open();

    w.EntryCombobox->setCurrentIndex(0);
    pressF2(w);
    QCOMPARE(w.EntryCombobox->count(), 0);
    s.close();

    QCOMPARE(s.folder.readBytes(HistoryFile), QByteArray("QF22\r\n"));
    QCOMPARE(s.boxes.errors, QStringList{});
}

void HistoryTest::unreadableFileNeverOverwritten_data()
{
    QTest::addColumn<bool>("byPermission");
    QTest::newRow("a folder in its place") << false;
    QTest::newRow("no read permission") << true;
}

void HistoryTest::unreadableFileNeverOverwritten()
{
    QFETCH(bool, byPermission);
    if (byPermission && ::geteuid() == 0)
        QSKIP("root reads any file");

    WindowSession s;
    writeHome(s.folder);
    const QByteArray original("QF22\r\nJN78\r\n");
    if (byPermission) {
        s.folder.writeBytes(HistoryFile, original);
        QVERIFY(QFile::setPermissions(s.folder.filePath(HistoryFile), QFileDevice::WriteOwner));
    } else {
        QVERIFY(QDir(s.folder.path()).mkdir(HistoryFile));
    }
    TForm01& w = s.open();
    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.front().contains(HistoryFile), qPrintable(s.boxes.errors.front()));

    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(comboItems(w.EntryCombobox), QStringList{QStringLiteral("FN20")});
    s.close();

    // Nothing was tried at close: no second error, the old content is still there.
    QCOMPARE(s.boxes.errors.size(), 1);
    if (byPermission) {
        QVERIFY(QFile::setPermissions(s.folder.filePath(HistoryFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(s.folder.readBytes(HistoryFile), original);
    } else {
        QVERIFY(QFileInfo(s.folder.filePath(HistoryFile)).isDir());
    }
}

void HistoryTest::f2RemovesCalculatedEntry()
{
    WindowSession s;
    writeHome(s.folder);
    s.folder.writeLines(HistoryFile, {QStringLiteral("JN78"), QStringLiteral("FN20"), QStringLiteral("QF22")});
    TForm01& w = s.open();

    calculate(w, QStringLiteral("fn20"));
    QCOMPARE(comboItems(w.EntryCombobox), (QStringList{"FN20", "JN78", "QF22"}));
    pressF2(w);
    QCOMPARE(comboItems(w.EntryCombobox), (QStringList{"JN78", "QF22"}));

    // Other keys leave the list alone.
    pressKey(w.EntryCombobox, Qt::Key_F3);
    pressKey(w.EntryCombobox, Qt::Key_Delete);
    QCOMPARE(comboItems(w.EntryCombobox), (QStringList{"JN78", "QF22"}));

    s.close();
    QCOMPARE(s.folder.readBytes(HistoryFile), QByteArray("JN78\r\nQF22\r\n"));
}

void HistoryTest::f2WithoutSelectionDoesNothing()
{
    // Right after start-up nothing is selected: the field is empty.
    WindowSession s;
    writeHome(s.folder);
    s.folder.writeLines(HistoryFile, {QStringLiteral("JN78"), QStringLiteral("QF22")});
    TForm01& w = s.open();

    pressF2(w);
    QCOMPARE(comboItems(w.EntryCombobox), (QStringList{"JN78", "QF22"}));
}

QTEST_MAIN(HistoryTest)
#include "HistoryTest.moc"
