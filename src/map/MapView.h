#pragma once

#include "MarkerList.h"

#include <QImage>
#include <QWidget>

class QMenu;

#include <cstdint>
#include <unordered_map>

namespace kovrim {

/// The tooltip of a marker: its label shown as plain text with its line breaks.
QString MarkerToolTip(const QString& label);

/// The 540 × 540 map view: a scaled copy of the full-size map with the station
/// markers painted over it (below any controls that lie on the same panel).
/// Pointer events are passed on as signals; the markers' labels show as tooltips.
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(const MarkerList& markers, QWidget* parent = nullptr);

    /// The view's own bitmap (540 × 540). Drawing on it (the sun marks) shows at
    /// the next repaint and is lost at the next renewal.
    QImage& bitmap() { return bitmap_; }
    const QImage& bitmap() const { return bitmap_; }

    /// Replaces the bitmap by the whole full-size map scaled to 540 × 540 and repaints.
    void renewFrom(const QImage& fullMap);

    /// The view as the user sees it: bitmap plus markers.
    QImage composed() const;

signals:
    void pointerMoved(int x, int y);
    void pointerLeft();
    void clicked();
    void doubleClicked();
    /// The two commands of the right-click menu.
    void saveMapRequested();
    void copyMapRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public:
    /// The right-click menu ("Save map as…", "Copy map"); shown without a modal loop.
    QMenu* contextMenu() const { return contextMenu_; }

private:
    void refreshMarkerLayer() const;
    const QImage& sprite(const Marker& m) const;

    const MarkerList& markers_;
    QImage bitmap_;
    // Markers already painted into the layer; only newer ones are added on the
    // next paint unless some marker was removed since.
    mutable QImage markerLayer_;
    mutable std::size_t layerSlots_ = 0;
    mutable std::uint64_t layerRemovals_ = ~std::uint64_t{0};
    mutable std::unordered_map<std::uint64_t, QImage> sprites_;
    bool overMarker_ = false;
    QMenu* contextMenu_ = nullptr;
};

} // namespace kovrim
