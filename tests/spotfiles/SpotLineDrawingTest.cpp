// The button "1": one spot line drawn as an arrow from home. Which of the two
// stations is home, the legend and the labels of the other station, the band
// text, the distance filter and the integer conversions, and the line width
// that the signal report sets.
//
// Expected angles and distances were worked out with the plain spherical
// formulas (acos of the dot product, atan2 for the azimuth) in double precision
// on the south-west corners of the locators; none lies near a rounding tie.

#include "SpotWindowSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace spotfiles;

namespace {

constexpr QRgb File1PathRgb = 0x0000A0; // 0xA00000 as 0x00BBGGRR is (0,0,160)

SpotWords spot(QByteArray txGrid, QByteArray rxGrid)
{
    SpotWords w;
    w.txGrid = std::move(txGrid);
    w.rxGrid = std::move(rxGrid);
    return w;
}

} // namespace

class SpotLineDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void otherStationLabels_data();
    void otherStationLabels();
    void homeStation_data();
    void homeStation();
    void bandText_data();
    void bandText();
    void filterAndConversions_data();
    void filterAndConversions();
    void emptyMinimumPassesShortLinesFirst();
    void lineWidthFromSignalReport_data();
    void lineWidthFromSignalReport();
};

void SpotLineDrawingTest::otherStationLabels_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("sourceGrid");
    QTest::addColumn<QStringList>("labels"); // LLatDX LLonDX LKDX LKDY LKDZ LVonN LBear Ealpha Ldist Lpathzeta Lpathdist Lpathalpha

    QTest::newRow("example received at FN20qi from JO31le, east")
        << QByteArray("FN20qi") << ExampleRow
        << "JO31LE Q1AAA Tx\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22\r\nα=49.25° 6107 km" << "JO31LE Q1AAA Tx"
        << QStringList{"Lati=51.166667°", "Long=6.916667° (E)", "kx=0.62249361", "ky=0.07551374", "kz=0.77897329",
                       "dNP=38.83°", "ζ=54.96°", "α=49.25°", "6107 km", "", "", ""};
    // FN20 is the worked point (40, -76) of the unit-sphere coordinates.
    QTest::newRow("sent from JO31le to a four-character FN20, west")
        << QByteArray("JO31le") << spot("JO31le", "FN20").row()
        << "FN20 Q9ZZZ\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22\r\nα=293.43° 6216 km" << ""
        << QStringList{"Lati=40.000000°", "Long=-76.000000° (W)", "kx=0.18532292", "ky=-0.74328965", "kz=0.64278761",
                       "dNP=50.00°", "ζ=55.95°", "α=293.43°", "6216 km", "", "", ""};
    QTest::newRow("sent to JJ00aa: longitude exactly 0 has no (E) or (W)")
        << QByteArray("FN20qi") << spot("FN20qi", "jj00aa").row()
        << "JJ00AA Q9ZZZ\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22\r\nα=100.06° 8708 km" << ""
        << QStringList{"Lati=0.000000°", "Long=0.000000°", "kx=1.00000000", "ky=0.00000000", "kz=0.00000000",
                       "dNP=90.00°", "ζ=78.37°", "α=100.06°", "8708 km", "", "", ""};
    QTest::newRow("received from QF22ab: far enough for the long path")
        << QByteArray("FN20qi") << spot("QF22ab", "FN20qi").row()
        << "QF22AB Q1AAA Tx\r\n14 -25 dB 5.012W\r\n2018-03-04 10:22\r\nα=261.86° 16684 km" << "QF22AB Q1AAA Tx"
        << QStringList{"Lati=-37.958333°", "Long=144.000000° (E)", "kx=-0.63787614", "ky=0.46344414",
                       "kz=-0.61508825", "dNP=127.96°", "ζ=150.16°", "α=261.86°", "16684 km", "209.84°",
                       "23315.91 km", "αL=81.86°"};
}

void SpotLineDrawingTest::otherStationLabels()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, row);
    QFETCH(QString, hint);
    QFETCH(QString, sourceGrid);
    QFETCH(QStringList, labels);

    WindowSession s(home);
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {row, ShortRow});
    s.select(w.RB1);
    s.errors.clear();
    w.ESrcGrid->setText(QStringLiteral("old"));

    s.pressOne();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.Markers.markers().back().hint, hint);
    QCOMPARE(w.ESrcGrid->text(), sourceGrid);
    const QStringList shown{w.LLatDX->text(), w.LLonDX->text(), w.LKDX->text(),  w.LKDY->text(),
                            w.LKDZ->text(),   w.LVonN->text(),  w.LBear->text(), w.Ealpha->text(),
                            w.Ldist->text(),  w.Lpathzeta->text(), w.Lpathdist->text(), w.Lpathalpha->text()};
    QCOMPARE(shown, labels);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.ListBox1->selectedIndex(), 1);
    QCOMPARE(w.LfullLine->text(), QString()); // line 1 is too short for a summary
}

void SpotLineDrawingTest::homeStation_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("txGrid");
    QTest::addColumn<QByteArray>("rxGrid");
    QTest::addColumn<QString>("target"); // empty: the spot is not drawn
    QTest::addColumn<QString>("sourceGrid");

    const QString received = QStringLiteral("JO31LE Q1AAA Tx");
    const QString toFN20 = QStringLiteral("FN20QI Q9ZZZ");
    QTest::newRow("received at home") << QByteArray("FN20qi") << QByteArray("JO31le") << QByteArray("FN20qi")
                                      << received << received;
    QTest::newRow("sent from home") << QByteArray("JO31le") << QByteArray("JO31le") << QByteArray("FN20qi") << toFN20
                                    << "";
    QTest::newRow("both grids are home: taken as sent")
        << QByteArray("FN20qi") << QByteArray("FN20qi") << QByteArray("FN20qi") << toFN20 << "";
    QTest::newRow("home in lower case, spot in upper case")
        << QByteArray("fn20qi") << QByteArray("JO31LE") << QByteArray("FN20QI") << received << received;
    QTest::newRow("home in upper case, spot in lower case")
        << QByteArray("FN20QI") << QByteArray("jo31le") << QByteArray("fn20qi") << received << received;
    QTest::newRow("home text with a description matches by its first six")
        << QByteArray("JO31le home") << QByteArray("jo31le") << QByteArray("FN20qi") << toFN20 << "";
    QTest::newRow("longer home locator matches by its first six")
        << QByteArray("FN20qi55") << QByteArray("JO31le") << QByteArray("FN20qi") << received << received;
    QTest::newRow("longer spot grid matches by its first six")
        << QByteArray("JO31le") << QByteArray("JO31le12") << QByteArray("FN20qi") << toFN20 << "";
    QTest::newRow("four-character home matches a four-character grid")
        << QByteArray("JO31") << QByteArray("JO31") << QByteArray("FN20qi") << toFN20 << "";
    QTest::newRow("four-character home does not match a six-character grid")
        << QByteArray("JO31") << QByteArray("JO31le") << QByteArray("FN20qi") << QString() << "old";
    QTest::newRow("home JO31 with a description does not match JO31")
        << QByteArray("JO31 home") << QByteArray("JO31") << QByteArray("FN20qi") << QString() << "old";
    QTest::newRow("home JO31 with a description does not match JO31le")
        << QByteArray("JO31 home") << QByteArray("JO31le") << QByteArray("FN20qi") << QString() << "old";
    QTest::newRow("neither station is home") << QByteArray("FN20qi") << QByteArray("JO31le") << QByteArray("KP20le")
                                             << QString() << "old";
    QTest::newRow("target grid that does not decode is passed over")
        << QByteArray("FN20qi") << QByteArray("FN20qi") << QByteArray("ZZ99") << QString() << "";
}

void SpotLineDrawingTest::homeStation()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, txGrid);
    QFETCH(QByteArray, rxGrid);
    QFETCH(QString, target);
    QFETCH(QString, sourceGrid);

    WindowSession s(home);
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {spot(txGrid, rxGrid).row(), ShortRow});
    s.select(w.RB1);
    s.errors.clear();
    w.ESrcGrid->setText(QStringLiteral("old"));

    s.pressOne();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.ESrcGrid->text(), sourceGrid);
    // "1" takes the undo backup before it looks at the line, drawn or not.
    QVERIFY(s.backupExists());
    QVERIFY(w.UndoAvailable);
    if (target.isEmpty()) {
        QCOMPARE(w.Markers.count(), 0);
        QCOMPARE(w.LLatDX->text(), QStringLiteral("LLatDX"));
    } else {
        QCOMPARE(w.Markers.count(), 1);
        const QString hint = w.Markers.markers().back().hint;
        QVERIFY2(hint.startsWith(target + QStringLiteral("\r\n")), qPrintable(hint));
    }
}

void SpotLineDrawingTest::bandText_data()
{
    QTest::addColumn<QByteArray>("freq");
    QTest::addColumn<QString>("secondLine");

    QTest::newRow("14 MHz") << QByteArray("14.097082") << "14 -25 dB 5.012W";
    QTest::newRow("10 MHz") << QByteArray("10.140200") << "10 -25 dB 5.012W";
    QTest::newRow("7 MHz, one digit before the point") << QByteArray("7.038600") << "7 -25 dB 5.012W";
    QTest::newRow("1.8 MHz") << QByteArray("1.838100") << "1 -25 dB 5.012W";
    QTest::newRow("474 kHz") << QByteArray("0.474200") << "0 -25 dB 5.012W";
    QTest::newRow("144 MHz keeps two characters") << QByteArray("144.489000") << "14 -25 dB 5.012W";
    QTest::newRow("no point at all") << QByteArray("28") << "28 -25 dB 5.012W";
}

void SpotLineDrawingTest::bandText()
{
    QFETCH(QByteArray, freq);
    QFETCH(QString, secondLine);

    WindowSession s;
    kovrim::TForm01& w = s.w();
    SpotWords words;
    words.freq = freq;
    s.writeSpots("t1.txt", {words.row()});
    s.select(w.RB1);
    s.pressOne();

    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);
    const QStringList lines = w.Markers.markers().back().hint.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(1), secondLine);
}

void SpotLineDrawingTest::filterAndConversions_data()
{
    QTest::addColumn<QString>("minKm");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("error"); // empty: none
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QString>("latitudeLabel"); // how far the line got before it ended

    const QString reached = QStringLiteral("Lati=51.166667°");
    const QString notReached = QStringLiteral("LLatDX");
    auto with = [](auto change) {
        SpotWords w;
        change(w);
        return w.row();
    };
    auto dist = [&](QByteArray km) { return with([&](SpotWords& w) { w.dist = km; }); };
    auto snr = [&](QByteArray db) { return with([&](SpotWords& w) { w.snr = db; }); };

    QTest::newRow("499 km under a minimum of 500 is passed over") << "500" << dist("499") << "" << false << notReached;
    QTest::newRow("500 km at a minimum of 500 is drawn") << "500" << dist("500") << "" << true << reached;
    QTest::newRow("0 km at a minimum of 0 is drawn") << "0" << dist("0") << "" << true << reached;
    QTest::newRow("empty km min box") << "" << ExampleRow << "\"\" is an invalid integer" << false << notReached;
    QTest::newRow("km min box keeps its letter case in the message")
        << "abc" << ExampleRow << "\"abc\" is an invalid integer" << false << notReached;
    QTest::newRow("distance that is no number comes upper-cased")
        << "500" << dist("abc") << "\"ABC\" is an invalid integer" << false << notReached;
    QTest::newRow("distance is converted before the km min box")
        << "" << dist("x1") << "\"X1\" is an invalid integer" << false << notReached;
    QTest::newRow("bad distance stops a spot without home too")
        << "500" << with([](SpotWords& w) { w.dist = "abc"; w.rxGrid = "KP20le"; }) << "\"ABC\" is an invalid integer"
        << false << notReached;
    QTest::newRow("distance beyond the integer range")
        << "500" << dist("99999999999") << "\"99999999999\" is an invalid integer" << false << notReached;
    QTest::newRow("signal report that is no number, on a spot to draw")
        << "500" << snr("abc") << "\"ABC\" is an invalid integer" << false << reached;
    QTest::newRow("signal report of a spot without home is not looked at")
        << "500" << with([](SpotWords& w) { w.snr = "abc"; w.rxGrid = "KP20le"; }) << "" << false << notReached;
    QTest::newRow("signal report of a spot under the minimum is not looked at")
        << "500" << with([](SpotWords& w) { w.snr = "abc"; w.dist = "100"; }) << "" << false << notReached;
    QTest::newRow("signal report with a plus sign") << "500" << snr("+5") << "" << true << reached;
}

void SpotLineDrawingTest::filterAndConversions()
{
    QFETCH(QString, minKm);
    QFETCH(QByteArray, row);
    QFETCH(QString, error);
    QFETCH(bool, drawn);
    QFETCH(QString, latitudeLabel);

    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {row, ShortRow});
    s.select(w.RB1);
    s.errors.clear();
    s.typeMinKm(minKm);
    QCOMPARE(w.EdMaxkm->text(), minKm);

    s.pressOne();

    QCOMPARE(s.errors, error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(w.Markers.count(), drawn ? 1 : 0);
    QCOMPARE(w.LLatDX->text(), latitudeLabel);
    // The counter has moved past the line before anything was converted.
    QCOMPARE(w.SpotLineIndex, 1);
    QCOMPARE(w.ListBox1->selectedIndex(), 1);
}

void SpotLineDrawingTest::emptyMinimumPassesShortLinesFirst()
{
    WindowSession s;
    kovrim::TForm01& w = s.w();
    s.writeSpots("t1.txt", {ShortRow, QByteArray(), ExampleRow, ShortRow});
    s.select(w.RB1);
    s.errors.clear();
    s.typeMinKm(QString());

    s.pressOne();
    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.SpotLineIndex, 2);

    s.pressOne();
    QCOMPARE(s.errors, QStringList{QStringLiteral("\"\" is an invalid integer")});
    QCOMPARE(w.SpotLineIndex, 3);
    QCOMPARE(w.Markers.count(), 0);
}

void SpotLineDrawingTest::lineWidthFromSignalReport_data()
{
    QTest::addColumn<QByteArray>("snr");
    QTest::addColumn<int>("penWidth");

    // weight = (5 · SNR + 150) div 30, clamped to 1..10: 1-3 → 3 px, 4-6 → 7 px, 7-10 → 11 px
    QTest::newRow("-25 dB: weight 0, clamped to 1") << QByteArray("-25") << 3;
    QTest::newRow("-40 dB: weight -1, clamped to 1") << QByteArray("-40") << 3;
    QTest::newRow("-10 dB: weight 3") << QByteArray("-10") << 3;
    QTest::newRow("-9 dB: weight 3 (105 div 30)") << QByteArray("-9") << 3;
    QTest::newRow("-6 dB: weight 4") << QByteArray("-6") << 7;
    QTest::newRow("+3 dB: weight 5") << QByteArray("+3") << 7;
    QTest::newRow("+11 dB: weight 6") << QByteArray("+11") << 7;
    QTest::newRow("+12 dB: weight 7") << QByteArray("+12") << 11;
    QTest::newRow("+40 dB: weight 11, clamped to 10") << QByteArray("+40") << 11;
    // A damaged file may hold any 32-bit number: 5 · SNR must not overflow.
    QTest::newRow("+500000000 dB: clamped to 10") << QByteArray("500000000") << 11;
    QTest::newRow("-500000000 dB: clamped to 1") << QByteArray("-500000000") << 3;
    QTest::newRow("largest 32-bit SNR") << QByteArray("2147483647") << 11;
    QTest::newRow("smallest 32-bit SNR") << QByteArray("-2147483648") << 3;
}

void SpotLineDrawingTest::lineWidthFromSignalReport()
{
    QFETCH(QByteArray, snr);
    QFETCH(int, penWidth);

    // Sent from FN20qi to FO28qi, 18° due north: 2000 km, 54 px up on the 20000 km
    // map, so the line runs straight up from (579, 579) to (579, 525).
    WindowSession s;
    kovrim::TForm01& w = s.w();
    SpotWords words = spot("FN20qi", "FO28qi");
    words.snr = snr;
    s.writeSpots("t1.txt", {words.row()});
    s.select(w.RB1);
    s.pressOne();
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(" | ")));
    QCOMPARE(w.Markers.count(), 1);

    // A row half way, clear of the end circle and of the round cap at home.
    const QImage& map = w.Image2->bitmap();
    constexpr int y = 552;
    QCOMPARE(countInRow(map, y, File1PathRgb), penWidth);
    int left = map.width();
    int right = -1;
    for (int x = 0; x < map.width(); ++x)
        if ((map.pixel(x, y) & 0xFFFFFF) == File1PathRgb) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    QCOMPARE(right - left + 1, penWidth); // one solid band
    QCOMPARE(left + right, 2 * 579);      // centred on the home column
}

QTEST_MAIN(SpotLineDrawingTest)
#include "SpotLineDrawingTest.moc"
