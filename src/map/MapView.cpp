#include "MapView.h"

#include "geodesy/Constants.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace kovrim {

QString MarkerToolTip(const QString& label)
{
    // A tooltip that looks like HTML is shown as HTML; a label is the user's text
    // (a description such as "<b>QRP</b>" included), so it is escaped, and its
    // blanks and line breaks are kept as they stand.
    QString text = label;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

MapView::MapView(const MarkerList& markers, QWidget* parent)
    : QWidget(parent), markers_(markers), bitmap_(ViewSize, ViewSize, QImage::Format_RGB32)
{
    bitmap_.fill(Qt::white);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);

    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("MapMenu"));
    QAction* save = contextMenu_->addAction(QStringLiteral("Save map as…"), this, &MapView::saveMapRequested);
    save->setObjectName(QStringLiteral("SaveMapAs"));
    QAction* copy = contextMenu_->addAction(QStringLiteral("Copy map"), this, &MapView::copyMapRequested);
    copy->setObjectName(QStringLiteral("CopyMap"));
}

void MapView::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu_->popup(event->globalPos());
    event->accept();
}

void MapView::renewFrom(const QImage& fullMap)
{
    // Area-averaging downscale: thin paths stay visible instead of dropping out.
    bitmap_ = fullMap.scaled(ViewSize, ViewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32);
    update();
}

const QImage& MapView::sprite(const Marker& m) const
{
    const std::uint64_t id = (std::uint64_t(m.size) << 32) | m.color;
    auto it = sprites_.find(id);
    if (it == sprites_.end()) {
        QImage img(std::max(m.size, 1), std::max(m.size, 1), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(platform::toQColor(m.color));
        p.drawEllipse(QRect(0, 0, m.size - 1, m.size - 1));
        it = sprites_.emplace(id, std::move(img)).first;
    }
    return it->second;
}

void MapView::refreshMarkerLayer() const
{
    std::size_t from = layerSlots_;
    if (markerLayer_.size() != size() || layerRemovals_ != markers_.removals() || from > markers_.slotCount()) {
        markerLayer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        markerLayer_.fill(Qt::transparent);
        from = 0;
    }
    QPainter p(&markerLayer_);
    markers_.forEachFromSlot(from, [&](const Marker& m) { p.drawImage(m.left, m.top, sprite(m)); });
    layerSlots_ = markers_.slotCount();
    layerRemovals_ = markers_.removals();
}

QImage MapView::composed() const
{
    QImage out = bitmap_.copy();
    if (!markers_.isEmpty()) {
        QPainter p(&out);
        markers_.forEach([&](const Marker& m) { p.drawImage(m.left, m.top, sprite(m)); });
    }
    return out;
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, bitmap_);
    if (!markers_.isEmpty()) {
        refreshMarkerLayer();
        p.drawImage(0, 0, markerLayer_);
    }
}

bool MapView::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (const Marker* m = markers_.markerAt(help->pos())) {
            QToolTip::showText(help->globalPos(), MarkerToolTip(m->hint), this, QRect(m->left, m->top, m->size, m->size));
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

void MapView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // Over a marker the pointer is the ordinary arrow, elsewhere the cross-hair.
    const bool over = markers_.markerAt(p) != nullptr;
    if (over != overMarker_) {
        overMarker_ = over;
        setCursor(over ? Qt::ArrowCursor : Qt::CrossCursor);
    }
    emit pointerMoved(p.x(), p.y());
}

void MapView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
}

void MapView::leaveEvent(QEvent*)
{
    emit pointerLeft();
}

} // namespace kovrim
