#pragma once
// The answers of the report's views, read from the tab-separated answer with a
// header line that the queries ask for, and the A/B statistics worked out from
// the differences the server counted. An answer is taken whole or refused: the
// header must be the one asked for, every row must have its columns, every
// number must read as one.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kovrim {

struct HourRow {
    int band = 0;
    int hour = 0; ///< 0 .. 23, UTC
    qint64 spots = 0;
    qint64 partners = 0;
    bool operator==(const HourRow&) const = default;
};

struct BestDxRow {
    int band = 0;
    qint64 day = 0; ///< days since 1970, UTC
    int distance = 0; ///< km
    QString partner;
    QString partnerLocator;
    qint64 timeUtc = 0;
    bool operator==(const BestDxRow&) const = default;
};

struct SnrPoint {
    int band = 0;
    QString partner;
    qint64 spots = 0;
    int snr = 0; ///< the median, dB (the upper middle value for an even count)
    int distance = 0; ///< km
    bool operator==(const SnrPoint&) const = default;
};

/// How many pairs of a band differed by `diff` dB (B − A).
struct AbCount {
    int band = 0;
    int diff = 0;
    qint64 pairs = 0;
    bool operator==(const AbCount&) const = default;
};

/// What is read from an answer: the rows, or why the answer was refused.
template <typename Row>
struct Parsed {
    std::vector<Row> rows;
    bool cut = false; ///< the row limit cut the answer: there were more rows
    QString error;    ///< not empty when the answer is refused
};

/// The header lines the views' queries ask for.
extern const char* const HourColumns;
extern const char* const BestDxColumns;
extern const char* const SnrColumns;
extern const char* const AbColumns;

Parsed<HourRow> ParseHourAnswer(const QByteArray& answer);
Parsed<BestDxRow> ParseBestDxAnswer(const QByteArray& answer);
Parsed<SnrPoint> ParseSnrAnswer(const QByteArray& answer);
Parsed<AbCount> ParseAbAnswer(const QByteArray& answer);

/// Fewer pairs in a band give no figures, only "too few pairs".
inline constexpr qint64 AbMinimumPairs = 10;

/// The comparison of one band.
struct AbBandStatistics {
    int band = 0;
    qint64 pairs = 0;
    bool tooFewPairs = true; ///< fewer than AbMinimumPairs: median and interval are not given
    double median = 0;       ///< dB; the mean of the two middle differences for an even count
    int low = 0;             ///< dB, the 95 % interval of the median: the differences of ranks
    int high = 0;            ///< AbIntervalRank(pairs) and pairs + 1 − that, counted from 1
    std::vector<AbCount> histogram; ///< the band's differences, one bin per decibel, ascending
};

/// The rank j (counted from 1) of the lower end of the median's interval: the
/// largest j for which j − 1 or fewer of `pairs` fair coin tosses come up with
/// a chance of at most 2.5 %, so that the j-th smallest and j-th largest of the
/// differences hold the median with a chance of at least 95 %. Nothing when
/// even the extremes do not (fewer than 6 pairs).
std::optional<qint64> AbIntervalRank(qint64 pairs);

/// The statistics of every band in the counts, ordered by band.
std::vector<AbBandStatistics> AbStatistics(const std::vector<AbCount>& counts);

} // namespace kovrim
