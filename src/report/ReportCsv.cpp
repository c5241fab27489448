/*
 * Turns each of the report's views into CSV text. Every view function writes a fixed header, then
 * one line per row through Line, which joins the fields with commas and passes each through Field
 * for quoting. Bands become names through ReportBandName, and day or second counts become UTC
 * dates through Utc. A/B bands with too few pairs get empty figure fields and a note instead.
 */
#include "ReportCsv.h"

#include "fetch/SpotQuery.h"

#include <QDateTime>

#include <utility>

namespace kovrim {

namespace {

/// A field as CSV takes it: quoted when it holds a comma, a quote or a line
/// break, with its quotes doubled.
QByteArray Field(const QString& text)
{
    // The test runs on the UTF-8 bytes; the four characters sought are ASCII, and no byte of a
    // multi-byte UTF-8 character can equal them.
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    // Quotes are doubled before wrapping, so a"b becomes "a""b".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QByteArray Line(std::initializer_list<QString> fields)
{
    QByteArray line;
    bool first = true;
    for (const QString& field : fields) {
        // std::exchange returns the old flag and clears it, so only the first field is written
        // without a comma in front.
        if (!std::exchange(first, false))
            line += ',';
        line += Field(field);
    }
    return line + '\n';
}

QString Utc(qint64 seconds, const char* format)
{
    // Fixed to UTC, so the text does not depend on the machine's time zone.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QString::fromLatin1(format));
}

QString Number(qint64 n) { return QString::number(n); }

/// A decibel figure with one decimal, as the interval's halves may fall.
QString Decibels(double db) { return QString::number(db, 'f', 1); }

} // namespace

// A linear search over WsprBands(); a code not in the list still gets a field holding its number.
QString ReportBandName(int band)
{
    for (const WsprBand& b : WsprBands())
        if (b.code == band)
            return QString::fromLatin1(b.name);
    return QString::number(band);
}

QByteArray HourCsv(const std::vector<HourRow>& rows)
{
    QByteArray csv = "band,hour_utc,spots,partners\n";
    for (const HourRow& r : rows)
        csv += Line({ReportBandName(r.band), Number(r.hour), Number(r.spots), Number(r.partners)});
    return csv;
}

QByteArray BestDxCsv(const std::vector<BestDxRow>& rows)
{
    QByteArray csv = "band,day_utc,distance_km,station,locator,time_utc\n";
    for (const BestDxRow& r : rows)
        csv += Line({ReportBandName(r.band), Utc(r.day * 86400, "yyyy-MM-dd"), Number(r.distance), r.partner,
                     r.partnerLocator, Utc(r.timeUtc, "yyyy-MM-dd hh:mm")});
    return csv;
}

QByteArray SnrCsv(const std::vector<SnrPoint>& rows)
{
    QByteArray csv = "band,station,spots,median_snr_db,distance_km\n";
    for (const SnrPoint& r : rows)
        csv += Line({ReportBandName(r.band), r.partner, Number(r.spots), Number(r.snr), Number(r.distance)});
    return csv;
}

QByteArray AbCsv(const std::vector<AbBandStatistics>& bands)
{
    QByteArray csv = "band,pairs,median_db,low_db,high_db,note\n";
    for (const AbBandStatistics& b : bands) {
        if (b.tooFewPairs)
            csv += Line({ReportBandName(b.band), Number(b.pairs), {}, {}, {}, QStringLiteral("too few pairs")});
        else
            csv += Line({ReportBandName(b.band), Number(b.pairs), Decibels(b.median), Number(b.low), Number(b.high),
                         {}});
    }
    return csv;
}

QByteArray AbHistogramCsv(const std::vector<AbCount>& counts)
{
    QByteArray csv = "band,diff_db,pairs\n";
    for (const AbCount& c : counts)
        csv += Line({ReportBandName(c.band), Number(c.diff), Number(c.pairs)});
    return csv;
}

} // namespace kovrim
