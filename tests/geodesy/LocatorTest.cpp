// Locator decoding: each text names the south-west corner of its square, any
// prefix of a valid locator decodes, and a rejected text leaves in the outputs the
// sums of the characters accepted before the bad one.

#include "NearlyEqual.h"

#include "geodesy/Locator.h"

#include <QtTest>

#include <string>

using kovrim::GridToLatLon;
using kovrim::UpperAscii;

namespace {
// Decoded values are sums of a handful of steps (1/24, 1/120 ...); the only error
// is the last bits of an 80-bit sum.
constexpr long double LocatorTolDeg = 1e-12L;

std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }

// A valid locator of `length` characters that goes on past "JO31AB12" with letters
// and digits in their places (A for letters, 0 for digits, which add nothing).
std::string longLocator(std::size_t length)
{
    std::string text = "JO31AB12";
    while (text.size() < length)
        text += (text.size() % 4 < 2) ? 'A' : '0';
    return text;
}
} // namespace

class LocatorTest : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void squareCornerIsExact();
    void onlyFirst255CharactersCount_data();
    void onlyFirst255CharactersCount();
    void upperAscii_data();
    void upperAscii();
};

void LocatorTest::decodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    // Accepted texts: corner of the named square.
    QTest::newRow("square JO31") << QByteArray("JO31") << true << 51.0 << 6.0;
    QTest::newRow("square lower case jo31") << QByteArray("jo31") << true << 51.0 << 6.0;
    QTest::newRow("square with description") << QByteArray("JO31 my club, 3rd floor") << true << 51.0 << 6.0;
    QTest::newRow("description with bytes a locator must not hold")
        << QByteArray("JO31 \xc3\xa4\t!YZ") << true << 51.0 << 6.0;
    QTest::newRow("western hemisphere FN20") << QByteArray("FN20") << true << 40.0 << -76.0;
    QTest::newRow("subsquare JO31AB") << QByteArray("JO31AB") << true << 51.0 + 1.0 / 24 << 6.0;
    QTest::newRow("subsquare mixed case JO31ax") << QByteArray("JO31ax") << true << 51.0 + 23.0 / 24 << 6.0;
    QTest::newRow("subsquare with description KO85ts")
        << QByteArray("KO85ts Moscow") << true << 55.0 + 18.0 / 24 << 36.0 + 19.0 / 12;
    QTest::newRow("8 characters JO31AB12") << QByteArray("JO31AB12") << true << 51.05 << 6.0 + 1.0 / 120;
    // Letters after a digit pair step by 1/24 of the previous step: 1/2880° and 1/5760°.
    QTest::newRow("10 characters JO31AB12CD")
        << QByteArray("JO31AB12CD") << true << 51.05 + 3.0 / 5760 << 6.0 + 1.0 / 120 + 2.0 / 2880;
    QTest::newRow("largest 6-character RR99XX") << QByteArray("RR99XX") << true << 89.0 + 23.0 / 24
                                                << 178.0 + 23.0 / 12;
    QTest::newRow("smallest AA00AA") << QByteArray("AA00AA") << true << -90.0 << -180.0;
    QTest::newRow("odd length JO3 moves only longitude") << QByteArray("JO3") << true << 50.0 << 6.0;
    QTest::newRow("odd length JO31B") << QByteArray("JO31B") << true << 51.0 << 6.0 + 1.0 / 12;
    QTest::newRow("field only JO") << QByteArray("JO") << true << 50.0 << 0.0;
    QTest::newRow("empty text") << QByteArray("") << true << -90.0 << -180.0;
    QTest::newRow("leading blank makes it all description") << QByteArray(" JO31") << true << -90.0 << -180.0;

    // Rejected texts: outputs hold the sums before the bad character.
    QTest::newRow("field letter S beyond R") << QByteArray("JS31") << false << -90.0 << 0.0;
    QTest::newRow("field letter s beyond r, lower case") << QByteArray("js31") << false << -90.0 << 0.0;
    QTest::newRow("first letter beyond R") << QByteArray("SO31") << false << -90.0 << -180.0;
    QTest::newRow("subsquare letter Y beyond X") << QByteArray("JO31AY") << false << 51.0 << 6.0;
    QTest::newRow("digit in subsquare letter place") << QByteArray("JO31A1") << false << 51.0 << 6.0;
    QTest::newRow("letter in square digit place") << QByteArray("JOA1") << false << 50.0 << 0.0;
    QTest::newRow("digit in field letter place") << QByteArray("J031") << false << -90.0 << 0.0;
    QTest::newRow("tab is not a description separator") << QByteArray("JO31\tclub") << false << 51.0 << 6.0;
    QTest::newRow("punctuation") << QByteArray("JO3-") << false << 50.0 << 6.0;
    QTest::newRow("non-ASCII byte in digit place") << QByteArray("JO\xc3\xa4") << false << 50.0 << 0.0;
    QTest::newRow("non-ASCII byte in letter place") << QByteArray("\xc3\x84O31") << false << -90.0 << -180.0;
}

void LocatorTest::decodes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(double, latitude);
    QFETCH(double, longitude);

    // Start from values the decoder must overwrite in every case.
    long double lat = 1234.5L;
    long double lon = -987.25L;
    QCOMPARE(GridToLatLon(toStd(text), lat, lon), accepted);
    KOVRIM_COMPARE_NEAR(lat, latitude, LocatorTolDeg);
    KOVRIM_COMPARE_NEAR(lon, longitude, LocatorTolDeg);
}

void LocatorTest::squareCornerIsExact()
{
    // A four-character locator is the corner itself, not the corner plus rounding:
    // labels and file names are built from these values.
    long double lat = 0;
    long double lon = 0;
    QVERIFY(GridToLatLon("JO31", lat, lon));
    QVERIFY2(lat == 51.0L, qPrintable(QString::number(double(lat - 51.0L), 'g', 3)));
    QVERIFY2(lon == 6.0L, qPrintable(QString::number(double(lon - 6.0L), 'g', 3)));
}

void LocatorTest::onlyFirst255CharactersCount_data()
{
    QTest::addColumn<int>("validLength");
    QTest::addColumn<bool>("accepted");

    // The text is a valid locator of validLength characters followed by "Z!", which
    // is wrong in any place.
    QTest::newRow("bad 256th character is cut off") << 255 << true;
    QTest::newRow("bad 255th character is seen") << 254 << false;
}

void LocatorTest::onlyFirst255CharactersCount()
{
    QFETCH(int, validLength);
    QFETCH(bool, accepted);

    const std::string text = longLocator(std::size_t(validLength)) + "Z!";
    QVERIFY(text.size() > 255);
    long double lat = 0;
    long double lon = 0;
    QCOMPARE(GridToLatLon(text, lat, lon), accepted);
    // The padding adds nothing, so either way the outputs are those of JO31AB12.
    KOVRIM_COMPARE_NEAR(lat, 51.05L, LocatorTolDeg);
    KOVRIM_COMPARE_NEAR(lon, 6.0L + 1.0L / 120, LocatorTolDeg);
}

void LocatorTest::upperAscii_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("locator") << QByteArray("jo31ab") << QByteArray("JO31AB");
    QTest::newRow("already upper case") << QByteArray("KO85TS") << QByteArray("KO85TS");
    QTest::newRow("neighbours of a..z stay") << QByteArray("`az{") << QByteArray("`AZ{");
    QTest::newRow("neighbours of A..Z stay") << QByteArray("@AZ[") << QByteArray("@AZ[");
    QTest::newRow("non-ASCII bytes stay") << QByteArray("k\xc3\xb6ln \xc3\xa4") << QByteArray("K\xc3\xb6LN \xc3\xa4");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("cut to 255") << QByteArray(300, 'q') << QByteArray(255, 'Q');
}

void LocatorTest::upperAscii()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(UpperAscii(toStd(text))), expected);
}

QTEST_APPLESS_MAIN(LocatorTest)
#include "LocatorTest.moc"
