// Band names as hams write them, read back into the database's band codes, and
// the names the palette gives those codes read back to the same codes.

#include "timeview/BandPalette.h"
#include "timeview/SpotTable.h"

#include <QtTest>

#include <vector>

using namespace kovrim;

using Codes = std::vector<std::int16_t>;
// Codes is declared a metatype so that addColumn and QFETCH can carry it. QCOMPARE then compares
// the vectors element by element, order included, so 70 cm's codes must come back as 430 and then
// 432.
Q_DECLARE_METATYPE(Codes)

class BandPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void codesOfNames_data();
    void codesOfNames();
    void everyNamedBandReadsBack();
};

void BandPaletteTest::codesOfNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Codes>("codes");
    QTest::newRow("20m") << "20m" << Codes{14};
    QTest::newRow("metres left out") << "20" << Codes{14};
    QTest::newRow("with a blank, in capitals") << "20 M" << Codes{14};
    // The MF and LF names reach the same codes as their lengths, 0 and -1, a few rows down.
    QTest::newRow("630 m is MF") << "630m" << Codes{0};
    QTest::newRow("2200 m is LF") << "2200m" << Codes{-1};
    QTest::newRow("LF by name") << "lf" << Codes{-1};
    QTest::newRow("MF by name") << "MF" << Codes{0};
    QTest::newRow("160 m") << "160m" << Codes{1};
    // "2m" must give 144 and not 14, so the digits are read as a whole number of metres.
    QTest::newRow("2 m is not 20 m") << "2m" << Codes{144};
    QTest::newRow("a band without a colour") << "22m" << Codes{13};
    QTest::newRow("70 cm: both codes the database gives it") << "70cm" << Codes{430, 432};
    QTest::newRow("23 cm") << "23cm" << Codes{1296};
    // A name that matches no band yields an empty list, not an exception; the rows down to the end
    // all expect that.
    QTest::newRow("no band of that length") << "21m" << Codes{};
    QTest::newRow("centimetres are not metres") << "20cm" << Codes{};
    QTest::newRow("a frequency is no name") << "14.097" << Codes{};
    QTest::newRow("a unit alone") << "m" << Codes{};
    QTest::newRow("empty") << "" << Codes{};
}

void BandPaletteTest::codesOfNames()
{
    QFETCH(QString, name);
    QFETCH(Codes, codes);
    QCOMPARE(BandCodesOfName(name), codes);
}

// What BandName writes, BandCodesOfName reads: the frame's key and --bands
// speak the same names.
void BandPaletteTest::everyNamedBandReadsBack()
{
    // Each frequency is given as text in MHz, the form BandCode reads from spot files.
    for (const char* frequency : {"0.1375", "0.4756", "1.8366", "3.5686", "5.2872", "7.0386", "10.1387", "13.5539",
                                  "14.0956", "18.1046", "21.0946", "24.9246", "28.1246", "40.6620", "50.2930",
                                  "70.0910", "144.489", "432.300", "1296.500"}) {
        const std::int16_t band = BandCode(frequency);
        const Codes codes = BandCodesOfName(BandName(band));
        // This checks membership rather than equality: a name can stand for several codes (70 cm
        // gives 430 and 432), so a band's own code need only be among them. The frequency string
        // is the failure message.
        QVERIFY2(std::find(codes.begin(), codes.end(), band) != codes.end(), frequency);
    }
}

QTEST_MAIN(BandPaletteTest)
#include "BandPaletteTest.moc"
