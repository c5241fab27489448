#pragma once
// One frame of the time view: the full-size map with the spots of a time window
// drawn on it as a batch ("go") draws them, optionally coloured by band and over
// the grayline of the window's end, and the station markers the batch would
// leave. No window is needed; the time view, kovrim-render and the tests all
// draw through it.
//
// With the grayline off and file colours, a frame is, pixel for pixel and marker
// for marker, the map a batch draws on the same background from a file holding
// exactly the window's spots in file order: the end pixels and widths are the
// batch's own (SpotTable), the arrows are drawn by the same PathPainter, and the
// markers are placed under the same rule (one per station and place, the last).

#include "map/Grayline.h"
#include "map/PathPainter.h"
#include "platform/Colours.h"
#include "timeview/SpotTable.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kovrim {

struct FrameOptions {
    bool byBand = false;      ///< paths and markers in their band's colour, not their file's
    bool grayline = true;     ///< shade the map by the sun's altitude at the window's end
    bool terminator = false;  ///< with the grayline: mark the sunrise/sunset line
    bool legend = false;      ///< write "grid call" beside each end, as "Legend" does
    std::vector<std::int16_t> hiddenBands; ///< band codes left out of the frame
    bool hidden(std::int16_t band) const;
};

/// A station marker as the batch leaves it (view pixels, see MarkerList), with
/// the spot it stands for, whose label is its tooltip (SpotTable::label).
struct FrameMarker {
    int left = 0;
    int top = 0;
    int size = 0;
    platform::ColorRef color = 0;
    const SpotRow* spot = nullptr;
};

struct Frame {
    QImage map;                       ///< 1158 × 1158, Format_RGB32
    std::vector<FrameMarker> markers; ///< oldest first
    std::int64_t from = 0;            ///< the window, from <= t < to (UTC seconds)
    std::int64_t to = 0;
    int spotCount = 0;                ///< spots drawn
    std::vector<std::int16_t> bands;  ///< bands of the spots drawn, ascending
    std::optional<SolarPosition> sun; ///< the sun the grayline was drawn for
};

class FrameRenderer {
public:
    /// `background` is the full-size map the frames are drawn on (as loaded by
    /// MapCanvas::loadBackground) and `brush` its end-circle colour. The table
    /// must outlive the renderer.
    FrameRenderer(const SpotTable& table, QImage background, QColor brush);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    const SpotTable& table() const { return table_; }
    const QImage& background() const { return background_; }

    /// Draws the window from <= t < to into `frame`, reusing its picture.
    void render(std::int64_t from, std::int64_t to, const FrameOptions& options, Frame& frame);
    Frame render(std::int64_t from, std::int64_t to, const FrameOptions& options);

private:
    const SpotTable& table_;
    QImage background_;
    QColor brush_;
    PathPainter painter_;
    std::unique_ptr<GraylineGeometry> geometry_; // made at the first grayline frame
    std::vector<const SpotRow*> spots_;          // reused from frame to frame
};

/// The frame's caption: "2018-03-04 06:00 UTC" for the window's end.
QString FrameTimeText(std::int64_t utcSeconds);
/// The window's length as the time bar names it ("10 min", "1 h", "all").
QString WindowLengthText(std::int64_t seconds);

/// Writes the frame's time and spot count in the top left corner of `area` and,
/// when `byBand`, the key of the bands drawn in its top right corner, scaled to
/// the area (which shows the full-size map).
void PaintFrameCaption(QPainter& painter, const QRectF& area, const Frame& frame, bool byBand);

/// The frame as saved: its map with the markers and the caption drawn on it.
QImage ComposeFrame(const Frame& frame, bool byBand);

} // namespace kovrim
