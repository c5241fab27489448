#pragma once
// The two controls of the magnifier that show something of their own: the panel
// `Panel1` and the image `Image1` inside it.

#include "MagnifierShape.h"

#include <QFrame>
#include <QImage>
#include <QWidget>

namespace kovrim {

/// The magnifier's image: its own 300 × 300 bitmap, shown unscaled, with the part
/// of the marker circles that lies over it and their tooltips. Shows the
/// cross-hair (the arrow over a circle) and passes every pointer move on, in its
/// own pixels.
class MagnifierImage : public QWidget {
    Q_OBJECT
public:
    /// `shapes` are in the pixels of the parent panel and must outlive the image.
    explicit MagnifierImage(const MagnifierShapeList& shapes, QWidget* parent = nullptr);

    const QImage& bitmap() const { return bitmap_; }
    /// Replaces the picture; a picture of another size is refused, the bitmap
    /// always stays 300 × 300.
    void setBitmap(const QImage& picture);

    static constexpr int Side = 300;

signals:
    void pointerMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const MagnifierShapeList& shapes_;
    QImage bitmap_;
    bool overShape_ = false;
};

/// The panel around the magnifier's image: its colour, and the circles with their
/// tooltips where they reach past the image onto the panel's rim.
class MagnifierPanel : public QFrame {
    Q_OBJECT
public:
    explicit MagnifierPanel(const MagnifierShapeList& shapes, QWidget* parent = nullptr);

    /// Text in the middle of the panel, hidden under the image.
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    const MagnifierShapeList& shapes_;
    QString caption_;
};

} // namespace kovrim
