#include "PathPainter.h"

#include "geodesy/Constants.h"
#include "geodesy/Locator.h"
#include "platform/Text.h"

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
#include <unordered_map>
#include <vector>

namespace kovrim {

namespace {

// The length of a label's first words: up to the second character of code ≤ 32
// after its first character, or the whole label.
qsizetype firstWordsLength(QStringView label)
{
    int found = 0;
    for (qsizetype i = 1; i < label.size(); ++i) {
        if (label.at(i).unicode() <= 32 && ++found == 2)
            return i;
    }
    return label.size();
}

} // namespace

PathLabelParts SplitPathLabel(const QString& label)
{
    PathLabelParts parts;
    parts.firstWords = label.left(firstWordsLength(label));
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

// What QPainter's raster engine does to an RGB32 pixel under a glyph's edge: the
// colour scaled by the coverage over the pixel below scaled by the rest,
// each channel rounded as its byte multiplication rounds it.
quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

} // namespace

/// A drawing QPainter made once, reduced to the pixels it set, and copied to
/// wherever the same drawing lands again. Most pixels are set wholly and are
/// copied as they are; a pixel at a glyph's edge that lies outside the text's
/// box is blended into what lay below, and is blended the same way again where
/// the drawing lands. Only drawings whose every pixel is one or the other qualify.
class PathSprite {
public:
    /// Draws with `draw` on pictures of several backgrounds (black, white and two
    /// mixed colours) and keeps the pixels that came out the same on all, and
    /// those that came out as the one blend of a colour over each background;
    /// `anchor` is the point the drawing is placed by.
    template <class Draw>
    static std::optional<PathSprite> make(QSize size, QPoint anchor, QPainter::RenderHints hints, Draw draw)
    {
        // One picture, its backgrounds stacked one below the other, drawn on by
        // one painter: `draw` places the drawing by the anchor it is given.
        constexpr int n = 4;
        const QRgb backgrounds[n] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(37, 180, 90), qRgb(200, 70, 141)};
        QImage image(size.width(), n * size.height(), QImage::Format_RGB32);
        for (int i = 0; i < n; ++i)
            for (int y = 0; y < size.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(i * size.height() + y));
                std::fill(row, row + size.width(), backgrounds[i]);
            }
        auto row = [&](int i, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(i * size.height() + y)); };
        // Black and white tell the pixels set from those blended; the mixed
        // colours are drawn on only when there are blended pixels to check.
        int drawn = 2;
        {
            QPainter p(&image);
            p.setRenderHints(p.renderHints(), false);
            p.setRenderHints(hints);
            for (int i = 0; i < drawn; ++i)
                draw(p, anchor + QPoint(0, i * size.height()));
            bool blends = false;
            for (int y = 0; y < size.height() && !blends; ++y) {
                const QRgb *overBlack = row(0, y), *overWhite = row(1, y);
                for (int x = 0; x < size.width() && !blends; ++x)
                    blends = overBlack[x] != overWhite[x] && (overBlack[x] != backgrounds[0] || overWhite[x] != backgrounds[1]);
            }
            if (blends) {
                for (int i = drawn; i < n; ++i)
                    draw(p, anchor + QPoint(0, i * size.height()));
                drawn = n;
            }
        }
        PathSprite sprite;
        sprite.pixels_.reserve(std::size_t(size.width()) * std::size_t(size.height()) / 2);
        for (int y = 0; y < size.height(); ++y) {
            const QRgb* rows[n];
            for (int i = 0; i < n; ++i)
                rows[i] = row(std::min(i, drawn - 1), y);
            const bool checked = drawn == n;
            for (int x = 0; x < size.width(); ++x) {
                const QRgb overBlack = rows[0][x], overWhite = rows[1][x];
                if (overBlack == backgrounds[0] && overWhite == backgrounds[1]
                    && (!checked || (rows[2][x] == backgrounds[2] && rows[3][x] == backgrounds[3])))
                    continue; // untouched
                const bool same =
                    overBlack == overWhite && (!checked || (rows[2][x] == overBlack && rows[3][x] == overBlack));
                if (x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1)
                    return std::nullopt; // the picture was too small for the drawing
                const int dx = x - anchor.x(), dy = y - anchor.y();
                sprite.left_ = std::min(sprite.left_, dx);
                sprite.right_ = std::max(sprite.right_, dx);
                sprite.top_ = std::min(sprite.top_, dy);
                sprite.bottom_ = std::max(sprite.bottom_, dy);
                if (!same) {
                    // Over black the blend leaves the scaled colour alone, over
                    // white that plus the share left to the background.
                    const int rest = qRed(overWhite) - qRed(overBlack);
                    if (rest < 0 || rest > 255 || qGreen(overWhite) - qGreen(overBlack) != rest
                        || qBlue(overWhite) - qBlue(overBlack) != rest)
                        return std::nullopt;
                    const Blend blend{dx, dy, (quint32(255 - rest) << 24) | (overBlack & 0xFFFFFFu), quint32(rest)};
                    for (int i = 0; i < drawn; ++i)
                        if (blend.over(backgrounds[i]) != rows[i][x])
                            return std::nullopt; // some other mixing: depends on what lies below in ways not known here
                    sprite.blends_.push_back(blend);
                    continue;
                }
                const bool extends = !sprite.spans_.empty() && sprite.spans_.back().dy == dy
                                     && sprite.spans_.back().dx + sprite.spans_.back().length == dx;
                if (extends) {
                    ++sprite.spans_.back().length;
                } else {
                    sprite.spans_.push_back({dx, dy, 1, int(sprite.pixels_.size())});
                }
                sprite.pixels_.push_back(overBlack);
            }
        }
        sprite.index();
        return sprite;
    }

    /// Copies the pixels with the anchor at (x, y); false, with nothing copied,
    /// when they would not all land inside the bitmap. With `clip` those that
    /// land inside are copied and the rest left out, as QPainter leaves out what
    /// it draws beyond the bitmap.
    bool copyTo(const Canvas& c, int x, int y, bool clip = false) const
    {
        if (spans_.empty() && blends_.empty())
            return true;
        const bool inside = x + left_ >= 0 && y + top_ >= 0 && x + right_ < c.width && y + bottom_ < c.height;
        if (!inside && !clip)
            return false;
        for (const Span& s : spans_) {
            const int row = y + s.dy;
            int from = 0, to = s.length; // the part of the span inside the bitmap
            if (!inside) {
                if (row < 0 || row >= c.height)
                    continue;
                from = std::max(0, -(x + s.dx));
                to = std::min(s.length, c.width - (x + s.dx));
                if (from >= to)
                    continue;
            }
            quint32* out = c.row(row) + x + s.dx;
            if (palette_.empty()) {
                std::memcpy(out + from, pixels_.data() + s.first + from, std::size_t(to - from) * sizeof(QRgb));
            } else {
                const quint8* in = indices_.data() + s.first;
                for (int i = from; i < to; ++i)
                    out[i] = palette_[in[i]];
            }
        }
        for (const Blend& b : blends_) {
            const int px = x + b.dx, py = y + b.dy;
            if (inside || (px >= 0 && py >= 0 && px < c.width && py < c.height)) {
                quint32& pixel = c.row(py)[px];
                pixel = b.over(pixel);
            }
        }
        return true;
    }

    /// Memory held by the pictures, in bytes.
    std::size_t bytes() const
    {
        return sizeof(PathSprite) + spans_.capacity() * sizeof(Span) + pixels_.capacity() * sizeof(QRgb)
               + indices_.capacity() + palette_.capacity() * sizeof(QRgb) + blends_.capacity() * sizeof(Blend);
    }

private:
    // A text's picture holds rarely more than two hundred colours: its box, its
    // ink and the shades between. Kept as bytes into a table of them, it takes
    // about a third of the room.
    void index()
    {
        std::vector<QRgb> palette;
        std::vector<quint8> indices(pixels_.size());
        // Colours found so far, by a hash of the colour (open addressing).
        std::array<int, 1024> seen;
        seen.fill(-1);
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            const QRgb c = pixels_[i];
            if (i > 0 && pixels_[i - 1] == c) {
                indices[i] = indices[i - 1]; // most of a row is the box
                continue;
            }
            std::size_t h = (c * 0x9E3779B1u) >> 22;
            while (seen[h] >= 0 && palette[std::size_t(seen[h])] != c)
                h = (h + 1) % seen.size();
            if (seen[h] < 0) {
                if (palette.size() == 256) {
                    pixels_.shrink_to_fit(); // too many: kept as they are
                    return;
                }
                seen[h] = int(palette.size());
                palette.push_back(c);
            }
            indices[i] = quint8(seen[h]);
        }
        palette.shrink_to_fit();
        palette_ = std::move(palette);
        indices_ = std::move(indices);
        std::vector<QRgb>().swap(pixels_);
        spans_.shrink_to_fit();
        blends_.shrink_to_fit();
    }

    struct Span {
        int dx, dy, length, first;
    };
    struct Blend {
        int dx, dy;
        quint32 colour; ///< the colour scaled by its coverage, coverage as alpha
        quint32 rest;   ///< 255 − coverage: what is left of the pixel below
        quint32 over(quint32 below) const { return colour + byteMul(below, rest); }
    };
    std::vector<Span> spans_;
    std::vector<QRgb> pixels_;    // as they are, or
    std::vector<quint8> indices_; // as places in
    std::vector<QRgb> palette_;
    std::vector<Blend> blends_;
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
                            PathSprite::make(QSize(side, side), anchor, hints, [&](QPainter& p, QPoint at) {
                                p.setRenderHint(QPainter::Antialiasing, false);
                                p.setPen(qpen);
                                p.setBrush(QColor(brush));
                                p.drawEllipse(QRect(at.x() - 6, at.y() - 6, 12, 12));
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
        marks_.push_back({brush, hints, PathSprite::make(size, anchor, hints, [&](QPainter& p, QPoint at) {
                              drawBoxedText(p, at, text, brush, font, metrics);
                          })});
        return marks_.back().sprite ? &*marks_.back().sprite : nullptr;
    }

    /// A text of advance `width` on an opaque box of the brush colour, anchored
    /// at the left end of the box's top row (as writeText places it).
    static std::optional<PathSprite> text(const QString& text, int width, QRgb brush, QPainter::RenderHints hints,
                                          const QFont& font, const QFontMetrics& metrics)
    {
        // Room around the box for what a glyph draws beyond it; a text that needs
        // more is left to QPainter.
        const int margin = metrics.height();
        const QPoint anchor(margin, margin);
        const QSize size(width + 2 * margin, 3 * margin);
        return PathSprite::make(size, anchor, hints, [&](QPainter& p, QPoint at) {
            drawBoxedText(p, at, text, brush, font, metrics);
        });
    }

private:
    /// A text on an opaque box of the brush colour, the box's top left at `at`,
    /// as writeText draws it on the map.
    static void drawBoxedText(QPainter& p, QPoint at, const QString& text, QRgb brush, const QFont& font,
                              const QFontMetrics& metrics)
    {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(font);
        p.setPen(Qt::black);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(QColor(brush));
        p.drawText(at.x(), at.y() + metrics.ascent(), text);
    }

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

/// The full legends of a map, one entry for each station's first words, mark,
/// side of home, box colour and hints: the text, its width and, from the second
/// time it is written on, its picture. A batch writes the same few thousand
/// legends again and again; each is laid out and drawn by QPainter once or twice
/// and copied after that. The cache is bounded: a batch of ever new stations
/// pushes the oldest entries out and draws each text as QPainter would anyway.
class PathLegends {
public:
    struct Key {
        QStringView words; ///< the label's first words
        bool mark = false; ///< the label carries " Tx"
        bool left = false; ///< the end lies left of home: the text ends before it
        QRgb brush = 0;
        QPainter::RenderHints hints;
    };
    struct Entry {
        QString text;  ///< exactly what the plain drawing writes
        int width = 0; ///< its advance in the map font
        int uses = 0;
        bool tried = false; ///< a picture was made, or could not be
        std::optional<PathSprite> sprite;
    };

    /// The entry for `key`, made when it is not there; stays valid until the next call.
    Entry& find(const Key& key, const QFont& font, const QFontMetrics& metrics)
    {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            while (!order_.empty() && (entries_.size() >= MaxEntries || bytes_ > MaxBytes))
                evictOldest();
            OwnedKey owned{key.words.toString(), key.mark, key.left, key.brush, key.hints};
            Entry entry;
            entry.text = legendText(key.words, key.mark, key.left);
            entry.width = metrics.horizontalAdvance(entry.text);
            it = entries_.emplace(owned, std::move(entry)).first;
            order_.push_back(std::move(owned));
        }
        Entry& e = it->second;
        // A text written only once is not worth a picture: it is made the second time.
        if (++e.uses >= 2 && !e.tried) {
            e.tried = true;
            e.sprite = PathSprites::text(e.text, e.width, key.brush, key.hints, font, metrics);
            if (e.sprite)
                bytes_ += e.sprite->bytes();
        }
        return e;
    }

    /// The legend the plain drawing writes for a label's first words and mark:
    /// the words between blanks, then the mark after them left of home and
    /// before them right of it, each step cut to MaxShortText bytes.
    static QString legendText(QStringView words, bool mark, bool left)
    {
        QString spaced;
        spaced.reserve(words.size() + 2);
        spaced.append(u' ').append(words).append(u' ');
        const QString cut = cutShortText(spaced);
        const QString markText = mark ? QStringLiteral("Tx") : QString();
        return cutShortText(left ? cut + QStringLiteral(" ") + markText : markText + QStringLiteral(" ") + cut);
    }


private:
    // Bounds: entries, and the memory their pictures hold (a legend's picture
    // takes one to two kB).
    static constexpr std::size_t MaxEntries = 1 << 14;
    static constexpr std::size_t MaxBytes = std::size_t(16) << 20;

    struct OwnedKey {
        QString words;
        bool mark = false;
        bool left = false;
        QRgb brush = 0;
        QPainter::RenderHints hints;
    };
    struct Hash {
        using is_transparent = void;
        static std::size_t of(QStringView words, bool mark, bool left, QRgb brush, QPainter::RenderHints hints)
        {
            std::size_t h = qHash(words);
            h ^= (std::size_t(brush) << 3 | std::size_t(mark) << 1 | std::size_t(left)) + 0x9E3779B97F4A7C15u + (h << 6)
                 + (h >> 2);
            return h ^ (std::size_t(hints.toInt()) * 0xBF58476D1CE4E5B9u);
        }
        std::size_t operator()(const Key& k) const { return of(k.words, k.mark, k.left, k.brush, k.hints); }
        std::size_t operator()(const OwnedKey& k) const { return of(k.words, k.mark, k.left, k.brush, k.hints); }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return a.mark == b.mark && a.left == b.left && a.brush == b.brush && a.hints == b.hints
                   && QStringView(a.words) == QStringView(b.words);
        }
    };

    void evictOldest()
    {
        const auto it = entries_.find(order_.front());
        if (it != entries_.end()) {
            if (it->second.sprite)
                bytes_ -= it->second.sprite->bytes();
            entries_.erase(it);
        }
        order_.pop_front();
    }

    std::unordered_map<OwnedKey, Entry, Hash, Equal> entries_;
    std::deque<OwnedKey> order_; // oldest first
    std::size_t bytes_ = 0;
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
      sprites_(std::make_unique<PathSprites>()), legends_(std::make_unique<PathLegends>())
{
}

PathPainter::~PathPainter() = default;

// Texts sit on an opaque box of the brush colour, their top 8 px above the end,
// in the map's own text colour: black, whatever the colour of the path.
void PathPainter::writeText(QPainter& p, const PathStyle& s, int weight, const QString& text) const
{
    writeText(p, s, weight, text, metrics_.horizontalAdvance(text));
}

void PathPainter::writeText(QPainter& p, const PathStyle& s, int weight, const QString& text, int width) const
{
    p.setFont(font_);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(s.brushColor);
    p.drawText(textLeft(s.end, width, weight), s.end.y - 8 + metrics_.ascent(), text);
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
            writeText(p, s, pen.weight, QStringLiteral("Tx"), markWidth_);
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
        // The text follows from the label's first words, its mark and the side of
        // home alone, so it is looked up by them, without making it again.
        const QStringView label(s.label);
        const PathLegends::Key key{label.left(firstWordsLength(label)), HasTxMark(label), s.end.x < FullMapCentre,
                                   brushRgb, hints};
        const PathLegends::Entry& legend = legends_->find(key, font_, metrics_);
        // A text that reaches beyond the bitmap is copied as far as it lies inside,
        // as QPainter draws it: the stations at the rim of the map are many.
        if (legend.sprite
            && legend.sprite->copyTo(canvas, textLeft(s.end, legend.width, pen.weight), s.end.y - 8, true)) {
            ++counts_.direct;
        } else {
            ++counts_.plain;
            p.setRenderHint(QPainter::Antialiasing, false);
            writeText(p, s, pen.weight, legend.text, legend.width);
        }
    }
}

} // namespace kovrim
