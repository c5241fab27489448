#include "PathPainter.h"

#include "geodesy/Constants.h"
#include "geodesy/Locator.h"
#include "platform/Platform.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace kovrim {

PathLabelParts SplitPathLabel(const QString& label)
{
    PathLabelParts parts;
    int found = 0;
    qsizetype cut = label.size();
    for (qsizetype i = 1; i < label.size(); ++i) {
        if (label.at(i).unicode() <= 32 && ++found == 2) {
            cut = i;
            break;
        }
    }
    parts.firstWords = label.left(cut);
    if (HasTxMark(label))
        parts.mark = QStringLiteral("Tx");
    return parts;
}

bool HasTxMark(QStringView label) { return label.contains(u" Tx"); }

PathPen PathPenForWeight(int weight)
{
    PathPen pen;
    pen.weight = std::clamp(weight, 1, 10);
    pen.halfWidth = pen.weight <= 3 ? 1 : pen.weight <= 6 ? 3 : 5;
    return pen;
}

QFont FullMapFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// Where a text of width t starts beside the end point: ending just left of it for
// ends left of home, starting just right of it otherwise.
int textLeft(const PixelPoint& end, int t, int weight)
{
    return end.x < FullMapCentre ? end.x - 1 - t - weight : end.x + weight + 1;
}

QString cutShortText(const QString& s) { return platform::cutToBytes(s, MaxShortText); }

QPen linePen(const PathStyle& s, const PathPen& pen)
{
    return QPen(s.penColor, pen.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---- the bitmap, written directly -------------------------------------------------------

struct Canvas {
    quint32* bits = nullptr;
    qsizetype stride = 0; // pixels per row
    int width = 0;
    int height = 0;
    quint32* row(int y) const { return bits + y * stride; }
};

// Only a painter that draws straight onto an RGB32 image, with nothing that would
// change where or how its pixels land, may be bypassed.
bool directCanvas(QPainter& p, Canvas& canvas)
{
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 || !p.worldTransform().isIdentity() || p.hasClipping()
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0)
        return false;
    // While a painter is open on it the image is never shared (copies of it are
    // deep), so this is the very buffer the painter draws into.
    canvas.bits = reinterpret_cast<quint32*>(image->bits());
    canvas.stride = image->bytesPerLine() / 4;
    canvas.width = image->width();
    canvas.height = image->height();
    return true;
}

// ---- pictures drawn once and copied ----------------------------------------------------

} // namespace

/// A drawing QPainter made once, reduced to the pixels it set, and copied to
/// wherever the same drawing lands again. Only drawings that set each pixel
/// wholly or not at all qualify: a pixel blended into what lay below could not be
/// copied.
class PathSprite {
public:
    /// Draws with `draw` on two pictures of different backgrounds and keeps the
    /// pixels that came out the same; `anchor` is the point the drawing is placed by.
    template <class Draw>
    static std::optional<PathSprite> make(QSize size, QPoint anchor, QPainter::RenderHints hints, Draw draw)
    {
        const QRgb first = qRgb(1, 2, 3), second = qRgb(254, 253, 252);
        QImage a(size, QImage::Format_RGB32), b(size, QImage::Format_RGB32);
        a.fill(first);
        b.fill(second);
        for (QImage* image : {&a, &b}) {
            QPainter p(image);
            p.setRenderHints(p.renderHints(), false);
            p.setRenderHints(hints);
            draw(p);
        }
        PathSprite sprite;
        for (int y = 0; y < size.height(); ++y) {
            const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (ra[x] == first && rb[x] == second)
                    continue; // untouched
                if (ra[x] != rb[x])
                    return std::nullopt; // blended: depends on what lies below
                if (x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1)
                    return std::nullopt; // the picture was too small for the drawing
                const bool extends = !sprite.spans_.empty() && sprite.spans_.back().dy == y - anchor.y()
                                     && sprite.spans_.back().dx + sprite.spans_.back().length == x - anchor.x();
                if (extends) {
                    ++sprite.spans_.back().length;
                } else {
                    sprite.spans_.push_back({x - anchor.x(), y - anchor.y(), 1, int(sprite.pixels_.size())});
                }
                sprite.pixels_.push_back(ra[x]);
                sprite.left_ = std::min(sprite.left_, x - anchor.x());
                sprite.right_ = std::max(sprite.right_, x - anchor.x());
                sprite.top_ = std::min(sprite.top_, y - anchor.y());
                sprite.bottom_ = std::max(sprite.bottom_, y - anchor.y());
            }
        }
        return sprite;
    }

    /// Copies the pixels with the anchor at (x, y); false, with nothing copied,
    /// when they would not all land inside the bitmap.
    bool copyTo(const Canvas& c, int x, int y) const
    {
        if (spans_.empty())
            return true;
        if (x + left_ < 0 || y + top_ < 0 || x + right_ >= c.width || y + bottom_ >= c.height)
            return false;
        for (const Span& s : spans_)
            std::memcpy(c.row(y + s.dy) + x + s.dx, pixels_.data() + s.first, std::size_t(s.length) * sizeof(QRgb));
        return true;
    }

private:
    struct Span {
        int dx, dy, length, first;
    };
    std::vector<Span> spans_;
    std::vector<QRgb> pixels_;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

/// The pictures of one map: end circles by pen width and colours, "Tx" marks by
/// box colour. A map sees only a handful of each.
class PathSprites {
public:
    const PathSprite* circle(int penWidth, QRgb pen, QRgb brush, QPainter::RenderHints hints)
    {
        for (const CircleEntry& e : circles_)
            if (e.penWidth == penWidth && e.pen == pen && e.brush == brush && e.hints == hints)
                return e.sprite ? &*e.sprite : nullptr;
        // The end point sits in the middle of a picture wide enough for the widest pen.
        constexpr int side = 40;
        const QPoint anchor(side / 2, side / 2);
        const QPen qpen(QColor(pen), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        circles_.push_back({penWidth, pen, brush, hints,
                            PathSprite::make(QSize(side, side), anchor, hints, [&](QPainter& p) {
                                p.setRenderHint(QPainter::Antialiasing, false);
                                p.setPen(qpen);
                                p.setBrush(QColor(brush));
                                p.drawEllipse(QRect(anchor.x() - 6, anchor.y() - 6, 12, 12));
                            })});
        return circles_.back().sprite ? &*circles_.back().sprite : nullptr;
    }

    /// The "Tx" mark, anchored at the left end of its top row.
    const PathSprite* mark(QRgb brush, QPainter::RenderHints hints, const QFont& font, const QFontMetrics& metrics)
    {
        for (const MarkEntry& e : marks_)
            if (e.brush == brush && e.hints == hints)
                return e.sprite ? &*e.sprite : nullptr;
        const QString text = QStringLiteral("Tx");
        const QPoint anchor(8, 8);
        const QSize size(metrics.horizontalAdvance(text) + 16, metrics.height() + 16);
        marks_.push_back({brush, hints, PathSprite::make(size, anchor, hints, [&](QPainter& p) {
                              p.setRenderHint(QPainter::Antialiasing, false);
                              p.setFont(font);
                              p.setPen(Qt::black);
                              p.setBackgroundMode(Qt::OpaqueMode);
                              p.setBackground(QColor(brush));
                              p.drawText(anchor.x(), anchor.y() + metrics.ascent(), text);
                          })});
        return marks_.back().sprite ? &*marks_.back().sprite : nullptr;
    }

private:
    struct CircleEntry {
        int penWidth;
        QRgb pen, brush;
        QPainter::RenderHints hints;
        std::optional<PathSprite> sprite;
    };
    struct MarkEntry {
        QRgb brush;
        QPainter::RenderHints hints;
        std::optional<PathSprite> sprite;
    };
    // Entries stay where they are as more are added: callers hold their sprites.
    std::deque<CircleEntry> circles_;
    std::deque<MarkEntry> marks_;
};

namespace {

// ---- the line -----------------------------------------------------------------------------
//
// QPainter strokes a wide line with rounded ends into an outline: the two long
// sides, offset by half the pen width, joined by a half circle at each end. Its
// outline goes to 26.6 fixed point, and its scan converter fills each pixel row
// between the sides' crossings of the row's middle, stepping each side in 16.16
// fixed point. The body of the line is filled here from the same two sides,
// computed and stepped the same way, so its pixels are the same; the ends are
// discs of the pen's width instead of half circles.

struct Point26 {
    qint64 x, y;
};

// A coordinate on the 26.6 grid, as QPainter's outline conversion rounds it
// (half away from zero; this is QPainter's rounding, not a map coordinate).
qint64 toGrid26(double v)
{
    const double scaled = v * 64;
    return qint64(int(scaled + std::copysign(0.5, scaled)));
}

Point26 toGrid26(QPointF p) { return {toGrid26(p.x()), toGrid26(p.y())}; }

// One side of the stroke, offset from the centre line to its left as QPainter's
// stroker offsets it.
QLineF strokeSide(QPointF from, QPointF to, double offset)
{
    QLineF line(from, to);
    QLineF normal = line.normalVector();
    normal.setLength(offset);
    line.translate(normal.dx(), normal.dy());
    return line;
}

// An edge of the outline, stepped from row to row: active on the rows whose
// middle lies below its upper end and not below its lower end.
struct ScanEdge {
    int top = 0, bottom = -1;
    qint64 x = 0;    // 16.16, half a pixel added, at the middle of row `top`
    qint64 step = 0; // 16.16 per row
    int winding = 1;
};

ScanEdge scanEdge(Point26 a, Point26 b)
{
    ScanEdge e;
    if (a.y > b.y) {
        std::swap(a, b);
        e.winding = -1;
    }
    e.top = int((a.y + 32) >> 6);
    e.bottom = int((b.y - 32) >> 6);
    const qint64 ax = 32768 + a.x * 1024;
    if (e.top > e.bottom || b.x == a.x) {
        e.x = ax;
        return e;
    }
    const double slope = double(b.x - a.x) / double(b.y - a.y);
    e.step = qint64(slope * 65536.);
    e.x = ax + ((e.step * ((qint64(e.top) << 16) + 32768 - a.y * 1024)) >> 16);
    return e;
}

// Rows of a disc of the pen's width around a pixel corner, the line's rounded end.
struct DiscRow {
    int dy, dx0, dx1; // pixels dx0..dx1 of row dy, relative to the corner
};
const std::vector<DiscRow>& disc(int halfWidth)
{
    static const std::array<std::vector<DiscRow>, 6> discs = [] {
        std::array<std::vector<DiscRow>, 6> all;
        for (int w = 0; w < 6; ++w) {
            const double r = w + 0.5;
            for (int dy = -w - 1; dy <= w; ++dy) {
                int dx0 = 1, dx1 = 0;
                for (int dx = -w - 1; dx <= w; ++dx) {
                    const double cx = dx + 0.5, cy = dy + 0.5;
                    if (cx * cx + cy * cy <= r * r) {
                        dx0 = std::min(dx0, dx);
                        dx1 = std::max(dx1, dx);
                    }
                }
                if (dx0 <= dx1)
                    all[std::size_t(w)].push_back({dy, dx0, dx1});
            }
        }
        return all;
    }();
    return discs[std::size_t(std::clamp(halfWidth, 0, 5))];
}

void fillDisc(const Canvas& canvas, int x, int y, int halfWidth, quint32 color)
{
    for (const DiscRow& r : disc(halfWidth))
        std::fill(canvas.row(y + r.dy) + x + r.dx0, canvas.row(y + r.dy) + x + r.dx1 + 1, color);
}

// Fills the line from home to `end` with pen width 2 w + 1; false, with nothing
// drawn, when any of it would fall outside the bitmap.
bool fillLine(const Canvas& canvas, PixelPoint end, int halfWidth, quint32 color)
{
    const PixelPoint start{FullMapCentre, FullMapCentre};
    if (end == start)
        return true; // QPainter strokes nothing for a line of length zero
    const int margin = halfWidth + 2;
    if (std::min(start.x, end.x) - margin < 0 || std::min(start.y, end.y) - margin < 0
        || std::max(start.x, end.x) + margin >= canvas.width || std::max(start.y, end.y) + margin >= canvas.height)
        return false;

    const QPointF p1(start.x, start.y), p2(end.x, end.y);
    const double offset = (2 * halfWidth + 1) / 2.0;
    const QLineF forward = strokeSide(p1, p2, offset);
    const QLineF backward = strokeSide(p2, p1, offset);
    // Corners: a and b along one side, from home to the end; c and d back along
    // the other. The long sides are exact; the short ones close the outline
    // across the ends, which the discs cover.
    const Point26 a = toGrid26(forward.p1()), b = toGrid26(forward.p2());
    const Point26 c = toGrid26(backward.p1()), d = toGrid26(backward.p2());
    const ScanEdge edges[4] = {scanEdge(a, b), scanEdge(b, c), scanEdge(c, d), scanEdge(d, a)};

    int top = canvas.height, bottom = -1;
    for (const ScanEdge& edge : edges)
        if (edge.top <= edge.bottom) {
            top = std::min(top, edge.top);
            bottom = std::max(bottom, edge.bottom);
        }
    for (int y = top; y <= bottom; ++y) {
        // The crossings of this row, left to right; between them the winding
        // (non-zero) says what is inside, as in QPainter's scan converter.
        struct Crossing {
            qint64 x;
            int winding;
        } crossings[4];
        int n = 0;
        for (const ScanEdge& edge : edges)
            if (y >= edge.top && y <= edge.bottom) {
                const Crossing cr{edge.x + qint64(y - edge.top) * edge.step, edge.winding};
                int i = n++;
                for (; i > 0 && cr.x < crossings[i - 1].x; --i)
                    crossings[i] = crossings[i - 1];
                crossings[i] = cr;
            }
        quint32* row = canvas.row(y);
        int x = 0, winding = 0;
        for (int i = 0; i < n; ++i) {
            const int current = int(crossings[i].x >> 16);
            if (winding != 0 && current > x)
                std::fill(row + x, row + current, color);
            x = current;
            winding += crossings[i].winding;
        }
    }
    fillDisc(canvas, start.x, start.y, halfWidth, color);
    fillDisc(canvas, end.x, end.y, halfWidth, color);
    return true;
}

} // namespace

PathPainter::PathPainter()
    : font_(FullMapFont()), metrics_(font_), markWidth_(metrics_.horizontalAdvance(QStringLiteral("Tx"))),
      sprites_(std::make_unique<PathSprites>())
{
}

PathPainter::~PathPainter() = default;

// Texts sit on an opaque box of the brush colour, their top 8 px above the end,
// in the map's own text colour: black, whatever the colour of the path.
void PathPainter::writeText(QPainter& p, const PathStyle& s, int weight, const QString& text) const
{
    p.setFont(font_);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(s.brushColor);
    const int t = metrics_.horizontalAdvance(text);
    p.drawText(textLeft(s.end, t, weight), s.end.y - 8 + metrics_.ascent(), text);
}

void PathPainter::paintPlain(QPainter& p, const PathStyle& s) const
{
    const PathPen pen = PathPenForWeight(s.weight);
    const QPen pathPen = linePen(s, pen);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pathPen);
    p.setBrush(s.brushColor);

    p.drawEllipse(QRect(s.end.x - 6, s.end.y - 6, 12, 12));

    if (!s.fullLegend && HasTxMark(s.label)) {
        writeText(p, s, pen.weight, QStringLiteral("Tx"));
        p.setPen(pathPen);
    }

    p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(s.end.x, s.end.y));

    if (s.fullLegend) {
        const PathLabelParts parts = SplitPathLabel(s.label);
        const QString legend = cutShortText(QStringLiteral(" ") + parts.firstWords + QStringLiteral(" "));
        writeText(p, s, pen.weight,
                  cutShortText(s.end.x < FullMapCentre ? legend + QStringLiteral(" ") + parts.mark
                                                       : parts.mark + QStringLiteral(" ") + legend));
    }
}

void PathPainter::paint(QPainter& p, const PathStyle& s) const
{
    Canvas canvas;
    if (!directCanvas(p, canvas) || s.penColor.alpha() != 255 || s.brushColor.alpha() != 255) {
        paintPlain(p, s);
        return;
    }
    const PathPen pen = PathPenForWeight(s.weight);
    const QRgb penRgb = s.penColor.rgb(), brushRgb = s.brushColor.rgb();
    // What the plain drawing would draw with: the painter's own hints, antialiasing off.
    const QPainter::RenderHints hints = p.renderHints() & ~QPainter::Antialiasing;
    auto plainSetup = [&] {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(linePen(s, pen));
        p.setBrush(s.brushColor);
    };

    const PathSprite* circle = sprites_->circle(pen.width(), penRgb, brushRgb, hints);
    if (circle && circle->copyTo(canvas, s.end.x, s.end.y)) {
        ++counts_.direct;
    } else {
        ++counts_.plain;
        plainSetup();
        p.drawEllipse(QRect(s.end.x - 6, s.end.y - 6, 12, 12));
    }

    if (!s.fullLegend && HasTxMark(s.label)) {
        const PathSprite* mark = sprites_->mark(brushRgb, hints, font_, metrics_);
        if (mark && mark->copyTo(canvas, textLeft(s.end, markWidth_, pen.weight), s.end.y - 8)) {
            ++counts_.direct;
        } else {
            ++counts_.plain;
            p.setRenderHint(QPainter::Antialiasing, false);
            writeText(p, s, pen.weight, QStringLiteral("Tx"));
        }
    }

    if (fillLine(canvas, s.end, pen.halfWidth, 0xFF000000u | penRgb)) {
        ++counts_.direct;
    } else {
        ++counts_.plain;
        plainSetup();
        p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(s.end.x, s.end.y));
    }

    if (s.fullLegend) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const PathLabelParts parts = SplitPathLabel(s.label);
        const QString legend = cutShortText(QStringLiteral(" ") + parts.firstWords + QStringLiteral(" "));
        writeText(p, s, pen.weight,
                  cutShortText(s.end.x < FullMapCentre ? legend + QStringLiteral(" ") + parts.mark
                                                       : parts.mark + QStringLiteral(" ") + legend));
    }
}

} // namespace kovrim
