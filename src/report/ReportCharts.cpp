/*
 * Builds the report's charts: a heat map of spots by band and hour, a line of the best distance
 * per band and day, a scatter of median SNR against distance, and a B − A histogram per band with
 * each median and its interval drawn above the bars. Each chart is returned as a new QChart with
 * no parent. Every series, or bar set, carries its tooltip texts as a string-list property in the
 * order of its points. ShowChartToolTips connects the hover signals to that property, and
 * ChartPointToolTip picks the text of the point nearest the cursor. RenderChart draws a chart into
 * an image without a window.
 */
#include "ReportCharts.h"

#include "report/ReportCsv.h"
#include "report/ReportQuery.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace kovrim {

namespace {

// Where a series keeps the tooltips of its points, in the order of its points.
const char* const TipsProperty = "kovrimTips";

// The heat map's colours, light for few spots to dark for many: a sequential
// scale reads as "more" without a key, and its light end stays apart from the
// chart's white background.
const QColor HeatColours[] = {QColor(0xfe, 0xe3, 0x91), QColor(0xfe, 0xc4, 0x4f), QColor(0xfb, 0x9a, 0x29),
                              QColor(0xd9, 0x5f, 0x0e), QColor(0x99, 0x34, 0x04)};
// Five heat steps, one for each colour.
constexpr int HeatStepCount = int(std::size(HeatColours));

// The C locale groups thousands with commas, which become narrow no-break spaces: 1234567 gives "1
// 234 567".
QString Number(qint64 value) { return QLocale::c().toString(value).replace(QLatin1Char(','), QChar(0x202f)); }

} // namespace

// Zero has no sign, and a negative value takes the minus sign U+2212. The sign comes from the
// value before rounding, so -0.04 with one decimal gives "−0.0".
QString SignedDb(double value, int decimals)
{
    const QString text = QString::number(std::abs(value), 'f', decimals);
    if (value > 0)
        return QStringLiteral("+") + text;
    if (value < 0)
        return QStringLiteral("\u2212") + text;
    return text;
}

namespace {

QString Utc(qint64 seconds, const char* format)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QString::fromLatin1(format));
}

QChart* NewChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont font = chart->titleFont();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setBold(true);
    chart->setTitleFont(font);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeRectangle);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// One tip for each point, in point order; ChartPointToolTip shows nothing when the counts differ.
void Keep(QAbstractSeries* series, const QStringList& tips) { series->setProperty(TipsProperty, tips); }

/// The bands of the chart: those asked and those of the rows, by frequency.
std::vector<int> ChartBands(const std::vector<HourRow>& rows, const std::vector<int>& bands)
{
    // The set drops duplicates and sorts the bands by number; row i of the heat map is the i-th
    // band in this order.
    std::set<int> all(bands.begin(), bands.end());
    for (const HourRow& r : rows)
        all.insert(r.band);
    return {all.begin(), all.end()};
}

/// Squares as large as a cell of the plot, so the heat map closes up; they are
/// resized whenever the plot is.
void FitCells(QChart* chart, int rowsOfBands)
{
    const QRectF plot = chart->plotArea();
    // There are 24 hour columns. The smaller of column width and row height keeps the cells square
    // in both directions: a 480 × 200 plot with 5 bands gives min(20, 40) = 20 and a side of 19,
    // never less than 2.
    const double cell = std::min(plot.width() / 24.0, plot.height() / std::max(rowsOfBands, 1));
    const double side = std::max(2.0, std::rint(cell) - 1.0);
    for (QAbstractSeries* s : chart->series())
        if (auto* scatter = qobject_cast<QScatterSeries*>(s))
            scatter->setMarkerSize(side);
}

// The labels sit on the category values rather than between them, and the start value makes the
// first category begin at the start of the range.
QCategoryAxis* LabelledAxis(const QString& title, double from, double to)
{
    auto* axis = new QCategoryAxis;
    axis->setTitleText(title);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(from, to);
    axis->setGridLineVisible(false);
    axis->setStartValue(from);
    return axis;
}

QValueAxis* ValueAxis(const QString& title, double from, double to, const char* format = "%d")
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(from, to);
    axis->setLabelFormat(QString::fromLatin1(format));
    return axis;
}

void Attach(QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y)
{
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

// The upper bounds of up to five steps, each ceil(most · k / 5), with repeats dropped. For most =
// 12 this gives 3, 5, 8, 10, 12, and for most = 2 it gives 1, 2. When most is 0 there are no
// steps.
std::vector<qint64> HeatSteps(qint64 most)
{
    std::vector<qint64> steps;
    for (int k = 1; k <= HeatStepCount && most >= 1; ++k) {
        // Equal parts of the range, rounded up so that the last step ends at the most.
        const qint64 upper = (most * k + HeatStepCount - 1) / HeatStepCount;
        if (steps.empty() || upper > steps.back())
            steps.push_back(upper);
    }
    return steps;
}

// Uses the same band order as HourChart, so the result is the heat map row of the band, or -1 when
// the band has no row.
int HourChartRow(const std::vector<HourRow>& rows, const std::vector<int>& bands, int band)
{
    const std::vector<int> all = ChartBands(rows, bands);
    const auto found = std::find(all.begin(), all.end(), band);
    return found == all.end() ? -1 : int(found - all.begin());
}

QChart* HourChart(const std::vector<HourRow>& rows, const std::vector<int>& bands)
{
    const std::vector<int> all = ChartBands(rows, bands);
    qint64 most = 0;
    for (const HourRow& r : rows)
        most = std::max(most, r.spots);
    QChart* chart = NewChart(rows.empty() ? QStringLiteral("Spots by band and hour of day (UTC): no spots")
                                          : QStringLiteral("Spots by band and hour of day (UTC)"));
    // The range runs half an hour either side, so each hour's cell is centred on its label.
    auto* x = LabelledAxis(QStringLiteral("hour of day, UTC"), -0.5, 23.5);
    for (int hour = 0; hour < 24; ++hour)
        x->append(QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')), hour);
    auto* y = LabelledAxis(QStringLiteral("band"), -0.5, double(all.size()) - 0.5);
    for (std::size_t i = 0; i < all.size(); ++i)
        y->append(ReportBandName(all[i]), double(i));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    // Each step becomes one scatter series with one colour, named after its range of counts.
    const std::vector<qint64> steps = HeatSteps(most);
    std::vector<QStringList> tips(steps.size());
    std::vector<QScatterSeries*> series;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        auto* s = new QScatterSeries;
        const qint64 lower = k == 0 ? 1 : steps[k - 1] + 1;
        s->setName(lower == steps[k] ? QStringLiteral("%1 spots").arg(Number(lower))
                                     : QStringLiteral("%1\u2013%2 spots").arg(Number(lower), Number(steps[k])));
        s->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        // The colours are taken from the dark end: with the two steps 1 and 2, colours 3 and 4 are
        // used. So the top step is always the darkest.
        const QColor colour = HeatColours[k + std::size_t(HeatStepCount) - steps.size()];
        s->setColor(colour);
        s->setBorderColor(colour);
        series.push_back(s);
    }
    for (const HourRow& r : rows) {
        // The first step whose upper bound is at least the count. With the steps 3, 5, 8, 10, 12,
        // a count of 6 falls in step 2 (6–8).
        const std::size_t k = std::size_t(std::lower_bound(steps.begin(), steps.end(), r.spots) - steps.begin());
        // ChartBands holds every row's band, so the band is always found.
        const int row = int(std::find(all.begin(), all.end(), r.band) - all.begin());
        series[k]->append(r.hour, row);
        tips[k] << QStringLiteral("%1, %2:00\u2013%3:00 UTC\n%4 spots, %5 different partner stations")
                       .arg(ReportBandName(r.band))
                       .arg(r.hour, 2, 10, QLatin1Char('0'))
                       .arg(r.hour + 1, 2, 10, QLatin1Char('0'))
                       .arg(Number(r.spots), Number(r.partners));
    }
    for (std::size_t k = 0; k < series.size(); ++k) {
        Keep(series[k], tips[k]);
        chart->addSeries(series[k]);
        Attach(series[k], x, y);
    }
    const int rowsOfBands = int(all.size());
    // The squares are resized whenever the plot area changes, and also once now, before the first
    // layout.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [chart, rowsOfBands] { FitCells(chart, rowsOfBands); });
    FitCells(chart, rowsOfBands);
    return chart;
}

// Day number since 1970 becomes local noon of that date, in ms. The date-time axis shows local
// time, so the point carries the label of its own UTC day.
qint64 BestDxAxisMs(qint64 day)
{
    const QDate date = QDate(1970, 1, 1).addDays(day);
    return QDateTime(date, QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

QChart* BestDxChart(const std::vector<BestDxRow>& rows)
{
    QChart* chart = NewChart(rows.empty() ? QStringLiteral("Best DX per band and day: no spots")
                                          : QStringLiteral("Best DX per band and day (UTC)"));
    std::map<int, std::vector<const BestDxRow*>> byBand;
    qint64 firstDay = std::numeric_limits<qint64>::max(), lastDay = std::numeric_limits<qint64>::min();
    int farthest = 0;
    for (const BestDxRow& r : rows) {
        byBand[r.band].push_back(&r);
        firstDay = std::min(firstDay, r.day);
        lastDay = std::max(lastDay, r.day);
        farthest = std::max(farthest, r.distance);
    }
    // Without rows, the axis shows the current UTC day.
    if (rows.empty())
        firstDay = lastDay = QDateTime::currentSecsSinceEpoch() / 86400;
    auto* x = new QDateTimeAxis;
    x->setTitleText(QStringLiteral("day, UTC"));
    x->setFormat(QStringLiteral("MMM d"));
    // Half a day either side, so that the first and last day's points sit
    // inside the plot; one tick a day up to two weeks, then fewer.
    x->setRange(QDateTime::fromMSecsSinceEpoch(BestDxAxisMs(firstDay) - 86400000),
                QDateTime::fromMSecsSinceEpoch(BestDxAxisMs(lastDay) + 86400000));
    // The range spans the days plus one on each side. One day gives 3 ticks, a span of 13 days
    // gives 15, and a longer span gives 8.
    const qint64 days = lastDay - firstDay + 3;
    x->setTickCount(int(days <= 15 ? days : 8));
    // The distance axis runs to at least 1000 km, with 10 % room above the farthest point.
    auto* y = ValueAxis(QStringLiteral("distance, km"), 0, std::max(1000.0, farthest * 1.1));
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The map gives one line per band, in band-number order, with the points in the order of the
    // rows.
    for (const auto& [band, bandRows] : byBand) {
        auto* s = new QLineSeries;
        s->setName(ReportBandName(band));
        s->setPointsVisible(true);
        s->setMarkerSize(5);
        QStringList tips;
        for (const BestDxRow* r : bandRows) {
            s->append(double(BestDxAxisMs(r->day)), r->distance);
            tips << QStringLiteral("%1, %2\n%3 km: %4 (%5) at %6 UTC")
                        .arg(ReportBandName(band), Utc(r->day * 86400, "yyyy-MM-dd"), Number(r->distance),
                             r->partner, r->partnerLocator, Utc(r->timeUtc, "HH:mm"));
        }
        Keep(s, tips);
        chart->addSeries(s);
        Attach(s, x, y);
    }
    return chart;
}

QChart* SnrChart(const Parsed<SnrPoint>& answer)
{
    QString title = answer.rows.empty() ? QStringLiteral("SNR against distance: no spots")
                                        : QStringLiteral("Median SNR against distance, one point per station and band");
    // When the answer was cut, a second title line is added; the title is rich text, so <br>
    // breaks the line.
    if (answer.cut)
        title += QStringLiteral("<br>the server's limit cut the points: the %1 most-spotted stations are shown")
                     .arg(Number(ReportSnrPointLimit));
    QChart* chart = NewChart(title);
    std::map<int, std::vector<const SnrPoint*>> byBand;
    // All three start at 0. Together with the bounds below, the SNR axis always covers at least
    // −30…+10 dB, for example −37…+10 when the lowest point is −35.
    int farthest = 0, lowest = 0, highest = 0;
    for (const SnrPoint& p : answer.rows) {
        byBand[p.band].push_back(&p);
        farthest = std::max(farthest, p.distance);
        lowest = std::min(lowest, p.snr);
        highest = std::max(highest, p.snr);
    }
    auto* x = ValueAxis(QStringLiteral("distance, km"), 0, std::max(1000.0, farthest * 1.05));
    x->applyNiceNumbers();
    auto* y = ValueAxis(QStringLiteral("median SNR, dB"), std::min(-30, lowest - 2), std::max(10, highest + 2));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const auto& [band, points] : byBand) {
        auto* s = new QScatterSeries;
        s->setName(ReportBandName(band));
        s->setMarkerSize(8);
        // Markers are drawn without a border.
        s->setBorderColor(Qt::transparent);
        QStringList tips;
        for (const SnrPoint* p : points) {
            s->append(p->distance, p->snr);
            tips << QStringLiteral("%1: %2\n%3 km, median %4 dB of %5 spots")
                        .arg(ReportBandName(band), p->partner, Number(p->distance), SignedDb(p->snr, 0), Number(p->spots));
        }
        Keep(s, tips);
        chart->addSeries(s);
        Attach(s, x, y);
    }
    return chart;
}

// The smallest difference of any band's histogram, or 0 when there is none; the x categories start
// here.
int AbSmallestDiff(const std::vector<AbBandStatistics>& bands)
{
    int smallest = std::numeric_limits<int>::max();
    for (const AbBandStatistics& b : bands)
        for (const AbCount& c : b.histogram)
            smallest = std::min(smallest, c.diff);
    return smallest == std::numeric_limits<int>::max() ? 0 : smallest;
}

QString AbSummaryText(const AbBandStatistics& band)
{
    if (band.tooFewPairs)
        return QStringLiteral("too few pairs (%1)").arg(Number(band.pairs));
    // The median is shown with one decimal and the interval in whole dB.
    return QStringLiteral("%1 dB (%2 \u2026 %3), %4 pairs")
        .arg(SignedDb(band.median, 1), SignedDb(band.low, 0), SignedDb(band.high, 0), Number(band.pairs));
}

QChart* AbChart(const std::vector<AbBandStatistics>& bands)
{
    QChart* chart = NewChart(bands.empty() ? QStringLiteral("B \u2212 A: no pairs")
                                           : QStringLiteral("B \u2212 A per band, dB<br>bars: pairs by difference; "
                                                            "dot and line: the median and its 95 % interval"));
    // The bands' entries carry their figures, too long for a column beside the plot.
    chart->legend()->setAlignment(Qt::AlignBottom);
    const int smallest = AbSmallestDiff(bands);
    int largest = smallest;
    qint64 tallest = 1;
    for (const AbBandStatistics& b : bands)
        for (const AbCount& c : b.histogram) {
            largest = std::max(largest, c.diff);
            tallest = std::max(tallest, c.pairs);
        }
    auto* x = new QBarCategoryAxis;
    x->setTitleText(QStringLiteral("B \u2212 A, dB (SNR less power)"));
    // There is one category for every dB from smallest to largest, including differences with no
    // pairs. Category i is difference smallest + i.
    for (int diff = smallest; diff <= largest; ++diff)
        x->append(SignedDb(diff, 0));
    // One level per band above the tallest bar for the medians and intervals.
    const double level = tallest * 0.12;
    // Bars get 10 % headroom, and each band gets one level above that. With tallest 100 and 3
    // bands, level is 12 and the top is 146 before the nice numbers are applied.
    auto* y = ValueAxis(QStringLiteral("pairs"), 0, tallest * 1.1 + level * double(bands.size()));
    y->applyNiceNumbers(); // whole numbers of pairs at the ticks
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    auto* bars = new QBarSeries;
    std::vector<QBarSet*> sets;
    for (const AbBandStatistics& b : bands) {
        // The median alone: the legend has a row for all bands under the plot.
        auto* set = new QBarSet(QStringLiteral("%1: %2").arg(
            ReportBandName(b.band), b.tooFewPairs ? QStringLiteral("too few pairs") : SignedDb(b.median, 1) + QStringLiteral(" dB")));
        // Filled with zeros, so every bar set has one value per category and the bars line up.
        std::vector<qint64> counts(std::size_t(largest - smallest + 1), 0);
        for (const AbCount& c : b.histogram)
            counts[std::size_t(c.diff - smallest)] = c.pairs;
        QStringList tips;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            *set << double(counts[i]);
            tips << QStringLiteral("%1: %2 pairs with B \u2212 A = %3 dB")
                        .arg(ReportBandName(b.band), Number(counts[i]), SignedDb(smallest + int(i), 0));
        }
        // Bar sets are not series, so the tips go on each set. The bar hover handler looks them up
        // by category index.
        set->setProperty(TipsProperty, tips);
        bars->append(set);
        sets.push_back(set);
    }
    chart->addSeries(bars);
    Attach(bars, x, y);

    for (std::size_t i = 0; i < bands.size(); ++i) {
        const AbBandStatistics& b = bands[i];
        if (b.tooFewPairs)
            continue;
        // Band i is drawn in the middle of its level: with tallest 100 and level 12, band 0 sits
        // at 116 and band 1 at 128.
        const double height = tallest * 1.1 + level * (double(i) + 0.5);
        // The colour is read after the bars were added to the chart, so a band's median and
        // interval match its bars.
        const QColor colour = sets[i]->color();
        auto* interval = new QLineSeries;
        interval->setName(QStringLiteral("%1 interval").arg(ReportBandName(b.band)));
        // The bar axis puts category i at x = i, so a difference d is drawn at d − smallest.
        interval->append(b.low - smallest, height);
        interval->append(b.high - smallest, height);
        interval->setPen(QPen(colour, 3));
        auto* median = new QScatterSeries;
        median->setName(QStringLiteral("%1 median").arg(ReportBandName(b.band)));
        median->append(b.median - smallest, height);
        median->setColor(colour);
        median->setBorderColor(colour.darker(140));
        median->setMarkerSize(12);
        const QString tip = QStringLiteral("%1: median B \u2212 A %2").arg(ReportBandName(b.band), AbSummaryText(b));
        // The interval has two points and so needs two tips, one for each end.
        Keep(interval, {tip, tip});
        Keep(median, {tip});
        for (QXYSeries* s : std::initializer_list<QXYSeries*>{interval, median}) {
            chart->addSeries(s);
            Attach(s, x, y);
            // The bar sets' entries name the bands and figures already.
            for (QLegendMarker* marker : chart->legend()->markers(s))
                marker->setVisible(false);
        }
    }
    return chart;
}

// Distances are compared in plot pixels through mapToPosition, so that axes in ms or km against dB
// do not skew which point is nearest. Without a chart, the values are compared as they are.
// Squared distance is enough to find the nearest.
QString ChartPointToolTip(QXYSeries* series, const QPointF& value)
{
    const QStringList tips = series->property(TipsProperty).toStringList();
    const QList<QPointF> points = series->points();
    QChart* chart = series->chart();
    // An empty tip is returned when the tips do not match the points one for one, or when the
    // series has no points.
    if (tips.size() != points.size() || points.isEmpty())
        return {};
    const auto place = [&](const QPointF& p) { return chart ? chart->mapToPosition(p, series) : p; };
    const QPointF at = place(value);
    qsizetype nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF d = place(points[i]) - at;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return tips[nearest];
}

// Only the series already in the chart get tooltips, so this is called after the chart is
// complete. The connections end with the view.
void ShowChartToolTips(QChartView* view)
{
    QChart* chart = view->chart();
    for (QAbstractSeries* s : chart->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            QObject::connect(xy, &QXYSeries::hovered, view, [view, xy](const QPointF& point, bool state) {
                if (state)
                    QToolTip::showText(QCursor::pos(), ChartPointToolTip(xy, point), view);
                else
                    QToolTip::hideText();
            });
        } else if (auto* bars = qobject_cast<QBarSeries*>(s)) {
            QObject::connect(bars, &QBarSeries::hovered, view, [view](bool state, int index, QBarSet* set) {
                const QStringList tips = set->property(TipsProperty).toStringList();
                // An index outside the tips, or the end of a hover, hides the tooltip.
                if (state && index >= 0 && index < tips.size())
                    QToolTip::showText(QCursor::pos(), tips[index], view);
                else
                    QToolTip::hideText();
            });
        }
    }
}

// The chart is used up: the scene deletes it when this returns, so the caller must not touch it
// again.
QImage RenderChart(QChart* chart, QSize size)
{
    QGraphicsScene scene;
    scene.addItem(chart); // the scene deletes the chart
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Filled white first, so the parts the chart leaves transparent come out white.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scene area of the given size is drawn onto the whole image at one to one.
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace kovrim
