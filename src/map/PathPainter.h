#pragma once
// Drawing one path on the full-size map: the end circle, the line from home and
// the optional text beside the end.

#include "geodesy/MapGeometry.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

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

/// Draws circle, short mark, line and full legend, in that order, on a painter
/// open on the full-size map. Nothing is clipped at the rim. Keeps the font and its
/// metrics, so that a batch of paths does not look them up once per path.
class PathPainter {
public:
    PathPainter();
    void paint(QPainter& painter, const PathStyle& style) const;

private:
    QFont font_;
    QFontMetrics metrics_;
};

} // namespace kovrim
