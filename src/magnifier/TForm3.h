#pragma once
// The magnifier: a snapshot of 300 × 300 full-size map pixels around the point
// double-clicked on the main window's view, with the station markers of that
// area as small circles, the width of the area in km, and a pointer readout of
// its own. It is refreshed only by the next double click.

#include "MagnifierShape.h"

#include <QWidget>

class QCloseEvent;
class QLabel;

namespace kovrim {

class MagnifierImage;
class MagnifierPanel;
class MainMapAccess;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    /// Creates the window hidden, with its controls, and runs `FormCreate`.
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // ---- state -------------------------------------------------------------------
    /// The marker circles on `Panel1`, oldest first.
    MagnifierShapeList MagnifierShapes;
    int SourceLeft = 0;            ///< full-size pixels: left edge of the shown area
    int SourceTop = 0;             ///< full-size pixels: top edge of the shown area
    long double FullX = 0;         ///< full-size pixels: last pointer position over `Image1`
    long double FullY = 0;
    long double MagnifierRadiusKm = 0; ///< km at the map rim, copied when opened

    // ---- controls (objectName = member name) ------------------------------------
    MagnifierPanel* Panel1 = nullptr;
    MagnifierImage* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    // ---- handlers ----------------------------------------------------------------
    void FormCreate();
    /// The window is only hidden by closing; its circles go, its picture stays.
    void FormClose();
    /// Readout for the pointer at (x, y), pixels of `Image1`.
    void Image1MouseMove(int x, int y);

    /// The double click on the main window's view: copies the area around the
    /// main window's last pointer position, takes over its markers there and
    /// shows the window.
    void OpenMagnifier(const MainMapAccess& main);

    /// Removes every circle.
    void ClearShapes();
    /// Puts a circle for the main-map marker whose square starts at view pixel
    /// (left, top) onto `Panel1`: 2 × halfWidth by 2 × halfHeight pixels, filled
    /// with `color` (0x00BBGGRR), the hint cut to 255 UTF-8 bytes as its tooltip.
    void AddShape(int left, int top, int halfWidth, int halfHeight, platform::ColorRef color,
                  const QString& hint);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
};

} // namespace kovrim
