#include "DemoMapArt.h"

#include "geodesy/Constants.h"
#include "geodesy/GreatCircle.h"
#include "geodesy/MapGeometry.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace kovrim {

namespace {

// Light, low-contrast palette: everything stays well above mid-grey, so the dark
// path colours (navy, green, olive) and the black legends remain the strongest marks.
const QColor MarginColor(255, 255, 255);
const QColor DiscColor(236, 243, 250);
const QColor RimColor(160, 176, 198);
const QColor GraticuleColor(200, 213, 228);
const QColor MainGraticuleColor(170, 189, 212); // equator and prime meridian
const QColor RingColor(226, 208, 172);
const QColor LabelColor(135, 146, 162);

constexpr long double KmPerDegree = 20000.0L / 180.0L; // on the 20000 km sphere

QImage whiteCanvas()
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(MarginColor);
    return image;
}

// The rim in device pixels; the painter is shifted by half a pixel so that integer
// coordinates hit pixel centres and pixel (579, 579) is the exact middle.
const QRectF RimRect(FullMapCentre - FullMapRimRadius, FullMapCentre - FullMapRimRadius, 2 * FullMapRimRadius,
                     2 * FullMapRimRadius);

void beginPixelCentred(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(0.5, 0.5);
}

void paintDisc(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(DiscColor);
    painter.drawEllipse(RimRect);
    painter.setBrush(Qt::NoBrush);
}

void paintRim(QPainter& painter)
{
    painter.setPen(QPen(RimColor, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(RimRect);
}

// Draws one line of the graticule, given as `count` + 1 samples of latitude and
// longitude, as polylines through the projected samples. The line is broken where
// it leaves the map, and where two neighbouring samples land far apart: near the
// antipode a few km on the ground swing the azimuth round, and joining those
// samples would draw a chord straight across the map.
template <typename PointAt>
void paintGeoLine(QPainter& painter, long double latMe, long double lonMe, long double mapRadiusKm, int count,
                  PointAt pointAt)
{
    constexpr int MaxJumpPx = 30;
    const long double shownKm = mapRadiusKm * 1.05L; // a little beyond the rim; the clip cuts it
    QPolygon run;
    auto flush = [&] {
        if (run.size() >= 2)
            painter.drawPolyline(run);
        run.clear();
    };
    for (int i = 0; i <= count; ++i) {
        const auto [lat, lon] = pointAt(i);
        const GreatCircle gc = SolveGreatCircle(latMe, lonMe, lat, lon);
        if (gc.distanceKm > shownKm) {
            flush();
            continue;
        }
        const PixelPoint p = ProjectToFullMap(gc.distanceKm, gc.alpha, mapRadiusKm);
        if (!run.isEmpty()) {
            const QPoint last = run.last();
            if (std::abs(p.x - last.x()) + std::abs(p.y - last.y()) > MaxJumpPx)
                flush();
        }
        run << QPoint(p.x, p.y);
    }
    flush();
}

struct GraticuleSteps {
    int latDeg;
    int lonDeg;
};

// 10° on the big maps; 5° at 3000 km; on the 1000 km map the locator squares
// themselves (1° × 2°), the grid a user reads a nearby locator from.
GraticuleSteps graticuleSteps(long double mapRadiusKm)
{
    if (mapRadiusKm >= 10000)
        return {10, 10};
    if (mapRadiusKm >= 3000)
        return {5, 5};
    return {1, 2};
}

// How far east and west of home (degrees of longitude) the parallel at `lat`
// stays within `reachDeg` of home, from the law of cosines solved for the
// longitude difference: 180 when the whole parallel is in reach, negative when
// none of it is. Small maps sample only this part of each parallel.
long double lonHalfSpanInReach(long double latMe, long double lat, long double reachDeg)
{
    if (reachDeg >= 180)
        return 180;
    const long double phi1 = latMe * DegToRad;
    const long double phi2 = lat * DegToRad;
    const long double denominator = std::cos(phi1) * std::cos(phi2);
    if (denominator < 1e-9L)
        return 180; // home or the parallel at a pole: longitude says nothing
    const long double c = (std::cos(reachDeg * DegToRad) - std::sin(phi1) * std::sin(phi2)) / denominator;
    if (c <= -1)
        return 180;
    if (c > 1)
        return -1;
    return std::acos(c) / DegToRad;
}

// True when no point of the meridian `dLonDeg` east of home comes within
// `reachDeg` of home. For a meridian in the home hemisphere (|dLon| ≤ 90°) the
// nearest point lies off the poles, at the arc distance asin(|sin dLon|·cos latMe)
// from home; a meridian beyond is never skipped (it passes close by a pole).
bool meridianOutOfReach(long double latMe, long double dLonDeg, long double reachDeg)
{
    if (reachDeg >= 90)
        return false;
    const long double dLon = std::remainder(dLonDeg, 360.0L) * DegToRad;
    if (std::cos(dLon) < 0)
        return false;
    const long double nearest = std::asin(std::abs(std::sin(dLon)) * std::cos(latMe * DegToRad)) / DegToRad;
    return nearest > reachDeg;
}

void paintGraticule(QPainter& painter, long double latMe, long double lonMe, long double mapRadiusKm)
{
    const GraticuleSteps steps = graticuleSteps(mapRadiusKm);
    // About 200 samples per map radius: a few pixels per segment at any scale.
    const long double sampleDeg = std::clamp(mapRadiusKm / KmPerDegree / 200.0L, 0.02L, 0.5L);
    // Only the latitudes within reach of the map are sampled: a point farther in
    // latitude than the map radius is farther away on the ground as well.
    const long double reachDeg = mapRadiusKm * 1.06L / KmPerDegree;
    const long double latLow = std::max(-90.0L, latMe - reachDeg);
    const long double latHigh = std::min(90.0L, latMe + reachDeg);

    for (int lon = -180; lon < 180; lon += steps.lonDeg) {
        if (meridianOutOfReach(latMe, lon - lonMe, reachDeg))
            continue;
        painter.setPen(QPen(lon == 0 ? MainGraticuleColor : GraticuleColor, 1.0));
        const int count = std::max(1, int(std::ceil((latHigh - latLow) / sampleDeg)));
        paintGeoLine(painter, latMe, lonMe, mapRadiusKm, count, [&](int i) {
            return std::pair{latLow + (latHigh - latLow) * i / count, static_cast<long double>(lon)};
        });
    }
    for (int lat = -90 + steps.latDeg; lat < 90; lat += steps.latDeg) {
        if (lat < latLow || lat > latHigh)
            continue;
        const long double halfSpanDeg = lonHalfSpanInReach(latMe, lat, reachDeg);
        if (halfSpanDeg < 0)
            continue;
        painter.setPen(QPen(lat == 0 ? MainGraticuleColor : GraticuleColor, 1.0));
        const int count = std::max(1, int(std::ceil(2 * halfSpanDeg / sampleDeg)));
        paintGeoLine(painter, latMe, lonMe, mapRadiusKm, count, [&](int i) {
            return std::pair{static_cast<long double>(lat), lonMe - halfSpanDeg + 2 * halfSpanDeg * i / count};
        });
    }
}

// Rings at a round step giving about ten to twenty rings, never wider than
// 1000 km, the unit distances are usually counted in.
int ringStepKm(long double mapRadiusKm)
{
    constexpr int NiceSteps[] = {1000, 500, 250, 100, 50, 25, 10, 5, 2, 1};
    for (int step : NiceSteps)
        if (mapRadiusKm / step >= 10)
            return step;
    return 1;
}

QString kmLabel(int km)
{
    return QString::number(km) + QStringLiteral(" km");
}

void paintRangeRings(QPainter& painter, long double mapRadiusKm)
{
    const int stepKm = ringStepKm(mapRadiusKm);
    const long double ringPx = stepKm * FullMapRimRadius / mapRadiusKm;
    // Label every ring, or every second, fifth..., so that labels stay 45 px apart.
    const int labelEvery = std::max(1, int(std::ceil(45.0L / ringPx)));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);

    for (int n = 1;; ++n) {
        const int km = n * stepKm;
        const int r = RoundToPixel(km * FullMapRimRadius / mapRadiusKm);
        if (r > FullMapRimRadius)
            break;
        if (r < FullMapRimRadius) { // the rim itself is drawn on its own
            painter.setPen(QPen(RingColor, 1.0));
            painter.drawEllipse(QPoint(FullMapCentre, FullMapCentre), r, r);
        }
        if (n % labelEvery == 0 || r == FullMapRimRadius) {
            painter.setPen(LabelColor);
            painter.drawText(QPoint(FullMapCentre + 3, FullMapCentre - r + 11), kmLabel(km));
        }
    }
}

void paintCompassLetters(QPainter& painter)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(LabelColor);
    constexpr int Gap = 20; // from the rim into the 39 px margin
    constexpr int Half = 12;
    const int c = FullMapCentre;
    const int out = FullMapRimRadius + Gap;
    auto letter = [&](int x, int y, const QString& text) {
        painter.drawText(QRect(x - Half, y - Half, 2 * Half, 2 * Half), Qt::AlignCenter, text);
    };
    letter(c, c - out, QStringLiteral("N"));
    letter(c + out, c, QStringLiteral("E"));
    letter(c, c + out, QStringLiteral("S"));
    letter(c - out, c, QStringLiteral("W"));
}

} // namespace

QImage MakeBlankMapDisc()
{
    QImage image = whiteCanvas();
    QPainter painter(&image);
    beginPixelCentred(painter);
    paintDisc(painter);
    paintRim(painter);
    return image;
}

QImage MakeGraticuleMap(long double latMe, long double lonMe, long double mapRadiusKm)
{
    QImage image = whiteCanvas();
    QPainter painter(&image);
    // Nothing beyond the rim: the margin stays white apart from the compass letters.
    // The clip is set in device pixels, before the half-pixel shift.
    painter.setClipRegion(QRegion(FullMapCentre - FullMapRimRadius, FullMapCentre - FullMapRimRadius,
                                  2 * FullMapRimRadius + 1, 2 * FullMapRimRadius + 1, QRegion::Ellipse));
    beginPixelCentred(painter);
    paintDisc(painter);
    paintGraticule(painter, latMe, lonMe, mapRadiusKm);
    paintRangeRings(painter, mapRadiusKm);
    painter.setClipping(false);

    paintRim(painter);
    paintCompassLetters(painter);
    return image;
}

} // namespace kovrim
