// The watch as an object, against a real spot database behind the public-server
// front: when polls fall (never closer than the minimum, off the even minutes),
// how they back off after failures and honour Retry-After; and, without a
// server, how a held file is read: its newest spot, its torn end, the rows'
// identities.

#include "ClickHouseServer.h"
#include "PublicFront.h"

#include "fetch/SpotWatch.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kovrim;
using kovrim::test::ClickHouseServer;
using kovrim::test::PublicFront;

namespace {

const QByteArray Header = "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift\n";

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

WatchSettings settingsFor(const QString& file, const QUrl& server)
{
    WatchSettings settings;
    settings.fileName = file;
    settings.request.home = QStringLiteral("JO31LE");
    settings.request.fromUtc = QDateTime::currentSecsSinceEpoch() - 3600;
    settings.options.server = server;
    settings.options.timeoutMs = 10000;
    return settings;
}

} // namespace

class SpotWatchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rowTimes_data();
    void rowTimes();
    void rowKeys_data();
    void rowKeys();
    void heldSpots_data();
    void heldSpots();
    void pausesBelowTheMinimumAreRefused();
    void pollsFallOffTheEvenMinutes();
    void failuresBackOffAndHonourRetryAfter();

private:
    ClickHouseServer server_;
    std::unique_ptr<PublicFront> front_;
};

void SpotWatchTest::initTestCase()
{
    KOVRIM_START_CLICKHOUSE(server_);
    front_ = std::make_unique<PublicFront>(server_.httpPort());
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
}

void SpotWatchTest::rowTimes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("epoch") << QByteArray("1970-01-01 00:00:00") << qint64(0);
    QTest::newRow("a spot") << QByteArray("2026-12-17 09:00:00\t14") << qint64(1797498000);
    QTest::newRow("leap day") << QByteArray("2024-02-29 23:59:59") << qint64(1709251199);
    QTest::newRow("before 1970") << QByteArray("1969-12-31 23:59:00") << qint64(-60);
    QTest::newRow("no time") << QByteArray("time\tband") << qint64(-1);
    QTest::newRow("cut") << QByteArray("2026-12-17 09:0") << qint64(-1);
    QTest::newRow("month 13") << QByteArray("2026-13-17 09:00:00") << qint64(-1);
    QTest::newRow("letters") << QByteArray("2026-12-1x 09:00:00") << qint64(-1);
}

void SpotWatchTest::rowTimes()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, seconds);
    QCOMPARE(FetchRowTime(text), seconds);
}

void SpotWatchTest::rowKeys_data()
{
    // time band rx_sign rx_loc tx_sign tx_loc distance frequency power snr drift
    const QByteArray row = "2026-12-17 09:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0";
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("itself") << row << true;
    // What the server's re-sync may change without making it another spot.
    QTest::newRow("other distance, power and drift")
        << QByteArray("2026-12-17 09:00:00\t14\tQ9ZZZ\tfn20QI\tQ1AAA\tJO31\t6201\t14097082\t30\t-25\t1") << true;
    QTest::newRow("other time") << QByteArray(row).replace("09:00:00", "09:02:00") << false;
    QTest::newRow("other band") << QByteArray(row).replace("\t14\t", "\t13\t") << false;
    QTest::newRow("other receiver") << QByteArray(row).replace("Q9ZZZ", "Q9ZZY") << false;
    QTest::newRow("other sender") << QByteArray(row).replace("Q1AAA", "Q1AAB") << false;
    QTest::newRow("other frequency") << QByteArray(row).replace("14097082", "14097083") << false;
    QTest::newRow("other SNR") << QByteArray(row).replace("-25", "-24") << false;
}

void SpotWatchTest::rowKeys()
{
    QFETCH(QByteArray, other);
    QFETCH(bool, same);
    const QByteArray row = "2026-12-17 09:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0";
    QVERIFY(!SpotRowKey(row).isEmpty());
    QCOMPARE(SpotRowKey(other) == SpotRowKey(row), same);
    // Lines that are no rows have no identity.
    for (const QByteArray& none : {Header.chopped(1), row.left(40), row + "\textra", QByteArray()})
        QVERIFY2(SpotRowKey(none).isEmpty(), none.constData());
}

void SpotWatchTest::heldSpots_data()
{
    const QByteArray a = "2026-12-17 09:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0\n";
    const QByteArray b = "2026-12-17 09:30:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t0\n";
    const QByteArray late = "2026-12-17 09:10:00\t7\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t7040100\t37\t-5\t0\n";
    QTest::addColumn<QByteArray>("bytes"); // null: no file
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<qint64>("newest");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<qint64>("wholeBytes");
    QTest::addColumn<int>("keysSinceNine"); // identities of rows from 09:05 on
    QTest::newRow("no file") << QByteArray() << false << qint64(-1) << qint64(0) << qint64(0) << 0;
    QTest::newRow("header alone") << Header << true << qint64(-1) << qint64(1) << qint64(Header.size()) << 0;
    QTest::newRow("rows, a late one last") << Header + a + b + late << true << qint64(1797499800) << qint64(4)
                                           << qint64((Header + a + b + late).size()) << 2;
    QTest::newRow("torn end") << Header + a + b.left(20) << true << qint64(1797498000) << qint64(2)
                              << qint64((Header + a).size()) << 0;
    QTest::newRow("saved with CR LF") << QByteArray(Header + a + b).replace("\n", "\r\n") << true << qint64(1797499800)
                                      << qint64(3) << qint64((Header + a + b).size() + 3) << 1;
    QTest::newRow("listing rows") << QByteArray("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le\n") << false << qint64(-1)
                                  << qint64(1) << qint64(46) << 0;
}

void SpotWatchTest::heldSpots()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fetched);
    QFETCH(qint64, newest);
    QFETCH(qint64, lines);
    QFETCH(qint64, wholeBytes);
    QFETCH(int, keysSinceNine);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    if (!bytes.isNull())
        writeFile(file, bytes);
    QSet<QByteArray> keys;
    const HeldSpots held = ReadHeldSpots(file, 1797498000 + 300, &keys);
    QCOMPARE(held.fetchedFile, fetched);
    QCOMPARE(held.newestUtc, newest);
    QCOMPARE(held.lines, lines);
    QCOMPARE(held.wholeBytes, wholeBytes);
    QCOMPARE(held.bytes, qint64(bytes.size()));
    QCOMPARE(keys.size(), keysSinceNine);
}

void SpotWatchTest::pausesBelowTheMinimumAreRefused()
{
    QTemporaryDir folder;
    SpotWatch watch;
    WatchSettings settings = settingsFor(folder.filePath(QStringLiteral("t1.txt")), front_->httpUrl());
    settings.everySeconds = 119;
    QVERIFY(watch.start(settings).contains(QStringLiteral("every 2 minutes at the most often")));
    QVERIFY(!watch.running());
    settings.everySeconds = 240;
    settings.request.home = QStringLiteral("JO3");
    QVERIFY(watch.start(settings).contains(QStringLiteral("is no locator")));
    QVERIFY(!watch.running());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

void SpotWatchTest::pollsFallOffTheEvenMinutes()
{
    QTemporaryDir folder;
    SpotWatch watch;
    QSignalSpy polled(&watch, &SpotWatch::polled);
    QCOMPARE(watch.start(settingsFor(folder.filePath(QStringLiteral("t1.txt")), front_->httpUrl())), QString());
    QVERIFY(polled.wait(20000)); // the first poll goes at once
    const auto poll = polled.first().first().value<WatchPoll>();
    QVERIFY2(poll.ok, qPrintable(poll.message));
    // Four minutes on, then up to one WSPR cycle more to fall between 30 and 90
    // seconds into a cycle, away from the uploads at the even minutes.
    // (The pause runs from the poll's end: a second later when the poll
    // crossed into the next second.)
    QVERIFY2(poll.nextUtc >= poll.atUtc + 240 && poll.nextUtc <= poll.atUtc + 240 + 120,
             qPrintable(QStringLiteral("%1 → %2").arg(poll.atUtc).arg(poll.nextUtc)));
    QVERIFY2(poll.nextUtc % 120 >= 30 && poll.nextUtc % 120 <= 90, qPrintable(QString::number(poll.nextUtc % 120)));
    QCOMPARE(watch.nextPollUtc(), poll.nextUtc);
    QVERIFY(!watch.polling()); // one request in flight at a time, and none now
    QVERIFY(watch.status().startsWith(QStringLiteral("watching: last poll ")));
    watch.stop();
    QCOMPARE(watch.status().left(19), QStringLiteral("stopped: last poll "));
}

void SpotWatchTest::failuresBackOffAndHonourRetryAfter()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    writeFile(file, "my own notes\n");
    SpotWatch watch;
    QSignalSpy polled(&watch, &SpotWatch::polled);
    // The pauses in seconds instead of minutes: 1, 2, 4 … after failures.
    WatchSettings settings = settingsFor(file, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::freeLoopbackPort())));
    settings.everySeconds = settings.minimumSeconds = 1;
    QCOMPARE(watch.start(settings), QString());
    QDeadlineTimer deadline(30000);
    while (polled.size() < 4 && !deadline.hasExpired())
        QTest::qWait(50);
    QCOMPARE(polled.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto poll = polled.at(i).first().value<WatchPoll>();
        QVERIFY(!poll.ok);
        // From the poll's end: a second more when the poll crossed into the next second.
        const qint64 pause = poll.nextUtc - poll.atUtc;
        QVERIFY2(pause == (qint64(1) << i) || pause == (qint64(1) << i) + 1, qPrintable(QString::number(pause)));
    }
    QCOMPARE(watch.failures(), 4);
    QVERIFY2(watch.status().contains(QStringLiteral("failed (")), qPrintable(watch.status()));
    watch.stop();

    // A busy server's Retry-After (7 s) outweighs the shorter pause.
    polled.clear();
    settings.options.server = front_->busyUrl();
    QCOMPARE(watch.start(settings), QString());
    QVERIFY(polled.wait(20000));
    const auto busy = polled.first().first().value<WatchPoll>();
    QVERIFY(busy.message.contains(QStringLiteral("try again in 7 s")));
    QVERIFY2(busy.nextUtc - busy.atUtc == 7 || busy.nextUtc - busy.atUtc == 8,
             qPrintable(QString::number(busy.nextUtc - busy.atUtc)));
    watch.stop();
    // Nothing was written by failed polls.
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("my own notes\n"));
}

QTEST_MAIN(SpotWatchTest)
#include "SpotWatchTest.moc"
