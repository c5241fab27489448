/*
 * Turns the spot database's tab-separated answers into typed rows, and reduces the A/B difference
 * counts to statistics for each band. Each Parse…Answer function gives ParseAnswer its expected
 * header, a row limit and a lambda that reads one row through Fields. Fields::number writes the
 * first unreadable or out-of-range field into the Parsed error, and ParseAnswer checks that error
 * after each row. Any error empties the rows, so a caller gets either every row up to the limit or
 * none. AbStatistics groups the counts by band, sorts each band's histogram, and finds the median
 * and the interval ends by walking cumulative pair counts; AbIntervalRank supplies the interval's
 * rank.
 */
#include "ReportResult.h"

#include "fetch/SpotAnswer.h"
#include "report/ReportQuery.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <map>

namespace kovrim {

namespace {

/// A field of the tab-separated format with its escapes undone.
QString Unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash that is the field's last byte has nothing to escape, so it is kept as it
        // stands.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        switch (next) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        // Any other escaped byte stands for itself, so a doubled backslash gives one backslash.
        default: out += next; break;
        }
    }
    // The bytes are decoded as UTF-8 only after the escapes are undone.
    return QString::fromUtf8(out);
}

/// Reads a whole number, or tells `error` which field was none.
struct Fields {
    QList<QByteArray> values;
    // Points at the Parsed result's error, so a bad field stops the parse after the row that holds
    // it.
    QString* error;
    qint64 number(int index, qint64 low, qint64 high) const
    {
        bool ok = false;
        const qint64 value = values[index].toLongLong(&ok);
        // Only the first bad field is reported, because later ones find the message already set.
        // The value is returned even when it failed; ParseAnswer then drops the row.
        if ((!ok || value < low || value > high) && error->isEmpty())
            *error = QStringLiteral("The spot database sent \"%1\" where a number from %2 to %3 belongs")
                         .arg(QString::fromUtf8(values[index].left(40)))
                         .arg(low)
                         .arg(high);
        return value;
    }
    QString text(int index) const { return Unescaped(values[index]); }
};

template <typename Row>
Parsed<Row> ParseAnswer(const QByteArray& answer, const char* header, qsizetype rowLimit,
                        const std::function<Row(const Fields&)>& read)
{
    Parsed<Row> parsed;
    // A missing final newline means the answer stopped mid-line. An empty answer passes this test
    // and is refused at the header check.
    if (!answer.isEmpty() && !answer.endsWith('\n')) {
        parsed.error = QStringLiteral("The spot database's answer ends in the middle of a line");
        return parsed;
    }
    QList<QByteArray> lines = answer.split('\n');
    lines.removeLast(); // what follows the last line break: nothing
    if (lines.isEmpty() || lines.first() != header) {
        parsed.error = QStringLiteral("The spot database answered with other columns than asked for: \"%1\"")
                           .arg(ShortenedServerText(QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.first())));
        return parsed;
    }
    // Columns expected in each row: one more than the header's tabs, so 4 for HourColumns.
    const qsizetype columns = QByteArray(header).count('\t') + 1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // A row beyond the limit is not read; it only marks the answer as cut. This is why the run
        // asks for one row more than the limit.
        if (qsizetype(parsed.rows.size()) == rowLimit) {
            parsed.cut = true;
            break;
        }
        Fields fields{lines[i].split('\t'), &parsed.error};
        if (fields.values.size() != columns) {
            // A wrong-sized row that starts with "Code:" is taken as the server's error text
            // breaking into the stream, and it is reported in that form.
            parsed.error = lines[i].startsWith("Code:")
                               ? QStringLiteral("The spot database broke off its answer: %1")
                                     .arg(ShortenedServerText(QString::fromUtf8(lines[i])))
                               : QStringLiteral("The spot database sent a row of %1 columns instead of %2")
                                     .arg(fields.values.size())
                                     .arg(columns);
            break;
        }
        Row row = read(fields);
        if (!parsed.error.isEmpty())
            break;
        parsed.rows.push_back(std::move(row));
    }
    // A refused answer keeps no rows, so part of an answer is never handed on.
    if (!parsed.error.isEmpty())
        parsed.rows.clear();
    return parsed;
}

constexpr qint64 MaxCount = std::numeric_limits<qint64>::max();

} // namespace

const char* const HourColumns = "band\thour\tspots\tpartners";
const char* const BestDxColumns = "band\tday\tdistance\tpartner\tpartner_loc\ttime";
const char* const SnrColumns = "band\tpartner\tspots\tsnr\tdistance";
const char* const AbColumns = "band\tdiff\tpairs";

Parsed<HourRow> ParseHourAnswer(const QByteArray& answer)
{
    // Every view reads its band code in the range -1 to 1296. Spot counts must be at least 1, but
    // partner counts may be 0.
    return ParseAnswer<HourRow>(answer, HourColumns, ReportRowLimit, [](const Fields& f) {
        return HourRow{int(f.number(0, -1, 1296)), int(f.number(1, 0, 23)), f.number(2, 1, MaxCount),
                       f.number(3, 0, MaxCount)};
    });
}

Parsed<BestDxRow> ParseBestDxAnswer(const QByteArray& answer)
{
    return ParseAnswer<BestDxRow>(answer, BestDxColumns, ReportRowLimit,
                                  [](const Fields& f) {
                                      return BestDxRow{int(f.number(0, -1, 1296)), f.number(1, 0, 49710),
                                                       int(f.number(2, 0, 65535)), f.text(3), f.text(4),
                                                       f.number(5, 0, 4294967295LL)};
                                  });
}

Parsed<SnrPoint> ParseSnrAnswer(const QByteArray& answer)
{
    return ParseAnswer<SnrPoint>(answer, SnrColumns, ReportSnrPointLimit,
                                 [](const Fields& f) {
                                     return SnrPoint{int(f.number(0, -1, 1296)), f.text(1), f.number(2, 1, MaxCount),
                                                     int(f.number(3, -128, 127)), int(f.number(4, 0, 65535))};
                                 });
}

Parsed<AbCount> ParseAbAnswer(const QByteArray& answer)
{
    return ParseAnswer<AbCount>(answer, AbColumns, ReportRowLimit, [](const Fields& f) {
        // SNR and power are each a signed byte, so a difference of the two
        // normalised values lies within twice the span of their difference.
        return AbCount{int(f.number(0, -1, 1296)), int(f.number(1, -510, 510)), f.number(2, 1, MaxCount)};
    });
}

std::optional<qint64> AbIntervalRank(qint64 pairs)
{
    // The chance of k or fewer heads in n fair tosses, summed term by term in
    // logarithms, so that the 2^-n of a long series does not vanish.
    const double n = double(pairs);
    // The log of n!/2^n. Subtracting log(j!) and log((n−j)!) from it gives the log of C(n,j)/2^n,
    // the chance of exactly j heads.
    const double logAll = std::lgamma(n + 1) - n * std::log(2.0);
    double below = 0; // the chance of fewer than j heads
    qint64 j = 0;
    // Adds the chance of j heads while the running total stays at or below 2.5 %, and j ends as
    // the number of terms added. For 10 pairs: 1/1024, then 11/1024, then 56/1024 exceeds 0.025,
    // so j is 2. For 5 pairs, 1/32 already exceeds it, so j stays 0.
    while (j < pairs) {
        const double next = below + std::exp(logAll - std::lgamma(double(j) + 1) - std::lgamma(n - double(j) + 1));
        if (next > 0.025)
            break;
        below = next;
        ++j;
    }
    // No term fits when the chance of zero heads alone is above 2.5 %, which holds for 0 to 5
    // pairs.
    if (j == 0)
        return std::nullopt;
    return j;
}

std::vector<AbBandStatistics> AbStatistics(const std::vector<AbCount>& counts)
{
    // std::map keeps the bands in ascending order, which gives the output its band order.
    std::map<int, AbBandStatistics> bands;
    for (const AbCount& count : counts) {
        AbBandStatistics& band = bands[count.band];
        band.band = count.band;
        band.pairs += count.pairs;
        band.histogram.push_back(count);
    }
    std::vector<AbBandStatistics> out;
    for (auto& [code, band] : bands) {
        std::sort(band.histogram.begin(), band.histogram.end(),
                  [](const AbCount& x, const AbCount& y) { return x.diff < y.diff; });
        // The difference of a rank (counted from 1) found by walking the bins.
        auto ranked = [&band](qint64 rank) {
            // Cumulative pairs through each bin; the first bin that reaches the rank holds that
            // rank's difference. With bins -1:3, 0:4 and 2:3, rank 5 gives 0 and rank 9 gives 2.
            qint64 seen = 0;
            for (const AbCount& bin : band.histogram) {
                seen += bin.pairs;
                if (seen >= rank)
                    return bin.diff;
            }
            // Reached only for a rank above the band's total pairs. The histogram is never empty
            // here, because a band exists only through at least one count.
            return band.histogram.back().diff;
        };
        const std::optional<qint64> rank = AbIntervalRank(band.pairs);
        // With 10 or more pairs a rank always exists, so the pair minimum is the test that
        // decides.
        band.tooFewPairs = band.pairs < AbMinimumPairs || !rank;
        if (!band.tooFewPairs) {
            const qint64 n = band.pairs;
            // With the bins above (10 pairs), the median is the mean of ranks 5 and 6, which is 0
            // dB. AbIntervalRank(10) is 2, so the interval runs from rank 2 to rank 9: -1 … 2 dB.
            band.median = n % 2 == 1 ? ranked((n + 1) / 2) : (ranked(n / 2) + ranked(n / 2 + 1)) / 2.0;
            band.low = ranked(*rank);
            band.high = ranked(n + 1 - *rank);
        }
        // Moved out of the map entry, which is not used again.
        out.push_back(std::move(band));
    }
    return out;
}

} // namespace kovrim
