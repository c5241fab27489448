// "Fetch spots…" from the main window against a real spot database: the fetched
// file, loaded and drawn with "go", must give the very map, markers and captions
// that the same spots give when the test writes them as listing rows after
// filtering them with its own code. Also: the button and the list's menu open
// the dialog, it remembers its choices, and a failed fetch changes nothing.

#include "ClickHouseServer.h"
#include "PublicFront.h"
#include "WindowFixture.h"

#include "fetch/FetchDialog.h"
#include "mainwindow/SpotListBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>

#include <cmath>
#include <random>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

// 2026-12-10 00:00:00 UTC.
constexpr qint64 Start = 1796860800;
// Three thousand spots one Step apart: the last lies at Start + 2999 × 83 = Start + 248,917 s, so
// a range ending at Start + 249,000 holds every one of them.
constexpr int SpotCount = 3000;
constexpr qint64 Step = 83; // seconds between spots: every time differs

// One spot. Its fields run in the order that insertTsv writes them and that the insertRows column
// lists name them. band is the number the dialog's band list is looked up by (14 in the "20 m"
// row, 7 in the "40 m" row).
struct Spot {
    // Seconds since the epoch, UTC.
    qint64 time = 0;
    int band = 0;
    QString rxCall, rxLoc, txCall, txLoc;
    int distance = 0;
    // frequency is in Hz and power in dBm; listingRow turns power into "+dBm" and a watts figure.
    qint64 frequency = 0;
    int power = 0, snr = 0, drift = 0;
};

// Formats a moment with a QDateTime pattern such as "yyyy-MM-dd" in UTC, so the text never depends
// on the machine's time zone.
QString utcText(qint64 seconds, const char* format)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QString::fromLatin1(format));
}

/// A locator somewhere else than home (never JO31…), of 4 or 6 characters.
QString elsewhere(std::mt19937& rng)
{
    // Draws one character: first plus a value in [0, count). 'A' with 18 gives A–R, '0' with 10
    // gives a digit, and 'a' with 24 gives a–x.
    const auto letter = [&rng](char first, int count) { return QChar(first + int(rng() % unsigned(count))); };
    QString grid;
    // Draws again until the first four characters differ from JO31. involves() then never matches
    // these grids against a JO31 home, whether it is given in four or six characters.
    do {
        grid = QString(letter('A', 18)) + letter('A', 18) + letter('0', 10) + letter('0', 10);
    } while (grid.startsWith(QLatin1String("JO31")));
    // About half the grids get a subsquare pair, which makes them six characters long.
    if (rng() % 2)
        grid += QString(letter('a', 24)) + letter('a', 24);
    return grid;
}

/// Spots over three and a half days on four bands: a third sent from home, a
/// third heard at home (with home written in 4 and 6 characters, in mixed case),
/// a third that never involve home.
std::vector<Spot> generatedSpots()
{
    // The fixed seed makes every run produce the same spots. The order of the draws below fixes
    // which value each spot gets, so moving or adding a draw changes every later spot.
    std::mt19937 rng(20261217);
    // Home is written four ways. involves() upper-cases and compares six characters, so "jo31LE"
    // matches a home of "JO31LE", while a home of "JO31" matches only "JO31" and "jo31".
    const QString homes[] = {QStringLiteral("JO31le"), QStringLiteral("jo31LE"), QStringLiteral("JO31"),
                             QStringLiteral("jo31")};
    const int bands[] = {7, 14, 21, 28};
    // Base frequency per band, indexed like bands. Each spot adds 1400 to 1599 Hz, e.g. 14,095,600
    // + 1450 = 14,097,050.
    const qint64 bandHz[] = {7038600, 14095600, 21094600, 28124600};
    const int powers[] = {23, 30, 37};
    std::vector<Spot> spots;
    for (int i = 0; i < SpotCount; ++i) {
        Spot s;
        // Times strictly increase with i, so the vector and every filtered copy of it stay in time
        // order.
        s.time = Start + i * Step;
        const int b = int(rng() % 4);
        s.band = bands[b];
        s.frequency = bandHz[b] + 1400 + qint64(rng() % 200);
        s.rxCall = QStringLiteral("Q%1R").arg(rng() % 900);
        s.txCall = QStringLiteral("Q%1T").arg(rng() % 900);
        // i % 3 cycles through sent from home, heard at home and neither. With 3000 spots each
        // kind gets exactly 1000.
        switch (i % 3) {
        case 0:
            s.txLoc = homes[rng() % 4];
            s.rxLoc = elsewhere(rng);
            break;
        case 1:
            s.txLoc = elsewhere(rng);
            s.rxLoc = homes[rng() % 4];
            break;
        default:
            s.txLoc = elsewhere(rng);
            s.rxLoc = elsewhere(rng);
        }
        // Distance 600 to 18,599 km, SNR −30 to +20 and drift −1 to +1.
        s.distance = 600 + int(rng() % 18000);
        s.power = powers[rng() % 3];
        s.snr = int(rng() % 51) - 30;
        s.drift = int(rng() % 3) - 1;
        spots.push_back(s);
    }
    return spots;
}

// One tab-separated line per spot, ending in "\n". The fields follow the column list passed to
// insertRows. The four-string arg() fills %3 to %6 in one call, which keeps %1 and %10 apart.
QByteArray insertTsv(const std::vector<Spot>& spots)
{
    QByteArray tsv;
    for (const Spot& s : spots)
        tsv += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\t%11\n")
                   .arg(s.time)
                   .arg(s.band)
                   .arg(s.rxCall, s.rxLoc, s.txCall, s.txLoc)
                   .arg(s.distance)
                   .arg(s.frequency)
                   .arg(s.power)
                   .arg(s.snr)
                   .arg(s.drift)
                   .toUtf8();
    return tsv;
}

/// The listing row the spot database's web page shows for a spot, columns
/// padded: date, time, call, MHz, SNR, drift, grid, dBm, W, reporter, grid, km, mi.
QString listingRow(const Spot& s)
{
    // Watts for the three dBm levels the generator uses. Any other power would get an empty string
    // from value().
    static const QMap<int, QString> watts{{23, QStringLiteral("0.200")}, {30, QStringLiteral("1.000")},
                                          {37, QStringLiteral("5.012")}};
    // Splits integer Hz into MHz and six zero-padded decimals with no floating point: 14,097,050
    // gives "14" and "097050", so "14.097050".
    const QString mhz = QStringLiteral("%1.%2").arg(s.frequency / 1000000).arg(s.frequency % 1000000, 6, 10, QLatin1Char('0'));
    // Only a positive SNR gets a plus sign. 0 prints as "0" and −7 as "-7".
    const QString snr = s.snr > 0 ? QStringLiteral("+%1").arg(s.snr) : QString::number(s.snr);
    // Miles are km × 0.621371 rounded to the nearest integer: 1000 km gives 621.
    const QStringList words{utcText(s.time, "yyyy-MM-dd"), utcText(s.time, "HH:mm"), s.txCall, mhz, snr,
                            QString::number(s.drift), s.txLoc, QStringLiteral("+%1").arg(s.power), watts.value(s.power),
                            s.rxCall, s.rxLoc, QString::number(s.distance),
                            QString::number(int(std::nearbyint(s.distance * 0.621371)))};
    QString line;
    // Every word is padded to 12 characters and followed by a space, so the columns line up.
    // Longer words are kept whole, and trimmed() drops the padding after the last word.
    for (const QString& word : words)
        line += word.leftJustified(12, u' ') + u' ';
    return line.trimmed();
}

/// The first six characters of a grid, upper-cased, equal to home: the batch's rule.
bool involves(const QString& grid, const QString& home) { return grid.left(6).toUpper() == home.toUpper(); }

// The test's own statement of a fetch. Times are epoch seconds in a half-open range [from, to).
struct Filter {
    QString home;
    // The defaults take in every generated spot: to is one Step past the last spot, and the end is
    // exclusive.
    qint64 from = Start, to = Start + SpotCount * Step;
    int band = 0; ///< 0: all bands
    int direction = 0; ///< as the dialog lists them: both, heard by home, home heard by others
};

// Keeps a spot if its time lies in [from, to) and, when band is non-zero, its band matches.
// Direction 0 then keeps spots where home sends or hears, 1 only those whose receiver grid is
// home, and 2 only those whose sender grid is home.
std::vector<Spot> expectedSpots(const std::vector<Spot>& all, const Filter& f)
{
    std::vector<Spot> kept;
    for (const Spot& s : all) {
        if (s.time < f.from || s.time >= f.to || (f.band != 0 && s.band != f.band))
            continue;
        const bool tx = involves(s.txLoc, f.home), rx = involves(s.rxLoc, f.home);
        if ((f.direction == 0 && (tx || rx)) || (f.direction == 1 && rx) || (f.direction == 2 && tx))
            kept.push_back(s);
    }
    return kept; // in time order already
}

/// What a user sees after "go".
struct Outcome {
    // The whole map picture after go, compared pixel by pixel with ==.
    QImage map;
    // Each marker as "left,top,size,color,hint", in the order Markers yields them, so comparing
    // two lists compares every marker and its place in that order.
    QStringList markers;
    // The label texts, the two edit fields and the count of list lines left unconsumed.
    QStringList captions;
};

// Clicks go, then gathers what the window shows. Fetched and listed runs of the same spots must
// give equal Outcomes.
Outcome goAndLook(TForm01& w)
{
    QTest::mouseClick(w.BtGo, Qt::LeftButton);
    Outcome o;
    o.map = fullMapCopy(w);
    w.Markers.forEach([&o](const kovrim::Marker& m) {
        o.markers << QStringLiteral("%1,%2,%3,%4,%5").arg(m.left).arg(m.top).arg(m.size).arg(m.color).arg(m.hint);
    });
    // Each widget is cast to QLabel without a check, so every entry here must be a label.
    for (QWidget* widget : std::initializer_list<QWidget*>{w.LfullLine, w.LLatDX, w.LLonDX, w.LKDX, w.LKDY, w.LKDZ,
                                                           w.LVonN, w.LBear, w.Ldist, w.Lpathalpha, w.Lpathzeta,
                                                           w.Lpathdist, w.LpfCount}) {
        o.captions << static_cast<QLabel*>(widget)->text();
    }
    // Every line consumed (the fetched file has its header line more).
    o.captions << w.ESrcGrid->text() << w.Ealpha->text() << QString::number(w.ListBox1->count() - w.SpotLineIndex);
    return o;
}

// Seeds a session folder with the files the window reads when it opens: the home line, an empty
// second list and two single-colour pictures.
void writeStartFiles(const WorkFolder& folder, const QString& home)
{
    folder.writeLines(QStringLiteral("mylocs.txt"), {home});
    folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    folder.writePicture(QStringLiteral("JO31LE20k.png"), QColor(230, 236, 245));
    folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));
}

/// Fills the dialog's controls as a user would.
void describe(kovrim::FetchDialog& d, const Filter& f, const QUrl& server, int target = 0)
{
    d.EdFetchHome->setText(f.home);
    // The last window entry is the explicit from–to range; the two date edits below take effect
    // only with it.
    d.CBFetchWindow->setCurrentIndex(d.CBFetchWindow->count() - 1); // from – to
    // The edits get UTC times, so the dialog sees the same instants the filter uses.
    d.DtFetchFrom->setDateTime(QDateTime::fromSecsSinceEpoch(f.from, QTimeZone::utc()));
    d.DtFetchTo->setDateTime(QDateTime::fromSecsSinceEpoch(f.to, QTimeZone::utc()));
    // Index 0 is all bands. Otherwise the entry whose item data is the band number is selected; a
    // band missing from the list would give findData −1 and no selection.
    d.CBFetchBand->setCurrentIndex(f.band == 0 ? 0 : d.CBFetchBand->findData(f.band));
    d.CBFetchDirection->setCurrentIndex(f.direction);
    // In these tests, index 0 writes t1.txt and checks RB1, and index 1 writes t2.txt and checks
    // RB2.
    d.CBFetchTarget->setCurrentIndex(target);
    d.EdFetchServer->setText(server.toString());
}

} // namespace

// One spot database and one front serve all the window tests. Each test opens its own
// WindowSession and folder.
class FetchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fetchedSpotsDrawAsTheirListingRows_data();
    void fetchedSpotsDrawAsTheirListingRows();
    void buttonAndMenuOpenTheDialog();
    void choicesAreRemembered();
    void failedFetchChangesNothing();
    void watchDrawsNewSpotsAsGoDoes();
    void tornLastLineOfAFetchedFileIsNoSpot_data();
    void tornLastLineOfAFetchedFileIsNoSpot();

private:
    // Removed with the test object; it holds the dialog's remembered choices.
    QTemporaryDir config_;
    ClickHouseServer server_;
    /// Stands before the server as the public server's front does.
    std::unique_ptr<PublicFront> front_;
    // The spots inserted in initTestCase, kept so expectedSpots can filter the same data the
    // database holds.
    std::vector<Spot> spots_;
    // Set only after every setup step passed. The tests that need the database check it before
    // using it.
    bool ready_ = false;
};

void FetchWindowTest::initTestCase()
{
    // The dialog's remembered choices go to a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    KOVRIM_START_CLICKHOUSE(server_);
    spots_ = generatedSpots();
    // The column names must follow insertTsv's field order, or the values land in the wrong
    // columns.
    const auto inserted = server_.insertRows("time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, frequency, power, snr, drift",
                                             insertTsv(spots_));
    QVERIFY2(inserted.ok(), inserted.describe().constData());
    // The windows fetch through this front on the server's HTTP port, not from the server
    // directly.
    front_ = std::make_unique<PublicFront>(server_.httpPort());
    QVERIFY2(front_->ok(), qPrintable(front_->error()));
    ready_ = true;
}

void FetchWindowTest::fetchedSpotsDrawAsTheirListingRows_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<bool>("legend");
    // Row 1 keeps every band and direction. Row 2 uses a four-character home on 14, which matches
    // only the four-character home grids. Row 3 keeps direction 1 from Start + 1 d + 1 h to Start
    // + 2 d + 2 h, with legends on. Row 4 keeps direction 2 on 7.
    const qint64 day = 24 * 3600;
    QTest::newRow("six characters, every band, both ways") << Filter{QStringLiteral("JO31LE")} << false;
    QTest::newRow("four characters, 20 m") << Filter{QStringLiteral("JO31"), Start, Start + 4 * day, 14} << false;
    QTest::newRow("heard by home, the second day, legends on")
        << Filter{QStringLiteral("jo31le"), Start + day + 3600, Start + 2 * day + 7200, 0, 1} << true;
    QTest::newRow("home heard by others on 40 m") << Filter{QStringLiteral("JO31LE"), Start, Start + 4 * day, 7, 2}
                                                  << false;
}

void FetchWindowTest::fetchedSpotsDrawAsTheirListingRows()
{
    QFETCH(Filter, filter);
    QFETCH(bool, legend);
    QVERIFY(ready_);
    const std::vector<Spot> expected = expectedSpots(spots_, filter);
    // A filter that keeps only a few spots could match by chance, so each row must keep more than
    // 20.
    QVERIFY2(expected.size() > 20, "the filter must keep enough spots to show a fault");

    Outcome fetched;
    {
        // First session: fetch through the dialog into t1.txt, then press go.
        WindowSession s;
        writeStartFiles(s.folder, filter.home);
        // An existing t1.txt must end up as t1.txt.bak. writeLines ends each line with CR LF, as
        // the .bak's bytes show.
        s.folder.writeLines(QStringLiteral("t1.txt"), {QStringLiteral("an older file")});
        TForm01& w = s.open();
        w.CBlegende->setChecked(legend);
        w.BtFetchClick();
        kovrim::FetchDialog& d = *w.fetchDialog();
        describe(d, filter, front_->httpUrl());
        // The spy is made before the click, so a finished signal that comes at once is still
        // caught.
        QSignalSpy done(&d.fetch(), &kovrim::SpotFetch::finished);
        d.BtFetchStart->click();
        QVERIFY(done.wait(60000));
        // finished carries the FetchResult as its first argument.
        const auto result = done.first().first().value<kovrim::FetchResult>();
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.rows, qint64(expected.size()));
        QVERIFY(!result.cutByLimit);
        // The file's button is selected and the list loaded, ready for "go".
        QVERIFY(w.RB1->isChecked());
        // The fetched file starts with a header, so the list holds one line more than there are
        // spots.
        QCOMPARE(w.ListBox1->count(), int(expected.size()) + 1); // the header row first
        QCOMPARE(s.folder.readBytes(QStringLiteral("t1.txt.bak")), QByteArray("an older file\r\n"));
        // The count is formatted with the default QLocale, so any thousands separator follows that
        // locale.
        QCOMPARE(d.LFetchStatus->text(), QStringLiteral("%1 rows fetched into t1.txt.").arg(QLocale().toString(qint64(expected.size()))));
        fetched = goAndLook(w);
        QCOMPARE(s.boxes.errors, QStringList{});
    }
    Outcome listed;
    {
        // Second session: the same spots written as listing rows, with no header, and read through
        // RB1.
        WindowSession s;
        writeStartFiles(s.folder, filter.home);
        QStringList rows;
        for (const Spot& spot : expected)
            rows << listingRow(spot);
        s.folder.writeLines(QStringLiteral("t1.txt"), rows);
        TForm01& w = s.open();
        w.CBlegende->setChecked(legend);
        w.RB1->setChecked(true);
        // No header here: exactly one line per spot.
        QCOMPARE(w.ListBox1->count(), int(expected.size()));
        listed = goAndLook(w);
        QCOMPARE(s.boxes.errors, QStringList{});
    }
    // The sizes are compared first, so a count mismatch fails with a short message before the full
    // list comparison.
    QCOMPARE(fetched.markers.size(), listed.markers.size());
    QCOMPARE(fetched.markers, listed.markers);
    QCOMPARE(fetched.captions, listed.captions);
    // QImage == compares size, format and every pixel.
    QVERIFY(fetched.map == listed.map);
}

void FetchWindowTest::buttonAndMenuOpenTheDialog()
{
    WindowSession s;
    // The home line carries trailing text. The dialog's home field must get only "JO31LE".
    writeStartFiles(s.folder, QStringLiteral("JO31LE home"));
    TForm01& w = s.open();
    QVERIFY(!w.fetchDialog());
    QTest::mouseClick(w.BtFetch, Qt::LeftButton);
    // The first click creates the dialog; it does not exist before.
    QVERIFY(w.fetchDialog() && w.fetchDialog()->isVisible());
    QCOMPARE(w.fetchDialog()->EdFetchHome->text(), QStringLiteral("JO31LE"));
    QVERIFY(!w.fetchDialog()->isModal()); // the map stays usable
    w.fetchDialog()->close();

    // The menu entry is found by object name among the list box's children. With
    // ActionsContextMenu, the list's actions form its context menu.
    QAction* menu = w.ListBox1->findChild<QAction*>(QStringLiteral("FetchSpots"));
    QVERIFY(menu);
    QCOMPARE(menu->text(), QStringLiteral("Fetch spots…"));
    QCOMPARE(w.ListBox1->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Triggering the entry after close() must show the dialog again.
    menu->trigger();
    QVERIFY(w.fetchDialog()->isVisible());

    // The button moves none of the window's controls and overlaps none.
    for (QWidget* other : w.findChildren<QWidget*>()) {
        if (other == w.BtFetch || !other->isVisible() || other->parentWidget() != &w || other == w.Panel2)
            continue;
        QVERIFY2(!other->geometry().intersects(w.BtFetch->geometry()), qPrintable(other->objectName()));
    }
}

void FetchWindowTest::choicesAreRemembered()
{
    WindowSession s;
    writeStartFiles(s.folder, QStringLiteral("JO31LE"));
    {
        TForm01& w = s.open();
        w.BtFetchClick();
        kovrim::FetchDialog& d = *w.fetchDialog();
        // Index 3 of the window list must read "last 12 hours".
        d.CBFetchWindow->setCurrentIndex(3);
        d.CBFetchBand->setCurrentIndex(d.CBFetchBand->findText(QStringLiteral("30 m")));
        d.CBFetchDirection->setCurrentIndex(2);
        d.CBFetchTarget->setCurrentIndex(1);
        d.SBFetchLimit->setValue(1234);
        d.EdFetchServer->setText(front_->httpUrl().toString());
        QSignalSpy done(&d.fetch(), &kovrim::SpotFetch::finished);
        d.BtFetchStart->click();
        QVERIFY(done.wait(60000));
        s.close();
    }
    // A second window in the same session and settings must show every choice as it was set.
    TForm01& w = s.open();
    w.BtFetchClick();
    const kovrim::FetchDialog& d = *w.fetchDialog();
    QCOMPARE(d.CBFetchWindow->currentText(), QStringLiteral("last 12 hours"));
    QCOMPARE(d.CBFetchBand->currentText(), QStringLiteral("30 m"));
    QCOMPARE(d.CBFetchDirection->currentText(), QStringLiteral("home heard by others"));
    QCOMPARE(d.CBFetchTarget->currentText(), QStringLiteral("t2.txt"));
    QCOMPARE(d.SBFetchLimit->value(), 1234);
    QCOMPARE(d.EdFetchServer->text(), front_->httpUrl().toString());
}

void FetchWindowTest::failedFetchChangesNothing()
{
    WindowSession s;
    writeStartFiles(s.folder, QStringLiteral("JO31LE"));
    // One listing row ending in CR LF. After the failed fetch the file must hold these bytes
    // exactly.
    const QByteArray previous("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852\r\n");
    s.folder.writeBytes(QStringLiteral("t1.txt"), previous);
    TForm01& w = s.open();
    w.RB1->setChecked(true);
    const int lines = w.ListBox1->count();
    w.BtFetchClick();
    kovrim::FetchDialog& d = *w.fetchDialog();
    // Nothing listens on a free loopback port, so the connection is refused.
    describe(d, Filter{QStringLiteral("JO31LE")}, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freeLoopbackPort())));
    QSignalSpy done(&d.fetch(), &kovrim::SpotFetch::finished);
    d.BtFetchStart->click();
    QVERIFY(done.wait(60000));

    // Exactly one error box, and the status label shows the same text.
    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.first().contains(QStringLiteral("Connection refused")), qPrintable(s.boxes.errors.first()));
    QCOMPARE(d.LFetchStatus->text(), s.boxes.errors.first());
    QCOMPARE(s.folder.readBytes(QStringLiteral("t1.txt")), previous);
    // No .bak exists, so the failed fetch did not move t1.txt aside.
    QVERIFY(!s.folder.exists(QStringLiteral("t1.txt.bak")));
    QCOMPARE(w.ListBox1->count(), lines);
    // The start button is enabled again, so the fetch can be retried.
    QVERIFY(d.BtFetchStart->isEnabled());
}

void FetchWindowTest::watchDrawsNewSpotsAsGoDoes()
{
    QVERIFY(ready_);
    // Spots of a home of its own, in the last hour: the watch asks up to now.
    const QString home = QStringLiteral("KN17AB");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::mt19937 rng(20261218);
    // Makes count spots one minute apart from `from`, all on 14 and all sent by home, with its
    // grid in alternating case. Drift keeps its default of 0.
    const auto spotsAt = [&](qint64 from, int count) {
        std::vector<Spot> made;
        for (int i = 0; i < count; ++i) {
            Spot spot;
            spot.time = from + 60 * i;
            spot.band = 14;
            spot.frequency = 14097000 + qint64(rng() % 200);
            spot.rxCall = QStringLiteral("Q%1W").arg(rng() % 900);
            spot.rxLoc = elsewhere(rng);
            spot.txCall = QStringLiteral("Q0KN");
            spot.txLoc = i % 2 ? QStringLiteral("KN17ab") : QStringLiteral("KN17AB");
            spot.distance = 600 + int(rng() % 18000);
            spot.power = 37;
            spot.snr = int(rng() % 51) - 30;
            made.push_back(spot);
        }
        return made;
    };
    // first spans now − 3600 to now − 2160 and later spans now − 600 to now − 180. Both lie inside
    // the watch's range [now − 2 h, now).
    const std::vector<Spot> first = spotsAt(now - 3600, 25);
    const std::vector<Spot> later = spotsAt(now - 600, 8);
    // Inserts into the same server as initTestCase. A failed QVERIFY inside returns from the
    // lambda only.
    const auto insert = [this](const std::vector<Spot>& spots) {
        const auto r = server_.insertRows("time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, frequency, power, snr, drift",
                                          insertTsv(spots));
        QVERIFY2(r.ok(), r.describe().constData());
    };
    insert(first);

    Outcome watched;
    {
        WindowSession s;
        writeStartFiles(s.folder, home);
        TForm01& w = s.open();
        w.BtFetchClick();
        kovrim::FetchDialog& d = *w.fetchDialog();
        // Target 1: the watch writes t2.txt and checks RB2.
        describe(d, Filter{home, now - 2 * 3600, now}, front_->httpUrl(), 1);
        d.CkFetchWatch->setChecked(true);
        QCOMPARE(d.BtFetchStart->text(), QStringLiteral("Watch"));
        // One second between polls keeps the test short.
        d.setWatchPauseSecondsForTests(1);
        // The spy is made before start, so the first poll is caught.
        QSignalSpy polled(&d.watch(), &kovrim::SpotWatch::polled);
        d.BtFetchStart->click();
        QVERIFY(d.watch().running());
        QCOMPARE(d.BtFetchCancel->text(), QStringLiteral("Stop"));
        QVERIFY(polled.wait(30000));
        QVERIFY(w.RB2->isChecked());
        QCOMPARE(w.ListBox1->count(), int(first.size()) + 1);
        // SpotLineIndex equal to the count means every line was drawn without pressing go.
        QCOMPARE(w.SpotLineIndex, w.ListBox1->count()); // drawn at once

        // The batch arrives after the watch has started; only later polls can bring it in.
        insert(later);
        // Polls go on until the new spots are in.
        QDeadlineTimer deadline(30000);
        // Waits in 50 ms steps, letting events run, until every line is in or 30 s have passed.
        // The compare below reports any shortfall.
        while (w.ListBox1->count() < int(first.size() + later.size()) + 1 && !deadline.hasExpired())
            QTest::qWait(50);
        QCOMPARE(w.ListBox1->count(), int(first.size() + later.size()) + 1);
        QCOMPARE(w.SpotLineIndex, w.ListBox1->count());
        // Matches text such as "watching: last poll 12:04 UTC, 8 new, next 12:05".
        const QRegularExpression status(QStringLiteral("^watching: last poll \\d\\d:\\d\\d UTC, \\d+ new, next \\d\\d:\\d\\d$"));
        QVERIFY2(status.match(d.LFetchStatus->text()).hasMatch(), qPrintable(d.LFetchStatus->text()));
        QCOMPARE(s.boxes.errors, QStringList{});
        // Runs only when KOVRIM_SCREENSHOTS names a folder; the picture is saved there as
        // fetch-watch.png.
        if (const QByteArray shots = qgetenv("KOVRIM_SCREENSHOTS"); !shots.isEmpty()) {
            // For the README: the window and the dialog as they stand, under a
            // real display.
            d.move(w.frameGeometry().right() + 8, w.y());
            // Half a second lets the move be painted before the grab.
            QTest::qWait(500);
            // The union of both frames, widened by 4 px on each side. grabWindow(0, …) grabs that
            // area of the screen.
            const QRect area = w.frameGeometry().united(d.frameGeometry()).adjusted(-4, -4, 4, 4);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(QFile::decodeName(shots) + QStringLiteral("/fetch-watch.png"));
        }
        QTest::mouseClick(d.BtFetchCancel, Qt::LeftButton); // "Stop"
        QVERIFY(!d.watch().running());
        QVERIFY2(d.LFetchStatus->text().startsWith(QStringLiteral("stopped: last poll")), qPrintable(d.LFetchStatus->text()));
        // Read after stopping: one line per spot plus the header, ending with a line break.
        const QByteArray file = s.folder.readBytes(QStringLiteral("t2.txt"));
        QVERIFY(file.endsWith('\n'));
        QCOMPARE(file.count('\n'), qsizetype(first.size() + later.size()) + 1);
        // The list's rows stay drawn; the new ones went on the map as "go" draws the end of a list.
        watched.map = fullMapCopy(w);
        w.Markers.forEach([&watched](const kovrim::Marker& m) {
            watched.markers << QStringLiteral("%1,%2,%3,%4,%5").arg(m.left).arg(m.top).arg(m.size).arg(m.color).arg(m.hint);
        });
    }
    Outcome listed;
    {
        // Reference session: both batches as listing rows in t2.txt, drawn by go.
        WindowSession s;
        writeStartFiles(s.folder, home);
        QStringList rows;
        for (const std::vector<Spot>* part : {&first, &later})
            for (const Spot& spot : *part)
                rows << listingRow(spot);
        s.folder.writeLines(QStringLiteral("t2.txt"), rows);
        TForm01& w = s.open();
        w.RB2->setChecked(true);
        listed = goAndLook(w);
    }
    QCOMPARE(watched.markers, listed.markers);
    QVERIFY(watched.map == listed.map);
}

void FetchWindowTest::tornLastLineOfAFetchedFileIsNoSpot_data()
{
    // The header of a fetched file: tab-separated column names in insert order.
    const QByteArray header = "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift";
    // A whole row whose drift field is "10".
    const QByteArray row = "2026-12-10 00:00:00\t14\tQ9ZZZ\tFN20qi\tQ1AAA\tJO31le\t6200\t14097082\t37\t-25\t10";
    const QByteArray listing = "2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852";
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    // Header plus two rows, each with its break, gives three lines.
    QTest::newRow("fetched, whole") << header + '\n' + row + '\n' + row + '\n' << 3;
    // Cut inside the drift: "1" of "10" would read as a whole spot.
    QTest::newRow("fetched, the last row torn") << header + '\n' + row + '\n' + row.chopped(1) << 2;
    // CR LF breaks. row.left(30) ends inside the fourth field, right after its "F".
    QTest::newRow("fetched with CR LF, the last row torn") << header + "\r\n" + row + "\r\n" + row.left(30) << 2;
    // The first 20 bytes of the header with no break: the list still holds one line.
    QTest::newRow("fetched, header alone and torn") << header.left(20) << 1;
    // Files a user pasted often lack the last line break: their last row counts.
    QTest::newRow("listing rows without a last break") << listing + "\r\n" + listing << 2;
}

void FetchWindowTest::tornLastLineOfAFetchedFileIsNoSpot()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    WindowSession s;
    writeStartFiles(s.folder, QStringLiteral("JO31LE"));
    // Raw bytes, so the file ends exactly as the row ends.
    s.folder.writeBytes(QStringLiteral("t1.txt"), bytes);
    TForm01& w = s.open();
    w.RB1->setChecked(true);
    QCOMPARE(w.ListBox1->count(), lines);
    // go over the list must raise no error box, whether the last line was torn or not.
    QTest::mouseClick(w.BtGo, Qt::LeftButton);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(s.folder.readBytes(QStringLiteral("t1.txt")), bytes); // reading never changes the file
}

QTEST_MAIN(FetchWindowTest)
#include "FetchWindowTest.moc"
