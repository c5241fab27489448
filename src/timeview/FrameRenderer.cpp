/*
 * Draws time-view frames. FrameRenderer copies its background into the frame's reused picture and,
 * when asked, shades the grayline for the sun at the window's end. It then takes the window's
 * spots from the SpotTable, sorts them by file and line, and draws each path with one shared
 * PathPainter. While drawing it keeps only the newest marker for each station key and position,
 * and it notes which bands appeared. The free functions format the caption texts, paint the
 * caption and band key scaled to any area, and compose a saved frame from the map, its markers and
 * the caption.
 */
#include "FrameRenderer.h"

#include "geodesy/Constants.h"
#include "geodesy/MapGeometry.h"
#include "map/MapExport.h"
#include "map/MarkerList.h"
#include "spots/SpotFileColours.h"
#include "timeview/BandPalette.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kovrim {

namespace {

// Half a marker's side in view pixels: the marker's top-left is the end pixel minus this, so its
// side is 6.
constexpr int MarkerHalfSize = 3; // as the batch places them

platform::ColorRef colorRefOf(QRgb rgb)
{
    // Packs red into the low byte, green into the next byte and blue into bits 16..23; qRgb(255,
    // 128, 0) gives 0x80FF.
    return platform::ColorRef(qRed(rgb)) | platform::ColorRef(qGreen(rgb)) << 8 | platform::ColorRef(qBlue(rgb)) << 16;
}

/// MarkerList::MarkerKey of the spot's label, built from the table's texts: the
/// first eight bytes of "grid call[ Tx]\r\n…", a..z upper-cased (the texts are).
struct StationPlace {
    // Only the first `length` bytes count, but the hash reads all eight, so unused bytes must be
    // zero.
    char key[8];
    std::uint8_t length;
    int left;
    int top;
    bool operator==(const StationPlace& o) const
    {
        // Compares only the meaningful key bytes, plus the marker's top-left position.
        return length == o.length && left == o.left && top == o.top && std::memcmp(key, o.key, length) == 0;
    }
};
struct StationPlaceHash {
    std::size_t operator()(const StationPlace& p) const noexcept
    {
        std::uint64_t k = 0;
        std::memcpy(&k, p.key, sizeof k);
        // Mixes the eight key bytes as one 64-bit word with left in the upper 32 bits and top in
        // the lower 32.
        std::uint64_t h = k * 0x9E3779B97F4A7C15u ^ (std::uint64_t(std::uint32_t(p.left)) << 32 | std::uint32_t(p.top));
        h ^= h >> 29;
        return std::size_t(h * 0xBF58476D1CE4E5B9u ^ p.length);
    }
};

} // namespace

// Linear scan of the list; a band listed twice does no harm.
bool FrameOptions::hidden(std::int16_t band) const
{
    return std::find(hiddenBands.begin(), hiddenBands.end(), band) != hiddenBands.end();
}

FrameRenderer::FrameRenderer(const SpotTable& table, QImage background, QColor brush)
    : table_(table), background_(std::move(background)), brush_(brush)
{
    // Converting once means every frame can copy the background as flat bytes into a picture of
    // the same format.
    if (background_.format() != QImage::Format_RGB32)
        background_ = background_.convertToFormat(QImage::Format_RGB32);
}

FrameRenderer::~FrameRenderer() = default;

// Allocates a fresh Frame on each call; the other overload reuses the caller's picture.
Frame FrameRenderer::render(std::int64_t from, std::int64_t to, const FrameOptions& options)
{
    Frame frame;
    render(from, to, options, frame);
    return frame;
}

void FrameRenderer::render(std::int64_t from, std::int64_t to, const FrameOptions& options, Frame& frame)
{
    // A reused frame still holds the previous window's results, so every output is reset first.
    frame.from = from;
    frame.to = to;
    frame.markers.clear();
    frame.bands.clear();
    frame.spotCount = 0;
    frame.sun.reset();

    // A copy into the frame's own picture, which stays allocated from frame to frame.
    if (frame.map.size() != background_.size() || frame.map.format() != background_.format())
        frame.map = QImage(background_.size(), background_.format());
    // Size and format match the background, so sizeInBytes covers the whole picture, row padding
    // included.
    std::memcpy(frame.map.bits(), background_.constBits(), std::size_t(background_.sizeInBytes()));

    if (options.grayline) {
        // Built on the first grayline frame only; home and radius come from the table, which the
        // renderer never changes.
        if (!geometry_)
            geometry_ = std::make_unique<GraylineGeometry>(table_.homeLat(), table_.homeLon(), table_.mapRadiusKm());
        // The grayline shows the sun at the window's end, not its start.
        frame.sun = SunAt(static_cast<long double>(to));
        GraylineOptions shade;
        shade.drawTerminator = options.terminator;
        shade.markSubSolarPoint = true;
        ShadeGrayline(frame.map, *geometry_, *frame.sun, shade);
    }

    // The batch draws the files one after the other, each in its line order.
    spots_.clear();
    // Hidden bands are dropped before sorting, so spotCount counts only the spots drawn.
    for (const SpotRow& row : table_.window(from, to))
        if (!options.hidden(row.band))
            spots_.push_back(&row);
    // A file and line pair is unique to one row, so this order is fully determined even though the
    // sort is not stable.
    std::sort(spots_.begin(), spots_.end(), [](const SpotRow* a, const SpotRow* b) {
        return a->file != b->file ? a->file < b->file : a->line < b->line;
    });
    frame.spotCount = int(spots_.size());

    // One flag per int16 code, indexed through uint16: −1 lands at 65535 and NoBand at 32768. This
    // takes 64 KiB of stack.
    bool bandSeen[1 << 16] = {};
    // Maps a station key and position to the index in `placed` of its newest marker.
    std::unordered_map<StationPlace, std::size_t, StationPlaceHash> lastAt;
    lastAt.reserve(spots_.size());
    std::vector<FrameMarker> placed;
    placed.reserve(spots_.size());
    // alive[i] turns false once a later spot takes the same key and position.
    std::vector<bool> alive;
    alive.reserve(spots_.size());

    QPainter painter(&frame.map);
    PathStyle style;
    style.brushColor = brush_;
    style.fullLegend = options.legend;
    std::string target;
    for (const SpotRow* row : spots_) {
        bandSeen[std::uint16_t(row->band)] = true;
        const SpotFileColours fileColours = ColoursOfSpotFile(row->file);
        // In band mode the path and marker share the band colour; otherwise each takes its file's
        // own colour.
        const platform::ColorRef pathColour = options.byBand ? colorRefOf(BandColour(row->band)) : fileColours.path;
        const platform::ColorRef markerColour = options.byBand ? pathColour : fileColours.marker;

        // The label as far as the drawing reads it: its first words and the "Tx" mark.
        target.clear();
        table_.appendTarget(*row, target);
        target.append("\r\n");

        // The marker: the batch keeps one per station (by the label's first eight
        // bytes) and place, the newest.
        const PixelPoint end{row->endX, row->endY};
        const PixelPoint at = FullMapToView(end);
        // Value-initialised so the bytes past `length` are zero for the hash.
        StationPlace key{};
        // "JO22 PA0X\r\n" gives the key "JO22 PA0". A shorter target falls back to at most eight
        // bytes of MarkerList::MarkerKey of the full label.
        if (target.size() >= 8) {
            std::memcpy(key.key, target.data(), 8);
            key.length = 8;
        } else {
            const QByteArray full = MarkerList::MarkerKey(table_.label(*row));
            key.length = std::uint8_t(std::min<qsizetype>(full.size(), 8));
            std::memcpy(key.key, full.constData(), key.length);
        }
        key.left = at.x - MarkerHalfSize;
        key.top = at.y - MarkerHalfSize;
        // If spots 0 and 5 share a key, the second call marks alive[0] false and points the entry
        // at 5.
        const auto [it, added] = lastAt.try_emplace(key, placed.size());
        if (!added) {
            alive[it->second] = false;
            it->second = placed.size();
        }
        placed.push_back(FrameMarker{key.left, key.top, 2 * MarkerHalfSize, markerColour, row});
        alive.push_back(true);

        style.end = end;
        style.weight = row->weight;
        style.penColor = platform::toQColor(pathColour);
        // The label passed to the painter keeps the trailing "\r\n".
        style.label = QString::fromLatin1(target.data(), qsizetype(target.size()));
        painter_.paint(painter, style);
    }
    // Painting must end before the picture is handed on.
    painter.end();

    // Surviving markers keep the order their spots were drawn in.
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (alive[i])
            frame.markers.push_back(placed[i]);
    // Walking the table's ascending band list keeps frame.bands ascending and limited to bands
    // drawn.
    for (const std::int16_t band : table_.bands())
        if (bandSeen[std::uint16_t(band)])
            frame.bands.push_back(band);
}

QString FrameTimeText(std::int64_t utcSeconds)
{
    // 0 gives "1970-01-01 00:00 UTC".
    return QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
           QStringLiteral(" UTC");
}

QString WindowLengthText(std::int64_t seconds)
{
    // Zero or a negative length names the whole span.
    if (seconds <= 0)
        return QStringLiteral("all");
    // 7200 gives "2 h" and 5400 gives "90 min"; 90 truncates to "1 min".
    if (seconds % 3600 == 0)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 min").arg(seconds / 60);
}

void PaintFrameCaption(QPainter& painter, const QRectF& area, const Frame& frame, bool byBand)
{
    // Sized for the full-size map and scaled with it, so a saved frame and the
    // window show the same caption.
    const qreal scale = area.width() / FullMapSize;
    painter.save();
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    const QStringList lines{FrameTimeText(frame.to), frame.spotCount == 1 ? QStringLiteral("1 spot")
                                                                           : QStringLiteral("%1 spots").arg(frame.spotCount)};
    qreal width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const qreal lineHeight = metrics.height();
    // The box sits 8 pixels in from the corner, with 8 pixels of padding at the sides and 5 at the
    // top and bottom.
    const QRectF box(8, 8, width + 16, lineHeight * lines.size() + 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(box.left() + 8, box.top() + 5 + metrics.ascent() + i * lineHeight), lines[i]);

    if (byBand && !frame.bands.empty()) {
        qreal keyWidth = 0;
        for (const std::int16_t band : frame.bands)
            keyWidth = std::max(keyWidth, metrics.horizontalAdvance(BandName(band)));
        const qreal swatch = lineHeight * 0.7;
        // The key's right edge is 8 pixels in from the full map's right; its width adds 8 left, 8
        // between swatch and text, and 8 right.
        const QRectF key(FullMapSize - 8 - (keyWidth + swatch + 24), 8, keyWidth + swatch + 24,
                         lineHeight * qreal(frame.bands.size()) + 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.drawRoundedRect(key, 6, 6);
        for (std::size_t i = 0; i < frame.bands.size(); ++i) {
            const qreal top = key.top() + 5 + qreal(i) * lineHeight;
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(QColor::fromRgb(BandColour(frame.bands[i])));
            // The swatch is centred vertically within its text line.
            painter.drawRect(QRectF(key.left() + 8, top + (lineHeight - swatch) / 2, swatch, swatch));
            painter.drawText(QPointF(key.left() + 16 + swatch, top + metrics.ascent()), BandName(frame.bands[i]));
        }
    }
    // Undoes the translation, scale, hints, font, pen and brush for the caller.
    painter.restore();
}

QImage ComposeFrame(const Frame& frame, bool byBand)
{
    MarkerList markers;
    for (const FrameMarker& m : frame.markers)
        markers.CreateMarker(m.left + m.size / 2, m.top + m.size / 2, m.size / 2, m.color, QString());
    QImage picture = ComposeMapPicture(frame.map, markers);
    QPainter painter(&picture);
    // The caption spans the whole picture, so its scale is the picture's width over FullMapSize.
    PaintFrameCaption(painter, QRectF(picture.rect()), frame, byBand);
    return picture;
}

} // namespace kovrim
