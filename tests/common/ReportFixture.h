#pragma once
// Spots where every answer of the report is known, for the tests that ask a
// real spot database for it: stations A and B heard by the same 30 reporters
// in the same 2-minute slots, B 3 dB better on 20 m, equal on 40 m, 4 dB worse
// on 15 m, five pairs on 10 m; powers that differ between the two in some
// slots; reporters that heard only one of them; pairs just outside the period;
// and C, compared with itself a day later.

#include <QByteArray>

#include <algorithm>
#include <array>
#include <vector>

namespace kovrim::test::reportfixture {

// A day boundary in UTC (19676 days after 1970); the period is two days.
constexpr qint64 From = 1700006400;
constexpr qint64 To = From + 2 * 86400;

inline const QByteArray A = "K1AAA";
inline const QByteArray B = "K2BBB";
inline const QByteArray C = "K3CCC"; // compared with itself, a day apart

struct Spot {
    qint64 time;
    int band;
    QByteArray rxSign, rxLoc, txSign, txLoc;
    int distance;
    int power;
    int snr;
};

inline QByteArray reporter(int i) { return "DL" + QByteArray::number(i) + "R"; }
inline QByteArray reporterLoc(int i) { return "JO" + QByteArray::number(10 + i % 80) + "aa"; }

/// The start of reporter i's 2-minute slot, spread over the two days.
inline qint64 slotOf(int i) { return From + qint64((i * 4801) % 1440) * 120; }

/// B's SNR less power minus A's, by band and reporter: B 3 dB better on 20 m,
/// equal on 40 m, 4 dB worse on 15 m, each spread over several values.
inline int designedDiff(int band, int i)
{
    switch (band) {
    case 14: return 3 + i % 5 - 2;
    case 7: return i % 3 - 1;
    case 21: return i % 7 - 7;
    default: return i % 4; // 10 m, with too few pairs
    }
}

inline int distanceOf(int i, int band, bool b) { return 1000 + 97 * i + band + (b ? 13 : 0); }

/// A pair: reporter i decodes A and B in the same slot and band. Powers differ
/// in some slots, so that only the normalised SNRs give the designed difference.
inline void addPair(std::vector<Spot>& spots, int i, int band, qint64 slot, int diff, const QByteArray& a = A,
             const QByteArray& b = B, qint64 bShift = 0)
{
    const int powerA = i % 6 == 0 ? 40 : 37;
    const int powerB = i % 4 == 0 ? 33 : 37;
    const int normalisedA = -45 + i % 9;
    spots.push_back({slot + 1, band, reporter(i), reporterLoc(i), a, "FN42ab", distanceOf(i, band, false), powerA,
                     normalisedA + powerA});
    spots.push_back({slot + bShift + 58, band, reporter(i), reporterLoc(i), b, "FN31cd", distanceOf(i, band, true),
                     powerB, normalisedA + diff + powerB});
}

inline std::vector<Spot> fixture()
{
    std::vector<Spot> spots;
    for (int band : {14, 7, 21})
        for (int i = 1; i <= 30; ++i)
            addPair(spots, i, band, slotOf(i), designedDiff(band, i));
    for (int i = 1; i <= 5; ++i)
        addPair(spots, i, 28, slotOf(i), designedDiff(28, i));
    // Reporters that heard only one of them.
    for (int i = 31; i <= 35; ++i)
        spots.push_back({slotOf(i) + 1, 14, reporter(i), reporterLoc(i), A, "FN42ab", distanceOf(i, 14, false), 37, -12});
    spots.push_back({slotOf(36) + 1, 14, reporter(36), reporterLoc(36), B, "FN31cd", distanceOf(36, 14, true), 37, -9});
    // A and B heard by one reporter in neighbouring slots: no pair.
    spots.push_back({slotOf(40) + 1, 14, reporter(40), reporterLoc(40), A, "FN42ab", distanceOf(40, 14, false), 37, -20});
    spots.push_back({slotOf(40) + 121, 14, reporter(40), reporterLoc(40), B, "FN31cd", distanceOf(40, 14, true), 37, 0});
    // Pairs just outside the period, with a difference far from the others.
    addPair(spots, 1, 14, From - 120, 20);
    addPair(spots, 2, 14, To, 20);
    // DL7R hears A three more times on 20 m: a partner of four spots, for the median.
    for (int k = 0; k < 3; ++k)
        spots.push_back({From + 3600 * (5 + 7 * k) + 1, 14, reporter(7), reporterLoc(7), A, "FN42ab",
                         distanceOf(7, 14, false), 37, std::array{-25, 3, -17}[k]});
    // C on 20 m on the first day and, a day later in the same slots, on the second.
    for (int i = 1; i <= 12; ++i)
        addPair(spots, i, 14, From + 600 * i, i % 3 + 1, C, C, 86400);
    return spots;
}

inline QByteArray insertBody(const std::vector<Spot>& spots)
{
    QByteArray tsv;
    for (const Spot& s : spots)
        tsv += QByteArray::number(s.time) + '\t' + QByteArray::number(s.band) + '\t' + s.rxSign + '\t' + s.rxLoc + '\t'
               + s.txSign + '\t' + s.txLoc + '\t' + QByteArray::number(s.distance) + '\t' + QByteArray::number(s.power)
               + '\t' + QByteArray::number(s.snr) + '\n';
    return tsv;
}

/// Whose spots a view counts, as the test itself reads a request: a call sign
/// (compared upper-cased) or else a home locator (the first six characters of
/// a grid, upper-cased), as the sender or, heard by, as the receiver.
struct Key {
    QByteArray call;
    QByteArray home;
    bool heardBy = false;
    std::vector<int> bands;
    qint64 fromUtc = From;
    qint64 toUtc = To;
};

/// A spot of the key, with the other station of it.
struct Keyed {
    const Spot* spot;
    QByteArray partner, partnerLoc;
};

/// The spots of `key` in its period and bands, in the fixture's order.
inline std::vector<Keyed> select(const std::vector<Spot>& spots, const Key& key)
{
    std::vector<Keyed> out;
    for (const Spot& s : spots) {
        if (s.time < key.fromUtc || s.time >= key.toUtc
            || std::find(key.bands.begin(), key.bands.end(), s.band) == key.bands.end())
            continue;
        const QByteArray& sign = key.heardBy ? s.rxSign : s.txSign;
        const QByteArray& loc = key.heardBy ? s.rxLoc : s.txLoc;
        if (key.call.isEmpty() ? loc.left(6).toUpper() == key.home.toUpper() : sign == key.call.toUpper())
            out.push_back({&s, key.heardBy ? s.txSign : s.rxSign, key.heardBy ? s.txLoc : s.rxLoc});
    }
    return out;
}

/// The columns insertBody fills, for ClickHouseServer::insertRows.
inline const QByteArray InsertColumns = "time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, power, snr";

} // namespace kovrim::test::reportfixture
