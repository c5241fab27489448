#include "PathPainter.h"

#include "geodesy/Constants.h"
#include "geodesy/Locator.h"
#include "platform/Platform.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kovrim {

PathLabelParts SplitPathLabel(const QString& label)
{
    PathLabelParts parts;
    int found = 0;
    qsizetype cut = label.size();
    for (qsizetype i = 1; i < label.size(); ++i) {
        if (label.at(i).unicode() <= 32 && ++found == 2) {
            cut = i;
            break;
        }
    }
    parts.firstWords = label.left(cut);
    if (label.contains(QStringLiteral(" Tx")))
        parts.mark = QStringLiteral("Tx");
    return parts;
}

PathPen PathPenForWeight(int weight)
{
    PathPen pen;
    pen.weight = std::clamp(weight, 1, 10);
    pen.halfWidth = pen.weight <= 3 ? 1 : pen.weight <= 6 ? 3 : 5;
    return pen;
}

QFont FullMapFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {


// Where a text of width t starts beside the end point: ending just left of it for
// ends left of home, starting just right of it otherwise.
int textLeft(const PixelPoint& end, int t, int weight)
{
    return end.x < FullMapCentre ? end.x - 1 - t - weight : end.x + weight + 1;
}

QString cutShortText(const QString& s) { return platform::cutToBytes(s, MaxShortText); }

} // namespace

PathPainter::PathPainter() : font_(FullMapFont()), metrics_(font_) {}

void PathPainter::paint(QPainter& p, const PathStyle& s) const
{
    const PathPen pen = PathPenForWeight(s.weight);
    const QPen pathPen(s.penColor, pen.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pathPen);
    p.setBrush(s.brushColor);

    p.drawEllipse(QRect(s.end.x - 6, s.end.y - 6, 12, 12));

    const PathLabelParts parts = SplitPathLabel(s.label);
    // Texts sit on an opaque box of the brush colour, their top 8 px above the end,
    // in the map's own text colour: black, whatever the colour of the path.
    auto writeText = [&](const QString& text) {
        p.setFont(font_);
        p.setPen(Qt::black);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(s.brushColor);
        const int t = metrics_.horizontalAdvance(text);
        p.drawText(textLeft(s.end, t, pen.weight), s.end.y - 8 + metrics_.ascent(), text);
        p.setPen(pathPen);
    };

    if (!s.fullLegend && parts.mark == QLatin1String("Tx"))
        writeText(parts.mark);

    p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(s.end.x, s.end.y));

    if (s.fullLegend) {
        const QString legend = cutShortText(QStringLiteral(" ") + parts.firstWords + QStringLiteral(" "));
        writeText(cutShortText(s.end.x < FullMapCentre ? legend + QStringLiteral(" ") + parts.mark
                                                       : parts.mark + QStringLiteral(" ") + legend));
    }
}

} // namespace kovrim
