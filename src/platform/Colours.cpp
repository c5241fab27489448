/*
 * Converts between the 0x00BBGGRR colour word and QColor. Of the system colours, only the inactive
 * caption gets a fixed grey-blue; every other one gets the palette's window colour.
 */
#include "Colours.h"

#include <QApplication>
#include <QPalette>

namespace kovrim::platform {

QColor toQColor(ColorRef color)
{
    if (color & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        if (color == InactiveCaptionColor)
            return QColor(191, 205, 219);
        return palette.color(QPalette::Window);
    }
    // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

ColorRef fromQColor(const QColor& color)
{
    return ColorRef(color.red()) | (ColorRef(color.green()) << 8) | (ColorRef(color.blue()) << 16);
}

} // namespace kovrim::platform
