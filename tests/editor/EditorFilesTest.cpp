// Loading and saving with "@" and "!": the bytes written and read, a load and
// save that give back the file unchanged, the ".bak" copy of the previous
// version, the file-name history with its 79-byte names, its case-blind matching
// and its limit of 36, names that are refused, and an empty name field.

#include "EditorSession.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using kovrim::TForm2;
using namespace editortest;

using FileSet = QMap<QString, QByteArray>;

namespace {

// The memo holds rows joined by LF; NewBytes is what a save of NewText is expected to put on disk:
// the LF becomes CR LF, and no break follows the last row.
const QString NewText = QStringLiteral("row 1\nrow 2");
const QByteArray NewBytes = "row 1\r\nrow 2";
// Previous and Older differ so that a comparison shows which version ended up in the ".bak" copy:
// the file just overwritten or the older backup.
const QByteArray Previous = "previous row\r\n";
const QByteArray Older = "older row\r\n";

/// The history file as the editor writes it: every name ended by CR LF.
QByteArray historyBytes(const QStringList& names)
{
    // Every name is followed by CR LF, the last one included, so an empty list gives an empty
    // array; history() compares the file on disk with this.
    QByteArray bytes;
    for (const QString& name : names)
        bytes += name.toUtf8() + "\r\n";
    return bytes;
}

} // namespace

// QTest runs each slot once per row of its _data slot, and every test builds its own
// EditorSession, so files written for one row are not seen by the next.
class EditorFilesTest : public QObject {
    Q_OBJECT

private slots:
    void backups_data();
    void backups();
    void savedBytes_data();
    void savedBytes();
    void loadedText_data();
    void loadedText();
    void bytesThatAreNotUtf8Survive();
    void loadThenSaveKeepsTheFile_data();
    void loadThenSaveKeepsTheFile();
    void loadFailure_data();
    void loadFailure();
    void history_data();
    void history();
    void historyCannotBeWritten();
    void refusedName_data();
    void refusedName();
    void emptyName_data();
    void emptyName();
};

// Keys of "before" and "after" are paths relative to the work folder; "after" lists every file
// expected there once the save is done.
void EditorFilesTest::backups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileSet>("before");
    QTest::addColumn<FileSet>("after");

    // A second save over t1.txt moves Previous into the backup, and Older, the backup it replaces,
    // is gone.
    QTest::newRow("t1.txt over t1.txt and t1.txt.bak: the old backup goes")
        << "t1.txt" << FileSet{{"t1.txt", Previous}, {"t1.txt.bak", Older}}
        << FileSet{{"t1.txt", NewBytes}, {"t1.txt.bak", Previous}};
    QTest::newRow("t1.txt over t1.txt alone") << "t1.txt" << FileSet{{"t1.txt", Previous}}
                                              << FileSet{{"t1.txt", NewBytes}, {"t1.txt.bak", Previous}};
    QTest::newRow("a new name makes no backup") << "t2.txt" << FileSet{{"t2.txt.bak", Older}}
                                                << FileSet{{"t2.txt", NewBytes}, {"t2.txt.bak", Older}};
    // Taken together, these rows say that a lowercase ".bak" anywhere in the name stops the
    // backup, while ".BAK" in capitals does not.
    QTest::newRow("t1.txt.bak is overwritten without backup")
        << "t1.txt.bak" << FileSet{{"t1.txt.bak", Previous}} << FileSet{{"t1.txt.bak", NewBytes}};
    QTest::newRow(".bak inside the name: t1.bakery is overwritten without backup")
        << "t1.bakery" << FileSet{{"t1.bakery", Previous}} << FileSet{{"t1.bakery", NewBytes}};
    QTest::newRow("T1.BAK in capitals gets T1.BAK.bak")
        << "T1.BAK" << FileSet{{"T1.BAK", Previous}} << FileSet{{"T1.BAK", NewBytes}, {"T1.BAK.bak", Previous}};
    // The backup is a byte copy: LF ends, the missing final break and the bytes 0xff 0xfe, which
    // are not UTF-8, all come through unchanged.
    QTest::newRow("the backup keeps the bytes: LF ends, no final break, not UTF-8")
        << "t3.txt" << FileSet{{"t3.txt", QByteArray("a\nb\xff\xfe")}}
        << FileSet{{"t3.txt", NewBytes}, {"t3.txt.bak", QByteArray("a\nb\xff\xfe")}};
    // The backup lands in the same subfolder as the file it copies.
    QTest::newRow("a name in a subfolder") << "sub/t1.txt" << FileSet{{"sub/t1.txt", Previous}}
                                           << FileSet{{"sub/t1.txt", NewBytes}, {"sub/t1.txt.bak", Previous}};
}

void EditorFilesTest::backups()
{
    QFETCH(QString, name);
    QFETCH(FileSet, before);
    QFETCH(FileSet, after);

    EditorSession s;
    // The subfolder must exist before the fixture files below are written, because the last row
    // writes into it.
    QVERIFY(QDir(s.path()).mkdir(QStringLiteral("sub")));
    // A history file is written so that start-up reports no error; without one, start-up shows an
    // error box that would fail the check below.
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        s.writeBytes(it.key(), it.value());
    TForm2& w = s.open();
    w.Memo1->setPlainText(NewText);
    s.typeName(name);
    s.pressSave();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    // Files of the work folder and of "sub" are merged into one set, so a single comparison covers
    // both places.
    FileSet found = s.files();
    found.insert(s.files(QStringLiteral("sub")));
    QCOMPARE(found, after);
    QCOMPARE(w.Eisfilename->text(), name);
    // Saving puts the typed name at the top of the history, as well as into the name of the file
    // shown.
    QCOMPARE(s.historyItems().value(0), name);
}

// "pasted" picks the input path: Ctrl+V from the clipboard, or setPlainText; "bytes" is the file
// on disk after the save.
void EditorFilesTest::savedBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reloaded"); // the memo after loading the file again

    QTest::newRow("lines joined by CR LF, none after the last")
        << "2018-03-04 10:22 Q1AAA\n2018-03-04 10:24 Q9ZZZ" << false
        << QByteArray("2018-03-04 10:22 Q1AAA\r\n2018-03-04 10:24 Q9ZZZ")
        << "2018-03-04 10:22 Q1AAA\n2018-03-04 10:24 Q9ZZZ";
    // The final line break comes back as an empty last line, so the file can be
    // saved again unchanged.
    QTest::newRow("an empty last line") << "a\n" << false << QByteArray("a\r\n") << "a\n";
    QTest::newRow("only empty lines") << "\n\n" << false << QByteArray("\r\n\r\n") << "\n\n";
    QTest::newRow("empty memo, empty file") << "" << false << QByteArray("") << "";
    QTest::newRow("UTF-8") << QStringLiteral("Grüße 51° Ω") << false << QString("Grüße 51° Ω").toUtf8()
                           << QStringLiteral("Grüße 51° Ω");
    QTest::newRow("no-break space and tab kept") << QStringLiteral("a\u00A0b\tc") << false
                                                 << QByteArray("a\xC2\xA0" "b\tc") << QStringLiteral("a\u00A0b\tc");
    // CR LF, a lone LF and a lone CR each end a pasted row, and each is saved as CR LF:
    // "r1\r\nr2\nr3\rr4" becomes "r1\r\nr2\r\nr3\r\nr4".
    QTest::newRow("pasted rows with CR LF, LF and CR ends") << "r1\r\nr2\nr3\rr4" << true
                                                            << QByteArray("r1\r\nr2\r\nr3\r\nr4") << "r1\nr2\nr3\nr4";
}

void EditorFilesTest::savedBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reloaded);

    EditorSession s;
    // No name is typed in this test, so the save and the reload both use t1.txt, the name the
    // history puts in the name field at start-up.
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();
    if (pasted) {
        // The text goes through the clipboard and a real Ctrl+V key press, so the memo's own paste
        // handling sees the CR and lone-CR ends.
        QApplication::clipboard()->setText(text);
        w.Memo1->setFocus();
        QTest::keyClick(w.Memo1, Qt::Key_V, Qt::ControlModifier);
    } else {
        w.Memo1->setPlainText(text);
    }
    s.pressSave();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(s.readBytes(QStringLiteral("t1.txt")), bytes);
    // The memo is overwritten first, so the comparison below can only pass if the load replaced
    // it.
    w.Memo1->setPlainText(QStringLiteral("something else"));
    s.pressLoad();
    // Compared as saved again: the memo's plain-text export shows a no-break space as a blank.
    QCOMPARE(QString::fromUtf8(w.memoFileText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), reloaded);
}

// "bytes" is the file on disk; "text" is the memo afterwards. CR LF, LF and a lone CR are each
// read as one line break.
void EditorFilesTest::loadedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // A final line break shows as an empty last line.
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << "a\nb\n";
    QTest::newRow("LF") << QByteArray("a\nb\n") << "a\nb\n";
    QTest::newRow("CR") << QByteArray("a\rb\r") << "a\nb\n";
    QTest::newRow("mixed, no final break") << QByteArray("a\r\nb\nc\rd") << "a\nb\nc\nd";
    QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\n\r\nb\r\n") << "a\n\n\nb\n";
    QTest::newRow("UTF-8") << QString("Grüße 51°\r\n").toUtf8() << QStringLiteral("Grüße 51°\n");
    QTest::newRow("empty file") << QByteArray("") << "";
}

void EditorFilesTest::loadedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    EditorSession s;
    // Two names are filed so that loading the second one shows it moving to the top.
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt"), QStringLiteral("t2.txt")});
    s.writeBytes(QStringLiteral("t2.txt"), bytes);
    TForm2& w = s.open();
    w.Memo1->setPlainText(QStringLiteral("text that the load replaces"));
    s.typeName(QStringLiteral("t2.txt"));
    s.pressLoad();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Memo1->toPlainText(), text);
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t2.txt"));
    // After a load the keyboard focus is in the memo.
    QVERIFY(w.Memo1->hasFocus());
    QCOMPARE(s.historyItems(), (QStringList{QStringLiteral("t2.txt"), QStringLiteral("t1.txt")}));
    // Loading rewrites the history file as well, with t2.txt moved to the top and every name ended
    // by CR LF.
    QCOMPARE(s.readBytes(HistoryFile), QByteArray("t2.txt\r\nt1.txt\r\n"));
    QCOMPARE(s.readBytes(QStringLiteral("t2.txt")), bytes);
    // A load writes no backup and leaves the loaded file's bytes as they were.
    QVERIFY(!s.exists(QStringLiteral("t2.txt.bak")));
}

void EditorFilesTest::bytesThatAreNotUtf8Survive()
{
    // A list typed in an 8-bit encoding: é and ° as single bytes.
    const QByteArray latin1 = "caf\xe9 51\xb0 N\r\nQ1AAA JO31le\r\n";
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), latin1);
    TForm2& w = s.open();
    s.pressLoad();
    // Three blocks: the two lines, plus the empty last one that the final CR LF gives.
    QCOMPARE(w.Memo1->document()->blockCount(), 3);
    // Only the ASCII tail is checked, since how the single bytes 0xe9 and 0xb0 are shown is not
    // the point; the point is that saving gives them back.
    QVERIFY(w.Memo1->toPlainText().endsWith(QStringLiteral(" N\nQ1AAA JO31le\n")));
    s.typeName(QStringLiteral("copy.txt"));
    s.pressSave();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(s.readBytes(QStringLiteral("copy.txt")), latin1);
    // The source file is also unchanged, so saving under copy.txt wrote nowhere else.
    QCOMPARE(s.readBytes(QStringLiteral("t1.txt")), latin1);
}

// "saved" is the file after a load and a save. CR LF files come back byte for byte, while LF and
// lone CR ends come back as CR LF.
void EditorFilesTest::loadThenSaveKeepsTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("CR LF, final break") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR LF, no final break") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("an empty line at the end") << QByteArray("a\r\nb\r\n\r\n") << QByteArray("a\r\nb\r\n\r\n");
    QTest::newRow("LF ends come back as CR LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("");
    QTest::newRow("a line break alone") << QByteArray("\r\n") << QByteArray("\r\n");
    QTest::newRow("a lone CR ends a line") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("a lone CR, no final break") << QByteArray("a\rb") << QByteArray("a\r\nb");
}

void EditorFilesTest::loadThenSaveKeepsTheFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);

    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), bytes);
    TForm2& w = s.open();
    // Twice: each round trip used to eat one more line break at the end.
    for (int round = 1; round <= 2; ++round) {
        s.pressLoad();
        s.pressSave();
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
        QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
        QCOMPARE(s.readBytes(QStringLiteral("t1.txt")), saved);
        // In round 1 the backup holds the file as first written; in round 2 it holds what round 1
        // saved, so round 2 checks that the second save is stable too.
        QCOMPARE(s.readBytes(QStringLiteral("t1.txt.bak")), round == 1 ? bytes : saved);
    }
}

// Each row names something that cannot be read as a file: a missing file, a folder, or a path
// through a missing folder.
void EditorFilesTest::loadFailure_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("missing file") << "t3.txt";
    QTest::newRow("a folder") << "sub";
    QTest::newRow("missing folder") << "nowhere/t1.txt";
}

void EditorFilesTest::loadFailure()
{
    QFETCH(QString, name);

    EditorSession s;
    QVERIFY(QDir(s.path()).mkdir(QStringLiteral("sub")));
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), "row\r\n");
    TForm2& w = s.open();
    // A good load comes first, so that the memo and the shown file name have something the failed
    // load could wrongly keep or drop.
    s.pressLoad();
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
    // The history bytes are captured after the good load, so the later comparison shows only what
    // the failed load did to them.
    const QByteArray history = s.readBytes(HistoryFile);

    s.typeName(name);
    s.pressLoad();

    // A failed load shows one error naming the file, empties the memo, keeps the name of the last
    // file loaded, and leaves the history untouched. The name field keeps the name that failed.
    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors.first().contains(name), qPrintable(s.errors.first()));
    QVERIFY(w.Memo1->toPlainText().isEmpty());
    QVERIFY(w.Memo1->hasFocus());
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
    QCOMPARE(s.historyItems(), QStringList{QStringLiteral("t1.txt")});
    QCOMPARE(s.readBytes(HistoryFile), history);
    QCOMPARE(w.CBfilename->currentText(), name);
}

// "before" is the history file at start-up and "after" is the expected list; an empty "before"
// means no history file is written at all.
void EditorFilesTest::history_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("button"); // "@" loads, "!" saves
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");

    const QStringList t123{"t1.txt", "t2.txt", "t3.txt"};
    const QStringList h36 = numberedNames(36);
    const QStringList h40 = numberedNames(40);

    QTest::newRow("load T1.TXT: replaces t1.txt at the top")
        << QStringList{"t2.txt", "t1.txt", "t3.txt"} << "@" << "T1.TXT" << QStringList{"T1.TXT", "t2.txt", "t3.txt"};
    QTest::newRow("save T1.TXT: replaces t1.txt at the top")
        << QStringList{"t2.txt", "t1.txt", "t3.txt"} << "!" << "T1.TXT" << QStringList{"T1.TXT", "t2.txt", "t3.txt"};
    QTest::newRow("the top name again") << t123 << "!" << "t1.txt" << t123;
    QTest::newRow("a new name goes on top") << QStringList{"t1.txt", "t2.txt"} << "!" << "t3.txt"
                                            << QStringList{"t3.txt", "t1.txt", "t2.txt"};
    QTest::newRow("35 names + 1 new: 36, none dropped") << numberedNames(35) << "!" << "new.txt"
                                                        << QStringList{"new.txt"} + numberedNames(35);
    // The limit is 36: a new name goes on top and the last entry is dropped.
    QTest::newRow("36 names + 1 new: 36, the oldest dropped")
        << h36 << "!" << "new.txt" << QStringList{"new.txt"} + h36.mid(0, 35);
    // A name already filed is moved, not added: the entry at index 19 leaves its place and the
    // typed spelling goes on top, so the count stays at 36.
    QTest::newRow("36 names + 1 known: 36, none dropped")
        << h36 << "@" << "H20.TXT" << QStringList{"H20.TXT"} + h36.mid(0, 19) + h36.mid(20);
    // A longer list is not cut back to 36. With the new name on top, the old entry at index 35
    // becomes the 37th and only it is dropped; the entries after it stay.
    QTest::newRow("hand-edited 40 + 1 new: 40, only the 37th dropped")
        << h40 << "!" << "new.txt" << QStringList{"new.txt"} + h40.mid(0, 35) + h40.mid(36);
    // "T1.txt" and "t1.TXT" both match "t1.txt" when case is ignored; only the later one is
    // removed, and the earlier stays in its place.
    QTest::newRow("of equal entries the last one moves")
        << QStringList{"a.txt", "T1.txt", "b.txt", "t1.TXT"} << "!" << "t1.txt"
        << QStringList{"t1.txt", "a.txt", "T1.txt", "b.txt"};
    // Ä and ä are not treated as equal, so "Ä.TXT" counts as new and "ä.txt" stays.
    QTest::newRow("only the letters a to z match in either case")
        << QStringList{"ä.txt", "t1.txt"} << "!" << "Ä.TXT" << QStringList{"Ä.TXT", "ä.txt", "t1.txt"};
    // 76 x plus ".txt" is 80 bytes; cut to 79, the filed name loses its final "t".
    QTest::newRow("80 characters: filed cut to 79")
        << t123 << "!" << QString(76, u'x') + ".txt" << QStringList{QString(76, u'x') + ".tx"} + t123;
    // The typed 80-character name, cut to 79 and compared without case, matches the lowercase
    // entry, which is replaced by the cut typed spelling.
    QTest::newRow("an 80-character name matches its 79-character entry")
        << QStringList{"t1.txt", QString(76, u'x') + ".tx"} << "@" << QString(76, u'X') + ".txt"
        << QStringList{QString(76, u'X') + ".tx", "t1.txt"};
    // Each ü is 2 bytes in UTF-8, so 40 of them make 80 bytes. Cutting at 79 would split the 40th,
    // so 39 remain: 78 bytes.
    QTest::newRow("the cut never splits a letter: 80 bytes of ü keep 78")
        << t123 << "!" << QString(40, u'ü') << QStringList{QString(39, u'ü')} + t123;
    QTest::newRow("no history yet") << QStringList{} << "!" << "t2.txt" << QStringList{"t2.txt"};
}

void EditorFilesTest::history()
{
    QFETCH(QStringList, before);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);

    EditorSession s;
    if (!before.isEmpty())
        s.writeLines(HistoryFile, before);
    if (button == "@")
        s.writeBytes(typed, "row\r\n");
    TForm2& w = s.open();
    // Without a history file start-up reports it; that box is not the point here.
    QCOMPARE(s.errors.size(), before.isEmpty() ? 1 : 0);
    s.errors.clear();
    w.Memo1->setPlainText(QStringLiteral("row"));
    s.typeName(typed);
    if (button == "@")
        s.pressLoad();
    else
        s.pressSave();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(s.historyItems(), after);
    QCOMPARE(s.readBytes(HistoryFile), historyBytes(after));
    // After the action, the name field shows the top entry of the new list.
    QCOMPARE(w.CBfilename->currentText(), after.first());
    // The file itself goes by the full name.
    QCOMPARE(w.Eisfilename->text(), typed);
    // A load leaves the file as written; a save writes the memo "row" with no final break.
    QCOMPARE(s.readBytes(typed), button == "@" ? QByteArray("row\r\n") : QByteArray("row"));
}

// Both names are filed so that the check at the end shows the list kept its old order.
void EditorFilesTest::historyCannotBeWritten()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt"), QStringLiteral("t2.txt")});
    TForm2& w = s.open();
    QCOMPARE(w.CBfilename->currentText(), QStringLiteral("t1.txt"));
    // The history file turns into a folder behind the editor's back.
    QVERIFY(QFile::remove(s.filePath(HistoryFile)));
    // A folder under the history's name makes the history write fail, while the text file can
    // still be saved.
    QVERIFY(QDir(s.path()).mkdir(HistoryFile));
    w.Memo1->setPlainText(QStringLiteral("row"));
    s.pressSave();

    // The file is saved; the history is not, and says so.
    QCOMPARE(s.readBytes(QStringLiteral("t1.txt")), QByteArray("row"));
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors.first().contains(HistoryFile), qPrintable(s.errors.first()));
    // The name field still shows the file just saved, so that the next "!" goes
    // to the same file and not to another name of the list.
    QCOMPARE(w.CBfilename->currentText(), QStringLiteral("t1.txt"));
    // The list in the name field stays as it was before the save, with the failed history write
    // leaving it unchanged.
    QCOMPARE(s.historyItems(), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t2.txt")}));
}

// Every row names a file the editor must refuse, with "reason" found in the single error message
// it shows.
void EditorFilesTest::refusedName_data()
{
    QTest::addColumn<QString>("button"); // "@" loads, "!" saves
    QTest::addColumn<QString>("name");   // "<dir>" stands for the absolute path of the working folder
    QTest::addColumn<QString>("reason"); // a part of the message

    const QString control = QStringLiteral("control character");
    // Saved under the history's name, the text would be replaced by the history
    // right after the save.
    QTest::newRow("! the history's name") << "!" << "edfilenames.txt" << HistoryFile;
    QTest::newRow("! the history's name in capitals") << "!" << "EDFILENAMES.TXT" << HistoryFile;
    QTest::newRow("! ./ before it") << "!" << "./edfilenames.txt" << HistoryFile;
    QTest::newRow("! through a subfolder and back") << "!" << "sub/../edfilenames.txt" << HistoryFile;
    QTest::newRow("! its absolute path") << "!" << "<dir>/edfilenames.txt" << HistoryFile;
    // A name with ".bak" gets no backup, so the save would write through the link.
    QTest::newRow("! a link to it") << "!" << "link.bak" << HistoryFile;
    // A line break pasted with the name would be filed as two names.
    QTest::newRow("! LF at the end") << "!" << "t2.txt\n" << control;
    QTest::newRow("! CR LF inside") << "!" << "t2.txt\r\nt3.txt" << control;
    QTest::newRow("! CR") << "!" << "t2\r.txt" << control;
    QTest::newRow("! tab") << "!" << "t2\t.txt" << control;
    // DEL (0x7f) is refused as a control character too, as are codes below 32.
    QTest::newRow("! DEL") << "!" << "t2\x7f.txt" << control;
    QTest::newRow("@ LF at the end") << "@" << "t2.txt\n" << control;
    QTest::newRow("@ CR LF inside") << "@" << "t2.txt\r\nt3.txt" << control;
    QTest::newRow("@ code 1") << "@" << "t2\x01.txt" << control;
}

void EditorFilesTest::refusedName()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, reason);

    EditorSession s;
    // Only the absolute-path row contains "<dir>"; it is replaced by the session's folder, so the
    // name reaches the history file by a path rather than by a bare name.
    name.replace(QStringLiteral("<dir>"), s.path());
    QVERIFY(QDir(s.path()).mkdir(QStringLiteral("sub")));
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt"), QStringLiteral("t2.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), "row\r\n");
    if (name == "link.bak")
        QVERIFY(QFile::link(HistoryFile, s.filePath(name)));
    // The file is there under that very name: only the refusal keeps it from being read.
    if (button == "@")
        s.writeBytes(name, "other row\r\n");
    TForm2& w = s.open();
    // A good load comes first, so that after a refused load the shown name is still t1.txt.
    s.pressLoad();
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
    w.Memo1->setPlainText(QStringLiteral("edited row"));
    // The folder's files and the history bytes are captured here, so the checks below show that
    // the refusal wrote nothing.
    const FileSet files = s.files();
    const QByteArray history = s.readBytes(HistoryFile);

    // Pasted into the name field, line breaks and all.
    QApplication::clipboard()->setText(name);
    w.CBfilename->lineEdit()->selectAll();
    w.CBfilename->lineEdit()->paste();
    QCOMPARE(w.CBfilename->currentText(), name);
    if (button == "@")
        s.pressLoad();
    else
        s.pressSave();

    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors.first().contains(reason), qPrintable(s.errors.first()));
    QCOMPARE(s.files(), files);
    QCOMPARE(s.readBytes(HistoryFile), history);
    QCOMPARE(s.historyItems(), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t2.txt")}));
    // The text stays to be saved under another name; a refused save, like a
    // failed one, names no file.
    QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("edited row"));
    // A refused load keeps the name of the file last loaded; a refused save clears it.
    QCOMPARE(w.Eisfilename->text(), button == "@" ? QStringLiteral("t1.txt") : QString());
    QCOMPARE(w.CBfilename->currentText(), name);
}

// "nameAfter" is the shown file name after the button is pressed with an empty name field.
void EditorFilesTest::emptyName_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("nameAfter");

    QTest::newRow("@ does nothing") << "@" << "t1.txt";
    QTest::newRow("! only empties the name of the file shown") << "!" << "";
}

void EditorFilesTest::emptyName()
{
    QFETCH(QString, button);
    QFETCH(QString, nameAfter);

    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt"), QStringLiteral("t2.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), "row\r\n");
    TForm2& w = s.open();
    s.pressLoad();
    w.Memo1->setPlainText(QStringLiteral("edited row"));
    const FileSet files = s.files();
    const QByteArray history = s.readBytes(HistoryFile);

    s.typeName(QString());
    // The field must really be empty before the button is pressed, or the test would be exercising
    // some other name.
    QVERIFY(w.CBfilename->currentText().isEmpty());
    if (button == "@")
        s.pressLoad();
    else
        s.pressSave();

    // Neither button shows an error or touches the memo, the files or the history; the only change
    // is the cleared file name after "!".
    QVERIFY(s.errors.isEmpty());
    QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("edited row"));
    QCOMPARE(w.Eisfilename->text(), nameAfter);
    QCOMPARE(s.files(), files);
    QCOMPARE(s.readBytes(HistoryFile), history);
    QCOMPARE(s.historyItems(), (QStringList{QStringLiteral("t1.txt"), QStringLiteral("t2.txt")}));
}

// QTEST_MAIN creates the application object that the widgets and the clipboard need, then runs
// every private slot. The .moc include is required because the Q_OBJECT class is declared in this
// .cpp file.
QTEST_MAIN(EditorFilesTest)
#include "EditorFilesTest.moc"
