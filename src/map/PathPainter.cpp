#include "PathPainter.h"

#include "geodesy/Constants.h"
#include "geodesy/Locator.h"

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

// Writes text with its top-left at (x, top) on an opaque box of the brush colour.
void writeText(QPainter& p, int x, int top, const QString& text)
{
    const QFontMetrics fm(p.font());
    p.drawText(x, top + fm.ascent(), text);
}

// Where a text of width t starts beside the end point: ending just left of it for
// ends left of home, starting just right of it otherwise.
int textLeft(const PixelPoint& end, int t, int weight)
{
    return end.x < FullMapCentre ? end.x - 1 - t - weight : end.x + weight + 1;
}

QString cutShortText(const QString& s)
{
    return s.size() > qsizetype(MaxShortText) ? s.left(MaxShortText) : s;
}

} // namespace

void PaintPath(QPainter& p, const PathStyle& s)
{
    const PathPen pen = PathPenForWeight(s.weight);
    const QPen linePen(s.penColor, pen.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(linePen);
    p.setBrush(s.brushColor);
    p.setFont(FullMapFont());
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(s.brushColor);

    p.drawEllipse(QRect(s.end.x - 6, s.end.y - 6, 12, 12));

    const PathLabelParts parts = SplitPathLabel(s.label);
    const QString legend = cutShortText(QStringLiteral(" ") + parts.firstWords + QStringLiteral(" "));
    const QFontMetrics fm(p.font());

    if (!s.fullLegend && parts.mark == QLatin1String("Tx")) {
        const int t = fm.horizontalAdvance(parts.mark);
        writeText(p, textLeft(s.end, t, pen.weight), s.end.y - 8, parts.mark);
    }

    p.drawLine(QPoint(FullMapCentre, FullMapCentre), QPoint(s.end.x, s.end.y));

    if (s.fullLegend) {
        const QString text = cutShortText(s.end.x < FullMapCentre ? legend + QStringLiteral(" ") + parts.mark
                                                                  : parts.mark + QStringLiteral(" ") + legend);
        const int t = fm.horizontalAdvance(text);
        writeText(p, textLeft(s.end, t, pen.weight), s.end.y - 8, text);
    }
}

} // namespace kovrim
