#include "MagnifierShape.h"

#include <QPainter>
#include <QTextDocument>

namespace kovrim {

void paintMagnifierShapes(QPainter& painter, const MagnifierShapeList& shapes)
{
    if (shapes.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    for (const MagnifierShape& s : shapes) {
        painter.setBrush(platform::toQColor(s.color));
        // A one-pixel pen is drawn on the right and bottom edge of the rectangle:
        // a width of w − 1 keeps the outline inside the w × h square.
        painter.drawEllipse(QRect(s.left, s.top, s.width - 1, s.height - 1));
    }
    painter.restore();
}

const MagnifierShape* magnifierShapeAt(const MagnifierShapeList& shapes, QPoint panelPoint)
{
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        if (it->rect().contains(panelPoint))
            return &*it;
    return nullptr;
}

QString magnifierShapeTooltip(const MagnifierShape& shape)
{
    QString text = shape.hint;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A label such as "JO32 <b>QRP</b>" would otherwise be taken for markup by
    // the tooltip; WhiteSpacePre also keeps runs of blanks as typed.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace kovrim
