#pragma once
// The time view: the spot files played back on a map of their own, a time
// window at a time, by band and over the grayline. It takes home, map radius,
// "km min", "Legend" and the spot files from the main window (TimeViewSources)
// and reads them again when the main window says they changed.
//
// Frames are drawn when the event loop is free, never queued: moving the
// slider or playing faster than frames can be drawn skips frames, and the
// window stays responsive.

#include "map/MapCanvas.h"
#include "timeview/FrameRenderer.h"
#include "timeview/SpotTable.h"
#include "timeview/TimeBar.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace kovrim {

struct TimeViewSources {
    QString homeText;          ///< as the home box holds it; its first six characters name the map
    QString minimumKmText;     ///< "km min"
    MapRadius radius = Radius20000;
    QStringList files;         ///< spot files 1, 2 and 3 (an empty name: no such file)
    bool legend = false;
    bool operator==(const TimeViewSources& o) const
    {
        return homeText == o.homeText && minimumKmText == o.minimumKmText && radius.km == o.radius.km &&
               files == o.files && legend == o.legend;
    }
};

/// The map of the time view: the frame scaled to fit, its markers with their
/// tooltips, and its caption.
class FrameView : public QWidget {
    Q_OBJECT
public:
    explicit FrameView(QWidget* parent = nullptr);
    void showFrame(const Frame* frame, const SpotTable* table, bool byBand);
    /// Where the full-size map lies in the widget.
    QRectF mapArea() const;
    /// The marker under a widget point (the newest), or null.
    const FrameMarker* markerAt(QPointF point) const;
    QSize sizeHint() const override { return {640, 640}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const Frame* frame_ = nullptr;
    const SpotTable* table_ = nullptr;
    bool byBand_ = false;
    QImage scaled_; // the frame's map at the widget's size
};

class TimeViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit TimeViewWindow(QWidget* parent = nullptr);
    ~TimeViewWindow() override;

    /// Takes the main window's home, radius and files. Files are read again and
    /// the background loaded again when `reread` or anything changed; a short
    /// home leaves the view empty with a note, and shows no box.
    void setSources(const TimeViewSources& sources, bool reread = false);

    /// For tests and the renderer's users: what the window holds now.
    const SpotTable* table() const { return table_.get(); }
    const Frame& frame() const { return frame_; }
    const TimeBar& timeBar() const { return bar_; }
    FrameOptions frameOptions() const;
    /// Draws the pending frame now (the event loop would soon).
    void drawNow();
    /// Reads the files and the background again now (a typed home waits for a pause).
    void reload();
    /// Frames drawn since the window was made.
    int framesDrawn() const { return framesDrawn_; }

    // Controls, by the names tests and the layout use.
    FrameView* View = nullptr;
    QLabel* LSpan = nullptr;
    QComboBox* CBWindow = nullptr;
    QSlider* SLEnd = nullptr;
    QPushButton* BtWindowBack = nullptr;
    QPushButton* BtCycleBack = nullptr;
    QPushButton* BtPlay = nullptr;
    QPushButton* BtCycleOn = nullptr;
    QPushButton* BtWindowOn = nullptr;
    QComboBox* CBSpeed = nullptr;
    QCheckBox* CKByBand = nullptr;
    QCheckBox* CKGrayline = nullptr;
    QCheckBox* CKTerminator = nullptr;
    QCheckBox* CKLegend = nullptr;
    QPushButton* BtSaveFrame = nullptr;
    QPushButton* BtSaveAnimation = nullptr;
    QProgressBar* PBSave = nullptr;
    QPushButton* BtCancelSave = nullptr;
    QLabel* LStatus = nullptr;
    /// One check box a band present, named "CKBand" + its name without blanks ("CKBand20m").
    std::vector<QCheckBox*> BandBoxes;

    // Handlers.
    void CBWindowChange();
    void SLEndChange();
    void BtPlayClick();
    void BtSaveFrameClick();
    void BtSaveAnimationClick();
    void BtCancelSaveClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildBandBoxes();
    void scheduleFrame();
    void playTick();
    void stopPlaying();
    void syncSlider();
    void showSpanText();
    void setSavingState(bool saving);

    TimeViewSources sources_;
    bool loaded_ = false;
    std::vector<SpotFileLines> files_;
    std::unique_ptr<SpotTable> table_;
    MapCanvas canvas_; // loads the background as the main map does
    std::unique_ptr<FrameRenderer> renderer_;
    Frame frame_;
    TimeBar bar_;
    QTimer frameTimer_;   // zero-time: a frame once the event loop is free
    QTimer playTimer_;
    QTimer reloadTimer_; // a home being typed is read when the typing pauses
    QElapsedTimer playClock_;
    QHBoxLayout* bandRow_ = nullptr;
    int framesDrawn_ = 0;
    bool saving_ = false;
    bool cancelSave_ = false;
    bool reloadAfterSave_ = false;
};

} // namespace kovrim
