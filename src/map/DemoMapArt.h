#pragma once
// Plain background pictures: the blank map disc shown when no background can be
// had, and a graticule map around a home position (the benchmarks draw on it; the
// real map backgrounds come from MapGenerator). Both are drawn light and low in
// contrast, so that the dark arrows, markers and labels painted on top of them
// stay easy to read.

#include <QImage>

namespace kovrim {

/// The blank fallback background: a 1158 × 1158 picture with a light disc of
/// radius 540 px around (579, 579) and a faint rim line; the margin outside the
/// disc is plain white. No geography at all, so it fits every home and radius.
QImage MakeBlankMapDisc();

/// An azimuthal-equidistant background centred on home, 1158 × 1158 with the rim
/// 540 px out, matching the pixel geometry of ProjectToFullMap:
/// meridians and parallels (every 10° on the large maps, finer on the small ones),
/// range rings with small km labels, the rim, and N/E/S/W outside the rim.
///
/// @param latMe, lonMe  home position, degrees (north and east positive)
/// @param mapRadiusKm   great-circle distance shown at the rim, km, > 0 (20000 shows the whole earth)
QImage MakeGraticuleMap(long double latMe, long double lonMe, long double mapRadiusKm);

} // namespace kovrim
