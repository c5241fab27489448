#pragma once
// The marker circles of the magnifier. A crowded spot batch can put thousands of
// markers into the magnified area, so the circles are plain records painted by
// `Panel1` and `Image1` rather than one widget each.

#include "platform/Colours.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;

namespace kovrim {

struct MagnifierShape {
    int left = 0;   ///< `Panel1` pixels, top-left corner of the circle's square
    int top = 0;    ///< `Panel1` pixels
    int width = 0;  ///< pixels, 2 × half width
    int height = 0; ///< pixels, 2 × half height
    platform::ColorRef color = 0; ///< fill, 0x00BBGGRR; the outline is black, one pixel
    int tag = 0;    ///< number of circles before it when it was added: 0, 1, 2, …
    QString hint;   ///< the marker's label, at most 255 UTF-8 bytes, CR LF line breaks

    QRect rect() const { return QRect(left, top, width, height); }
};

/// Owning list of the circles, oldest first; erasing an entry removes its circle.
using MagnifierShapeList = std::vector<MagnifierShape>;

/// Paints the circles; the painter is set up in `Panel1` pixels.
void paintMagnifierShapes(QPainter& painter, const MagnifierShapeList& shapes);

/// The topmost (newest) circle whose square holds the point (`Panel1` pixels), or null.
const MagnifierShape* magnifierShapeAt(const MagnifierShapeList& shapes, QPoint panelPoint);

/// The hint as its tooltip shows it: plain text, one line per line, never read as markup.
QString magnifierShapeTooltip(const MagnifierShape& shape);

} // namespace kovrim
