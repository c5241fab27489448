#pragma once
// The propagation report's questions to the spot database. Each view is one
// query whose grouping runs on the server, bounded in time and without joins,
// so that what comes back is a few thousand rows at most whatever the period.
// Everything typed by the user is checked before it becomes part of the SQL:
// locators and call signs against strict patterns, bands against the fixed
// list, times as integers. Plain values, no network.

#include "fetch/SpotQuery.h"

#include <QString>

#include <optional>
#include <vector>

namespace kovrim {

/// Whose spots the report counts.
enum class ReportDirection {
    Heard,   ///< the key station transmitted and others heard it
    HeardBy, ///< the key station received
};

struct ReportRequest {
    QString home;         ///< a 4- or 6-character locator; used when `call` is empty
    QString call;         ///< a call sign; when given it is the key instead of home
    qint64 fromUtc = 0;   ///< seconds since 1970 (UTC), included
    qint64 toUtc = 0;     ///< seconds since 1970 (UTC), excluded
    std::vector<int> bands; ///< codes of WsprBands(); at least one
    ReportDirection direction = ReportDirection::Heard;
};

/// The period that ends at `nowUtc` and reaches `days` back: 1, 7 or 30 days;
/// nothing for any other number.
std::optional<std::pair<qint64, qint64>> ReportPeriodBack(qint64 nowUtc, int days);

/// The call sign as the query compares it: upper-cased, when `text` is letters
/// and digits with at most two '/'-separated parts besides (such as EA8/K1ABC/P),
/// 3 to 16 characters, with a digit; nothing otherwise.
std::optional<QString> ReportCallSign(const QString& text);

/// Why the request cannot be asked, or an empty text when it can.
QString CheckReportRequest(const ReportRequest& request);

/// The rows a view returns at most; more would not be drawn anyway. Each query
/// asks for one row more, which tells that the limit cut the answer.
inline constexpr int ReportSnrPointLimit = 5000;
inline constexpr int ReportRowLimit = 10000;

/// The SQL of a view, or the reason it cannot be asked.
///
/// Spots by band and hour of day (UTC): columns band, hour, spots, partners
/// (distinct partner call signs), ordered by band and hour.
BuiltQuery BuildHourQuery(const ReportRequest& request);
/// The best DX per band and day (UTC): columns band, day (days since 1970),
/// distance (km), partner, partner_loc, time (seconds since 1970); the earliest
/// spot of the longest distance of the day.
BuiltQuery BuildBestDxQuery(const ReportRequest& request);
/// SNR against distance: one point per partner call sign and band, columns
/// band, partner, spots, snr (the median; for an even count the upper of the two
/// middle values, as the server's exact quantile takes it), distance (the
/// partner's largest, the same for a station that stays put); the most-spotted
/// ReportSnrPointLimit points, ties by band and call sign (one more is asked
/// for, to tell that the limit cut the answer).
BuiltQuery BuildSnrDistanceQuery(const ReportRequest& request);

/// Two transmissions compared: two calls in the same period, or one call in two
/// periods of equal length that lie a whole number of 2-minute slots apart.
struct AbSide {
    QString call;
    qint64 fromUtc = 0;
    qint64 toUtc = 0;
};
struct AbRequest {
    AbSide a;
    AbSide b;
    std::vector<int> bands;
};
QString CheckAbRequest(const AbRequest& request);

/// The pairs of the comparison: a reporter that decoded A and B in the same
/// 2-minute slot (B's slots shifted back by B's start minus A's) and band makes
/// one pair, with the difference of their SNRs each less its power in dBm,
/// B − A (the largest where a reporter decoded a side twice in a slot). Columns
/// band, diff, pairs: how many pairs had that difference, ordered by band and
/// difference. The differences are whole decibels, so the rows per band stay
/// few.
BuiltQuery BuildAbQuery(const AbRequest& request);

} // namespace kovrim
