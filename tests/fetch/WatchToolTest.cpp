// kovrim-fetch --watch against a real spot database behind the test front,
// with the pause between polls shortened to a second by the option only the
// tests use. Spots arrive while it watches, some late into earlier slots and
// some twice (as the server re-syncs from its archive); the server is stopped
// and started again; the tool is killed mid-poll and started again. After each:
// no spot missing, none twice, and every line of the file a whole spot. A busy
// front is asked again no sooner than it said.

#include "ClickHouseServer.h"
#include "PublicFront.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

using namespace kovrim::test;

namespace {

const QString Tool = QStringLiteral(KOVRIM_FETCH_TOOL);
const QByteArray Header = "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift";

struct Spot {
    qint64 time;
    int band;
    QByteArray rxSign, rxLoc, txSign, txLoc;
    qint64 frequency;
    int snr;
};

QByteArray utcText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

/// The line a fetch writes for the spot (distance, power and drift fixed).
QByteArray line(const Spot& s)
{
    return utcText(s.time) + '\t' + QByteArray::number(s.band) + '\t' + s.rxSign + '\t' + s.rxLoc + '\t' + s.txSign
           + '\t' + s.txLoc + "\t1234\t" + QByteArray::number(s.frequency) + "\t23\t" + QByteArray::number(s.snr)
           + "\t0";
}

QByteArray insertRows(const QList<Spot>& spots)
{
    QByteArray tsv;
    for (const Spot& s : spots)
        tsv += QByteArray::number(s.time) + '\t' + QByteArray::number(s.band) + '\t' + s.rxSign + '\t' + s.rxLoc + '\t'
               + s.txSign + '\t' + s.txLoc + "\t1234\t" + QByteArray::number(s.frequency) + "\t23\t"
               + QByteArray::number(s.snr) + "\t0\n";
    return tsv;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// The tool watching, its standard error read as it comes.
class Watcher {
public:
    Watcher(const QString& home, const QUrl& server, const QString& file, const QStringList& extra = {})
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(Tool, QStringList{home, "--watch", "--test-poll-seconds", "1", "--hours", "3", "--server",
                                         server.toString(), "--out", file}
                                 + extra);
    }
    ~Watcher()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() { return process_.waitForStarted(10000); }
    /// Waits until `count` more polls than so far have ended with `what` in
    /// their line ("new" for a good one, "failed" for one that failed).
    bool waitPolls(int count, const QString& what = QStringLiteral(" new, next"), int timeoutMs = 60000)
    {
        const int wanted = polls(what) + count;
        QDeadlineTimer deadline(timeoutMs);
        // The event loop runs meanwhile: a proxy of the test's own relays in it.
        while (polls(what) < wanted && !deadline.hasExpired() && process_.state() == QProcess::Running) {
            QTest::qWait(50);
            err_ += QString::fromLocal8Bit(process_.readAllStandardError());
        }
        err_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return polls(what) >= wanted;
    }
    int polls(const QString& what) const
    {
        int n = 0;
        for (const QString& l : err_.split(u'\n'))
            n += l.startsWith(QLatin1String("kovrim-fetch: watching: last poll")) && l.contains(what);
        return n;
    }
    /// Ends it as a user would (SIGTERM); its exit code.
    int stop()
    {
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(20000))
            return -1;
        err_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    void killHard()
    {
        process_.kill(); // SIGKILL
        process_.waitForFinished(10000);
    }
    QString err() const { return err_; }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString err_;
};

} // namespace

class WatchToolTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void spotsArriveWhileWatching();
    void killedMidPollThenStartedAgain();
    void busyFrontAskedAgainNoSoonerThanItSaid();

private:
    /// Inserts the spots, and notes those involving `home` as what the file must hold.
    void insert(const QList<Spot>& spots);
    /// The file holds the header and each expected spot exactly once, every line whole.
    void verifyFile(const QString& file, const QList<Spot>& expected);

    ClickHouseServer server_;
    std::unique_ptr<PublicFront> front_;
};

void WatchToolTest::initTestCase()
{
    KOVRIM_START_CLICKHOUSE(server_);
    front_ = std::make_unique<PublicFront>(server_.httpPort());
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
}

void WatchToolTest::insert(const QList<Spot>& spots)
{
    const auto r = server_.insertRows("time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, frequency, power, snr, drift",
                                      insertRows(spots));
    QVERIFY2(r.ok(), r.describe().constData());
}

void WatchToolTest::verifyFile(const QString& file, const QList<Spot>& expected)
{
    const QByteArray bytes = readFile(file);
    QVERIFY2(bytes.endsWith('\n'), bytes.right(200).constData());
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last line break
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.takeFirst(), Header);
    QSet<QByteArray> seen;
    for (const QByteArray& l : lines) {
        QVERIFY2(!seen.contains(l), ("twice: " + l).constData());
        seen.insert(l);
    }
    QSet<QByteArray> wanted;
    for (const Spot& s : expected)
        wanted.insert(line(s));
    QCOMPARE(seen - wanted, QSet<QByteArray>{});
    QCOMPARE(wanted - seen, QSet<QByteArray>{});
}

void WatchToolTest::spotsArriveWhileWatching()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 slot = now - now % 120;
    // Home sent or heard, and a station elsewhere that never enters the file.
    const QList<Spot> early{
        {slot - 50 * 60, 14, "Q9ZZZ", "FN20qi", "Q1AAA", "JO31le", 14097082, -25},
        {slot - 40 * 60, 7, "Q1AAA", "JO31LE", "Q7XXX", "KP20", 7040100, 5},
        {slot - 40 * 60, 7, "Q1AAA", "JO31LE", "Q7YYY", "KP21", 7040130, -3},
    };
    const Spot elsewhere{slot - 40 * 60, 14, "Q6WWW", "FN31", "Q5VVV", "EM12", 14097050, -3};
    insert(early + QList<Spot>{elsewhere});

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    Watcher watcher(QStringLiteral("JO31LE"), front_->httpUrl(), file);
    QVERIFY(watcher.started());
    QVERIFY2(watcher.waitPolls(1), qPrintable(watcher.err()));
    verifyFile(file, early);

    // A new slot; a late upload into a slot 25 minutes back (within the half
    // hour each poll asks again); and the archive's copy of a spot already held,
    // which the server now holds twice.
    const QList<Spot> fresh{{slot, 14, "Q2BBB", "JN58", "Q1AAA", "JO31LE", 14097090, -10}};
    const QList<Spot> late{{slot - 25 * 60, 10, "Q1AAA", "JO31LE", "Q3CCC", "IO91", 10140200, -20}};
    insert(fresh + late + QList<Spot>{early[1]});
    QVERIFY2(watcher.waitPolls(2), qPrintable(watcher.err()));
    verifyFile(file, early + fresh + late);
    QVERIFY2(watcher.err().contains(QStringLiteral(", 2 new, next")), qPrintable(watcher.err()));

    // The server behind the front goes away: polls fail and back off, and the
    // first one through asks from the newest spot held, so what came meanwhile
    // is not missed.
    server_.stop();
    QVERIFY2(watcher.waitPolls(2, QStringLiteral("failed")), qPrintable(watcher.err()));
    const QString restarted = server_.restart();
    QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
    const QList<Spot> meanwhile{{slot - 2 * 60, 18, "Q1AAA", "JO31LE", "Q4DDD", "PM95", 18106000, 1}};
    insert(meanwhile);
    QVERIFY2(watcher.waitPolls(1), qPrintable(watcher.err()));
    verifyFile(file, early + fresh + late + meanwhile);

    QCOMPARE(watcher.stop(), 0);
    verifyFile(file, early + fresh + late + meanwhile);
    QVERIFY2(watcher.err().contains(QStringLiteral("kovrim-fetch: stopped")), qPrintable(watcher.err()));
}

void WatchToolTest::killedMidPollThenStartedAgain()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 slot = now - now % 120;
    QList<Spot> spots;
    for (int i = 0; i < 20; ++i)
        spots.append({slot - (60 - 2 * i) * 60, 14, "Q0R" + QByteArray::number(i), "KP20", "Q0HOME", "JN58td",
                      14097000 + i, -i});
    insert(spots.mid(0, 10));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t3.txt"));
    {
        // Every answer held back a second and a half, polls a second apart: the
        // tool is nearly always in the middle of one.
        DelayingProxy slow(server_.httpPort(), 1500);
        QVERIFY(slow.listening());
        PublicFront slowFront(quint16(slow.url().port()));
        QVERIFY2(slowFront.ok(), qPrintable(slowFront.error()));
        Watcher watcher(QStringLiteral("JN58TD"), slowFront.httpUrl(), file);
        QVERIFY(watcher.started());
        QVERIFY2(watcher.waitPolls(1), qPrintable(watcher.err()));
        insert(spots.mid(10, 5));
        const int connections = slow.connections();
        QDeadlineTimer deadline(20000);
        while (slow.connections() == connections && !deadline.hasExpired())
            QTest::qWait(20);
        QTest::qWait(300);
        watcher.killHard();
    }
    // Whatever the kill cut, every line left is whole, or a crash mid-write left
    // a part of one: simulated here, it must never be taken as a spot.
    QFile torn(file);
    QVERIFY(torn.open(QIODevice::Append));
    torn.write(line(spots[12]).left(25));
    torn.close();

    insert(spots.mid(15));
    Watcher again(QStringLiteral("JN58TD"), front_->httpUrl(), file);
    QVERIFY(again.started());
    QVERIFY2(again.waitPolls(1), qPrintable(again.err()));
    QCOMPARE(again.stop(), 0);
    verifyFile(file, spots);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"t3.txt"});
}

// The public server is shared by all its users: when it says how long to wait,
// the watch waits that long, however short its own pause after a failure.
void WatchToolTest::busyFrontAskedAgainNoSoonerThanItSaid()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t4.txt"));
    const QByteArray held = Header + '\n' + line({1796860800, 14, "Q9ZZZ", "FN20qi", "Q1AAA", "JO31LE", 14097082, -25})
                            + '\n';
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(held) == held.size());
    f.close();
    const quint16 busyPort = quint16(front_->busyUrl().port());
    auto asked = [&] {
        int n = 0;
        for (const PublicFront::Request& r : front_->requests())
            n += r.port == busyPort;
        return n;
    };
    const int askedBefore = asked();

    Watcher watcher(QStringLiteral("JO31LE"), front_->busyUrl(), file);
    QVERIFY(watcher.started());
    QVERIFY2(watcher.waitPolls(1, QStringLiteral("failed")), qPrintable(watcher.err()));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QVERIFY2(watcher.err().contains(QStringLiteral("the server is busy, try again in 7 s")), qPrintable(watcher.err()));
    QVERIFY2(watcher.waitPolls(1, QStringLiteral("failed"), 30000), qPrintable(watcher.err()));
    // Due at the second the wait ends: at most a second early by the clock's
    // whole seconds, where the watch's own pause would have been one second.
    QVERIFY2(sinceFirst.elapsed() > 5500, qPrintable(QString::number(sinceFirst.elapsed())));
    QCOMPARE(watcher.stop(), 0);
    QTRY_COMPARE(asked(), askedBefore + 2);
    QCOMPARE(readFile(file), held);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"t4.txt"});
}

QTEST_MAIN(WatchToolTest)
#include "WatchToolTest.moc"
