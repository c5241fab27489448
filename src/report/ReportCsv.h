#pragma once
// The rows behind each of the report's views as comma-separated text, for
// saving beside a chart and for scripts: a header line, then one line per row,
// times in UTC, bands by their names. The command-line tool prints the same
// text the window saves.

#include "report/ReportResult.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kovrim {

/// A band's name as the report shows it ("20 m", "LF"); the code for one not
/// in the list.
QString ReportBandName(int band);

/// band,hour_utc,spots,partners
QByteArray HourCsv(const std::vector<HourRow>& rows);
/// band,day_utc,distance_km,station,locator,time_utc
QByteArray BestDxCsv(const std::vector<BestDxRow>& rows);
/// band,station,spots,median_snr_db,distance_km
QByteArray SnrCsv(const std::vector<SnrPoint>& rows);
/// band,pairs,median_db,low_db,high_db,note: one line per band; the figures
/// are left empty and the note says "too few pairs" under ten pairs.
QByteArray AbCsv(const std::vector<AbBandStatistics>& bands);
/// band,diff_db,pairs: the histogram of the differences.
QByteArray AbHistogramCsv(const std::vector<AbCount>& counts);

} // namespace kovrim
