#include "MagnifierControls.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kovrim {

namespace {

// Shows the tooltip of the circle under the help event's point, with the circle's
// square in the widget's pixels so that the tip goes when the pointer leaves it.
// `origin` is the widget's top-left corner in panel pixels. False if no circle is there.
bool showShapeTooltip(QWidget* widget, QPoint origin, QHelpEvent* help, const MagnifierShapeList& shapes)
{
    const MagnifierShape* s = magnifierShapeAt(shapes, help->pos() + origin);
    if (!s)
        return false;
    QToolTip::showText(help->globalPos(), magnifierShapeTooltip(*s), widget, s->rect().translated(-origin));
    return true;
}

} // namespace

// ---- Image1 -------------------------------------------------------------------------

MagnifierImage::MagnifierImage(const MagnifierShapeList& shapes, QWidget* parent)
    : QWidget(parent), shapes_(shapes), bitmap_(Side, Side, QImage::Format_RGB32)
{
    bitmap_.fill(Qt::white);
    setFixedSize(Side, Side);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MagnifierImage::setBitmap(const QImage& picture)
{
    if (picture.size() != bitmap_.size())
        return;
    bitmap_ = picture.convertToFormat(QImage::Format_RGB32);
    update();
}

void MagnifierImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, bitmap_);
    // The circles are placed on the panel; this image covers the panel's middle.
    p.translate(-pos());
    paintMagnifierShapes(p, shapes_);
}

bool MagnifierImage::event(QEvent* e)
{
    // Without a circle under the pointer the request goes on to the panel, which
    // hides any tip still showing.
    if (e->type() == QEvent::ToolTip && showShapeTooltip(this, pos(), static_cast<QHelpEvent*>(e), shapes_))
        return true;
    return QWidget::event(e);
}

void MagnifierImage::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // Over a circle the pointer is the ordinary arrow, elsewhere the cross-hair.
    const bool over = magnifierShapeAt(shapes_, p + pos()) != nullptr;
    if (over != overShape_) {
        overShape_ = over;
        setCursor(over ? Qt::ArrowCursor : Qt::CrossCursor);
    }
    emit pointerMoved(p.x(), p.y());
}

// ---- Panel1 -------------------------------------------------------------------------

MagnifierPanel::MagnifierPanel(const MagnifierShapeList& shapes, QWidget* parent)
    : QFrame(parent), shapes_(shapes)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    // Pointer moves over the rim let a circle's tooltip go when the pointer leaves it.
    setMouseTracking(true);
}

void MagnifierPanel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void MagnifierPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    // The caption lies under the image; it shows only while the image is missing.
    p.drawText(rect(), Qt::AlignCenter, caption_);
    paintMagnifierShapes(p, shapes_);
}

bool MagnifierPanel::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        if (!showShapeTooltip(this, QPoint(0, 0), static_cast<QHelpEvent*>(e), shapes_)) {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QFrame::event(e);
}

} // namespace kovrim
