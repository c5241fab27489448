// The editor window itself: its controls and their texts, hints, fonts and places,
// the size limits and the memo that follows the window, the caret readout, the
// changed-text colour, "erase", hiding on close, and start-up with a history file
// that is missing or empty.

#include "EditorSession.h"

#include "platform/Colours.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

using kovrim::TForm2;
using namespace editortest;
namespace platform = kovrim::platform;

namespace {

QColor changedColour() { return platform::toQColor(platform::InactiveCaptionColor); }

/// The field colour of an edit that nobody has touched.
QColor unchangedColour()
{
    QLineEdit fresh;
    return fresh.palette().color(QPalette::Base);
}

QColor fieldColour(const TForm2& w) { return w.Eisfilename->palette().color(QPalette::Base); }

/// Puts the caret at a line and column by keys, as a user would.
void moveCaret(TForm2& w, int line, int column)
{
    QTest::keyClick(w.Memo1, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < line; ++i)
        QTest::keyClick(w.Memo1, Qt::Key_Down);
    for (int i = 0; i < column; ++i)
        QTest::keyClick(w.Memo1, Qt::Key_Right);
}

} // namespace

class EditorWindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowAtStart();
    void controls_data();
    void controls();
    void fonts();
    void memoFollowsWindowSize_data();
    void memoFollowsWindowSize();
    void eraseComesIntoViewWhenWidened();
    void caretReadout_data();
    void caretReadout();
    void caretReadoutFollowsMouse();
    void shiftEnterStartsALine();
    void changedTextColour_data();
    void changedTextColour();
    void eraseTouchesNoFile();
    void closingOnlyHides();
    void historyFileUnusable_data();
    void historyFileUnusable();
};

void EditorWindowTest::windowAtStart()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t2.txt"), QStringLiteral("mylocs.txt")});
    auto w = std::make_unique<TForm2>();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QVERIFY(!w->isVisible());
    QVERIFY(w->isWindow());
    QCOMPARE(w->windowTitle(), QStringLiteral("VIZOvoza-editor"));
    QCOMPARE(w->pos(), QPoint(844, 422));
    QCOMPARE(w->size(), QSize(900, 222));
    QCOMPARE(w->minimumSize(), QSize(600, 200));
    QCOMPARE(w->maximumSize(), QSize(1200, 600));
    QCOMPARE(w->toolTip(), QStringLiteral("Very simple Editor only for use by Taviren\n"
                                          "to copy https://www.wsprnet.org/drupal/wsprnet/spotquery\n"
                                          "data by ^C^V to t1.txt t2.txt t3.txt"));
    // The history is loaded and its first name shown.
    QCOMPARE(w->CBfilename->count(), 2);
    QCOMPARE(w->CBfilename->currentText(), QStringLiteral("t2.txt"));
    QVERIFY(w->Memo1->toPlainText().isEmpty());
    QVERIFY(w->Eisfilename->text().isEmpty());
    QCOMPARE(fieldColour(*w), unchangedColour());
    QVERIFY(!w->ListBox1->isVisibleTo(w.get()));
    // An open editor does not keep the program running after the main window.
    QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
}

void EditorWindowTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // labels: size 0 × 0, only their corner is fixed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");

    QTest::newRow("LlineNr") << "LlineNr" << QRect(7, 9, 0, 0) << "0" << "";
    QTest::newRow("Lpos") << "Lpos" << QRect(62, 9, 0, 0) << "0" << "";
    QTest::newRow("BTloadfromfile") << "BTloadfromfile" << QRect(126, 7, 21, 25) << "@" << "READ from file";
    QTest::newRow("CBfilename") << "CBfilename" << QRect(164, 8, 100, 23) << "t1.txt"
                                << "Filename.\nt1.txt t2.txt t3.txt obligate.\nOther names for backup.";
    QTest::newRow("BTsavetofile") << "BTsavetofile" << QRect(279, 8, 23, 24) << "!" << "STORE on file";
    QTest::newRow("Eisfilename") << "Eisfilename" << QRect(368, 1, 121, 23) << "" << "this file";
    QTest::newRow("BTerase beyond the initial width") << "BTerase" << QRect(909, 7, 40, 25) << "erase" << "";
    QTest::newRow("Memo1") << "Memo1" << QRect(0, 37, 896, 186) << "" << "";
}

void EditorWindowTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(QString, hint);

    // No history file: the combo box keeps its design text "t1.txt".
    EditorSession s;
    TForm2& w = s.open();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    if (place.size().isEmpty())
        QCOMPARE(control->pos(), place.topLeft());
    else
        QCOMPARE(control->geometry(), place);
    QCOMPARE(control->toolTip(), hint);

    QString shown;
    if (auto* label = qobject_cast<QLabel*>(control))
        shown = label->text();
    else if (auto* button = qobject_cast<QPushButton*>(control))
        shown = button->text();
    else if (auto* box = qobject_cast<QComboBox*>(control))
        shown = box->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        shown = edit->text();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        shown = memo->toPlainText();
    QCOMPARE(shown, text);
}

void EditorWindowTest::fonts()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();

    QCOMPARE(w.BTsavetofile->font().pixelSize(), 15);
    QCOMPARE(w.Memo1->font().pixelSize(), 12);
    // Courier New, or a metric-compatible stand-in where it is not installed: in
    // any case a font of fixed pitch.
    for (QWidget* control : {static_cast<QWidget*>(w.BTsavetofile), static_cast<QWidget*>(w.Memo1)}) {
        QVERIFY2(control->font().families().startsWith(QStringLiteral("Courier New")),
                 qPrintable(control->objectName()));
        QVERIFY2(QFontInfo(control->font()).fixedPitch(), qPrintable(QFontInfo(control->font()).family()));
    }
    QCOMPARE(w.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(w.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(w.Eisfilename->placeholderText(), QStringLiteral("this file"));
}

void EditorWindowTest::memoFollowsWindowSize_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("memo");

    QTest::newRow("1000 x 400") << QSize(1000, 400) << QSize(1000, 400) << QSize(996, 364);
    QTest::newRow("smallest 600 x 200") << QSize(600, 200) << QSize(600, 200) << QSize(596, 164);
    QTest::newRow("below the limits") << QSize(300, 100) << QSize(600, 200) << QSize(596, 164);
    QTest::newRow("largest 1200 x 600") << QSize(1200, 600) << QSize(1200, 600) << QSize(1196, 564);
    QTest::newRow("beyond the limits") << QSize(1600, 900) << QSize(1200, 600) << QSize(1196, 564);
}

void EditorWindowTest::memoFollowsWindowSize()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, window);
    QFETCH(QSize, memo);

    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();
    w.resize(asked);
    QTRY_COMPARE(w.size(), window);
    QTRY_COMPARE(w.Memo1->size(), memo);
    QCOMPARE(w.Memo1->pos(), QPoint(0, 37));
}

void EditorWindowTest::eraseComesIntoViewWhenWidened()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();
    QVERIFY(!w.rect().contains(w.BTerase->geometry()));
    w.resize(1000, 222);
    QTRY_VERIFY(w.rect().contains(w.BTerase->geometry()));
}

void EditorWindowTest::caretReadout_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("selectRight"); // characters selected from there by Shift+Right
    QTest::addColumn<QString>("shownLine");
    QTest::addColumn<QString>("shownColumn");

    QTest::newRow("start of the third line") << 2 << 0 << 0 << "2" << "0";
    QTest::newRow("first character of the text") << 0 << 0 << 0 << "0" << "0";
    QTest::newRow("inside the second line") << 1 << 3 << 0 << "1" << "3";
    QTest::newRow("end of the last line") << 2 << 5 << 0 << "2" << "5";
    QTest::newRow("selection across a line end: its end counts") << 0 << 6 << 4 << "1" << "3";
}

void EditorWindowTest::caretReadout()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, selectRight);
    QFETCH(QString, shownLine);
    QFETCH(QString, shownColumn);

    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();
    w.Memo1->setPlainText(QStringLiteral("abcdef\nghijkl\nmnopq"));
    w.Memo1->setFocus();
    moveCaret(w, line, column);
    for (int i = 0; i < selectRight; ++i)
        QTest::keyClick(w.Memo1, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(w.LlineNr->text(), shownLine);
    QCOMPARE(w.Lpos->text(), shownColumn);

    // A selection made backwards ends where it started.
    if (selectRight > 0) {
        moveCaret(w, 1, 3);
        for (int i = 0; i < selectRight; ++i)
            QTest::keyClick(w.Memo1, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(w.LlineNr->text(), QStringLiteral("1"));
        QCOMPARE(w.Lpos->text(), QStringLiteral("3"));
    }
}

void EditorWindowTest::caretReadoutFollowsMouse()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();
    w.Memo1->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));

    // A click at the start of the third line puts the caret there.
    QTextCursor third(w.Memo1->document()->findBlockByNumber(2));
    const QPoint atThird = w.Memo1->cursorRect(third).center() + QPoint(1, 0);
    QTest::mouseClick(w.Memo1->viewport(), Qt::LeftButton, {}, atThird);
    QCOMPARE(w.LlineNr->text(), QStringLiteral("2"));
    QCOMPARE(w.Lpos->text(), QStringLiteral("0"));

    // The caret is moved by the program: the readout waits for the pointer to move
    // over the memo, or for a click on the line label.
    QTextCursor second(w.Memo1->document()->findBlockByNumber(1));
    second.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    w.Memo1->setTextCursor(second);
    QCOMPARE(w.LlineNr->text(), QStringLiteral("2"));
    QTest::mouseMove(w.Memo1->viewport(), QPoint(5, 5));
    QTRY_COMPARE(w.LlineNr->text(), QStringLiteral("1"));
    QCOMPARE(w.Lpos->text(), QStringLiteral("4"));

    w.Memo1->moveCursor(QTextCursor::End);
    QTest::mouseClick(w.LlineNr, Qt::LeftButton);
    QCOMPARE(w.LlineNr->text(), QStringLiteral("2"));
    QCOMPARE(w.Lpos->text(), QStringLiteral("10"));
}

void EditorWindowTest::shiftEnterStartsALine()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    TForm2& w = s.open();
    w.Memo1->setFocus();
    QTest::keyClicks(w.Memo1, QStringLiteral("ab"));
    QTest::keyClick(w.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(w.Memo1, QStringLiteral("cd"));
    QCOMPARE(w.Memo1->document()->blockCount(), 2);
    QCOMPARE(w.memoFileText(), QByteArray("ab\r\ncd"));
    QCOMPARE(w.LlineNr->text(), QStringLiteral("1"));
    QCOMPARE(w.Lpos->text(), QStringLiteral("2"));
}

void EditorWindowTest::changedTextColour_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("changedAfter");

    QTest::newRow("typing, then nothing") << "" << true;
    QTest::newRow("typing, then save") << "save" << false;
    QTest::newRow("typing, then load") << "load" << false;
    QTest::newRow("typing, then erase") << "erase" << false;
    QTest::newRow("typing, then a failed load") << "failed load" << true;
    QTest::newRow("typing, then a failed save") << "failed save" << false;
}

void EditorWindowTest::changedTextColour()
{
    QFETCH(QString, then);
    QFETCH(bool, changedAfter);

    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), "spot row\r\n");
    TForm2& w = s.open();
    QCOMPARE(fieldColour(w), unchangedColour());
    w.resize(1000, 222); // brings "erase" into view

    w.Memo1->setFocus();
    QTest::keyClicks(w.Memo1, QStringLiteral("x"));
    QVERIFY(changedColour() != unchangedColour());
    QCOMPARE(fieldColour(w), changedColour());

    if (then == "save") {
        s.pressSave();
    } else if (then == "load") {
        s.pressLoad();
    } else if (then == "erase") {
        s.pressErase();
    } else if (then == "failed load") {
        s.typeName(QStringLiteral("missing.txt"));
        s.pressLoad();
    } else if (then == "failed save") {
        s.typeName(QStringLiteral("no such folder/t1.txt"));
        s.pressSave();
    }
    QCOMPARE(s.errors.size(), then.startsWith("failed") ? 1 : 0);
    QCOMPARE(fieldColour(w), changedAfter ? changedColour() : unchangedColour());
}

void EditorWindowTest::eraseTouchesNoFile()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), "row one\r\nrow two\r\n");
    TForm2& w = s.open();
    w.resize(1000, 222);
    s.pressLoad();
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));

    s.pressErase();
    QVERIFY(w.Memo1->toPlainText().isEmpty());
    QVERIFY(w.Eisfilename->text().isEmpty());
    QCOMPARE(w.CBfilename->currentText(), QStringLiteral("t1.txt"));
    QCOMPARE(s.readBytes(QStringLiteral("t1.txt")), QByteArray("row one\r\nrow two\r\n"));
    QVERIFY(!s.exists(QStringLiteral("t1.txt.bak")));
    QVERIFY(s.errors.isEmpty());
}

void EditorWindowTest::closingOnlyHides()
{
    EditorSession s;
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    s.writeBytes(QStringLiteral("t1.txt"), "row one\r\n");
    TForm2& w = s.open();
    s.pressLoad();
    w.Memo1->setFocus();
    QTest::keyClicks(w.Memo1, QStringLiteral("typed "));
    const QString text = w.Memo1->toPlainText();

    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Memo1->toPlainText(), text);
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
    QCOMPARE(fieldColour(w), changedColour());
}

void EditorWindowTest::historyFileUnusable_data()
{
    QTest::addColumn<QString>("state");

    QTest::newRow("missing") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("a folder") << "folder";
}

void EditorWindowTest::historyFileUnusable()
{
    QFETCH(QString, state);

    EditorSession s;
    if (state == "empty")
        s.writeBytes(HistoryFile, QByteArray());
    else if (state == "folder")
        QVERIFY(QDir(s.path()).mkdir(HistoryFile));
    TForm2& w = s.open();

    QCOMPARE(s.errors.size(), 1);
    QVERIFY2(s.errors.first().contains(HistoryFile), qPrintable(s.errors.first()));
    QCOMPARE(w.CBfilename->currentText(), QStringLiteral("t1.txt"));
    QCOMPARE(w.CBfilename->count(), 0);

    // The window works all the same: a save goes through and starts the history.
    w.Memo1->setPlainText(QStringLiteral("a spot row"));
    s.pressSave();
    QCOMPARE(s.readBytes(QStringLiteral("t1.txt")), QByteArray("a spot row"));
    QCOMPARE(w.Eisfilename->text(), QStringLiteral("t1.txt"));
    QCOMPARE(s.historyItems(), QStringList{QStringLiteral("t1.txt")});
    if (state == "folder") {
        // The history cannot be written over a folder: one more error box.
        QCOMPARE(s.errors.size(), 2);
    } else {
        QCOMPARE(s.errors.size(), 1);
        QCOMPARE(s.readBytes(HistoryFile), QByteArray("t1.txt\r\n"));
    }
}

QTEST_MAIN(EditorWindowTest)
#include "EditorWindowTest.moc"
