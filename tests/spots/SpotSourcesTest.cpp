// Spot rows of the monthly archive and of query exports, read as the listing row
// of the same spot. The expected listing rows are rows of the listing page as a
// browser pastes them (several are real rows of one evening on 15 m); each
// converted row must split into the same thirteen fields.

#include "geodesy/ShortText.h"
#include "spots/SpotLine.h"
#include "spots/SpotSources.h"

#include <QtTest>

#include <string>

using namespace kovrim;

// Checks, through Qt Test data-driven slots, how ReadSpotLine and SpotFileLayout sort each text
// line into a listing row, a comment, a header, an archive row or an export row, and how archive
// and export rows are rewritten as listing text. A converted row is judged by splitting it and a
// hand-written listing row with SplitSpotLine and comparing all thirteen fields, so the two need
// only agree after splitting, not byte for byte. Export rows need the ExportColumns that
// ReadExportHeader builds from a header line; the caller passes them, or SpotFileLayout gives the
// last header above a line once noteLine has seen the lines. The other slots pin the helpers the
// conversion rests on: watts from dBm, miles from km, UTC date and time to and from Unix seconds,
// the archive row shape and a case-blind search. The two metatype declarations let std::string and
// SpotLineForm sit in QTest data columns.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(kovrim::SpotLineForm)

namespace {

// Real listing rows, as pasted from the listing page (13th word: miles, then the mode).
const std::string ListingN2hqi =
    " 2022-09-07 01:58    NQ6B    21.096137   -3    0   DM12qu    +37   5.012   N2HQI        FN13sa   3660    2274    WSPR-2";
// Same evening and transmitter as ListingN2hqi, with the SNR written +1, the sign a plain 1 in an
// archive row must gain when converted.
const std::string ListingN9awu =
    " 2022-09-07 01:58    NQ6B    21.096141   +1    0   DM12qu    +37   5.012   N9AWU       EM69sm    2792    1735    WSPR-2";
// A receiver call with a slash that stays one word, and the 4144 km row whose miles are the
// rounding case of milesAsTheListingPrintsThem.
const std::string ListingAi6vn =
    " 2022-09-07 01:58    NQ6B    21.096137   -26   0   DM12qu    +37   5.012   AI6VN/KH6    BL10rx   4144    2575    WSPR-2";

/// A row in the listing's words, padded with blanks as the listing pads its columns.
std::string paste(std::string words)
{
    // Rows of 100 bytes or more come back unchanged; shorter ones gain trailing blanks only, so
    // their words and the gaps between them stay as typed.
    if (words.size() < 100)
        words.resize(100, ' ');
    return words;
}

// A row SplitSpotLine refuses gets a marker in Date, so compareFields reports the failure at its
// first check instead of comparing default-constructed fields.
SpotFields fieldsOf(const std::string& row)
{
    SpotFields f;
    if (!SplitSpotLine(row, f))
        f.Date = "<not a spot line>";
    return f;
}

// Compares field by field instead of whole rows, so a failure names the first field that differs
// and the column widths of the two rows never matter.
void compareFields(const SpotFields& actual, const SpotFields& expected)
{
    QCOMPARE(actual.Date, expected.Date);
    QCOMPARE(actual.Time, expected.Time);
    QCOMPARE(actual.TxCall, expected.TxCall);
    QCOMPARE(actual.FreqMHz, expected.FreqMHz);
    QCOMPARE(actual.SnrDb, expected.SnrDb);
    QCOMPARE(actual.Drift, expected.Drift);
    QCOMPARE(actual.TxGrid, expected.TxGrid);
    QCOMPARE(actual.PowerDbm, expected.PowerDbm);
    QCOMPARE(actual.PowerW, expected.PowerW);
    QCOMPARE(actual.RxCall, expected.RxCall);
    QCOMPARE(actual.RxGrid, expected.RxGrid);
    QCOMPARE(actual.DistKm, expected.DistKm);
    QCOMPARE(actual.Extra, expected.Extra);
}

// Column names of a comma-separated query export; it is the header in force for several slots, and
// exportHeaderColumns pins the index each name gets.
const char* CsvHeader = "id,time,band,rx_sign,rx_lat,rx_lon,rx_loc,tx_sign,tx_lat,tx_lon,tx_loc,distance,azimuth,"
                        "rx_azimuth,frequency,power,snr,drift,version,code";
// A tab-separated export header in an order of its own, with tx_sign first and the time ninth, so
// rows under it show that fields are found by name, not by position.
const char* TsvHeader = "tx_sign\ttx_loc\tfrequency\tsnr\tpower\trx_sign\trx_loc\tdistance\ttime\tdrift\tband";
// The column names the monthly archive documents: no export header, and no spot.
const std::string ArchiveHeader = "spot_id,timestamp,reporter,reporter_grid,snr,frequency,call_sign,grid,power,drift,"
                                  "distance,azimuth,band,version,code";

} // namespace

// Each name and name_data pair is one data-driven test: Qt Test runs the slot once per newRow, and
// QFETCH reads that row's value by the name given in addColumn.
class SpotSourcesTest : public QObject {
    Q_OBJECT

private slots:
    void wattsAsTheListingPrintsThem_data();
    void wattsAsTheListingPrintsThem();
    void milesAsTheListingPrintsThem_data();
    void milesAsTheListingPrintsThem();
    void unixTimeInUtc_data();
    void unixTimeInUtc();
    void utcSecondsOfDateAndTime_data();
    void utcSecondsOfDateAndTime();
    void convertedRowsKeepTheirSeconds_data();
    void convertedRowsKeepTheirSeconds();
    void archiveRowGivesTheListingSpot_data();
    void archiveRowGivesTheListingSpot();
    void exportRowGivesTheListingSpot_data();
    void exportRowGivesTheListingSpot();
    void damagedRowsAreNotSpots_data();
    void damagedRowsAreNotSpots();
    void otherLinesKeepTheirPath_data();
    void otherLinesKeepTheirPath();
    void rowsOfNamesAreNoSpots_data();
    void rowsOfNamesAreNoSpots();
    void tablePasteUnder90IsASpot_data();
    void tablePasteUnder90IsASpot();
    // This slot and the two after it have no data table and run once with fixed inputs.
    void exportHeaderColumns();
    void headerInForceIsTheLastAbove();
    void listingRowTextIsASpotLine();
    void archiveShapeIsNeverAListingRow_data();
    void archiveShapeIsNeverAListingRow();
    void caseBlindSearch_data();
    void caseBlindSearch();
};

void SpotSourcesTest::wattsAsTheListingPrintsThem_data()
{
    QTest::addColumn<int>("dbm");
    QTest::addColumn<std::string>("watts");
    // Expected texts follow watts = 10^((dBm − 30) / 10) with three decimals: 37 dBm gives 10^0.7
    // = 5.0119, shown as 5.012, and 23 dBm gives 0.19953, shown as 0.200.
    QTest::newRow("37 dBm, the listing's 5.012") << 37 << std::string("5.012");
    QTest::newRow("30 dBm is one watt") << 30 << std::string("1.000");
    QTest::newRow("23 dBm rounds up to 0.200") << 23 << std::string("0.200");
    QTest::newRow("0 dBm, one milliwatt") << 0 << std::string("0.001");
    QTest::newRow("3 dBm") << 3 << std::string("0.002");
    QTest::newRow("7 dBm") << 7 << std::string("0.005");
    QTest::newRow("33 dBm") << 33 << std::string("1.995");
    QTest::newRow("40 dBm") << 40 << std::string("10.000");
    QTest::newRow("47 dBm") << 47 << std::string("50.119");
    QTest::newRow("60 dBm, a kilowatt") << 60 << std::string("1000.000");
}

void SpotSourcesTest::wattsAsTheListingPrintsThem()
{
    QFETCH(int, dbm);
    QFETCH(std::string, watts);
    QCOMPARE(WattsText(dbm), watts);
}

void SpotSourcesTest::milesAsTheListingPrintsThem_data()
{
    // km and miles side by side in real listing rows; 4144 km shows that the miles
    // are rounded, not cut (2574.96).
    QTest::addColumn<long>("km");
    QTest::addColumn<long>("miles");
    // Each expected value is the nearest whole number to km × 0.621371: 727 km is 451.74 miles,
    // hence 452, and 818 km is 508.28, hence 508.
    QTest::newRow("3660 km") << 3660L << 2274L;
    QTest::newRow("3536 km") << 3536L << 2197L;
    QTest::newRow("4144 km rounds up") << 4144L << 2575L;
    QTest::newRow("727 km rounds up") << 727L << 452L;
    QTest::newRow("818 km") << 818L << 508L;
    QTest::newRow("1350 km rounds up") << 1350L << 839L;
    QTest::newRow("9081 km") << 9081L << 5643L;
    QTest::newRow("0 km") << 0L << 0L;
}

void SpotSourcesTest::milesAsTheListingPrintsThem()
{
    QFETCH(long, km);
    QFETCH(long, miles);
    QCOMPARE(MilesFromKm(km), miles);
}

void SpotSourcesTest::unixTimeInUtc_data()
{
    // Expected values from `date -u -d @<seconds>`.
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::string>("date");
    QTest::addColumn<std::string>("time");
    // 1520158920 s is 17594 whole days, 1520121600 s, plus 37320 s, which is exactly 10 h 22 min
    // into 2018-03-04.
    QTest::newRow("the worked example") << qint64(1520158920) << true << std::string("2018-03-04") << std::string("10:22");
    QTest::newRow("the epoch") << qint64(0) << true << std::string("1970-01-01") << std::string("00:00");
    QTest::newRow("leap day of a 400-year") << qint64(951782400) << true << std::string("2000-02-29") << std::string("00:00");
    // One second before midnight: the 59 seconds are dropped, not rounded, so the minute stays
    // 23:59 and the day does not advance.
    QTest::newRow("its last second, seconds cut")
        << qint64(951868799) << true << std::string("2000-02-29") << std::string("23:59");
    QTest::newRow("leap day 2024") << qint64(1709164800) << true << std::string("2024-02-29") << std::string("00:00");
    // 2100 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000 above.
    QTest::newRow("2100 is no leap year") << qint64(4102444800) << true << std::string("2100-01-01") << std::string("00:00");
    QTest::newRow("last second of 9999")
        << qint64(253402300799) << true << std::string("9999-12-31") << std::string("23:59");
    // The first second of year 10000 would need a five-digit year in the date text, so
    // UtcDateAndTime must return false; with ok false the slot leaves the strings unchecked.
    QTest::newRow("year 10000 is refused") << qint64(253402300800) << false << std::string() << std::string();
    // Negative seconds fall before the epoch and are refused too.
    QTest::newRow("before 1970 is refused") << qint64(-1) << false << std::string() << std::string();
}

void SpotSourcesTest::unixTimeInUtc()
{
    QFETCH(qint64, seconds);
    QFETCH(bool, ok);
    QFETCH(std::string, date);
    QFETCH(std::string, time);
    std::string d, t;
    // Date and time are compared only when the conversion succeeds; after a refusal d and t are
    // not looked at.
    QCOMPARE(UtcDateAndTime(seconds, d, t), ok);
    if (ok) {
        QCOMPARE(d, date);
        QCOMPARE(t, time);
    }
}

void SpotSourcesTest::utcSecondsOfDateAndTime_data()
{
    // Expected values from `date -u -d '<date> <time>' +%s`; −1: refused.
    QTest::addColumn<std::string>("date");
    QTest::addColumn<std::string>("time");
    QTest::addColumn<qint64>("seconds");
    // Times come with or without seconds; hh:mm reads as second zero of that minute.
    QTest::newRow("the worked example, hh:mm") << std::string("2018-03-04") << std::string("10:22") << qint64(1520158920);
    QTest::newRow("the epoch") << std::string("1970-01-01") << std::string("00:00") << qint64(0);
    QTest::newRow("leap day of a 400-year, seconds")
        << std::string("2000-02-29") << std::string("23:59:59") << qint64(951868799);
    QTest::newRow("1 March after a leap day") << std::string("2024-03-01") << std::string("00:00:00") << qint64(1709251200);
    QTest::newRow("2100 is no leap year") << std::string("2100-01-01") << std::string("00:00") << qint64(4102444800);
    QTest::newRow("last second of 9999")
        << std::string("9999-12-31") << std::string("23:59:59") << qint64(253402300799);
    // Second 60 is accepted and lands on 2017-01-01 00:00:00, one second past 23:59:59, instead of
    // being refused.
    QTest::newRow("a leap second counts as the next minute's first")
        << std::string("2016-12-31") << std::string("23:59:60") << qint64(1483228800);
    // Each −1 row must be refused: impossible days, years before 1970, hour 24, minute 60, a
    // one-digit hour, a letter O for a zero, day-first order and a dot in place of the seconds'
    // colon.
    QTest::newRow("29 February 2100 does not exist") << std::string("2100-02-29") << std::string("00:00") << qint64(-1);
    QTest::newRow("31 April does not exist") << std::string("2024-04-31") << std::string("00:00") << qint64(-1);
    QTest::newRow("before 1970") << std::string("1969-12-31") << std::string("23:59") << qint64(-1);
    QTest::newRow("hour 24") << std::string("2024-05-01") << std::string("24:00") << qint64(-1);
    QTest::newRow("minute 60") << std::string("2024-05-01") << std::string("10:60") << qint64(-1);
    QTest::newRow("a single-digit hour") << std::string("2024-05-01") << std::string("9:05") << qint64(-1);
    QTest::newRow("a letter in the time") << std::string("2024-05-01") << std::string("1O:05") << qint64(-1);
    QTest::newRow("day first") << std::string("01-05-2024") << std::string("10:05") << qint64(-1);
    QTest::newRow("seconds without their colon") << std::string("2024-05-01") << std::string("10:05.00") << qint64(-1);
}

void SpotSourcesTest::utcSecondsOfDateAndTime()
{
    QFETCH(std::string, date);
    QFETCH(std::string, time);
    QFETCH(qint64, seconds);
    // value_or(-1) folds a refusal into the same column as a result; −1 cannot clash with an
    // accepted input, as every time before the epoch is expected to be refused.
    const std::optional<std::int64_t> read = UtcSeconds(date, time);
    QCOMPARE(read.value_or(-1), seconds);
    // Back again, minus the seconds the listing does not show.
    std::string d, t;
    // Only five-character hh:mm inputs are turned back: UtcDateAndTime prints no seconds, so
    // 23:59:59 would return as 23:59 and the comparison would fail.
    if (read && time.size() == 5 && UtcDateAndTime(*read, d, t)) {
        QCOMPARE(d, date);
        QCOMPARE(t, time);
    }
}

void SpotSourcesTest::convertedRowsKeepTheirSeconds_data()
{
    QTest::addColumn<std::string>("header");
    QTest::addColumn<std::string>("line");
    QTest::addColumn<qint64>("seconds"); ///< −1: none
    const std::string none;
    // An export header with the time first and no drift column.
    const std::string plain = "time,tx_sign,tx_loc,rx_sign,rx_loc,frequency,snr,power,distance";
    QTest::newRow("archive: its unix time, seconds and all")
        << none << std::string("1,1520158937,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200") << qint64(1520158937);
    QTest::newRow("export: the timestamp to the second")
        << plain << std::string("2018-03-04 10:22:17,Q1AAA,JO31le,Q9ZZZ,FN20qi,14097082,-25,37,6200")
        << qint64(1520158937);
    // The .900 and the Z are cut, not rounded, so the time stays at second 17 and does not become
    // 18.
    QTest::newRow("export: fractional seconds and a Z are dropped")
        << plain << std::string("2018-03-04T10:22:17.900Z,Q1AAA,JO31le,Q9ZZZ,FN20qi,14097082,-25,37,6200")
        << qint64(1520158937);
    // A damaged row gives no row and no seconds, even though its time field is intact.
    QTest::newRow("archive row without its distance: no spot, no time")
        << none << std::string("1,1520158937,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0") << qint64(-1);
    QTest::newRow("export row with an SNR that is no number: no time")
        << plain << std::string("2018-03-04 10:22:17,Q1AAA,JO31le,Q9ZZZ,FN20qi,14097082,-2x,37,6200") << qint64(-1);
    // A listing row's time has minutes only, so no seconds are reported for it.
    QTest::newRow("a listing row carries no seconds")
        << none << paste("2018-03-04 10:22   Q1AAA   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853")
        << qint64(-1);
}

void SpotSourcesTest::convertedRowsKeepTheirSeconds()
{
    QFETCH(std::string, header);
    QFETCH(std::string, line);
    QFETCH(qint64, seconds);
    const std::optional<ExportColumns> columns = ReadExportHeader(header);
    // &*columns is taken only when the header parsed; a null pointer means no header is in force.
    const SpotLineReading reading = ReadSpotLine(line, columns ? &*columns : nullptr);
    QCOMPARE(reading.seconds.value_or(-1), seconds);
    // Seconds are present exactly when the form is not Listing and a row came out; a header, a
    // comment or a damaged row has an empty row and so no seconds.
    QCOMPARE(reading.seconds.has_value(), reading.form != SpotLineForm::Listing && !reading.row.empty());
}

void SpotSourcesTest::archiveRowGivesTheListingSpot_data()
{
    QTest::addColumn<std::string>("line");
    QTest::addColumn<std::string>("listing");

    // Archive order: spot id, Unix time, receiver call and grid, SNR, MHz, transmitter call and
    // grid, dBm, drift, km, then azimuth, band, version and code, which the listing does not show.
    QTest::newRow("a real spot, 15 fields")
        << std::string("4890012345,1662515880,N2HQI,FN13sa,-3,21.096137,NQ6B,DM12qu,37,0,3660,65,21,2.5.4,1")
        << ListingN2hqi;
    QTest::newRow("positive SNR shows its plus")
        << std::string("4890012346,1662515880,N9AWU,EM69sm,1,21.096141,NQ6B,DM12qu,37,0,2792,68,21,2.5.4,1")
        << ListingN9awu;
    QTest::newRow("miles rounded up, a call with a slash")
        << std::string("4890012347,1662515880,AI6VN/KH6,BL10rx,-26,21.096137,NQ6B,DM12qu,37,0,4144,251,21,2.5.4,1")
        << ListingAi6vn;
    // The doubled quote lies in the version field, which the listing does not show, so the quoted
    // and blank-padded row still converts to ListingN2hqi.
    QTest::newRow("quoted fields, blanks after commas, a quote inside")
        << std::string(R"("4890012345", "1662515880", "N2HQI", "FN13sa", "-3", "21.096137", "NQ6B", "DM12qu", "37", "0", "3660", "65", "21", "2.5.4 ""rc""", "1")")
        << ListingN2hqi;
    // Old rows end at the distance and give the frequency to four decimals, while the listing
    // shows six, 14.097100.
    QTest::newRow("an old short row: 11 fields, four decimals")
        << std::string("12345,1204331520,Q9ZZZ,FN20qi,-25,14.0971,Q1AAA,JO31le,37,0,6200")
        << paste("2008-03-01 00:32   Q1AAA   14.097100   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
    QTest::newRow("14 fields, no code column; 23 dBm, drift -1")
        << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-7,7.040123,Q1AAA,JO31le,23,-1,6200,296,7,1.9.1")
        << paste("2018-03-04 10:22   Q1AAA   7.040123   -7   -1   JO31le   +23   0.200   Q9ZZZ   FN20qi   6200   3853");
    // A frequency below 1 MHz keeps its leading zero, 0 dBm is written +0 and 0.001 W, and a
    // 4-character grid passes unchanged.
    QTest::newRow("630 m frequency below 1 MHz, 0 dBm, 4-character grid")
        << std::string("3156412742,1520158920,Q9ZZZ,FN20,-20,0.475634,Q1AAA,JO31,0,0,6200,296,0,1.9.1,0")
        << paste("2018-03-04 10:22   Q1AAA   0.475634   -20   0   JO31   +0   0.001   Q9ZZZ   FN20   6200   3853");
    // 14.0970815 has seven decimals and must come out as 14.097082 in the listing's six.
    QTest::newRow("more than six decimals, rounded")
        << std::string("3156412743,1520158920,Q9ZZZ,FN20qi,-25,14.0970815,Q1AAA,JO31le,37,0,6200,296,14,2.0.0,0")
        << paste("2018-03-04 10:22   Q1AAA   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
    // The bytes before the digits must not spoil the first field, so the id and time are still
    // read as numbers.
    QTest::newRow("a byte-order mark before the first row")
        << std::string("\xEF\xBB\xBF" "3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200,296,14,1.9.1,0")
        << paste("2018-03-04 10:22   Q1AAA   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
    // Both sides go through SplitSpotLine, so the check is that the converted row splits the long
    // call just as the listing text does.
    QTest::newRow("a call longer than a word keeps 15 characters")
        << std::string("3156412744,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA/ABCDEFGHIJKLMNO,JO31le,37,0,6200,296,14,1,0")
        << paste("2018-03-04 10:22   Q1AAA/ABCDEFGHIJKLMNO   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
}

void SpotSourcesTest::archiveRowGivesTheListingSpot()
{
    QFETCH(std::string, line);
    QFETCH(std::string, listing);
    // An export header above changes nothing for an archive row.
    const std::optional<ExportColumns> csv = ReadExportHeader(CsvHeader);
    // Each row is read twice, with no header and under the CSV header; &*csv relies on CsvHeader
    // parsing, which exportHeaderColumns checks.
    for (const ExportColumns* header : {static_cast<const ExportColumns*>(nullptr), &*csv}) {
        const SpotLineReading reading = ReadSpotLine(line, header);
        QCOMPARE(reading.form, SpotLineForm::Archive);
        compareFields(fieldsOf(reading.row), fieldsOf(listing));
    }
}

void SpotSourcesTest::exportRowGivesTheListingSpot_data()
{
    QTest::addColumn<std::string>("header");
    QTest::addColumn<std::string>("line");
    QTest::addColumn<std::string>("listing");

    // The frequency is in Hz here, 21096137, and must become 21.096137 MHz; latitudes, longitudes,
    // azimuths, band and version do not reach the listing.
    QTest::newRow("CSV, all columns")
        << std::string(CsvHeader)
        << std::string("4890012345,2022-09-07 01:58:00,21,N2HQI,43.02,-76.38,FN13sa,NQ6B,32.69,-117.04,DM12qu,3660,65,"
                       "245,21096137,37,-3,0,2.5.4,1")
        << ListingN2hqi;
    // Names and texts may both be quoted; the numbers stand bare.
    QTest::newRow("CSV with quoted texts")
        << std::string(R"("time","band","rx_sign","rx_loc","tx_sign","tx_loc","distance","frequency","power","snr","drift")")
        << std::string(R"("2022-09-07 01:58:00",21,"N9AWU","EM69sm","NQ6B","DM12qu",2792,21096141,37,1,0)")
        << ListingN9awu;
    QTest::newRow("tab-separated, another order")
        << std::string(TsvHeader)
        << std::string("NQ6B\tDM12qu\t21096137\t-26\t37\tAI6VN/KH6\tBL10rx\t4144\t2022-09-07 01:58:00\t0\t21")
        << ListingAi6vn;
    // With no drift column the drift cell becomes 0, and the T between date and time and the
    // trailing Z are accepted.
    QTest::newRow("upper-case names, a T in the time, no drift column")
        << std::string("TIME,TX_SIGN,TX_LOC,RX_SIGN,RX_LOC,FREQUENCY,SNR,POWER,DISTANCE")
        << std::string("2018-03-04T10:22:00Z,Q1AAA,JO31le,Q9ZZZ,FN20qi,14097082,-25,37,6200")
        << paste("2018-03-04 10:22   Q1AAA   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
    // A frequency with a decimal point is in MHz; without one it stays Hz.
    QTest::newRow("frequency written in MHz")
        << std::string("time,tx_sign,tx_loc,rx_sign,rx_loc,frequency,snr,power,distance")
        << std::string("2018-03-04 10:22:00,Q1AAA,JO31le,Q9ZZZ,FN20qi,14.097082,-25,37,6200")
        << paste("2018-03-04 10:22   Q1AAA   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
    // The seconds of 23:59:59 drop off as in the listing, and 0.4756345 is written with six
    // decimals as 0.475634.
    QTest::newRow("frequency in MHz below 1 MHz, more decimals rounded")
        << std::string("time,tx_sign,tx_loc,rx_sign,rx_loc,frequency,snr,power,distance")
        << std::string("2024-02-29 23:59:59,Q1AAA,JO31le,Q9ZZZ,FN20qi,0.4756345,-25,37,6200")
        << paste("2024-02-29 23:59   Q1AAA   0.475634   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   6200   3853");
}

void SpotSourcesTest::exportRowGivesTheListingSpot()
{
    QFETCH(std::string, header);
    QFETCH(std::string, line);
    QFETCH(std::string, listing);
    const std::optional<ExportColumns> columns = ReadExportHeader(header);
    QVERIFY(columns);
    // The header line itself, read with no header in force, is a Header line and not a row.
    QCOMPARE(ReadSpotLine(header, nullptr).form, SpotLineForm::Header);
    const SpotLineReading reading = ReadSpotLine(line, &*columns);
    QCOMPARE(reading.form, SpotLineForm::Export);
    compareFields(fieldsOf(reading.row), fieldsOf(listing));
    // Without its header the row is not understood, and is left as it stands.
    QCOMPARE(ReadSpotLine(line, nullptr).form, SpotLineForm::Listing);
}

void SpotSourcesTest::damagedRowsAreNotSpots_data()
{
    QTest::addColumn<std::string>("header");
    QTest::addColumn<std::string>("line");
    QTest::addColumn<SpotLineForm>("form");

    const std::string none;
    const auto archive = SpotLineForm::Archive;
    const auto exported = SpotLineForm::Export;
    // Each row has the shape of its source but fails a check: the form stays Archive or Export
    // while the row comes back empty, so a damaged spot is dropped, not shown as listing text.
    QTest::newRow("archive: 10 fields, no distance")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0") << archive;
    QTest::newRow("archive: SNR not a number")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-2x,14.097082,Q1AAA,JO31le,37,0,6200") << archive;
    QTest::newRow("archive: distance not a number")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,62OO") << archive;
    // 99999999999 km is more than a 32-bit integer holds and must be refused rather than wrapped.
    QTest::newRow("archive: distance beyond 32 bits")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,99999999999") << archive;
    QTest::newRow("archive: frequency not a number")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.09a,Q1AAA,JO31le,37,0,6200") << archive;
    QTest::newRow("archive: empty transmitter grid")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,,37,0,6200") << archive;
    QTest::newRow("archive: a blank inside a quoted call")
        << none << std::string("3156412741,1520158920,\"Q9 ZZZ\",FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200") << archive;
    QTest::newRow("archive: negative power")
        << none << std::string("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,-10,0,6200") << archive;
    // The quote before Q9ZZZ is never closed, so it runs to the end and the row has too few
    // fields.
    QTest::newRow("archive: a quote never closed swallows the rest")
        << none << std::string("3156412741,1520158920,\"Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200,296") << archive;
    // Only the id and time are present; the trailing comma opens one empty field.
    QTest::newRow("archive: cut after the time")
        << none << std::string("3156412741,1520158920,") << archive;
    QTest::newRow("export: frequency not a number")
        << std::string(CsvHeader)
        << std::string("1,2022-09-07 01:58:00,21,N2HQI,43,-76,FN13sa,NQ6B,32,-117,DM12qu,3660,65,245,21.0961x,37,-3,0,2,1")
        << exported;
    QTest::newRow("export: row cut short")
        << std::string(CsvHeader) << std::string("1,2022-09-07 01:58:00,21,N2HQI,43,-76,FN13sa,NQ6B,32,-117,DM12qu")
        << exported;
    QTest::newRow("export: empty receiver grid")
        << std::string(TsvHeader) << std::string("NQ6B\tDM12qu\t21096137\t-26\t37\tAI6VN\t\t4144\t2022-09-07 01:58:00\t0\t21")
        << exported;
    QTest::newRow("archive: a no-break space inside a call would split its word")
        << none << std::string("3156412741,1520158920,Q9\xC2\xA0ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200") << archive;
    // An impossible calendar date in the time column refuses the whole row, as UtcSeconds refuses
    // such dates.
    QTest::newRow("export: 31 February")
        << std::string(CsvHeader)
        << std::string("1,2026-02-31 01:58:00,21,N2HQI,43,-76,FN13sa,NQ6B,32,-117,DM12qu,3660,65,245,21096137,37,-3,0,2,1")
        << exported;
    QTest::newRow("export: 29 February of 2100, no leap year")
        << std::string(TsvHeader) << std::string("NQ6B\tDM12qu\t21096137\t-26\t37\tAI6VN\tBL10rx\t4144\t2100-02-29 01:58:00\t0\t21")
        << exported;
    QTest::newRow("export: 31 April")
        << std::string(TsvHeader) << std::string("NQ6B\tDM12qu\t21096137\t-26\t37\tAI6VN\tBL10rx\t4144\t2022-04-31 01:58:00\t0\t21")
        << exported;
    // The header still parses, as the slot checks, but with no frequency column no row under it
    // can be converted.
    QTest::newRow("export: header without frequency")
        << std::string("time,tx_sign,tx_loc,rx_sign,rx_loc,snr,power,distance")
        << std::string("2018-03-04 10:22:00,Q1AAA,JO31le,Q9ZZZ,FN20qi,-25,37,6200") << exported;
}

void SpotSourcesTest::damagedRowsAreNotSpots()
{
    QFETCH(std::string, header);
    QFETCH(std::string, line);
    QFETCH(SpotLineForm, form);
    // An empty header text means none; every non-empty one must parse, so each row fails on its
    // own fields and not on its header.
    const std::optional<ExportColumns> columns = header.empty() ? std::nullopt : ReadExportHeader(header);
    QCOMPARE(bool(columns), !header.empty());
    const SpotLineReading reading = ReadSpotLine(line, columns ? &*columns : nullptr);
    QCOMPARE(reading.form, form);
    QCOMPARE(reading.row, std::string());
    SpotFields untouched;
    // Splitting the empty row must fail, so nothing that reads the result can take it for a spot.
    QVERIFY(!SplitSpotLine(reading.row, untouched));
}

void SpotSourcesTest::otherLinesKeepTheirPath_data()
{
    QTest::addColumn<std::string>("header");
    QTest::addColumn<std::string>("line");
    QTest::addColumn<SpotLineForm>("form");

    const std::string none;
    // Two blanks after the date and uneven gaps: a pasted listing row kept as it is, ending with
    // 3852 miles.
    const std::string example =
        "2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  +37   5.012  Q9ZZZ        FN20qi   6200   3852";
    // A header whose time column is where the listing's timestamp cell is.
    const std::string timeFirst = "time\ttx_sign\tfrequency\tsnr\tdrift\ttx_loc\tpower\twatts\trx_sign\trx_loc\tdistance";
    QTest::newRow("listing row") << none << example << SpotLineForm::Listing;
    // An export header in force does not turn a listing row into an export row.
    QTest::newRow("listing row under an export header") << std::string(CsvHeader) << example << SpotLineForm::Listing;
    QTest::newRow("listing row with the azimuth for the miles") << none << ListingN2hqi << SpotLineForm::Listing;
    // The listing's one timestamp cell, pasted with tabs, has no seconds: it is no export time.
    QTest::newRow("tab-separated paste of the listing under an export header")
        << timeFirst << std::string("2022-09-07 01:58\tNQ6B\t21.096137\t-3\t0\tDM12qu\t+37\t5.012\tN2HQI\tFN13sa\t3660\t65\tWSPR-2")
        << SpotLineForm::Listing;
    // A comma alone does not make a line CSV; the listing text before it keeps it a listing row.
    QTest::newRow("a comma in the last word") << none << example + " a,b" << SpotLineForm::Listing;
    // An empty line counts as a listing row with an empty row, not as a comment.
    QTest::newRow("empty line") << none << std::string() << SpotLineForm::Listing;
    QTest::newRow("comment") << none << std::string("# spots of March") << SpotLineForm::Comment;
    // The # wins even when the rest is a complete listing row.
    QTest::newRow("comment before a listing row of 109 characters") << none << "#" + example << SpotLineForm::Comment;
    // Blanks and tabs before the # still make a comment, whatever header is in force.
    QTest::newRow("indented comment") << std::string(TsvHeader) << std::string(" \t# archive 2018-03") << SpotLineForm::Comment;
    QTest::newRow("CSV header") << none << std::string(CsvHeader) << SpotLineForm::Header;
    // A second header is itself read as a header, not as a row under the CSV one.
    QTest::newRow("tab-separated header under another") << std::string(CsvHeader) << std::string(TsvHeader) << SpotLineForm::Header;
    // The archive's names make no export header, yet the line is still a Header line, so it is
    // never shown as a spot.
    QTest::newRow("the archive's column names") << none << ArchiveHeader << SpotLineForm::Header;
}

void SpotSourcesTest::otherLinesKeepTheirPath()
{
    QFETCH(std::string, header);
    QFETCH(std::string, line);
    QFETCH(SpotLineForm, form);
    const std::optional<ExportColumns> columns = header.empty() ? std::nullopt : ReadExportHeader(header);
    QCOMPARE(bool(columns), !header.empty());
    const SpotLineReading reading = ReadSpotLine(line, columns ? &*columns : nullptr);
    QCOMPARE(reading.form, form);
    // A listing row is read exactly as it stands (a table paste too short for a
    // spot line is padded with blanks to one); a comment or header is no spot.
    std::string expected = form == SpotLineForm::Listing ? line : std::string();
    // Padding is expected only for short lines that hold a tab; tablePasteUnder90IsASpot checks
    // that case in detail.
    if (form == SpotLineForm::Listing && line.size() < MinSpotLineLength && line.find('\t') != std::string::npos)
        expected.resize(MinSpotLineLength, ' ');
    QCOMPARE(reading.row, expected);
}

void SpotSourcesTest::rowsOfNamesAreNoSpots_data()
{
    // What the list hands over: the first MaxSourceLineBytes bytes of a line.
    QTest::addColumn<std::string>("line");
    QTest::addColumn<bool>("names");

    // Variants of the archive names: a quote opened before the first name, one after the first
    // comma, and blanks around each comma.
    std::string unclosed = ArchiveHeader;
    unclosed.insert(0, 1, '"');
    std::string unclosedSecond = ArchiveHeader;
    unclosedSecond.insert(unclosedSecond.find(',') + 1, 1, '"');
    std::string spaced = ArchiveHeader;
    // Each comma becomes " , " with the comma now at at+1, so the next search starts at at+3, past
    // the inserted text, and the same comma is never met twice.
    for (std::size_t at = spaced.find(','); at != std::string::npos; at = spaced.find(',', at + 3))
        spaced.replace(at, 1, " , ");
    QTest::newRow("the archive's column names") << ArchiveHeader << true;
    QTest::newRow("quoted names") << std::string(R"("spot_id","timestamp","reporter","reporter_grid","snr","frequency","call_sign","grid","power","drift","distance","azimuth")") << true;
    QTest::newRow("a quote before the first name never closes") << unclosed << true;
    QTest::newRow("a quote before the second name never closes") << unclosedSecond << true;
    QTest::newRow("blanks around the commas") << spaced << true;
    // Blanks and digits inside a tab-separated name are allowed, as Pwr dBm and version2 show.
    QTest::newRow("tab-separated names, a blank and digits inside")
        << std::string("Date\tTime\tCall\tMHz\tSNR\tDrift\tGrid\tPwr dBm\tW\tReporter\tRGrid\tkm\tmi\tMode\tversion2\tcode_3") << true;
    // An empty field between commas does not stop a row of names.
    QTest::newRow("byte-order mark and an empty field") << "\xEF\xBB\xBF,," + ArchiveHeader << true;
    QTest::newRow("names after 3000 blanks") << std::string(3000, ' ') + ArchiveHeader << true;
    // Beyond the head: all that is seen are blanks, or one long name.
    QTest::newRow("names after more blanks than are looked at")
        << (std::string(MaxSourceLineBytes + 10, ' ') + ArchiveHeader).substr(0, MaxSourceLineBytes) << true;
    // Cut at MaxSourceLineBytes, the line ends inside the quoted first name, and what is seen
    // still counts as names.
    QTest::newRow("names after a quoted first name longer than is looked at")
        << ("\"spot_id" + std::string(MaxSourceLineBytes, 'x') + "\"," + ArchiveHeader).substr(0, MaxSourceLineBytes) << true;
    QTest::newRow("names after blanks and a first name longer than is looked at")
        << (std::string(3000, ' ') + "spot_id," + std::string(MaxSourceLineBytes, 'x') + "," + ArchiveHeader).substr(0, MaxSourceLineBytes) << true;
    // The first name is 3007 bytes, still inside the head, and names follow its comma.
    QTest::newRow("names after a long first name, within the head")
        << "spot_id" + std::string(3000, 'x') + "," + ArchiveHeader << true;

    // A field starting with a digit spoils the whole line, so 2018 makes it no header.
    QTest::newRow("a field beginning with a digit is no name") << "spot_id,2018," + ArchiveHeader << false;
    QTest::newRow("names without a comma or tab") << std::string("spot_id timestamp reporter") << false;
    // One name followed by a comma is enough.
    QTest::newRow("a single name") << std::string("spot_id,") << true;
    QTest::newRow("other characters in a name") << "spot_id,time;stamp," + ArchiveHeader << false;
    QTest::newRow("a non-ASCII letter") << "spot_id,zeit\xC3\xA4," + ArchiveHeader << false;
    // Blanks alone hold no name, so the line stays a listing row, unchanged.
    QTest::newRow("blanks of a spot line's length") << std::string(100, ' ') << false;
    QTest::newRow("one bare word longer than is looked at") << std::string(MaxSourceLineBytes, 'A') << false;
    QTest::newRow("a comma among blanks") << std::string(50, ' ') + "," + std::string(50, ' ') << false;
}

void SpotSourcesTest::rowsOfNamesAreNoSpots()
{
    QFETCH(std::string, line);
    QFETCH(bool, names);
    const std::optional<ExportColumns> csv = ReadExportHeader(CsvHeader);
    // The outcome is the same with or without the CSV header in force; a row of names never
    // becomes an export row.
    for (const ExportColumns* header : {static_cast<const ExportColumns*>(nullptr), &*csv}) {
        const SpotLineReading reading = ReadSpotLine(line, header);
        if (names) {
            QCOMPARE(reading.form, SpotLineForm::Header);
            QCOMPARE(reading.row, std::string());
        } else {
            QCOMPARE(reading.form, SpotLineForm::Listing);
            QCOMPARE(reading.row, line);
        }
    }
    // A row of names tells nothing of the columns of the rows under it.
    SpotFileLayout layout;
    // headerAbove(1) after noting the line at 0 asks whether it would serve as the header for the
    // next line: none of these lines does.
    layout.noteLine(0, line);
    QVERIFY(!layout.headerAbove(1));
}

void SpotSourcesTest::tablePasteUnder90IsASpot_data()
{
    // A row copied from a table has single tabs and no padding. Empty `listing`:
    // the line is no spot and is left as it stands.
    QTest::addColumn<std::string>("line");
    QTest::addColumn<std::string>("listing");

    // Twelve tab-separated cells with date and time in one; with single blanks in place of the
    // tabs it becomes the listing text below.
    const std::string paste = "2026-11-14 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308\t8269";
    // The local string named paste hides the helper, so ::paste is written to reach the helper in
    // the unnamed namespace.
    const std::string listing = ::paste("2026-11-14 09:00 PY2ABC 14.097061 -19 0 GG66qc +37 5.012 VK2XYZ QF56od 13308 8269");
    const std::string none;
    QTest::newRow("spreadsheet paste") << paste << listing;
    QTest::newRow("the date and time a tab apart, a tab at the end")
        << std::string("2026-11-14\t09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308\t8269\t") << listing;
    // One tab among blanks is enough for the line to be treated as a table paste.
    QTest::newRow("one tab among blanks") << std::string("2026-11-14 09:00 PY2ABC 14.097061 -19 0 GG66qc +37 5.012 VK2XYZ\tQF56od 13308 8269")
                                          << listing;
    // Eleven cells with the watts where the dBm would be; both sides still split the same way.
    QTest::newRow("no dBm column: the watts where the dBm would be")
        << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t+5\t-1\tGG66qc\t0.200\tVK2XYZ\tQF56od\t13308\t8269")
        << ::paste("2026-11-14 09:00 PY2ABC 14.097061 +5 -1 GG66qc 0.200 VK2XYZ QF56od 13308 8269");
    // Twelve cells: no miles, a four-decimal frequency and 1 km.
    QTest::newRow("twelve words, no miles") << std::string("2024-02-29 23:59\tPY2ABC\t7.0386\t-19\t0\tGG66\t+0\t0.001\tVK2XYZ\tQF56\t1")
                                            << ::paste("2024-02-29 23:59 PY2ABC 7.0386 -19 0 GG66 +0 0.001 VK2XYZ QF56 1");
    // Blanks bring the paste to 89 bytes, still below MinSpotLineLength, so it is still padded
    // further.
    QTest::newRow("89 bytes") << std::string(paste).append(89 - paste.size(), ' ') << listing;

    // With no tab a short line is not taken for a table paste and stays as it is.
    QTest::newRow("single blanks, 78 bytes")
        << std::string("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852") << none;
    // Tabs before and after the words, but none between them, do not make a table paste.
    QTest::newRow("tabs only around the words") << std::string("\t\t2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852\t") << none;
    std::string noDistance = "2026-11-14 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t\t";
    noDistance.append(89 - noDistance.size(), ' ');
    // Two empty cells where the distance and miles belong leave no spot.
    QTest::newRow("89 bytes without a distance") << noDistance << none;
    QTest::newRow("impossible date") << std::string("2026-02-29 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("time without its leading zero") << std::string("2026-11-14 9:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("time with seconds") << std::string("2026-11-14 09:00:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("a call where the frequency belongs") << std::string("2026-11-14 09:00\tPY2ABC\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od") << none;
    QTest::newRow("SNR with a decimal point") << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t-19.5\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("drift not a number") << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t-19\tx\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("negative dBm shifts the grid into the distance") << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t-10\t5.012\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("watts not a number") << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\tW\tVK2XYZ\tQF56od\t13308") << none;
    QTest::newRow("distance with a decimal point") << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308.5") << none;
    QTest::newRow("no receiver grid") << std::string("2026-11-14 09:00\tPY2ABC\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\t13308") << none;
    // A control byte inside the call splits it, so the cells no longer line up.
    QTest::newRow("a control code cuts the words") << std::string("2026-11-14 09:00\tPY2ABC\x01\t14.097061\t-19\t0\tGG66qc\t+37\t5.012\tVK2XYZ\tQF56od\t13308") << none;
}

void SpotSourcesTest::tablePasteUnder90IsASpot()
{
    QFETCH(std::string, line);
    QFETCH(std::string, listing);
    // Each line must be shorter than MinSpotLineLength, or the case would not reach the padding.
    QVERIFY(line.size() < MinSpotLineLength);
    const SpotLineReading reading = ReadSpotLine(line, nullptr);
    QCOMPARE(reading.form, SpotLineForm::Listing);
    SpotFields f;
    if (listing.empty()) {
        // A line that is no spot comes back byte for byte and is still refused by SplitSpotLine.
        QCOMPARE(reading.row, line);
        QVERIFY(!SplitSpotLine(reading.row, f));
    } else {
        // Padded with blanks to a spot line, its words untouched.
        QCOMPARE(reading.row.substr(0, line.size()), line);
        QCOMPARE(reading.row.size(), MinSpotLineLength);
        compareFields(fieldsOf(reading.row), fieldsOf(listing));
    }
}

void SpotSourcesTest::exportHeaderColumns()
{
    const std::optional<ExportColumns> csv = ReadExportHeader(CsvHeader);
    QVERIFY(csv);
    // Indices are zero-based positions in CsvHeader: id is 0, so time is 1 and drift 17; columns
    // such as rx_lat get no field checked here.
    QCOMPARE(csv->separator, ',');
    QCOMPARE(csv->time, 1);
    QCOMPARE(csv->rxCall, 3);
    QCOMPARE(csv->rxGrid, 6);
    QCOMPARE(csv->txCall, 7);
    QCOMPARE(csv->txGrid, 10);
    QCOMPARE(csv->distance, 11);
    QCOMPARE(csv->frequencyHz, 14);
    QCOMPARE(csv->power, 15);
    QCOMPARE(csv->snr, 16);
    QCOMPARE(csv->drift, 17);

    const std::optional<ExportColumns> tsv = ReadExportHeader(TsvHeader);
    QVERIFY(tsv);
    QCOMPARE(tsv->separator, '\t');
    QCOMPARE(tsv->txCall, 0);
    QCOMPARE(tsv->time, 8);
    QCOMPARE(tsv->drift, 9);

    QVERIFY(!ReadExportHeader("time,tx_sign,rx_sign,rx_loc,frequency")); // no tx_loc
    QVERIFY(!ReadExportHeader("time tx_sign tx_loc rx_sign rx_loc"));    // blanks do not separate
    // An archive row holds no names, so it gives no header.
    QVERIFY(!ReadExportHeader("3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200"));
    // An empty line gives no header either.
    QVERIFY(!ReadExportHeader(""));

    // The columns a spot needs beyond those that make a header, as a message names them.
    QCOMPARE(MissingSpotColumns(*csv), std::string());
    // Names come in a fixed order with a comma and blank between them; time, tx_sign, tx_loc,
    // rx_sign and rx_loc alone are enough for ReadExportHeader, since the last call dereferences
    // its result.
    QCOMPARE(MissingSpotColumns(*ReadExportHeader("time,tx_sign,tx_loc,rx_sign,rx_loc,snr,drift,distance")),
             std::string("frequency, power"));
    QCOMPARE(MissingSpotColumns(*ReadExportHeader("time\ttx_sign\ttx_loc\trx_sign\trx_loc")),
             std::string("frequency, snr, power, distance"));
}

void SpotSourcesTest::headerInForceIsTheLastAbove()
{
    SpotFileLayout layout;
    // Index 0 is an archive row, 1 a comment, 2 and 5 headers, 4 a blank line.
    const std::string lines[] = {
        "3156412741,1520158920,Q9ZZZ,FN20qi,-25,14.097082,Q1AAA,JO31le,37,0,6200",
        "# export one",
        CsvHeader,
        "1,2022-09-07 01:58:00,21,N2HQI,43,-76,FN13sa,NQ6B,32,-117,DM12qu,3660,65,245,21096137,37,-3,0,2,1",
        "",
        TsvHeader,
        "NQ6B\tDM12qu\t21096137\t-26\t37\tAI6VN/KH6\tBL10rx\t4144\t2022-09-07 01:58:00\t0\t21",
    };
    for (std::size_t i = 0; i < std::size(lines); ++i)
        layout.noteLine(i, lines[i]);
    const ExportColumns csv = *ReadExportHeader(CsvHeader);
    const ExportColumns tsv = *ReadExportHeader(TsvHeader);
    // headerAbove(i) gives the last header strictly before line i: the CSV header at 2 has none
    // above it, the blank line at 4 keeps it in force, the TSV header at 5 still sees it, and
    // index 7, past the last line, keeps the TSV one.
    const ExportColumns* expected[] = {nullptr, nullptr, nullptr, &csv, &csv, &csv, &tsv, &tsv};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ExportColumns* above = layout.headerAbove(i);
        // The line index is the failure message, so a failure names the line that went wrong.
        QVERIFY2(bool(above) == bool(expected[i]), qPrintable(QString::number(i)));
        if (above)
            QVERIFY2(*above == *expected[i], qPrintable(QString::number(i)));
    }
    // read uses the header in force for that line, so the rows convert without passing columns by
    // hand.
    QCOMPARE(layout.read(3, lines[3]).form, SpotLineForm::Export);
    QCOMPARE(layout.read(6, lines[6]).form, SpotLineForm::Export);
    compareFields(fieldsOf(layout.read(6, lines[6]).row), fieldsOf(ListingAi6vn));
    // The header line is read as Header even though another header is in force above it.
    QCOMPARE(layout.read(5, lines[5]).form, SpotLineForm::Header);
}

void SpotSourcesTest::listingRowTextIsASpotLine()
{
    // Thirteen words in listing order, date and time separate; the eleventh is the receiver grid
    // and the last lands in Extra, as the checks below show.
    ListingWords w{"2018-03-04", "10:22", "Q1", "0.4756", "-1", "0", "JO31", "+0", "0.001", "Q9", "FN20", "1", "1"};
    const std::string row = ListingRowText(w);
    QCOMPARE(row.size(), MinSpotLineLength); // short words: padded to the least a spot line has
    SpotFields f;
    QVERIFY(SplitSpotLine(row, f));
    QCOMPARE(f.RxGrid, std::string("FN20"));
    QCOMPARE(f.Extra, std::string("1"));

    // Thirteen words of 15 bytes and more still fit in the 255 bytes examined.
    const std::string longWord(40, 'X');
    // The eighth word is the dBm cell, given its sign as the listing writes +37.
    const std::string longRow = ListingRowText({longWord, longWord, longWord, longWord, longWord, longWord, longWord,
                                                "+" + longWord, longWord, longWord, longWord, longWord, longWord});
    // Thirteen 40-byte words come to 520 bytes before any blanks, so the row within MaxShortText
    // must be shorter than the words it was given.
    QVERIFY(longRow.size() <= MaxShortText);
    QVERIFY(SplitSpotLine(longRow, f));
    QCOMPARE(f.Extra, std::string(15, 'X'));
}

void SpotSourcesTest::archiveShapeIsNeverAListingRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("shaped");

    // The shape, as these rows show it: an unquoted field of digits at the very start, a comma,
    // then a field of digits only ending at a comma or the line's end.
    QTest::newRow("archive row") << "7000123456,1714558920,Q9ZZZ,FN20qi,-25,14.097082" << true;
    QTest::newRow("damaged archive row") << "7000123456,1714558920,Q9ZZZ" << true;
    QTest::newRow("two numbers and the end") << "7,17" << true;
    QTest::newRow("export row: a date in the second field") << "1,2024-05-01 10:22:00,14,Q9ZZZ" << false;
    QTest::newRow("blank before the first field") << " 7000,1714,Q9ZZZ" << false;
    QTest::newRow("quoted field") << "\"7000\",1714,Q9ZZZ" << false;
    QTest::newRow("one number") << "7000" << false;
    // One number and a comma lack the second field of digits.
    QTest::newRow("number and a comma") << "7000," << false;
    QTest::newRow("listing row") << "2018-03-04   10:22   Q1AAA   14.097082   -25" << false;
    QTest::newRow("comment") << "# 7000,1714" << false;
    QTest::newRow("header") << "id,time,reporter" << false;
    QTest::newRow("empty") << "" << false;
}

// A line of this shape is read as an archive (or export) row whatever the
// header in force: a batch may pass it over when home's grid is not in it.
void SpotSourcesTest::archiveShapeIsNeverAListingRow()
{
    QFETCH(QString, line);
    QFETCH(bool, shaped);
    const std::string text = line.toStdString();
    QCOMPARE(IsArchiveRowShape(text), shaped);
    if (shaped) {
        // This header has id and time in the archive's first two places, yet a shaped line is
        // still never a listing row under it.
        const ExportColumns header = *ReadExportHeader("id,time,band,rx_sign,rx_loc,tx_sign,tx_loc,frequency,snr,power,distance");
        // Only != Listing is required: the line may be read as Archive or as Export.
        QVERIFY(ReadSpotLine(text, nullptr).form != SpotLineForm::Listing);
        QVERIFY(ReadSpotLine(text, &header).form != SpotLineForm::Listing);
    }
}

void SpotSourcesTest::caseBlindSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("found");

    // The needle is upper-case throughout; the text's letters may be of either case.
    QTest::newRow("as written") << "1,2,Q9ZZZ,FN20qi,-25" << "FN20QI" << true;
    QTest::newRow("letters of either case") << "1,2,Q9ZZZ,fN20Qi,-25" << "FN20QI" << true;
    QTest::newRow("at the very end") << "1,2,Q9ZZZ,FN20QI" << "FN20QI" << true;
    QTest::newRow("at the very start") << "fn20qi" << "FN20QI" << true;
    QTest::newRow("one letter short") << "1,2,Q9ZZZ,FN20q" << "FN20QI" << false;
    QTest::newRow("digits differ") << "1,2,FN21QI" << "FN20QI" << false;
    // FN2 matches the start of the needle and then fails; the search must try again from the next
    // position and find FN20QI at index 3.
    QTest::newRow("a false start first") << "FN2FN20QI" << "FN20QI" << true;
    QTest::newRow("text shorter than the needle") << "FN" << "FN20" << false;
    // An empty needle is found in any non-empty text.
    QTest::newRow("empty needle") << "anything" << "" << true;
    QTest::newRow("empty text") << "" << "FN" << false;
    // [ and { differ only in the bit that separates ASCII upper- and lower-case letters; folding
    // must apply to letters alone, so they do not match.
    QTest::newRow("signs are not letters") << "[N20" << "{N20" << false;
}

void SpotSourcesTest::caseBlindSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, found);
    // The QString columns go through toStdString, so ContainsCaseBlind sees the bytes of these
    // plain ASCII texts.
    QCOMPARE(ContainsCaseBlind(text.toStdString(), needle.toStdString()), found);
}

// Runs the slots without creating an application object, as none of them needs an event loop or
// widgets.
QTEST_APPLESS_MAIN(SpotSourcesTest)
#include "SpotSourcesTest.moc"
