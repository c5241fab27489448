// The marker list under the load of a long spot batch: a hundred thousand
// placements mixed with plain creations (which may leave two markers of one
// station at one place), replacements and removals of the newest marker. After
// every step the list must hold what a plain ordered model holds: the markers
// oldest first, a placement having removed the OLDEST marker of the same key at
// the same place. Correctness only; the time it takes is the benchmark's business.

#include "map/MarkerList.h"

#include <QTest>

#include <deque>
#include <map>
#include <random>
#include <tuple>

using kovrim::Marker;
using kovrim::MarkerList;
using kovrim::platform::ColorRef;

namespace {

/// The plain model: markers by creation number (so oldest first), and for every
/// station key and place the creation numbers of its live markers, oldest first.
class MarkerModel {
public:
    void create(int x, int y, int halfSize, ColorRef color, const QString& label)
    {
        const Marker m{x - halfSize, y - halfSize, 2 * halfSize, color, label};
        byPlace_[placeOf(m)].push_back(next_);
        markers_.emplace(next_++, m);
    }

    /// Returns how many markers of the same station stood at the place.
    std::size_t place(int x, int y, int halfSize, ColorRef color, const QString& label)
    {
        const auto it = byPlace_.find({keyOf(label), x - halfSize, y - halfSize});
        std::size_t candidates = 0;
        if (it != byPlace_.end() && !it->second.empty()) {
            candidates = it->second.size();
            markers_.erase(it->second.front());
            it->second.pop_front();
        }
        create(x, y, halfSize, color, label);
        return candidates;
    }

    void deleteLast()
    {
        if (markers_.empty())
            return;
        const auto last = std::prev(markers_.end());
        auto& ids = byPlace_[placeOf(last->second)];
        ids.erase(std::find(ids.begin(), ids.end(), last->first));
        markers_.erase(last);
    }

    std::size_t size() const { return markers_.size(); }
    const std::map<std::uint64_t, Marker>& markers() const { return markers_; }

private:
    using Place = std::tuple<QString, int, int>;
    // First 8 characters, a..z upper-cased; the test's labels are ASCII.
    static QString keyOf(const QString& label)
    {
        QString key = label.left(8);
        for (QChar& c : key)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        return key;
    }
    static Place placeOf(const Marker& m) { return {keyOf(m.hint), m.left, m.top}; }

    std::map<std::uint64_t, Marker> markers_;
    std::map<Place, std::deque<std::uint64_t>> byPlace_;
    std::uint64_t next_ = 0;
};

QString describe(const Marker& m)
{
    return QStringLiteral("%1,%2 %3 %4 %5").arg(m.left).arg(m.top).arg(m.size).arg(m.color).arg(m.hint);
}

// Compares the whole list; reports the first difference.
bool sameMarkers(const MarkerList& list, const MarkerModel& model, QString& difference)
{
    const std::vector<Marker> got = list.markers();
    if (got.size() != model.size() || list.count() != int(model.size())) {
        difference = QStringLiteral("count %1 (list %2), model %3").arg(got.size()).arg(list.count()).arg(model.size());
        return false;
    }
    std::size_t i = 0;
    for (const auto& [id, want] : model.markers()) {
        const Marker& m = got[i];
        if (m.left != want.left || m.top != want.top || m.size != want.size || m.color != want.color ||
            m.hint != want.hint) {
            difference = QStringLiteral("at %1: %2, model %3").arg(i).arg(describe(m), describe(want));
            return false;
        }
        ++i;
    }
    return true;
}

} // namespace

class MarkerListManyTest : public QObject {
    Q_OBJECT

private slots:
    void placementReplacesTheOldest();
    void hundredThousandPlacements();
};

void MarkerListManyTest::placementReplacesTheOldest()
{
    // Two markers of one station at one place can only come from plain creation;
    // the placement then removes the older of the two.
    MarkerList list;
    list.CreateMarker(40, 40, 3, 0x0000FF, QStringLiteral("Q1AAA Tx\r\nfirst"));
    list.CreateMarker(90, 90, 3, 0x0000FF, QStringLiteral("Q2BBB\r\nother station"));
    list.CreateMarker(40, 40, 3, 0x00FF00, QStringLiteral("q1aaa tx\r\nsecond"));
    list.PlaceMarker(40, 40, 3, 0xFF0000, QStringLiteral("Q1AAA TX\r\nthird"));

    QStringList hints;
    for (const Marker& m : list.markers())
        hints << m.hint;
    QCOMPARE(hints, (QStringList{"Q2BBB\r\nother station", "q1aaa tx\r\nsecond", "Q1AAA TX\r\nthird"}));
    QCOMPARE(list.count(), 3);
}

void MarkerListManyTest::hundredThousandPlacements()
{
    MarkerList list;
    MarkerModel model;
    std::mt19937 random(20180304); // fixed seed: the same sequence on every run
    const ColorRef colours[] = {0xA00000, 0xFFFF00, 0x008000, 0x00FF00, 0x008080, 0x00FFFF};

    constexpr int Placements = 100000;
    int placements = 0;
    int replacedOldestOfSeveral = 0;
    bool slotsShrank = false;
    QString difference;

    for (int step = 0; placements < Placements; ++step) {
        const unsigned kind = random() % 100;
        const ColorRef colour = colours[random() % 6];
        // A few thousand stations at three places each; the half size moves the
        // centre but a marker's place is its top-left corner.
        const unsigned station = random() % 3000;
        const int halfSize = 3 + int(random() % 2);
        const int x = 60 + int(random() % 3) * 5 + halfSize;
        const int y = 30 + int(station % 200) + halfSize;
        const QString label = QStringLiteral("%1%2 Tx\r\n#%3")
                                  .arg(random() % 2 ? QStringLiteral("q") : QStringLiteral("Q"))
                                  .arg(station, 5, 10, QLatin1Char('0'))
                                  .arg(step);
        const std::size_t slotsBefore = list.slotCount();
        bool placed = false;

        if (kind < 55) {
            list.PlaceMarker(x, y, halfSize, colour, label);
            if (model.place(x, y, halfSize, colour, label) >= 2)
                ++replacedOldestOfSeveral;
            ++placements;
            placed = true;
            slotsShrank = slotsShrank || list.slotCount() < slotsBefore;
        } else if (kind < 70) {
            list.CreateMarker(x, y, halfSize, colour, label);
            model.create(x, y, halfSize, colour, label);
        } else if (kind < 78) {
            list.DeleteLastMarker();
            model.deleteLast();
        } else {
            // A station seen once: never replaced.
            const QString single = QStringLiteral("U%1 Tx").arg(step, 7, 10, QLatin1Char('0'));
            list.PlaceMarker(x, y, halfSize, colour, single);
            model.place(x, y, halfSize, colour, single);
            ++placements;
            placed = true;
        }

        if (placed && placements % 10000 == 0)
            QVERIFY2(sameMarkers(list, model, difference), qPrintable(QStringLiteral("step %1: ").arg(step) + difference));
    }

    QVERIFY2(sameMarkers(list, model, difference), qPrintable(difference));
    // The sequence must have put the cases to the test: placements that had to
    // choose among several markers of a station, and a list that tidied away its
    // removed entries on the way.
    QVERIFY2(replacedOldestOfSeveral > 1000, qPrintable(QString::number(replacedOldestOfSeveral)));
    QVERIFY(slotsShrank);

    // Taking the markers back one by one empties the list newest first.
    while (model.size() > 0) {
        QVERIFY(list.DeleteLastMarker());
        model.deleteLast();
        if (model.size() % 5000 == 0)
            QVERIFY2(sameMarkers(list, model, difference), qPrintable(difference));
    }
    QVERIFY(!list.DeleteLastMarker());
    QCOMPARE(list.count(), 0);
}

QTEST_APPLESS_MAIN(MarkerListManyTest)
#include "MarkerListManyTest.moc"
