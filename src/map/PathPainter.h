#pragma once
// Drawing one path on the full-size map: the end circle, the line from home and
// the optional text beside the end.

#include "geodesy/MapGeometry.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <memory>

class QPainter;

namespace kovrim {

/// What a path label says beside its end.
struct PathLabelParts {
    /// The label up to, not including, the second character of code ≤ 32 after its
    /// first character (usually "grid call"); the whole label if there is none.
    QString firstWords;
    /// "Tx" when the label holds " Tx" anywhere (the other station transmitted).
    QString mark;
};
PathLabelParts SplitPathLabel(const QString& label);

/// Whether a label carries the "Tx" mark (" Tx" anywhere, case-sensitive).
bool HasTxMark(QStringView label);

/// Line width class of a path: weight (clamped to 1..10) → pen 3, 7 or 11 px.
struct PathPen {
    int weight = 1;    ///< clamped weight; also the gap between end point and text
    int halfWidth = 1; ///< w
    int width() const { return 2 * halfWidth + 1; }
};
PathPen PathPenForWeight(int weight);

/// The text font of the full-size map (never changed by the program).
QFont FullMapFont();

struct PathStyle {
    PixelPoint end;        ///< far end on the full-size map
    int weight = 3;        ///< before clamping
    QColor penColor;       ///< line and circle outline
    QColor brushColor;     ///< circle fill and text box
    QString label;         ///< the arrow legend
    bool fullLegend = false; ///< write the first words and the mark, not just the mark
};

class PathSprites;
class PathLegends;

/// Draws circle, short mark, line and full legend, in that order, on a painter
/// open on the full-size map. Nothing is clipped at the rim.
///
/// A spot batch draws a hundred thousand paths, and most of what QPainter does
/// for each is the same every time: the end circle and the "Tx" mark look alike
/// wherever they land, and a wide line is stroked as a general outline with
/// rounded ends. So `paint` copies the circle and the mark from small pictures
/// QPainter drew once (pixel for pixel what it draws in place), and fills the
/// body of the line itself, edge for edge as QPainter's scan converter fills it;
/// only the rounded ends are its own, discs of the pen's width. Full legends are
/// the same few thousand texts again and again: each is laid out once and, from
/// its second use on, copied from a picture of it (as far as it lies inside the
/// bitmap, pixels at the glyphs' edges blended over what lies below as QPainter
/// blends them). Circles, marks and lines that do not lie wholly inside the
/// bitmap, and texts whose picture cannot be made, are drawn by QPainter.
class PathPainter {
public:
    PathPainter();
    ~PathPainter();
    PathPainter(const PathPainter&) = delete;
    PathPainter& operator=(const PathPainter&) = delete;

    void paint(QPainter& painter, const PathStyle& style) const;
    /// The same path with QPainter alone: what `paint` must match, and what it
    /// falls back on near the edges of the bitmap.
    void paintPlain(QPainter& painter, const PathStyle& style) const;

    /// Circles, marks and lines `paint` drew itself, and those it left to QPainter.
    struct Counts {
        quint64 direct = 0;
        quint64 plain = 0;
    };
    const Counts& counts() const { return counts_; }

private:
    void writeText(QPainter& painter, const PathStyle& style, int weight, const QString& text) const;
    void writeText(QPainter& painter, const PathStyle& style, int weight, const QString& text, int width) const;

    QFont font_;
    QFontMetrics metrics_;
    int markWidth_;  ///< width of "Tx" in the map font
    std::unique_ptr<PathSprites> sprites_;
    std::unique_ptr<PathLegends> legends_;
    mutable Counts counts_;
};

} // namespace kovrim
