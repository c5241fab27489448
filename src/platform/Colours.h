#pragma once
// Colours as Kovrim keeps them in its settings and drawing code, and their Qt
// form.

#include <QColor>
#include <QtGlobal>

namespace kovrim::platform {

/// Colours are held as 0x00BBGGRR, red in the low byte; values with the top bit
/// set are system colours.
using ColorRef = quint32;
inline constexpr ColorRef FormBackgroundColor = 0x8000001Fu;
inline constexpr ColorRef InactiveCaptionColor = 0x80000003u;
/// The colour as Qt knows it; system colours come from the application palette.
QColor toQColor(ColorRef color);
/// The 0x00BBGGRR value of an ordinary colour.
ColorRef fromQColor(const QColor& color);

} // namespace kovrim::platform
