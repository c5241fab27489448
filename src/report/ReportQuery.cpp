/*
 * Builds the report's SQL as text from requests that have passed their checks. Each Build function
 * first runs its Check function and returns only the reason when that check fails. Otherwise
 * SpotsOf yields the filtered spots as a subquery, an outer query groups them, and Finish appends
 * the row limit plus one and the TSVWithNames format. The A/B query instead selects both sides'
 * spots in one scan, shifts B's times onto A's slots, pairs reporters per slot and band, and
 * counts the SNR differences.
 */
#include "ReportQuery.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kovrim {

namespace {

// The A/B pairing buckets time into slots of this length, and CheckAbRequest requires the two
// periods' offset to be a multiple of it.
constexpr qint64 SlotSeconds = 120;
constexpr qint64 DaySeconds = 86400;

// Returns the first problem found, either an empty list or the first code not among WsprBands().
// An empty text means every code passed; duplicate codes are accepted.
QString CheckBands(const std::vector<int>& bands)
{
    if (bands.empty())
        return QStringLiteral("No band is chosen");
    for (int code : bands) {
        const bool known = std::any_of(WsprBands().begin(), WsprBands().end(),
                                       [code](const WsprBand& band) { return band.code == code; });
        if (!known)
            return QStringLiteral("%1 is no WSPR band").arg(code);
    }
    return {};
}

QString CheckWindow(qint64 fromUtc, qint64 toUtc)
{
    // Refuses a negative start and an end that does not come after the start; from 100 to 100 is
    // refused as empty.
    if (fromUtc < 0 || toUtc <= fromUtc)
        return QStringLiteral("The period is empty: its end must come after its start");
    // toDateTime takes 32-bit seconds; a later end would wrap on the server.
    if (toUtc > 4294967295LL)
        return QStringLiteral("The period ends after 2106");
    return {};
}

QString BandList(const std::vector<int>& bands)
{
    QStringList codes;
    for (int code : bands)
        codes << QString::number(code);
    return codes.join(QStringLiteral(", "));
}

QString TimeBound(const QString& column, qint64 fromUtc, qint64 toUtc)
{
    // The column appears twice through %1. The start is included and the end excluded, as in
    // ReportRequest.
    return QStringLiteral("%1 >= toDateTime(%2) AND %1 < toDateTime(%3)").arg(column).arg(fromUtc).arg(toUtc);
}

/// The spots of the request, as columns b (band), t (time), d (distance),
/// s (snr), p (partner call sign), pl (partner locator), k (the longest
/// distance first, then the earliest time, as one number for argMax).
QString SpotsOf(const ReportRequest& request)
{
    const bool heard = request.direction == ReportDirection::Heard;
    const QString ownSide = heard ? QStringLiteral("tx") : QStringLiteral("rx");
    const QString partnerSide = heard ? QStringLiteral("rx") : QStringLiteral("tx");
    // The call sign takes precedence over the locator. The dereferences below assume
    // CheckReportRequest has already accepted the call or the locator.
    QString key;
    if (!request.call.isEmpty())
        key = QStringLiteral("upper(%1_sign) = '%2'").arg(ownSide, *ReportCallSign(request.call));
    else
        key = QStringLiteral("upper(substring(%1_loc, 1, 6)) = '%2'").arg(ownSide, *FetchHomeLocator(request.home));
    // k puts the distance in the upper 32 bits and 4294967295 minus the time in the lower bits. A
    // longer distance therefore gives a larger k, and at equal distance an earlier time does. For
    // example, 5000 km at time 10 beats 5000 km at time 20.
    return QStringLiteral("SELECT band AS b, time AS t, distance AS d, snr AS s, %1_sign AS p, %1_loc AS pl, "
                          "toUInt64(distance) * 4294967296 + (4294967295 - toUInt32(time)) AS k "
                          "FROM wspr.rx WHERE %2 AND band IN (%3) AND %4")
        .arg(partnerSide, TimeBound(QStringLiteral("time"), request.fromUtc, request.toUtc), BandList(request.bands), key);
}

QString Finish(const QString& select)
{
    // Asks for ReportRowLimit + 1 = 10001 rows, so a caller that receives that many knows the
    // limit cut the answer.
    return QStringLiteral("%1 LIMIT %2 FORMAT TSVWithNames").arg(select).arg(ReportRowLimit + 1);
}

} // namespace

std::optional<std::pair<qint64, qint64>> ReportPeriodBack(qint64 nowUtc, int days)
{
    // For 7 days the period runs from nowUtc − 604800 to nowUtc.
    if (days != 1 && days != 7 && days != 30)
        return std::nullopt;
    return std::make_pair(nowUtc - days * DaySeconds, nowUtc);
}

std::optional<QString> ReportCallSign(const QString& text)
{
    // Matches one to three alphanumeric parts joined by '/', checked apart from the length and
    // digit tests. EA8/K1ABC/P passes, ABC fails for lack of a digit, and K1/ fails the pattern.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]+(/[A-Za-z0-9]+){0,2}$"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (text.size() < 3 || text.size() > 16 || !pattern.match(text).hasMatch() || !digit.match(text).hasMatch())
        return std::nullopt;
    // Upper-cased because the queries compare it with upper(tx_sign).
    return text.toUpper();
}

QString CheckReportRequest(const ReportRequest& request)
{
    // The key is checked first, then the period, then the bands; the first failure found is
    // returned.
    if (!request.call.isEmpty()) {
        if (!ReportCallSign(request.call))
            return QStringLiteral("\"%1\" is no call sign").arg(request.call);
    } else if (!FetchHomeLocator(request.home)) {
        return QStringLiteral("\"%1\" is no locator of 4 or 6 characters, such as JO31 or JO31LE").arg(request.home);
    }
    const QString window = CheckWindow(request.fromUtc, request.toUtc);
    if (!window.isEmpty())
        return window;
    return CheckBands(request.bands);
}

BuiltQuery BuildHourQuery(const ReportRequest& request)
{
    const QString error = CheckReportRequest(request);
    if (!error.isEmpty())
        return {{}, error};
    // Taking t modulo 86400 gives the second within the UTC day, and dividing by 3600 gives the
    // hour 0–23. For example, 1700000000 mod 86400 = 80000, which is hour 22.
    return {Finish(QStringLiteral("SELECT b AS band, intDiv(modulo(toUInt32(t), %1), 3600) AS hour, count() AS spots, "
                                  "uniqExact(p) AS partners FROM (%2) GROUP BY b, hour ORDER BY band, hour")
                       .arg(DaySeconds)
                       .arg(SpotsOf(request))),
            {}};
}

BuiltQuery BuildBestDxQuery(const ReportRequest& request)
{
    const QString error = CheckReportRequest(request);
    if (!error.isEmpty())
        return {{}, error};
    // argMax over k takes, per band and day, the partner, locator and time of the spot with the
    // longest distance, the earliest among equal distances.
    return {Finish(QStringLiteral("SELECT b AS band, intDiv(toUInt32(t), %1) AS day, max(d) AS distance, "
                                  "argMax(p, k) AS partner, argMax(pl, k) AS partner_loc, argMax(toUInt32(t), k) AS time "
                                  "FROM (%2) GROUP BY b, day ORDER BY band, day")
                       .arg(DaySeconds)
                       .arg(SpotsOf(request))),
            {}};
}

BuiltQuery BuildSnrDistanceQuery(const ReportRequest& request)
{
    const QString error = CheckReportRequest(request);
    if (!error.isEmpty())
        return {{}, error};
    // Finish is not used here because this limit is ReportSnrPointLimit + 1. ORDER BY spots DESC
    // makes the limit keep the most-spotted points.
    return {QStringLiteral("SELECT b AS band, p AS partner, count() AS spots, quantileExact(0.5)(s) AS snr, "
                           "max(d) AS distance FROM (%1) GROUP BY b, p ORDER BY spots DESC, band, partner "
                           "LIMIT %2 FORMAT TSVWithNames")
                .arg(SpotsOf(request))
                .arg(ReportSnrPointLimit + 1),
            {}};
}

QString CheckAbRequest(const AbRequest& request)
{
    // Both sides are checked alike, and the reason from the first side that fails is returned.
    for (const AbSide* side : {&request.a, &request.b}) {
        if (!ReportCallSign(side->call))
            return QStringLiteral("\"%1\" is no call sign").arg(side->call);
        const QString window = CheckWindow(side->fromUtc, side->toUtc);
        if (!window.isEmpty())
            return window;
    }
    if (request.a.toUtc - request.a.fromUtc != request.b.toUtc - request.b.fromUtc)
        return QStringLiteral("The two periods must be equally long");
    // A B period starting 86400 seconds after A's is 720 slots later and passes; 86460 seconds
    // leaves 60 and fails.
    if ((request.b.fromUtc - request.a.fromUtc) % SlotSeconds != 0)
        return QStringLiteral("The two periods must lie a whole number of 2-minute slots apart");
    // ReportCallSign upper-cases both calls, so k1abc and K1ABC count as one call. Two half-open
    // periods overlap when each starts before the other ends.
    if (ReportCallSign(request.a.call) == ReportCallSign(request.b.call) && request.a.fromUtc < request.b.toUtc
        && request.b.fromUtc < request.a.toUtc)
        return QStringLiteral("One call compared with itself needs two periods that do not overlap");
    return CheckBands(request.bands);
}

BuiltQuery BuildAbQuery(const AbRequest& request)
{
    const QString error = CheckAbRequest(request);
    if (!error.isEmpty())
        return {{}, error};
    // The dereference inside relies on CheckAbRequest having accepted both calls above.
    auto side = [](const AbSide& s) {
        return QStringLiteral("(upper(tx_sign) = '%1' AND %2)")
            .arg(*ReportCallSign(s.call), TimeBound(QStringLiteral("time"), s.fromUtc, s.toUtc));
    };
    const QString a = side(request.a);
    const QString b = side(request.b);
    // The shift is negative when B comes before A; subtracting it from B's times moves them onto
    // A's slot grid.
    const qint64 shift = request.b.fromUtc - request.a.fromUtc;
    // Both periods together bound the scan, so that the server reads only their
    // parts of the table even before it looks at the call signs.
    const qint64 from = std::min(request.a.fromUtc, request.b.fromUtc);
    const qint64 to = std::max(request.a.toUtc, request.b.toUtc);
    // multiIf tags a spot 1 when it matches A and 2 when it matches B; a spot matching both is
    // tagged 1. Converting to Int64 before subtracting the shift keeps the slot arithmetic signed.
    // With a shift of 86400, a B spot at 1700086400 falls in slot 14166666, the same slot as an A
    // spot at 1700000000.
    const QString spots =
        QStringLiteral("SELECT band AS b, upper(rx_sign) AS r, multiIf(%1, 1, %2, 2, 0) AS side, "
                       "intDiv(toInt64(toUInt32(time)) - if(side = 2, %3, 0), %4) AS slot, "
                       "toInt32(snr) - toInt32(power) AS n FROM wspr.rx WHERE %5 AND band IN (%6) AND (%1 OR %2)")
            .arg(a, b)
            .arg(shift)
            .arg(SlotSeconds)
            .arg(TimeBound(QStringLiteral("time"), from, to), BandList(request.bands));
    // Groups by band, slot and reporter, and HAVING keeps only the groups that heard both sides.
    // maxIf takes each side's largest n when a reporter decoded that side more than once.
    const QString pairs = QStringLiteral("SELECT b, slot, r, maxIf(n, side = 2) - maxIf(n, side = 1) AS diff FROM (%1) "
                                         "GROUP BY b, slot, r HAVING countIf(side = 1) > 0 AND countIf(side = 2) > 0")
                              .arg(spots);
    // Counts the pairs for each whole-decibel difference per band; Finish caps the answer at
    // ReportRowLimit + 1 rows.
    return {Finish(QStringLiteral("SELECT b AS band, diff, count() AS pairs FROM (%1) GROUP BY b, diff "
                                  "ORDER BY band, diff")
                       .arg(pairs)),
            {}};
}

} // namespace kovrim
