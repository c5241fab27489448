// The question put to the spot database, without a server: only a locator of
// the locator alphabet, a band of the list and integer times reach the SQL; the
// home rule is the batch's (first six characters, upper-cased); and the answer
// is checked for its header and whole rows.

#include "fetch/SpotAnswer.h"
#include "fetch/SpotQuery.h"

#include <QTest>

using namespace kovrim;

// Runs with no server: every case feeds strings or numbers straight to the query builder, the
// locator and band checks, or the answer check, and compares their results.
class SpotQueryTest : public QObject {
    Q_OBJECT

private slots:
    void homeLocator_data();
    void homeLocator();
    void homeFromBox_data();
    void homeFromBox();
    void requestsThatCannotBeAsked_data();
    void requestsThatCannotBeAsked();
    void queryOfARequest();
    void directions_data();
    void directions();
    void bands_data();
    void bands();
    void answerChecks_data();
    void answerChecks();
};

void SpotQueryTest::homeLocator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("home"); // null: refused
    QTest::newRow("six, mixed case") << "jo31Le" << "JO31LE";
    QTest::newRow("four") << "FN20" << "FN20";
    // Field letters run A to R and subsquare letters A to X, so R is the last field letter
    // accepted, while S as a field letter and Y as a subsquare letter are refused.
    QTest::newRow("field letter R is the last") << "RR99XX" << "RR99XX";
    QTest::newRow("field letter S") << "SA00" << QString();
    QTest::newRow("subsquare letter Y") << "JO31LY" << QString();
    QTest::newRow("five characters") << "JO31L" << QString();
    QTest::newRow("eight characters") << "JO31LE12" << QString();
    // A quote or a trailing blank makes the text no locator, so it is refused rather than escaped
    // and can never reach the SQL.
    QTest::newRow("quote for SQL") << "JO31'" << QString();
    QTest::newRow("SQL after a locator") << "JO31' OR 1=1 --" << QString();
    QTest::newRow("blank after") << "JO31 " << QString();
    QTest::newRow("empty") << "" << QString();
    // Ö is a letter but outside the locator alphabet, so upper-casing alone would not be enough to
    // refuse it.
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("JÖ31") << QString();
}

void SpotQueryTest::homeLocator()
{
    QFETCH(QString, text);
    QFETCH(QString, home);
    const std::optional<QString> checked = FetchHomeLocator(text);
    // A null expected home marks a refusal, so an empty optional must pair with a null QString and
    // a filled one with a non-null one.
    QCOMPARE(checked.has_value(), !home.isNull());
    if (checked)
        QCOMPARE(*checked, home);
}

void SpotQueryTest::homeFromBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("home");
    // Takes the first word and at most six characters of it, and keeps its case: "  KP20le" gives
    // "KP20le" with the blanks dropped but the letters not upper-cased.
    QTest::newRow("locator and a word") << "JO31LE home" << "JO31LE";
    QTest::newRow("eight characters") << "JO31LE12" << "JO31LE";
    QTest::newRow("four") << "FN20" << "FN20";
    QTest::newRow("leading blanks") << "  KP20le" << "KP20le";
}

void SpotQueryTest::homeFromBox()
{
    QFETCH(QString, box);
    QFETCH(QString, home);
    QCOMPARE(HomeFromBoxText(box), home);
}

void SpotQueryTest::requestsThatCannotBeAsked_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("error");
    // The error texts are compared whole, so any change to their wording must be made here too.
    QTest::newRow("no locator") << "JO3" << qint64(0) << qint64(10) << 999 << 10
                                << "\"JO3\" is no locator of 4 or 6 characters, such as JO31 or JO31LE";
    QTest::newRow("empty window") << "JO31" << qint64(10) << qint64(10) << 999 << 10
                                  << "The time window is empty: its end must come after its start";
    QTest::newRow("reversed window") << "JO31" << qint64(20) << qint64(10) << 999 << 10
                                     << "The time window is empty: its end must come after its start";
    QTest::newRow("band not in the list") << "JO31" << qint64(0) << qint64(10) << 13 << 10 << "13 is no WSPR band";
    QTest::newRow("limit 0") << "JO31" << qint64(0) << qint64(10) << 999 << 0
                             << "The row limit must lie between 1 and 10000000";
}

void SpotQueryTest::requestsThatCannotBeAsked()
{
    QFETCH(QString, home);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, band);
    QFETCH(int, limit);
    QFETCH(QString, error);
    FetchRequest request;
    request.home = home;
    request.fromUtc = from;
    request.toUtc = to;
    // 999 leaves the band unset; 13 is a real value that is refused because it is not in the band
    // list.
    if (band != 999)
        request.band = band;
    request.rowLimit = limit;
    const BuiltQuery query = BuildSpotQuery(request);
    QCOMPARE(query.error, error);
    // A refused request must carry no SQL at all, so a caller that checks only the SQL cannot send
    // half a query.
    QVERIFY(query.sql.isEmpty());
}

void SpotQueryTest::queryOfARequest()
{
    FetchRequest request;
    // Given in lower case, the home must come back upper-cased as 'JO31LE' in both locator
    // comparisons.
    request.home = QStringLiteral("jo31le");
    request.fromUtc = 1765000000;
    request.toUtc = 1765003600;
    request.band = 14;
    request.rowLimit = 500;
    const BuiltQuery query = BuildSpotQuery(request);
    QCOMPARE(query.error, QString());
    // The times go in as integers inside toDateTime, and the window is half-open: t >= from and t
    // < to. The limit of 500 becomes LIMIT 501, one row more than asked for.
    QCOMPARE(query.sql,
             QStringLiteral("SELECT toString(t, 'UTC') AS time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, "
                            "frequency, power, snr, drift FROM (SELECT time AS t, band, rx_sign, rx_loc, tx_sign, "
                            "tx_loc, distance, frequency, power, snr, drift FROM wspr.rx WHERE t >= "
                            "toDateTime(1765000000) AND t < toDateTime(1765003600) AND band = 14 AND "
                            "(upper(substring(tx_loc, 1, 6)) = 'JO31LE' OR upper(substring(rx_loc, 1, 6)) = 'JO31LE')) "
                            "ORDER BY t LIMIT 501 FORMAT TSVWithNames"));
}

void SpotQueryTest::directions_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("tx");
    QTest::addColumn<bool>("rx");
    QTest::newRow("both") << int(FetchDirection::Both) << true << true;
    QTest::newRow("heard by home: home is the receiver") << int(FetchDirection::HeardByHome) << false << true;
    QTest::newRow("home heard by others: home is the transmitter") << int(FetchDirection::HomeHeard) << true << false;
}

void SpotQueryTest::directions()
{
    QFETCH(int, direction);
    QFETCH(bool, tx);
    QFETCH(bool, rx);
    FetchRequest request;
    request.home = QStringLiteral("FN20");
    // No band is set here, so the SQL must contain no band clause at all.
    request.toUtc = 10;
    request.direction = FetchDirection(direction);
    const QString sql = BuildSpotQuery(request).sql;
    // Both locator columns are compared on their first six characters upper-cased, the home rule
    // of the batch.
    QCOMPARE(sql.contains(QStringLiteral("upper(substring(tx_loc, 1, 6)) = 'FN20'")), tx);
    QCOMPARE(sql.contains(QStringLiteral("upper(substring(rx_loc, 1, 6)) = 'FN20'")), rx);
    QVERIFY(!sql.contains(QStringLiteral("band =")));
}

void SpotQueryTest::bands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code"); // 999: none
    // Band names match whatever their case and allow a blank before the unit ("30 m"); LF maps to
    // code -1 and MF to code 0.
    QTest::newRow("LF") << "lf" << -1;
    QTest::newRow("MF") << "MF" << 0;
    QTest::newRow("160 m") << "160m" << 1;
    QTest::newRow("30 m") << "30 m" << 10;
    QTest::newRow("20 m") << "20m" << 14;
    QTest::newRow("2 m") << "2m" << 144;
    QTest::newRow("70 cm") << "70CM" << 432;
    QTest::newRow("23 cm") << "23cm" << 1296;
    QTest::newRow("no such band") << "11m" << 999;
    // A bare number such as "14" is refused even though it equals the code of 20 m, because only
    // names are looked up.
    QTest::newRow("a number") << "14" << 999;
}

void SpotQueryTest::bands()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    const std::optional<WsprBand> band = FindWsprBand(name);
    QCOMPARE(band.has_value(), code != 999);
    if (band)
        QCOMPARE(band->code, code);
}

void SpotQueryTest::answerChecks_data()
{
    // The expected header is FetchColumns followed by a line break, so it always matches the
    // columns the query asks for.
    const QByteArray header = QByteArray(FetchColumns) + '\n';
    // Eleven tab-separated fields ending in a line break: one whole row of the answer.
    const QByteArray row = "2026-12-17 09:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0\n";
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("header and rows") << header + row + row << QString();
    QTest::newRow("header alone") << header << QString();
    QTest::newRow("empty") << QByteArray() << "The spot database sent an empty answer";
    // The message shows the received header with its tabs turned into blanks: "time\tband" is
    // reported as "time band".
    QTest::newRow("other header") << QByteArray("time\tband\n") + row
                                  << "The spot database answered with other columns than asked for: \"time band\"";
    // row.left(30) keeps no line break, so the answer stops in the middle of a row.
    QTest::newRow("cut mid-row") << header + row + row.left(30)
                                 << "The answer of the spot database broke off in the middle of a row";
    // "2026-12-17\t14" splits into 2 fields against the 11 of the header.
    QTest::newRow("row of too few columns") << header + "2026-12-17\t14\n"
                                            << "The spot database sent a row of 2 columns instead of 11";
    // With no line break anywhere, not even a header line can be found.
    QTest::newRow("no line break at all") << QByteArray("Not found") << "The spot database sent no header line";
    // Error text sent by the server after the rows counts as a broken-off answer, and it is quoted
    // whole in the message.
    QTest::newRow("server error after the rows")
        << header + row + "Code: 241. DB::Exception: Memory limit exceeded\n"
        << "The spot database broke off its answer: Code: 241. DB::Exception: Memory limit exceeded";
    // Rows past the limit are never written, so they are never checked either.
    QTest::newRow("a bad row past the limit") << header + row + row + row + "broken\n" << QString();
}

void SpotQueryTest::answerChecks()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    // The limit passed is 3: in the last row three good rows fill it, so the line "broken" is the
    // fourth and is never checked.
    QCOMPARE(CheckSpotAnswer(answer, 3), message);
}

// QTEST_MAIN supplies main(), and the moc include is needed because the test class uses Q_OBJECT.
QTEST_MAIN(SpotQueryTest)
#include "SpotQueryTest.moc"
