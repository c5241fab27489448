// The calculate command as the user sees it: the captions of both stations, the
// bearing, the distances and the long path. Expected captions were worked out
// independently with 40-digit arithmetic (law of cosines for ζ, the arc-cosine
// azimuth mirrored to the west when the station lies west of home), e.g.
// JO31 (51°N 6°E) to QF22 (38°S 144°E): ζ = 147.886°, α = 82.689°, 16431.79 km,
// long path 212.114°, 23568.214 km, 262.689°.

#include "WindowFixture.h"

#include "map/MarkerList.h"

#include <QLabel>
#include <QLineEdit>

using kovrim::TForm01;
using kovrim::platform::ColorRef;
using namespace kovrim::test;

namespace {

void writeFiles(const WorkFolder& folder, const QString& home)
{
    folder.writeLines(QStringLiteral("mylocs.txt"), {home});
    folder.writeLines(QStringLiteral("morleskentries.txt"), {QStringLiteral("QF22")});
    folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));
}

QColor windowBackground(const QLabel* label) { return label->palette().color(QPalette::Window); }

} // namespace

class CalculateTest : public QObject {
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void unitSphereCaptions();
    void poleBackground_data();
    void poleBackground();
    void rejectedLocator_data();
    void rejectedLocator();
    void arrowLegendIsMarkerHint();
};

void CalculateTest::captions_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<QString>("zeta");
    QTest::addColumn<QString>("alpha");
    QTest::addColumn<QString>("dist");
    QTest::addColumn<QString>("zetaLong");
    QTest::addColumn<QString>("distLong");
    QTest::addColumn<QString>("alphaLong");

    QTest::newRow("FN20 with a description: west, no long path")
        << QStringLiteral("fn20 test") << QStringLiteral("Lati=40.000000°") << QStringLiteral("Long=-76.000000° (W)")
        << QStringLiteral("ζ=55.48°") << QStringLiteral("α=292.98°") << QStringLiteral("6165 km") << QString() << QString()
        << QString();
    QTest::newRow("QF22: east, with long path")
        << QStringLiteral("QF22") << QStringLiteral("Lati=-38.000000°") << QStringLiteral("Long=144.000000° (E)")
        << QStringLiteral("ζ=147.89°") << QStringLiteral("α=82.69°") << QStringLiteral("16432 km")
        << QStringLiteral("212.11°") << QStringLiteral("23568.21 km") << QStringLiteral("αL=262.69°");
    // 51.254°, 187.702°, 5694.86 km
    QTest::newRow("JJ00 on the prime meridian: no (E) or (W)")
        << QStringLiteral("JJ00") << QStringLiteral("Lati=0.000000°") << QStringLiteral("Long=0.000000°")
        << QStringLiteral("ζ=51.25°") << QStringLiteral("α=187.70°") << QStringLiteral("5695 km") << QString() << QString()
        << QString();
    // The empty text decodes to 90°S 180°W: 141° straight south, 15666.67 km.
    QTest::newRow("empty entry is the South Pole")
        << QString() << QStringLiteral("Lati=-90.000000°") << QStringLiteral("Long=-180.000000° (W)")
        << QStringLiteral("ζ=141.00°") << QStringLiteral("α=180.00°") << QStringLiteral("15667 km") << QString() << QString()
        << QString();
    QTest::newRow("home itself: distance 0")
        << QStringLiteral("jo31") << QStringLiteral("Lati=51.000000°") << QStringLiteral("Long=6.000000° (E)")
        << QStringLiteral("ζ=0.00°") << QStringLiteral("α=0.00°") << QStringLiteral("0 km") << QString() << QString()
        << QString();
}

void CalculateTest::captions()
{
    QFETCH(QString, entry);
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(QString, zeta);
    QFETCH(QString, alpha);
    QFETCH(QString, dist);
    QFETCH(QString, zetaLong);
    QFETCH(QString, distLong);
    QFETCH(QString, alphaLong);

    WindowSession s;
    writeFiles(s.folder, QStringLiteral("JO31"));
    TForm01& w = s.open();
    // A far station first, so that every long-path caption has to be written
    // or cleared by the command under test.
    calculate(w, QStringLiteral("RE78"));
    QVERIFY(!w.Lpathzeta->text().isEmpty());

    calculate(w, entry);

    QCOMPARE(w.LLatme->text(), QStringLiteral("Lati=51.000000°"));
    QCOMPARE(w.LLonme->text(), QStringLiteral("Long=6.000000°"));
    QCOMPARE(w.LLatDX->text(), lat);
    QCOMPARE(w.LLonDX->text(), lon);
    QCOMPARE(w.LBear->text(), zeta);
    QCOMPARE(w.Ealpha->text(), alpha);
    QCOMPARE(w.Ldist->text(), dist);
    QCOMPARE(w.Lpathzeta->text(), zetaLong);
    QCOMPARE(w.Lpathdist->text(), distLong);
    QCOMPARE(w.Lpathalpha->text(), alphaLong);
    QCOMPARE(w.EntryCombobox->itemText(0), entry.toUpper());
    QCOMPARE(w.EntryCombobox->currentText(), entry.toUpper());
    QCOMPARE(s.boxes.errors, QStringList{});
}

void CalculateTest::unitSphereCaptions()
{
    WindowSession s;
    writeFiles(s.folder, QStringLiteral("JO31"));
    TForm01& w = s.open();

    calculate(w, QStringLiteral("FN20"));

    // cos 40°·cos 76°, cos 40°·sin(−76°), sin 40°, 90° − 40°
    QCOMPARE(w.LKDX->text(), QStringLiteral("kx=0.18532292"));
    QCOMPARE(w.LKDY->text(), QStringLiteral("ky=-0.74328965"));
    QCOMPARE(w.LKDZ->text(), QStringLiteral("kz=0.64278761"));
    QCOMPARE(w.LVonN->text(), QStringLiteral("dNP=50.00°"));
}

void CalculateTest::poleBackground_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("cyan");

    QTest::newRow("JR09AM at 89.5°N") << QStringList{"JR09AM"} << true;
    QTest::newRow("JR09 at exactly 89°N") << QStringList{"JR09"} << false;
    QTest::newRow("JA00 at the South Pole") << QStringList{"JA00"} << true;
    QTest::newRow("JA01 at exactly 89°S") << QStringList{"JA01"} << false;
    QTest::newRow("back from the pole to FN20") << QStringList{"JR09AM", "FN20"} << false;
}

void CalculateTest::poleBackground()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, cyan);

    WindowSession s;
    writeFiles(s.folder, QStringLiteral("JO31"));
    TForm01& w = s.open();
    const QColor formBackground = windowBackground(w.LLonDX);
    QVERIFY(formBackground != QColor(0, 255, 255));

    for (const QString& entry : entries)
        calculate(w, entry);

    QCOMPARE(windowBackground(w.LLonDX), cyan ? QColor(0, 255, 255) : formBackground);
    QVERIFY(w.LLonDX->autoFillBackground());
}

void CalculateTest::rejectedLocator_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("entry");

    QTest::newRow("home beyond R") << QStringLiteral("JS31") << QStringLiteral("FN20");
    QTest::newRow("entry with punctuation") << QStringLiteral("JO31") << QStringLiteral("FN2!");
    QTest::newRow("entry with a letter in a digit place") << QStringLiteral("JO31") << QStringLiteral("FNX0");
}

void CalculateTest::rejectedLocator()
{
    QFETCH(QString, home);
    QFETCH(QString, entry);

    WindowSession s;
    writeFiles(s.folder, QStringLiteral("JO31"));
    TForm01& w = s.open();
    calculate(w, QStringLiteral("QF22"));
    const QImage mapBefore = fullMapCopy(w);
    const QImage viewBefore = w.Image1->bitmap().copy();
    const QStringList historyBefore = comboItems(w.EntryCombobox);
    const QString latBefore = w.LLatDX->text();
    const QString bearBefore = w.LBear->text();
    QVERIFY(s.folder.exists(QStringLiteral("ctrlzbackup.png")));
    QVERIFY(QFile::remove(s.folder.filePath(QStringLiteral("ctrlzbackup.png"))));
    // As a spot file would have left them.
    w.PathColor = 0x00FF00;
    w.MarkerColor = 0xFF0000;

    setHome(w, home);
    calculate(w, entry);

    // The colours are reset before anything is decoded ...
    QCOMPARE(w.PathColor, ColorRef(0x000080));
    QCOMPARE(w.MarkerColor, ColorRef(0x0000FF));
    // ... and nothing else happens: no caption, history entry, backup, marker or path.
    QCOMPARE(w.LLatDX->text(), latBefore);
    QCOMPARE(w.LBear->text(), bearBefore);
    QCOMPARE(comboItems(w.EntryCombobox), historyBefore);
    QVERIFY(!s.folder.exists(QStringLiteral("ctrlzbackup.png")));
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QVERIFY(fullMapCopy(w) == mapBefore);
    QVERIFY(w.Image1->bitmap() == viewBefore);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.boxes.messages, QStringList{QStringLiteral("JO3120k.png\r\nis too short for the big circle filename.\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png")});
}

void CalculateTest::arrowLegendIsMarkerHint()
{
    WindowSession s;
    writeFiles(s.folder, QStringLiteral("JO31"));
    TForm01& w = s.open();

    calculate(w, QStringLiteral("fn20 q1aaa"));

    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.Markers.markers().front().hint, QStringLiteral("FN20 Q1AAA\r\nα=292.98° 6165 km"));
    QCOMPARE(w.Markers.markers().front().color, ColorRef(0x0000FF));
}

QTEST_MAIN(CalculateTest)
#include "CalculateTest.moc"
