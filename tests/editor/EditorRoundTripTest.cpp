// The editor next to the main window, as the program runs them: spot rows pasted
// into the editor and saved as t2.txt with "!" are what the main window loads
// with "2" and draws with "go".

#include "EditorSession.h"

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "geodesy/Constants.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using kovrim::TForm01;
using kovrim::TForm2;
using namespace editortest;

namespace {

// Rows as copied from the spot listing, one spot each, all received at FN20qi.
const QStringList Rows{
    QStringLiteral("2018-03-04  10:22   Q1AAA         14.097082"
                   "   -25   0  JO31le  +37   5.012  Q9ZZZ        FN20qi   6200   3852"),
    QStringLiteral("2018-03-04  10:24   Q2BBB         14.097100"
                   "   -12   0  IO91wm  +30   1.000  Q9ZZZ        FN20qi   5580   3467"),
    QStringLiteral("2018-03-04  10:26   Q3CCC         14.097120"
                   "    -3   0  KP20le  +23   0.200  Q9ZZZ        FN20qi   6780   4213"),
};

constexpr kovrim::platform::ColorRef T2MarkerColour = 0x00FF00; // (0,255,0) light green

} // namespace

class EditorRoundTripTest : public QObject {
    Q_OBJECT

private slots:
    void pastedRowsDrawnFromT2();
};

void EditorRoundTripTest::pastedRowsDrawnFromT2()
{
    EditorSession s;
    s.writeBytes(QStringLiteral("mylocs.txt"), "FN20qi\r\n");
    s.writeBytes(QStringLiteral("morleskentries.txt"), QByteArray());
    QImage blank(kovrim::FullMapSize, kovrim::FullMapSize, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(s.filePath(QStringLiteral("leergroßkreis.png")), "PNG"));
    s.writeLines(HistoryFile, {QStringLiteral("t1.txt")});
    kovrim::platform::setDecimalSeparatorOverride(QChar(u'.'));

    // Start-up order: the main window, then the editor, hidden.
    TForm01 mainWindow;
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    TForm2& editor = s.open();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));

    // Copied from the listing with its line ends, pasted into the editor.
    QApplication::clipboard()->setText(Rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    editor.Memo1->setFocus();
    QTest::keyClick(editor.Memo1, Qt::Key_V, Qt::ControlModifier);
    s.typeName(QStringLiteral("t2.txt"));
    s.pressSave();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(editor.Eisfilename->text(), QStringLiteral("t2.txt"));

    QTest::mouseClick(mainWindow.RB2, Qt::LeftButton);
    QVERIFY(mainWindow.RB2->isChecked());
    // The line break after the last row ends that row; it adds no empty line.
    QCOMPARE(mainWindow.ListBox1->lines(), Rows);
    QTest::mouseClick(mainWindow.BtGo, Qt::LeftButton);

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(mainWindow.Markers.count(), Rows.size());
    for (const kovrim::Marker& m : mainWindow.Markers.markers())
        QCOMPARE(m.color, T2MarkerColour);
    kovrim::platform::setDecimalSeparatorOverride(std::nullopt);
}

QTEST_MAIN(EditorRoundTripTest)
#include "EditorRoundTripTest.moc"
