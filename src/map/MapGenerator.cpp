#include "MapGenerator.h"

#include "LandMask.h"
#include "WorldData.h"

#include "geodesy/Constants.h"
#include "geodesy/MapGeometry.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kovrim {

namespace {

constexpr double PiD = std::numbers::pi;
constexpr double Rad = PiD / 180;
constexpr double RimPx = FullMapRimRadius;
constexpr double CentrePx = FullMapCentre;

// ---- world data and land mask ---------------------------------------------------------

bool isLargeMap(long double mapRadiusKm) { return mapRadiusKm >= 10000; }

const WorldData& worldFor(long double mapRadiusKm)
{
    return LoadWorldData(isLargeMap(mapRadiusKm) ? WorldDetail::Medium : WorldDetail::Fine);
}

// The large maps share one mask of the whole world. Cells of 0.05° (5.6 km) are a
// third of a pixel of the 10000 km map; on the 20000 km map the cells near the rim
// are stretched round the antipode, where a few blocky pixels cannot be helped.
constexpr double WorldMaskCellDeg = 0.05;

const LandMask& worldMask()
{
    static const LandMask mask(LoadWorldData(WorldDetail::Medium), -90, 90, -180, 360, WorldMaskCellDeg);
    return mask;
}

// The part of the world a disc of angular radius rho (degrees) around home covers:
// its latitudes, and the longitudes west and east of home (all of them when the
// disc holds a pole).
struct GeoBox {
    double south, north, west, span;
};

GeoBox discBox(double latMe, double lonMe, double rhoDeg, double marginDeg)
{
    GeoBox box{latMe - rhoDeg - marginDeg, latMe + rhoDeg + marginDeg, -180, 360};
    if (box.south <= -90 || box.north >= 90 || rhoDeg >= 90)
        return {std::max(box.south, -90.0), std::min(box.north, 90.0), lonMe - 180, 360};
    const double halfSpan = std::asin(std::min(1.0, std::sin(rhoDeg * Rad) / std::cos(latMe * Rad))) / Rad + marginDeg;
    if (halfSpan >= 180)
        return {box.south, box.north, lonMe - 180, 360};
    return {box.south, box.north, lonMe - halfSpan, 2 * halfSpan};
}

// True when the longitude ranges [w1, e1] and [w2, w2 + span2] meet modulo 360.
bool longitudesMeet(double w1, double e1, double w2, double span2)
{
    if (e1 - w1 >= 360 || span2 >= 360)
        return true;
    const double d = w1 - w2 - 360 * std::floor((w1 - w2) / 360);
    return d <= span2 || d + (e1 - w1) >= 360;
}

// ---- projection in double precision for the fill and the lines ------------------------

// Home as a unit vector h with the north and east directions n, e at home; a
// point p lies at central angle atan2(|(p·n, p·e)|, p·h) in the direction
// atan2(p·e, p·n) (clockwise from north).
struct Frame {
    double h[3], n[3], e[3];
    double pxPerRad; // full-map pixels per radian of central angle

    Frame(double latMe, double lonMe, long double mapRadiusKm)
    {
        const double sf = std::sin(latMe * Rad), cf = std::cos(latMe * Rad);
        const double sl = std::sin(lonMe * Rad), cl = std::cos(lonMe * Rad);
        h[0] = cf * cl, h[1] = cf * sl, h[2] = sf;
        n[0] = -sf * cl, n[1] = -sf * sl, n[2] = cf;
        e[0] = -sl, e[1] = cl, e[2] = 0;
        pxPerRad = double(EarthRadiusKm * FullMapRimRadius / mapRadiusKm);
    }
};

struct Projected {
    double x = 0, y = 0; // full-map pixels, pixel centres at integers
    double theta = 0;    // central angle from home, radians
    bool direction = true; // false at home's antipode itself, where no bearing exists
};

Projected project(const Frame& f, GeoPoint g)
{
    const double cf = std::cos(g.latDeg * Rad), sf = std::sin(g.latDeg * Rad);
    const double p[3] = {cf * std::cos(g.lonDeg * Rad), cf * std::sin(g.lonDeg * Rad), sf};
    const double c = p[0] * f.h[0] + p[1] * f.h[1] + p[2] * f.h[2];
    const double north = p[0] * f.n[0] + p[1] * f.n[1] + p[2] * f.n[2];
    const double east = p[0] * f.e[0] + p[1] * f.e[1];
    const double s = std::hypot(north, east);
    Projected out;
    out.theta = std::atan2(s, c);
    if (s == 0) {
        out.x = out.y = CentrePx;
        out.direction = c > 0;
        return out;
    }
    const double r = out.theta * f.pxPerRad;
    out.x = CentrePx + r * east / s;
    out.y = CentrePx - r * north / s;
    return out;
}

// ---- land and sea ---------------------------------------------------------------------

void fillLandAndSea(QImage& image, const Frame& f, const LandMask& mask)
{
    const double radPerPx = 1.0 / f.pxPerRad;
    constexpr int Rim = FullMapRimRadius;
    for (int dy = -Rim; dy <= Rim; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(FullMapCentre - dy)); // dy counts northwards
        const int half = int(std::sqrt(double(Rim * Rim - dy * dy)));
        for (int dx = -half; dx <= half; ++dx) {
            const double r = std::sqrt(double(dx * dx + dy * dy));
            const double theta = r * radPerPx;
            const double ct = std::cos(theta);
            const double k = r > 0 ? std::sin(theta) / r : 0; // sin θ split along north (dy) and east (dx)
            double p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = ct * f.h[i] + k * (dy * f.n[i] + dx * f.e[i]);
            const double lat = std::asin(std::clamp(p[2], -1.0, 1.0)) / Rad;
            const double lon = std::atan2(p[1], p[0]) / Rad;
            line[FullMapCentre + dx] = mask.isLand(lat, lon) ? MapColours::Land : MapColours::Sea;
        }
    }
}

// ---- coast and border lines -----------------------------------------------------------

// Draws lines of the world as polylines through their projected points. An edge
// is cut into halves (in latitude and longitude, as the land fill takes it) until
// each piece is at most MaxStepPx long on the map; a piece that is still long after
// MaxDepth halvings jumps across the rim (it passes home's antipode) and breaks the
// line there. Pieces wholly beyond the rim are left out.
class LineDrawer {
public:
    LineDrawer(QPainter& painter, const Frame& frame, double visibleTheta)
        : painter_(painter), frame_(frame), visibleTheta_(visibleTheta)
    {
    }

    void draw(const WorldData& world, const GeoRun& run)
    {
        GeoPoint a = world.points[run.first];
        Projected pa = project(frame_, a);
        for (std::uint32_t i = 1; i < run.count; ++i) {
            const GeoPoint b = world.points[run.first + i];
            const Projected pb = project(frame_, b);
            edge(a, pa, b, pb, MaxDepth);
            a = b;
            pa = pb;
        }
        flush();
    }

private:
    static constexpr double MaxStepPx = 4;
    static constexpr double MinStepPx = 0.75;
    static constexpr int MaxDepth = 20;

    void edge(GeoPoint a, const Projected& pa, GeoPoint b, const Projected& pb, int depth)
    {
        const bool aIn = pa.theta <= visibleTheta_;
        const bool bIn = pb.theta <= visibleTheta_;
        const double lengthDeg = std::max(std::abs(a.latDeg - b.latDeg), std::abs(a.lonDeg - b.lonDeg));
        // An edge longer than a tenth of the disc could dip into it with both ends outside.
        if (!aIn && !bIn && lengthDeg * Rad <= visibleTheta_ / 10) {
            flush();
            return;
        }
        const double stepPx = std::hypot(pb.x - pa.x, pb.y - pa.y);
        if ((aIn || bIn) && stepPx <= MaxStepPx && pa.direction && pb.direction) {
            if (line_.isEmpty())
                line_ << QPointF(pa.x, pa.y);
            add(QPointF(pb.x, pb.y));
            return;
        }
        if (depth == 0) {
            flush();
            return;
        }
        const GeoPoint m{(a.lonDeg + b.lonDeg) / 2, (a.latDeg + b.latDeg) / 2};
        const Projected pm = project(frame_, m);
        edge(a, pa, m, pm, depth - 1);
        edge(m, pm, b, pb, depth - 1);
    }

    // The fine coastlines have several points to a pixel on the small maps; points
    // closer than MinStepPx to the last one drawn are left out (the last point of a
    // line is always drawn), which keeps the lines clean and the stroking quick.
    void add(QPointF p)
    {
        const QPointF d = p - line_.last();
        if (d.x() * d.x() + d.y() * d.y() < MinStepPx * MinStepPx) {
            pending_ = p;
            hasPending_ = true;
            return;
        }
        line_ << p;
        hasPending_ = false;
    }

    void flush()
    {
        if (hasPending_)
            line_ << pending_;
        hasPending_ = false;
        if (line_.size() >= 2)
            painter_.drawPolyline(line_);
        line_.clear();
    }

    QPainter& painter_;
    const Frame& frame_;
    double visibleTheta_;
    QPolygonF line_;
    QPointF pending_;
    bool hasPending_ = false;
};

void drawLines(QImage& image, const Frame& f, const WorldData& world, const GeoBox& box, double rhoRad)
{
    QPainter painter(&image);
    // Nothing beyond the rim; the clip is in device pixels, before the half-pixel
    // shift that puts integer coordinates on pixel centres.
    painter.setClipRegion(QRegion(FullMapCentre - FullMapRimRadius, FullMapCentre - FullMapRimRadius,
                                  2 * FullMapRimRadius + 1, 2 * FullMapRimRadius + 1, QRegion::Ellipse));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0.5, 0.5);
    painter.setBrush(Qt::NoBrush);

    // A little beyond the rim, so that a line leaving the disc reaches the clip.
    LineDrawer drawer(painter, f, rhoRad + 3 / f.pxPerRad);
    auto drawAll = [&](const std::vector<GeoRun>& runs) {
        for (const GeoRun& run : runs)
            if (run.north >= box.south && run.south <= box.north && longitudesMeet(run.west, run.east, box.west, box.span))
                drawer.draw(world, run);
    };
    painter.setPen(QPen(QColor(MapColours::Border), 0.9));
    drawAll(world.borderLines);
    painter.setPen(QPen(QColor(MapColours::Coast), 1.1));
    drawAll(world.coastLines);
}

// ---- rings, spokes, rim and poles: the pixels ProjectToFullMap gives ------------------

// ProjectToFullMap rounds X and Y each to the nearest integer, so a point lands on
// the pixel whose unit square holds it. A figure therefore covers every pixel whose
// square it passes through, and whatever distance and bearing on it a path takes,
// its end pixel is one of them. Offsets are east (dx) and north (dy) of home.

void setPixel(QImage& image, int dx, int dy, QRgb colour)
{
    const int x = FullMapCentre + dx;
    const int y = FullMapCentre - dy;
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
}

// A figure that only grazes a square (along its edge or at a corner) leaves that
// pixel out: a 45° spoke then stays one pixel wide instead of three. A path could
// end on such a pixel only at the exact grazing distance, where rounding decides.
constexpr double Graze = 1e-9;

// Every pixel whose square meets the circle of radius r (pixels) round home.
void plotCircle(QImage& image, double r, QRgb colour)
{
    const int reach = int(std::ceil(r + 1));
    for (int dy = -reach; dy <= reach; ++dy) {
        const double nearY = std::max(0.0, std::abs(dy) - 0.5);
        const double farY = std::abs(dy) + 0.5;
        if (nearY >= r)
            continue;
        // |dx| from the square nearest to the farthest one that can meet the circle.
        const int from = std::max(0, int(std::floor(std::sqrt(std::max(0.0, r * r - farY * farY)) - 0.5)) - 1);
        const int to = int(std::ceil(std::sqrt(std::max(0.0, r * r - nearY * nearY)) + 0.5)) + 1;
        for (int ax = from; ax <= to; ++ax) {
            const double nearX = std::max(0.0, ax - 0.5);
            const double farX = ax + 0.5;
            const double dMin = std::hypot(nearX, nearY);
            const double dMax = std::hypot(farX, farY);
            if (dMin < r - Graze && dMax > r + Graze) {
                setPixel(image, ax, dy, colour);
                setPixel(image, -ax, dy, colour);
            }
        }
    }
}

// Every pixel whose square meets the straight piece from r0 to r1 pixels out in the
// direction `azimuth` (radians clockwise from north). The piece and a square meet
// when they overlap along x, along y and across the piece.
void plotSpoke(QImage& image, double azimuth, double r0, double r1, QRgb colour)
{
    const double ux = std::sin(azimuth), uy = std::cos(azimuth);
    const double x0 = r0 * ux, y0 = r0 * uy, x1 = r1 * ux, y1 = r1 * uy;
    const double halfAcross = 0.5 * (std::abs(ux) + std::abs(uy));
    const int yFrom = int(std::floor(std::min(y0, y1) - 0.5)), yTo = int(std::ceil(std::max(y0, y1) + 0.5));
    const int xFrom = int(std::floor(std::min(x0, x1) - 0.5)), xTo = int(std::ceil(std::max(x0, x1) + 0.5));
    for (int dy = yFrom; dy <= yTo; ++dy) {
        if (dy + 0.5 <= std::min(y0, y1) + Graze || dy - 0.5 >= std::max(y0, y1) - Graze)
            continue;
        // Along the row the piece passes where its distance across is small enough.
        int from = xFrom, to = xTo;
        if (std::abs(uy) > 1e-12) {
            const double xAtRow = dy * ux / uy;
            const double slack = halfAcross / std::abs(uy);
            from = std::max(xFrom, int(std::floor(xAtRow - slack)) - 1);
            to = std::min(xTo, int(std::ceil(xAtRow + slack)) + 1);
        }
        for (int dx = from; dx <= to; ++dx) {
            if (dx + 0.5 <= std::min(x0, x1) + Graze || dx - 0.5 >= std::max(x0, x1) - Graze)
                continue;
            if (std::abs(dx * uy - dy * ux) < halfAcross - Graze)
                setPixel(image, dx, dy, colour);
        }
    }
}

void plotPoleCross(QImage& image, PixelPoint pole)
{
    constexpr int Arm = 4;
    const int dx = pole.x - FullMapCentre;
    const int dy = FullMapCentre - pole.y;
    for (int k = -Arm; k <= Arm; ++k) {
        setPixel(image, dx + k, dy, MapColours::Pole);
        setPixel(image, dx, dy + k, MapColours::Pole);
    }
}

// ---- labels ---------------------------------------------------------------------------

// How far the halo reaches beyond the letters, in whole pixels.
constexpr int LabelHaloReach = 2;

QString kmLabel(int km) { return QString::number(km) + QStringLiteral(" km"); }

QString bearingLabel(int deg)
{
    switch (deg) {
    case 0: return QStringLiteral("N");
    case 90: return QStringLiteral("E");
    case 180: return QStringLiteral("S");
    case 270: return QStringLiteral("W");
    default: return QString::number(deg) + QChar(0x00B0);
    }
}

void drawLabels(QImage& image, const MapGridSteps& steps, long double mapRadiusKm)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QColor(MapColours::Label));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    // Ring distances just inside each ring, right of the north spoke (clear of the
    // north pole's cross). They cross land, sea, coasts and borders: a light halo
    // round the letters keeps them readable on all of it without darkening them.
    for (int n = steps.labelEvery;; n += steps.labelEvery) {
        const int km = n * steps.ringKm;
        if (km > mapRadiusKm)
            break;
        const double r = km * RimPx / double(mapRadiusKm);
        const QPointF at(CentrePx + 7, CentrePx - r + 12);
        // The halo is the text itself, drawn in the halo colour shifted by every
        // whole-pixel offset within the halo's reach. Drawn as text, it comes out the
        // same whatever the process drew before (an outline taken from the font
        // depends on what the glyph cache already holds).
        painter.setPen(QColor(MapColours::LabelHalo));
        for (int dy = -LabelHaloReach; dy <= LabelHaloReach; ++dy)
            for (int dx = -LabelHaloReach; dx <= LabelHaloReach; ++dx)
                if ((dx || dy) && dx * dx + dy * dy <= LabelHaloReach * LabelHaloReach + 1)
                    painter.drawText(at + QPointF(dx, dy), kmLabel(km));
        painter.setPen(QColor(MapColours::Label));
        painter.drawText(at, kmLabel(km));
    }
    // Bearings outside the rim, in the white margin.
    font.setPixelSize(11);
    painter.setFont(font);
    constexpr double LabelRadius = RimPx + 19;
    constexpr double Half = 14;
    for (int deg = 0; deg < 360; deg += steps.spokeDeg) {
        const double x = CentrePx + 0.5 + LabelRadius * std::sin(deg * Rad);
        const double y = CentrePx + 0.5 - LabelRadius * std::cos(deg * Rad);
        painter.drawText(QRectF(x - Half, y - Half, 2 * Half, 2 * Half), Qt::AlignCenter, bearingLabel(deg));
    }
}

} // namespace

MapGridSteps GridStepsFor(long double mapRadiusKm)
{
    if (mapRadiusKm >= 20000)
        return {1000, 2, 30};
    if (mapRadiusKm >= 10000)
        return {1000, 1, 30};
    if (mapRadiusKm >= 3000)
        return {250, 1, 15};
    if (mapRadiusKm >= 1000)
        return {100, 1, 15};
    // Below the four usual radii: a round step giving about ten rings.
    int step = 1;
    for (int s : {50, 25, 10, 5, 2})
        if (mapRadiusKm / s >= 10) {
            step = s;
            break;
        }
    return {step, 1, 15};
}

namespace {

// Cells of about 0.6 pixel on the small maps: 0.03° at 3000 km, 0.01° at 1000 km.
double smallMapCellDeg(long double mapRadiusKm)
{
    const double kmPerPx = double(mapRadiusKm) / RimPx;
    return kmPerPx * 0.6 / (20000.0 / 180.0);
}

QImage render(const WorldData& world, const LandMask& mask, const GeoBox& box, long double latMe, long double lonMe,
              long double mapRadiusKm)
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(MapColours::Margin);

    const Frame frame(double(latMe), double(lonMe), mapRadiusKm);
    fillLandAndSea(image, frame, mask);
    drawLines(image, frame, world, box, double(mapRadiusKm / EarthRadiusKm));

    // Range rings and bearing spokes, the spokes from the first ring outwards.
    const MapGridSteps steps = GridStepsFor(mapRadiusKm);
    for (int km = steps.ringKm; km < mapRadiusKm; km += steps.ringKm)
        plotCircle(image, km * RimPx / double(mapRadiusKm), MapColours::Ring);
    const double spokeFrom = steps.ringKm * RimPx / double(mapRadiusKm);
    for (int deg = 0; deg < 360; deg += steps.spokeDeg)
        plotSpoke(image, double(deg * Pi / 180), spokeFrom, RimPx, MapColours::Ring);

    drawLabels(image, steps, mapRadiusKm);
    plotCircle(image, RimPx, MapColours::Rim);

    // The poles where the map reaches them, on the pixel ProjectToFullMap gives
    // (the sun overlay marks them at the same places on the view).
    const long double phi = latMe * DegToRad;
    const long double northKm = (Pi / 2 - phi) * EarthRadiusKm;
    const long double southKm = (Pi / 2 + phi) * EarthRadiusKm;
    // A pole on the rim (home on the equator, 10000 km map) may come out a hair
    // beyond it in the arithmetic.
    const long double reach = mapRadiusKm * (1 + 1e-12L);
    if (northKm <= reach)
        plotPoleCross(image, ProjectToFullMap(northKm, 0, mapRadiusKm));
    if (southKm <= reach)
        plotPoleCross(image, ProjectToFullMap(southKm, Pi, mapRadiusKm));
    return image;
}

// The box of the world the disc covers, with half a degree to spare.
GeoBox boxFor(long double latMe, long double lonMe, long double mapRadiusKm)
{
    const double rhoDeg = double(mapRadiusKm / EarthRadiusKm) / Rad;
    return discBox(double(latMe), double(lonMe), std::min(rhoDeg, 180.0), 0.5);
}

QImage blankOfSize()
{
    QImage image(FullMapSize, FullMapSize, QImage::Format_RGB32);
    image.fill(MapColours::Margin);
    return image;
}

} // namespace

QImage GenerateMap(long double latMe, long double lonMe, long double mapRadiusKm)
{
    if (!(mapRadiusKm > 0))
        return blankOfSize();
    const WorldData& world = worldFor(mapRadiusKm);
    const GeoBox box = boxFor(latMe, lonMe, mapRadiusKm);
    if (isLargeMap(mapRadiusKm))
        return render(world, worldMask(), box, latMe, lonMe, mapRadiusKm);
    const LandMask mask(world, box.south, box.north, box.west, box.span, smallMapCellDeg(mapRadiusKm));
    return render(world, mask, box, latMe, lonMe, mapRadiusKm);
}

QImage GenerateMapFrom(const WorldData& world, long double latMe, long double lonMe, long double mapRadiusKm)
{
    if (!(mapRadiusKm > 0))
        return blankOfSize();
    const GeoBox box = boxFor(latMe, lonMe, mapRadiusKm);
    if (isLargeMap(mapRadiusKm))
        return render(world, LandMask(world, -90, 90, -180, 360, WorldMaskCellDeg), box, latMe, lonMe, mapRadiusKm);
    const LandMask mask(world, box.south, box.north, box.west, box.span, smallMapCellDeg(mapRadiusKm));
    return render(world, mask, box, latMe, lonMe, mapRadiusKm);
}

} // namespace kovrim
