#pragma once
// The sun command's marks on the 540 × 540 view: the poles, the date line on the
// equator and the sub-solar point. They are painted into the view's own bitmap
// only, so the full-size map, its undo backup and the magnifier never hold them,
// and the next renewal of the view from the full-size map wipes them out.

#include "geodesy/SunModel.h"

#include <QImage>

namespace kovrim {

/// Draws, in this order, the north-pole cross, the south-pole cross (blue lines
/// 4 px out each way), the date-line circle (blue outline, green fill, box ±4 px)
/// and the sub-solar circle (red outline, yellow fill, box ±6 px), all with
/// 1-pixel pens. Nothing is erased first: marks of earlier presses stay.
void DrawSunMarks(QImage& view, const SunPositions& marks);

} // namespace kovrim
