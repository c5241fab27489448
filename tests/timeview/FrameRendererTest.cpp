// A frame is the batch: with file colours and no grayline, the frame of a time
// window must be, pixel for pixel and marker for marker, what "go" in the main
// window draws on the same background from a file holding exactly that window's
// spots in file order. The spot files are made here: a day of spots in each of
// the three forms, home JO31LE, several bands, spots not involving home and
// spots under "km min" among them, the same station again and again. The window's
// file is written from the same rows.
//
// Colouring by band and leaving bands out are checked against frames drawn the
// plain way, and the grayline against the batch drawn on the shaded map.

#include "WindowFixture.h"

#ifndef Q_MOC_RUN // moc cannot parse <numbers>, which the constants include
#include "geodesy/Constants.h"
#endif
#include "geodesy/MapGeometry.h"
#include "map/Grayline.h"
#include "mainwindow/SpotListBox.h"
#include "map/MarkerList.h"
#include "platform/TextLineFile.h"
#include "spots/SpotFileColours.h"
#include "timeview/BandPalette.h"
#include "timeview/FrameRenderer.h"
#include "timeview/SpotTable.h"

#include <QCheckBox>
#include <QDateTime>
#include <QRadioButton>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

using namespace kovrim;
using namespace kovrim::test;

namespace {

enum Form { Listing = 1, Archive = 2, Export = 3 };

constexpr qint64 DayStart = 1714521600; // 2024-05-01 00:00 UTC
constexpr qint64 SlotSeconds = 14 * 60; // two spots a slot, 100 slots over the day
constexpr int Rows = 200;
const char* const HomeGrid = "JO31LE";
const char* const HomeCall = "Q0HOM";

struct Station {
    const char* call;
    const char* grid;
};
// Far and near stations all round home; their grids differ in their first six
// characters, so each is a marker of its own.
const Station Stations[] = {
    {"Q1AB", "FN31PR"}, {"Q2CD", "QF56OD"}, {"Q3EF", "PM95VQ"}, {"Q4GH", "GG66QB"}, {"Q5IJ", "KG33XW"},
    {"Q6KL", "CM87WJ"}, {"Q7MN", "IO91WM"}, {"Q8OP", "JN58TD"}, {"Q9QR", "KP20LE"}, {"Q1ST", "RE78IR"},
    {"Q2UV", "BL10RX"}, {"Q3WX", "MK82SW"}, {"Q4YZ", "FF47PQ"}, {"Q5AA", "EM12KX"}, {"Q6BB", "LO97MR"},
    {"Q7CC", "IL28GC"}, {"Q8DD", "JO62QM"}, {"Q9EE", "KM72JB"}, {"Q1FF", "FK52UD"}, {"Q2GG", "OJ11XI"},
};
constexpr int StationCount = int(std::size(Stations));

const double Frequencies[] = {0.4757, 1.8381, 3.5701, 7.0386, 10.1402, 14.0971, 18.1061, 21.0961, 28.1261, 50.2944};

struct Spot {
    qint64 time = 0;
    Station tx, rx;
    double freqMHz = 0;
    int snr = 0;
    int drift = 0;
    int dbm = 37;
    int km = 0;
};

std::int16_t bandOf(const Spot& s) { return BandCode(QByteArray::number(s.freqMHz, 'f', 6).toStdString()); }

/// A day of spots, two to a 14-minute slot, in time order. Every fifth or so
/// involves no home, one in ten lies under 500 km; stations come up as a few
/// busy ones and many quiet ones. Slot 50 holds the same station at the same
/// place twice (both drawn), slot 60 one drawn spot beside one that is not.
std::vector<Spot> daySpots(Form form, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    auto station = [&] { return std::min(StationCount - 1, int(StationCount * unit(random) * unit(random))); };
    const Station home{HomeCall, HomeGrid};
    std::vector<Spot> spots;
    for (int i = 0; i < Rows; ++i) {
        Spot s;
        // A listing counts in minutes; the archive and an export to the second.
        s.time = DayStart + (i / 2) * SlotSeconds + (form == Listing ? 0 : (i % 2) * 17);
        int kind = int(random() % 5); // 0..2 home received, 3 home sent, 4 without home
        const int otherIndex = station();
        const Station other = Stations[otherIndex];
        s.freqMHz = Frequencies[random() % std::size(Frequencies)];
        s.snr = int(random() % 41) - 30;
        s.drift = int(random() % 3) - 1;
        s.km = random() % 10 == 0 ? 100 + int(random() % 350) : 600 + int(random() % 15000);
        if (i == 100 || i == 101) {
            kind = 0;
            s.km = 6000;
            s.freqMHz = 14.0971;
            s.snr = i == 100 ? -20 : 5; // the labels differ: which marker stays shows
            s.tx = Stations[3];
        } else if (i == 120 || i == 121) {
            kind = i == 120 ? 3 : 4;
            s.km = 9000;
        }
        if (i != 100 && i != 101)
            s.tx = other;
        s.rx = home;
        if (kind == 3) {
            s.rx = s.tx;
            s.tx = home;
        } else if (kind == 4) {
            s.rx = Stations[(otherIndex + 7) % StationCount];
        }
        spots.push_back(s);
    }
    return spots;
}

QString utc(qint64 t, const char* format)
{
    return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toString(QString::fromLatin1(format));
}

/// The file's line for a spot in the given form.
QByteArray spotLine(const Spot& s, Form form, int id)
{
    switch (form) {
    case Listing: {
        // The words four blanks apart, padded as the listing pads them.
        const QStringList words{utc(s.time, "yyyy-MM-dd"),
                                utc(s.time, "HH:mm"),
                                QString::fromLatin1(s.tx.call),
                                QString::number(s.freqMHz, 'f', 6),
                                QString::asprintf("%+d", s.snr),
                                QString::number(s.drift),
                                QString::fromLatin1(s.tx.grid),
                                QString::asprintf("%+d", s.dbm),
                                QStringLiteral("5.012"),
                                QString::fromLatin1(s.rx.call),
                                QString::fromLatin1(s.rx.grid),
                                QString::number(s.km),
                                QString::number(int(s.km * 0.621))};
        return words.join(QStringLiteral("    ")).leftJustified(100).toLatin1();
    }
    case Archive:
        return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,2.5.4,1")
            .arg(id)
            .arg(s.time)
            .arg(QString::fromLatin1(s.rx.call), QString::fromLatin1(s.rx.grid))
            .arg(s.snr)
            .arg(QString::number(s.freqMHz, 'f', 6))
            .arg(QString::fromLatin1(s.tx.call), QString::fromLatin1(s.tx.grid))
            .arg(s.dbm)
            .arg(s.drift)
            .arg(s.km)
            .arg(id % 360)
            .arg(int(bandOf(s)))
            .toLatin1();
    case Export:
        return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\t%11")
            .arg(utc(s.time, "yyyy-MM-dd HH:mm:ss"))
            .arg(int(bandOf(s)))
            .arg(QString::fromLatin1(s.rx.call), QString::fromLatin1(s.rx.grid))
            .arg(QString::fromLatin1(s.tx.call), QString::fromLatin1(s.tx.grid))
            .arg(s.km)
            .arg(qint64(std::llround(s.freqMHz * 1e6)))
            .arg(s.dbm)
            .arg(s.snr)
            .arg(s.drift)
            .toLatin1();
    }
    return {};
}

QByteArray header(Form form)
{
    if (form == Archive)
        return "spot_id,timestamp,reporter,reporter_grid,snr,frequency,call_sign,grid,power,drift,distance,azimuth,band,"
               "version,code\r\n";
    if (form == Export)
        return "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift\r\n";
    return {};
}

/// The spots as a file: a listing newest first, as the listing comes, the other
/// forms oldest first under their header. `keep` chooses the rows written.
template <class Keep>
QByteArray fileOf(const std::vector<Spot>& spots, Form form, Keep keep)
{
    QByteArray bytes = header(form);
    const int n = int(spots.size());
    for (int k = 0; k < n; ++k) {
        const int i = form == Listing ? n - 1 - k : k;
        if (keep(spots[i]))
            bytes += spotLine(spots[i], form, 1000 + i) + "\r\n";
    }
    return bytes;
}

QByteArray wholeFile(const std::vector<Spot>& spots, Form form)
{
    return fileOf(spots, form, [](const Spot&) { return true; });
}

bool hiddenIn(const QList<int>& hidden, const Spot& s) { return hidden.contains(int(bandOf(s))); }

/// Exactly the window's spots, in the whole file's order, bands left out.
QByteArray windowFile(const std::vector<Spot>& spots, Form form, qint64 from, qint64 to, const QList<int>& hidden)
{
    return fileOf(spots, form, [&](const Spot& s) { return s.time >= from && s.time < to && !hiddenIn(hidden, s); });
}

/// A background where neighbouring pixels differ, so that a pixel drawn or
/// copied from the wrong place shows.
QImage patterned()
{
    QImage image(FullSize, FullSize, QImage::Format_RGB32);
    for (int y = 0; y < FullSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < FullSize; ++x)
            line[x] = qRgb(60 + (x * 7 + y) % 160, 60 + (y * 13 + x * 3) % 160, 60 + (x ^ y) % 160);
    }
    return image;
}

QString firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    if (count == 0)
        return {};
    return QStringLiteral("%1 pixels differ, first at (%2, %3): %4 against %5")
        .arg(count)
        .arg(first.x())
        .arg(first.y())
        .arg(a.pixel(first), 8, 16)
        .arg(b.pixel(first), 8, 16);
}

platform::ColorRef colorRefOf(QRgb rgb)
{
    return platform::ColorRef(qRed(rgb)) | platform::ColorRef(qGreen(rgb)) << 8 | platform::ColorRef(qBlue(rgb)) << 16;
}

/// The window with home, its background and the "km min" set, before any file.
TForm01& openWindow(WindowSession& s, bool legend)
{
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QString::fromLatin1(HomeGrid)});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    const QImage background = patterned();
    background.save(s.folder.filePath(QStringLiteral("JO31LE20k.png")), "PNG");
    background.save(s.folder.filePath(fallbackPictureName()), "PNG");
    TForm01& w = s.open();
    w.EdMaxkm->setText(QStringLiteral("500"));
    w.CBlegende->setChecked(legend);
    return w;
}

SpotTable::Settings settingsOf(TForm01& w)
{
    return {w.CBMyEntry->currentText(), w.EdMaxkm->text(), w.MapRadiusKm};
}

} // namespace

Q_DECLARE_METATYPE(Form)

class FrameRendererTest : public QObject {
    Q_OBJECT

private slots:
    void frameIsTheBatch_data();
    void frameIsTheBatch();
    void twoFilesDrawnOneAfterTheOther();
    void bandColoursReplaceFileColours();
    void hiddenBandsLeaveNoTrace();
};

void FrameRendererTest::frameIsTheBatch_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<bool>("legend");
    QTest::addColumn<QList<int>>("hidden"); ///< band codes left out
    QTest::addColumn<int>("grayline");      ///< 0 none, 1 shaded, 2 shaded with the terminator
    QTest::addColumn<int>("markers");       ///< how many the frame must hold; −1: whatever the batch holds

    auto slot = [](int n) { return DayStart + n * SlotSeconds; };
    const QList<int> none;
    for (Form form : {Listing, Archive, Export}) {
        const char* name = form == Listing ? "listing" : form == Archive ? "archive" : "export";
        // The day's first spots stand exactly at `from`, and slot 12's spots
        // exactly at `to`: in and out.
        QTest::addRow("%s: the span's start", name) << form << slot(0) << slot(12) << false << none << 0 << -1;
        QTest::addRow("%s: the span's end", name) << form << slot(88) << slot(100) << false << none << 0 << -1;
        QTest::addRow("%s: a middle hour, legends", name) << form << slot(30) << slot(35) << true << none << 0 << -1;
        QTest::addRow("%s: a middle hour, marks only", name) << form << slot(30) << slot(35) << false << none << 0 << -1;
        QTest::addRow("%s: six hours, legends", name) << form << slot(20) << slot(46) << true << none << 0 << -1;
        QTest::addRow("%s: the same station at the same place twice", name)
            << form << slot(50) << slot(51) << true << none << 0 << 1;
        QTest::addRow("%s: one spot", name) << form << slot(60) << slot(61) << false << none << 0 << 1;
        QTest::addRow("%s: empty, between the slots", name) << form << slot(40) + 60 << slot(41) << false << none << 0 << 0;
    }
    QTest::newRow("listing: 20 m and 40 m hidden") << Listing << slot(10) << slot(40) << false << QList<int>{14, 7} << 0 << -1;
    QTest::newRow("export: 30 m hidden, legends") << Export << slot(10) << slot(40) << true << QList<int>{10} << 0 << -1;
    QTest::newRow("listing: grayline of the window's end") << Listing << slot(60) << slot(64) << false << none << 1 << -1;
    QTest::newRow("archive: grayline with terminator, legends")
        << Archive << slot(36) << slot(41) << true << none << 2 << -1;
}

void FrameRendererTest::frameIsTheBatch()
{
    QFETCH(Form, form);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(bool, legend);
    QFETCH(QList<int>, hidden);
    QFETCH(int, grayline);
    QFETCH(int, markers);

    const std::vector<Spot> spots = daySpots(form, 11);
    // The windows' edges are meaningful: a spot at `from`, and one at `to` unless
    // the window ends the day.
    const bool spotAtFrom = std::any_of(spots.begin(), spots.end(), [&](const Spot& s) { return s.time == from; });
    const bool spotAtTo = std::any_of(spots.begin(), spots.end(), [&](const Spot& s) { return s.time == to; });
    if (markers != 0) {
        QVERIFY(spotAtFrom);
        QVERIFY(spotAtTo || to == DayStart + 100 * SlotSeconds);
    }

    WindowSession s;
    s.folder.writeBytes(QStringLiteral("t1.txt"), windowFile(spots, form, from, to, hidden));
    TForm01& w = openWindow(s, legend);
    w.RB1->click();
    const SpotFileLines whole = SpotFileLines::fromBytes(wholeFile(spots, form));
    const SpotTable::Source source{&whole, 1};
    const SpotTable table = SpotTable::build(std::span(&source, 1), settingsOf(w));
    QCOMPARE(w.CBMyEntry->currentText(), QString::fromLatin1(HomeGrid));
    QVERIFY(table.size() > 100);

    const QImage background = fullMapCopy(w);
    const QColor brush = w.Image2->brushColor;
    if (grayline) {
        // The batch draws on the map shaded for the window's end.
        const GraylineGeometry geometry(table.homeLat(), table.homeLon(), table.mapRadiusKm());
        GraylineOptions options;
        options.drawTerminator = grayline == 2;
        options.markSubSolarPoint = true;
        QImage& map = w.Image2->bitmap();
        const QImage before = map;
        ShadeGrayline(map, geometry, SunAt(static_cast<long double>(to)), options);
        QVERIFY(map != before);
    }
    QTest::mouseClick(w.BtGo, Qt::LeftButton);
    QCOMPARE(s.boxes.errors, QStringList{});
    QCOMPARE(w.SpotLineIndex, w.ListBox1->count());

    FrameRenderer renderer(table, background, brush);
    FrameOptions options;
    options.byBand = false;
    options.grayline = grayline != 0;
    options.terminator = grayline == 2;
    options.legend = legend;
    for (int band : hidden)
        options.hiddenBands.push_back(std::int16_t(band));
    const Frame frame = renderer.render(from, to, options);

    const QString difference = firstDifference(frame.map, fullMapCopy(w));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (markers == 0)
        QCOMPARE(frame.map, background);

    const std::vector<Marker> batch = w.Markers.markers();
    QCOMPARE(int(frame.markers.size()), int(batch.size()));
    if (markers >= 0)
        QCOMPARE(int(batch.size()), markers);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const FrameMarker& m = frame.markers[i];
        QVERIFY(m.spot);
        const QString where = QStringLiteral("marker %1 of %2").arg(i).arg(batch.size());
        QVERIFY2(m.left == batch[i].left && m.top == batch[i].top, qPrintable(where));
        QVERIFY2(m.size == batch[i].size, qPrintable(where));
        QVERIFY2(m.color == batch[i].color, qPrintable(where));
        QCOMPARE(table.label(*m.spot), batch[i].hint);
    }
    // The frame counts what it drew: the window's drawn spots, less the hidden bands.
    int drawn = 0;
    for (const SpotRow& row : table.window(from, to))
        drawn += !hidden.contains(int(row.band));
    QCOMPARE(frame.spotCount, drawn);
    if (markers == 1 && drawn == 2) {
        // The same station twice: the marker stands for the spot drawn last.
        const std::vector<const SpotRow*> inFileOrder = table.windowInFileOrder(from, to);
        QCOMPARE(frame.markers.front().spot, inFileOrder.back());
    }
}

// Two files drawn as two consecutive batches, t1 then t2 without clearing: each
// in its own colours, the second over the first, and the markers of both.
void FrameRendererTest::twoFilesDrawnOneAfterTheOther()
{
    const std::vector<Spot> first = daySpots(Listing, 21);
    const std::vector<Spot> second = daySpots(Export, 22);
    const qint64 from = DayStart + 25 * SlotSeconds, to = DayStart + 45 * SlotSeconds;

    WindowSession s;
    s.folder.writeBytes(QStringLiteral("t1.txt"), windowFile(first, Listing, from, to, {}));
    s.folder.writeBytes(QStringLiteral("t2.txt"), windowFile(second, Export, from, to, {}));
    TForm01& w = openWindow(s, true);
    const QImage background = fullMapCopy(w);
    const QColor brush = w.Image2->brushColor;
    w.RB1->click();
    QTest::mouseClick(w.BtGo, Qt::LeftButton);
    const int firstMarkers = w.Markers.count();
    w.RB2->click();
    QVERIFY(w.RB2->isChecked());
    QTest::mouseClick(w.BtGo, Qt::LeftButton);
    QCOMPARE(s.boxes.errors, QStringList{});
    QVERIFY(firstMarkers > 0 && w.Markers.count() > firstMarkers);

    const SpotFileLines one = SpotFileLines::fromBytes(wholeFile(first, Listing));
    const SpotFileLines two = SpotFileLines::fromBytes(wholeFile(second, Export));
    // Given the other way round: the frame still draws file 1 first.
    const SpotTable::Source sources[] = {{&two, 2}, {&one, 1}};
    const SpotTable table = SpotTable::build(sources, settingsOf(w));
    FrameRenderer renderer(table, background, brush);
    FrameOptions options;
    options.grayline = false;
    options.legend = true;
    const Frame frame = renderer.render(from, to, options);

    const QString difference = firstDifference(frame.map, fullMapCopy(w));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const std::vector<Marker> batch = w.Markers.markers();
    QCOMPARE(int(frame.markers.size()), int(batch.size()));
    std::set<platform::ColorRef> colours;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const FrameMarker& m = frame.markers[i];
        QVERIFY(m.left == batch[i].left && m.top == batch[i].top && m.size == batch[i].size);
        QCOMPARE(m.color, batch[i].color);
        QCOMPARE(table.label(*m.spot), batch[i].hint);
        colours.insert(m.color);
    }
    QCOMPARE(colours, (std::set<platform::ColorRef>{File1Colours.marker, File2Colours.marker}));
}

// By band, a frame is the same drawing in other colours: wherever it differs
// from the frame in file colours, that one shows the file's path colour and
// this one a band's colour, every band drawn shows, and each marker takes its
// spot's band colour.
void FrameRendererTest::bandColoursReplaceFileColours()
{
    const std::vector<Spot> spots = daySpots(Listing, 31);
    const SpotFileLines whole = SpotFileLines::fromBytes(wholeFile(spots, Listing));
    const SpotTable::Source source{&whole, 1};
    const SpotTable table =
        SpotTable::build(std::span(&source, 1), {QString::fromLatin1(HomeGrid), QStringLiteral("500"), 20000});
    FrameRenderer renderer(table, patterned(), QColor(Qt::yellow));
    const qint64 from = DayStart + 20 * SlotSeconds, to = DayStart + 50 * SlotSeconds;
    FrameOptions options;
    options.grayline = false;
    const Frame plain = renderer.render(from, to, options);
    options.byBand = true;
    const Frame banded = renderer.render(from, to, options);

    std::set<QRgb> bandColours;
    std::set<std::int16_t> bands;
    for (const SpotRow& row : table.window(from, to)) {
        bandColours.insert(BandColour(row.band));
        bands.insert(row.band);
    }
    QVERIFY(bands.size() >= 4);
    QCOMPARE(std::vector<std::int16_t>(bands.begin(), bands.end()), banded.bands);
    const QRgb filePath = platform::toQColor(File1Colours.path).rgb();
    QVERIFY(!bandColours.contains(filePath));
    std::set<QRgb> seen;
    int differing = 0;
    for (int y = 0; y < FullSize; ++y) {
        for (int x = 0; x < FullSize; ++x) {
            const QRgb a = plain.map.pixel(x, y), b = banded.map.pixel(x, y);
            if (a == b)
                continue;
            ++differing;
            if (a != filePath || !bandColours.contains(b))
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3 in file colours, %4 by band").arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16)));
            seen.insert(b);
        }
    }
    QVERIFY(differing > 1000);
    QVERIFY(seen.size() >= 4);
    // The spot drawn last to each end shows its band on the far side of its end
    // circle's outline, where its own line does not reach (earlier paths to the
    // same end may be covered altogether).
    std::map<std::pair<int, int>, const SpotRow*> lastAt;
    for (const SpotRow* row : table.windowInFileOrder(from, to))
        lastAt[{row->endX, row->endY}] = row;
    int sampled = 0;
    for (const auto& [end, row] : lastAt) {
        const double dx = end.first - FullMapCentre, dy = end.second - FullMapCentre, r = std::hypot(dx, dy);
        if (r < 20)
            continue; // near home, where every line passes
        // The outline's first pixel 6 to 8 px out from the end, away from home or
        // across the line (the "Tx" mark may cover one side).
        std::optional<QPoint> outline;
        const double ux = dx / r, uy = dy / r;
        for (const auto& [cx, cy] : {std::pair{ux, uy}, std::pair{-uy, ux}, std::pair{uy, -ux}})
            for (int k = 6; k <= 8 && !outline; ++k) {
                const QPoint p(int(std::rint(end.first + k * cx)), int(std::rint(end.second + k * cy)));
                if (plain.map.pixel(p) == filePath)
                    outline = p;
            }
        QVERIFY2(outline, qPrintable(QStringLiteral("no outline beyond (%1, %2)").arg(end.first).arg(end.second)));
        QCOMPARE(banded.map.pixel(*outline), BandColour(row->band));
        ++sampled;
    }
    QVERIFY(sampled >= 8);

    QCOMPARE(banded.markers.size(), plain.markers.size());
    for (std::size_t i = 0; i < banded.markers.size(); ++i) {
        const FrameMarker& m = banded.markers[i];
        QCOMPARE(m.spot, plain.markers[i].spot);
        QVERIFY(m.left == plain.markers[i].left && m.top == plain.markers[i].top);
        QCOMPARE(plain.markers[i].color, File1Colours.marker);
        QCOMPARE(m.color, colorRefOf(BandColour(m.spot->band)));
    }
}

// Bands hidden by band leave nothing behind: the frame is the one drawn from
// the file without their rows, its markers and its key of bands too.
void FrameRendererTest::hiddenBandsLeaveNoTrace()
{
    const std::vector<Spot> spots = daySpots(Archive, 41);
    const QList<int> hidden{14, 7, 10};
    const SpotFileLines whole = SpotFileLines::fromBytes(wholeFile(spots, Archive));
    const SpotFileLines without =
        SpotFileLines::fromBytes(fileOf(spots, Archive, [&](const Spot& s) { return !hiddenIn(hidden, s); }));
    const SpotTable::Settings settings{QString::fromLatin1(HomeGrid), QStringLiteral("500"), 20000};
    const SpotTable::Source a{&whole, 1}, b{&without, 1};
    const SpotTable all = SpotTable::build(std::span(&a, 1), settings);
    const SpotTable rest = SpotTable::build(std::span(&b, 1), settings);
    QVERIFY(rest.size() < all.size());
    FrameRenderer withAll(all, patterned(), QColor(Qt::yellow));
    FrameRenderer withRest(rest, patterned(), QColor(Qt::yellow));

    const qint64 from = DayStart, to = DayStart + 100 * SlotSeconds;
    for (bool byBand : {true, false}) {
        FrameOptions options;
        options.byBand = byBand;
        options.grayline = byBand; // the window's look: by band over the grayline
        options.legend = true;
        const Frame reference = withRest.render(from, to, options);
        for (int band : hidden)
            options.hiddenBands.push_back(std::int16_t(band));
        const Frame frame = withAll.render(from, to, options);
        const QString difference = firstDifference(frame.map, reference.map);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(frame.spotCount, reference.spotCount);
        QCOMPARE(frame.bands, reference.bands);
        QCOMPARE(frame.markers.size(), reference.markers.size());
        for (std::size_t i = 0; i < frame.markers.size(); ++i) {
            QVERIFY(frame.markers[i].left == reference.markers[i].left && frame.markers[i].top == reference.markers[i].top);
            QCOMPARE(frame.markers[i].color, reference.markers[i].color);
            QCOMPARE(all.label(*frame.markers[i].spot), rest.label(*reference.markers[i].spot));
        }
        for (std::int16_t band : frame.bands)
            QVERIFY(!hidden.contains(int(band)));
        // Without hiding, the frame shows more: what was hidden was there.
        options.hiddenBands.clear();
        QVERIFY(withAll.render(from, to, options).spotCount > frame.spotCount);
    }
}

QTEST_MAIN(FrameRendererTest)
#include "FrameRendererTest.moc"
