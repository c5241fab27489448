#pragma once
// The report's views as charts, built from their rows alone, so that a test can
// compare every point with the row behind it and a saved picture can be drawn
// anew at its own size. Each chart is a new QChart that the caller owns. Every
// point that names something keeps its tooltip text, in the order of the
// series' points, for ChartPointToolTip.

#include "report/ReportResult.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <vector>

class QChart;
class QChartView;
class QXYSeries;

namespace kovrim {

/// The size of a saved chart, whatever the size of the window.
inline constexpr QSize ReportImageSize{1200, 800};

/// The upper ends of the heat map's colour steps for counts 1 … `most`: at
/// most five, ascending, the last equal to `most`; none for `most` < 1.
std::vector<qint64> HeatSteps(qint64 most);

/// Spots by band and hour of day (UTC) as a heat map: x = hour 0 … 23, y = the
/// band's row, `bands` (those asked; bands of rows not among them are added)
/// ordered upwards by frequency. One square-marker series per colour step, whose
/// legend entry is the colour scale.
QChart* HourChart(const std::vector<HourRow>& rows, const std::vector<int>& bands);
/// The y value of `band` in HourChart(rows, bands): its row, counted from 0 at
/// the bottom; -1 when the chart has no row for it.
int HourChartRow(const std::vector<HourRow>& rows, const std::vector<int>& bands, int band);

/// The best DX per band and day: one series per band, x = the day's noon as the
/// axis shows UTC (see BestDxAxisMs), y = km.
QChart* BestDxChart(const std::vector<BestDxRow>& rows);
/// The x value of `day` (days since 1970) in BestDxChart. The date axis writes
/// its labels in local time, so the day's noon in UTC is placed where local
/// time reads that noon: the labels then read as UTC.
qint64 BestDxAxisMs(qint64 day);

/// SNR against distance: one series per band, x = km, y = median SNR in dB.
/// The title says so when the server's limit cut the points.
QChart* SnrChart(const Parsed<SnrPoint>& answer);

/// The A/B comparison: the histogram of the differences B − A as bars, one set
/// per band, over one category per decibel from the smallest to the largest
/// difference; above the bars each band's median (a dot) and 95 % interval (a
/// line), at x = difference − smallest difference; "too few pairs" in the
/// band's legend entry instead of figures.
QChart* AbChart(const std::vector<AbBandStatistics>& bands);
/// The smallest difference of the histogram, the category at x = 0.
int AbSmallestDiff(const std::vector<AbBandStatistics>& bands);

/// Decibels as the charts write them: a sign, U+2212 for minus, `decimals` places.
QString SignedDb(double value, int decimals);

/// The band's figures in the A/B chart's tooltips: "+3.0 dB (+2 … +4), 30
/// pairs" or "too few pairs (5)".
QString AbSummaryText(const AbBandStatistics& band);

/// The tooltip kept for the point of `series` nearest to `value` on the chart
/// (in pixels, so that a value on a line between two points finds the nearer);
/// empty when the series keeps none.
QString ChartPointToolTip(QXYSeries* series, const QPointF& value);
/// Shows each point's tooltip while the pointer rests on it, and each bar's.
void ShowChartToolTips(QChartView* view);

/// The chart drawn alone at `size` pixels, as it is saved. Takes the chart.
QImage RenderChart(QChart* chart, QSize size = ReportImageSize);

} // namespace kovrim
