#include "SunMarks.h"

#include "platform/Colours.h"

#include <QPainter>

namespace kovrim {

namespace {
constexpr platform::ColorRef Blue = 0xFF0000;
constexpr platform::ColorRef Green = 0x00FF00;
constexpr platform::ColorRef Red = 0x0000FF;
constexpr platform::ColorRef Yellow = 0x00FFFF;

void cross(QPainter& p, const PixelPoint& c)
{
    p.drawLine(c.x, c.y - 4, c.x, c.y + 4);
    p.drawLine(c.x - 4, c.y, c.x + 4, c.y);
}

// The circle in the box from (x − r, y − r) to (x + r, y + r), as the end circles
// of the paths are drawn.
void circle(QPainter& p, const PixelPoint& c, int r)
{
    p.drawEllipse(QRect(c.x - r, c.y - r, 2 * r, 2 * r));
}
} // namespace

void DrawSunMarks(QImage& view, const SunPositions& marks)
{
    QPainter p(&view);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(platform::toQColor(Blue), 1));
    p.setBrush(platform::toQColor(Blue));
    cross(p, marks.northPole);
    cross(p, marks.southPole);
    p.setBrush(platform::toQColor(Green));
    circle(p, marks.dateLine, 4);
    p.setPen(QPen(platform::toQColor(Red), 1));
    p.setBrush(platform::toQColor(Yellow));
    circle(p, marks.subSolar, 6);
}

} // namespace kovrim
