// Start-up of the main window: the home locators, the history, the first
// background and the state record, and what a missing or broken file leaves
// behind. Expected captions are worked out by hand from the locator rules
// (JO31: 51°N 6°E, FN20: 40°N 76°W, F alone: 90°S 80°W).

#include "WindowFixture.h"

#include "map/MarkerList.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QString TooShort = QStringLiteral("\r\nis too short for the big circle filename.\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png");
const QColor Grey(200, 200, 200);
const QColor Green(0, 160, 0);
const QColor Yellow(255, 255, 0);

// Where FN20 ends up from a home at 51°N 6°E on the 20000 km map: 6164.91 km at
// 292.978°, full-size (425.76, 514.02) → (426, 514), view (198.65, 239.69) →
// (199, 240); the marker square starts 3 px up and left of that.
constexpr int Fn20MarkerLeft = 196;
constexpr int Fn20MarkerTop = 237;

enum class FileState { Absent, Picture, Garbage };

void writePictureFile(const WorkFolder& folder, const QString& name, FileState state, QColor colour)
{
    if (state == FileState::Picture)
        folder.writePicture(name, colour);
    else if (state == FileState::Garbage)
        folder.writeBytes(name, QByteArrayLiteral("\x89PNG\r\n\x1a\n this is not a picture"));
}

// The calculate command still draws the FN20 path at its place.
void verifyUsable(TForm01& w)
{
    if (w.CBMyEntry->currentText().isEmpty())
        setHome(w, QStringLiteral("JO31"));
    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(w.Ldist->text(), QStringLiteral("6165 km"));
    QCOMPARE(w.Markers.count(), 1);
    const kovrim::Marker m = w.Markers.markers().front();
    QCOMPARE(m.left, Fn20MarkerLeft);
    QCOMPARE(m.top, Fn20MarkerTop);
}

} // namespace

Q_DECLARE_METATYPE(FileState)

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void homeFromFirstLine();
    void pickingAnotherHome();
    void typingUpdatesHomeLabels();
    void undecodableTextKeepsLabels_data();
    void undecodableTextKeepsLabels();
    void firstLineRejected();
    void tooShortHomeMessage_data();
    void tooShortHomeMessage();
    void missingMyLocs();
    void missingHistory();
    void firstBackground_data();
    void firstBackground();
    void tabOrder();
};

void StartupTest::homeFromFirstLine()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31"), QStringLiteral("FN20")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {QStringLiteral("QF22"), QStringLiteral("JN78 Q1AAA")});
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    QCOMPARE(w.CBMyEntry->currentText(), QStringLiteral("JO31"));
    QCOMPARE(comboItems(w.CBMyEntry), (QStringList{QStringLiteral("JO31"), QStringLiteral("FN20")}));
    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
    QCOMPARE(w.LLonme->text(), QStringLiteral("Long=6.000000°"));
    QCOMPARE(double(w.LatMe), 51.0);
    QCOMPARE(double(w.LonMe), 6.0);
    QCOMPARE(w.Lrterr->text(), QStringLiteral("r-terr=6366.198 km"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(w.PathColor, kovrim::platform::ColorRef(0x000080));
    QCOMPARE(w.MarkerColor, kovrim::platform::ColorRef(0x0000FF));
    QCOMPARE(w.UndoLineIndex, 0);
    QVERIFY(!w.UndoAvailable);
    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(comboItems(w.EntryCombobox), (QStringList{QStringLiteral("QF22"), QStringLiteral("JN78 Q1AAA")}));
    QCOMPARE(w.EntryCombobox->currentText(), QString());
    QCOMPARE(w.EdMaxkm->text(), QStringLiteral("500"));
    QVERIFY(w.RB20000->isChecked());
    QVERIFY(!w.Image2->isVisible());
    QCOMPARE(w.size(), QSize(550, 695));
    QCOMPARE(w.Image2->bitmap().size(), QSize(FullSize, FullSize));
    QCOMPARE(w.Image1->bitmap().size(), QSize(ViewSide, ViewSide));
    QVERIFY2(s.boxes.errors.isEmpty(), qPrintable(s.boxes.errors.join(u'|')));
    // A four-character home names no background picture.
    QCOMPARE(s.boxes.messages, QStringList{QStringLiteral("JO3120k.png") + TooShort});
}

void StartupTest::pickingAnotherHome()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31AA"), QStringLiteral("FN20")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(QStringLiteral("JO31AA20k.png"), Green);
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();
    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
    const QImage mapBefore = fullMapCopy(w);

    pressKey(w.CBMyEntry, Qt::Key_Down);

    QCOMPARE(w.CBMyEntry->currentText(), QStringLiteral("FN20"));
    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=40.000000°"));
    QCOMPARE(w.LLonme->text(), QStringLiteral("Long=-76.000000°"));
    QCOMPARE(double(w.LatMe), 40.0);
    QCOMPARE(double(w.LonMe), -76.0);
    // A new home loads no background until "GC" is pressed.
    QVERIFY(fullMapCopy(w) == mapBefore);
    QCOMPARE(s.boxes.messages, QStringList{});
    QCOMPARE(s.boxes.errors, QStringList{});
}

void StartupTest::typingUpdatesHomeLabels()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31"), QStringLiteral("FN20"), QStringLiteral("FN21 Q1AAA")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    TForm01& w = s.open();

    struct Step {
        QString key; // one character, or "\b" for backspace
        QString text;
        QString lat;
        QString lon;
    };
    // Each row is one keystroke and the field and labels after it. The list holds
    // FN20 and FN21 Q1AAA, so a field that completed the typed text from the list
    // would show other values.
    const Step steps[] = {
        {QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("Lati=-90.000000°"), QStringLiteral("Long=-80.000000°")},
        {QStringLiteral("N"), QStringLiteral("FN"), QStringLiteral("Lati=40.000000°"), QStringLiteral("Long=-80.000000°")},
        {QStringLiteral("2"), QStringLiteral("FN2"), QStringLiteral("Lati=40.000000°"), QStringLiteral("Long=-76.000000°")},
        {QStringLiteral("1"), QStringLiteral("FN21"), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-76.000000°")},
        // lower-case x counts as X, 23 twelfths of a degree
        {QStringLiteral("x"), QStringLiteral("FN21x"), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-74.083333°")},
        // Y lies beyond X: not decodable, labels stay
        {QStringLiteral("Y"), QStringLiteral("FN21xY"), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-74.083333°")},
        {QStringLiteral("\b"), QStringLiteral("FN21x"), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-74.083333°")},
        {QStringLiteral("\b"), QStringLiteral("FN21"), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-76.000000°")},
        {QStringLiteral(" "), QStringLiteral("FN21 "), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-76.000000°")},
        {QStringLiteral("?"), QStringLiteral("FN21 ?"), QStringLiteral("Lati=41.000000°"), QStringLiteral("Long=-76.000000°")},
    };

    w.CBMyEntry->setFocus();
    w.CBMyEntry->lineEdit()->selectAll();
    for (const Step& step : steps) {
        if (step.key == QStringLiteral("\b"))
            pressKey(w.CBMyEntry, Qt::Key_Backspace);
        else
            QTest::keyClick(QApplication::focusWidget(), step.key.front().toLatin1());
        const QString where = QStringLiteral("after typing towards ") + step.text;
        QVERIFY2(w.CBMyEntry->currentText() == step.text, qPrintable(where + QStringLiteral(": field shows ") + w.CBMyEntry->currentText()));
        QVERIFY2(w.LLatme->text() == step.lat, qPrintable(where + QStringLiteral(": ") + w.LLatme->text()));
        QVERIFY2(w.LLonme->text() == step.lon, qPrintable(where + QStringLiteral(": ") + w.LLonme->text()));
    }
}

void StartupTest::undecodableTextKeepsLabels_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<double>("partialLat");
    QTest::addColumn<double>("partialLon");
    // The labels keep showing JO31 while the home position holds whatever the
    // decoder had summed before the bad character.
    QTest::newRow("letter beyond R in the field") << QStringLiteral("JS31") << -90.0 << 0.0;
    QTest::newRow("punctuation in the square") << QStringLiteral("FN2!") << 40.0 << -76.0;
    QTest::newRow("digit in a letter place") << QStringLiteral("5N20") << -90.0 << -180.0;
    QTest::newRow("non-ASCII letter") << QStringLiteral("JÖ31") << -90.0 << 0.0;
    QTest::newRow("Y in the subsquare") << QStringLiteral("FN20AY") << 40.0 << -76.0;
}

void StartupTest::undecodableTextKeepsLabels()
{
    QFETCH(QString, pasted);
    QFETCH(double, partialLat);
    QFETCH(double, partialLon);

    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    TForm01& w = s.open();

    w.CBMyEntry->lineEdit()->selectAll();
    w.CBMyEntry->lineEdit()->insert(pasted); // one change, as a paste

    QCOMPARE(w.CBMyEntry->currentText(), pasted);
    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
    QCOMPARE(w.LLonme->text(), QStringLiteral("Long=6.000000°"));
    QCOMPARE(double(w.LatMe), partialLat);
    QCOMPARE(double(w.LonMe), partialLon);
}

void StartupTest::firstLineRejected()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JS31"), QStringLiteral("JO31")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    TForm01& w = s.open();

    QCOMPARE(w.CBMyEntry->currentText(), QStringLiteral("JS31"));
    QCOMPARE(w.LLatme->text(), QStringLiteral("LLatme"));
    QCOMPARE(w.LLonme->text(), QStringLiteral("LLonme"));
    QCOMPARE(double(w.LatMe), -90.0);
    QCOMPARE(double(w.LonMe), 0.0);
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
}

void StartupTest::tooShortHomeMessage_data()
{
    QTest::addColumn<QByteArray>("myLocs");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");

    QTest::newRow("empty file") << QByteArray() << QStringList{QStringLiteral("20k.png") + TooShort} << 0.0 << 0.0;
    QTest::newRow("four characters") << QByteArray("JO31\r\n") << QStringList{QStringLiteral("JO3120k.png") + TooShort} << 51.0 << 6.0;
    QTest::newRow("five characters upper-cased") << QByteArray("jo31a\r\n") << QStringList{QStringLiteral("JO31A20k.png") + TooShort} << 51.0 << 6.0;
    QTest::newRow("six characters name a picture") << QByteArray("JO31AA\r\n") << QStringList{} << 51.0 << 6.0;
}

void StartupTest::tooShortHomeMessage()
{
    QFETCH(QByteArray, myLocs);
    QFETCH(QStringList, messages);
    QFETCH(double, lat);
    QFETCH(double, lon);

    WindowSession s;
    s.folder.writeBytes(QStringLiteral("mylocs.txt"), myLocs);
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    QCOMPARE(s.boxes.messages, messages);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(double(w.LatMe), lat);
    QCOMPARE(double(w.LonMe), lon);
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    if (myLocs.isEmpty()) {
        QCOMPARE(w.CBMyEntry->currentText(), QString());
        QCOMPARE(w.LLatme->text(), QStringLiteral("LLatme"));
    }
}

void StartupTest::missingMyLocs()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {QStringLiteral("QF22")});
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.front().contains(QStringLiteral("mylocs.txt")), qPrintable(s.boxes.errors.front()));
    QCOMPARE(w.CBMyEntry->count(), 0);
    QCOMPARE(w.CBMyEntry->currentText(), QString());
    QCOMPARE(w.LLatme->text(), QStringLiteral("LLatme"));
    // The rest of start-up still ran.
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(w.Lrterr->text(), QStringLiteral("r-terr=6366.198 km"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(comboItems(w.EntryCombobox), QStringList{QStringLiteral("QF22")});
    QCOMPARE(w.PathColor, kovrim::platform::ColorRef(0x000080));

    verifyUsable(w);
    QCOMPARE(s.boxes.errors.size(), 1);
}

void StartupTest::missingHistory()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31AA")});
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.front().contains(QStringLiteral("morleskentries.txt")), qPrintable(s.boxes.errors.front()));
    QCOMPARE(w.EntryCombobox->count(), 0);
    // The count is shown only after the history was read.
    QCOMPARE(w.LpfCount->text(), QStringLiteral("LpfCount"));
    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
    QCOMPARE(double(w.MapRadiusKm), 20000.0);

    verifyUsable(w);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));

    // The history file comes into being at the first close after a calculation.
    s.close();
    QCOMPARE(s.folder.readBytes(QStringLiteral("morleskentries.txt")), QByteArray("FN20\r\n"));
    QCOMPARE(s.boxes.errors.size(), 1);
}

void StartupTest::firstBackground_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<FileState>("named");
    QTest::addColumn<FileState>("fallback");
    QTest::addColumn<QColor>("mapColour"); // invalid: not looked at
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<bool>("errorShown");

    const QColor none;
    // The missing picture of a six-character locator is drawn; the rows that want
    // the blank disc take the home text "jo31 home" (locator part "JO31 H").
    const QString six = QStringLiteral("jo31aa");
    const QString blank = QStringLiteral("jo31 home");
    QTest::newRow("named picture") << six << FileState::Picture << FileState::Picture << Green << Yellow << false;
    QTest::newRow("named missing: fallback") << blank << FileState::Absent << FileState::Picture << Grey << QColor(Qt::white) << false;
    QTest::newRow("named corrupt: fallback") << six << FileState::Garbage << FileState::Picture << Grey << QColor(Qt::white) << false;
    QTest::newRow("named and fallback missing") << blank << FileState::Absent << FileState::Absent << none << QColor(Qt::white) << true;
    QTest::newRow("named missing, fallback corrupt") << blank << FileState::Absent << FileState::Garbage << none << QColor(Qt::white) << true;
    QTest::newRow("named and fallback corrupt") << six << FileState::Garbage << FileState::Garbage << none << QColor(Qt::white) << true;
    QTest::newRow("named missing: drawn and saved") << six << FileState::Absent << FileState::Absent << none << Yellow << false;
}

void StartupTest::firstBackground()
{
    QFETCH(QString, home);
    QFETCH(FileState, named);
    QFETCH(FileState, fallback);
    QFETCH(QColor, mapColour);
    QFETCH(QColor, brush);
    QFETCH(bool, errorShown);

    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {home});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {QStringLiteral("QF22")});
    writePictureFile(s.folder, QStringLiteral("JO31AA20k.png"), named, Green);
    writePictureFile(s.folder, fallbackPictureName(), fallback, Grey);
    TForm01& w = s.open();

    QCOMPARE(s.boxes.messages, QStringList{});
    if (errorShown) {
        QCOMPARE(s.boxes.errors.size(), 1);
        QVERIFY2(s.boxes.errors.front().contains(fallbackPictureName()), qPrintable(s.boxes.errors.front()));
    } else {
        QCOMPARE(s.boxes.errors, QStringList{});
    }
    if (mapColour.isValid()) {
        for (const QPoint p : {QPoint(0, 0), QPoint(579, 579), QPoint(1157, 1157)})
            QCOMPARE(pixelColour(w.Image2->bitmap(), p.x(), p.y()), mapColour);
        for (const QPoint p : {QPoint(0, 0), QPoint(270, 270), QPoint(539, 539)})
            QCOMPARE(pixelColour(w.Image1->bitmap(), p.x(), p.y()), mapColour);
    }
    QCOMPARE(w.Image2->brushColor, brush);
    // Drawn only for a six-character locator whose picture is missing.
    QCOMPARE(s.folder.exists(QStringLiteral("JO31AA20k.png")), named != FileState::Absent || home == QStringLiteral("jo31aa"));

    // Whatever became of the picture, the window came up with its state set.
    QCOMPARE(double(w.MapRadiusKm), 20000.0);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
    QCOMPARE(comboItems(w.EntryCombobox), QStringList{QStringLiteral("QF22")});
    verifyUsable(w);
}

// The keyboard walks the controls in the window's order; the controls on the map
// panel come where the panel stands in it, after "3" and before "!".
void StartupTest::tabOrder()
{
    WindowSession s;
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JO31")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {QStringLiteral("QF22")});
    s.folder.writePicture(fallbackPictureName(), Grey);
    TForm01& w = s.open();

    const QStringList expected{"EntryCombobox", "BCalc", "BtLoadJpg", "ListBox1", "EdMaxkm", "BtGo", "Bt1go",
                               "RB1", "RB2", "RB3", "RB20000", "RB10000", "RB3000", "RB1000", "CBlegende",
                               "BtCtlZ", "BTsave", "CBMyEntry", "Ealpha", "ESrcGrid", "BtSun"};
    QStringList chain;
    QWidget* widget = w.EntryCombobox;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && expected.contains(widget->objectName())
            && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != w.EntryCombobox);
    QCOMPARE(chain, expected);

    // Pressing Tab on "^Z" goes on to "!", not round to the start.
    w.BtCtlZ->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.BtCtlZ);
    QTest::keyClick(w.BtCtlZ, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.BTsave);
}

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
