#pragma once
// The main window: the shell over the map and the spot run. It holds the
// controls and the state record, runs the calculate command and the pointer
// readout, and turns what the map (MapCanvas) and the spot run (SpotRun) report
// into captions. Handlers keep the names of the events they answer and delegate.

#include "geodesy/SunModel.h"
#include "map/MapCanvas.h"
#include "map/MarkerList.h"
#include "platform/Colours.h"
#include "spots/SpotLine.h"
#include "spots/SpotRun.h"
#include "timeview/TimeViewWindow.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kovrim {

class MapView;
struct PathSolution;
class FetchDialog;
class ReportWindow;
class SpotFileProgress;
class SpotListBox;
class TForm2;
class TForm3;

/// The hidden full-size map's control: it shows nothing, and stands for the map's
/// 1158 × 1158 bitmap and the brush colour that fills end circles and text boxes.
class FullMapImage : public QWidget {
    Q_OBJECT
public:
    explicit FullMapImage(MapCanvas& map, QWidget* parent = nullptr);
    QImage& bitmap() { return map_.fullMap(); }
    QColor& brushColor;

private:
    MapCanvas& map_;
};

class TForm01 : public QWidget, private SpotRunSink {
    Q_OBJECT
    // First, so that the state record below can refer into them.
    MapCanvas map_;
    SpotListBox* spotList_;
    SpotRun spotRun_;

public:
    explicit TForm01(QWidget* parent = nullptr);
    ~TForm01() override;

    /// The map and the spot run under this window.
    MapCanvas& map() { return map_; }
    SpotRun& spotRun() { return spotRun_; }

    // ---- state record ------------------------------------------------------------
    MarkerList& Markers = map_.markers();
    long double LonDX = 0;
    long double LatDX = 0;
    long double LonMe = 0;
    long double LatMe = 0;
    long double MapRadiusKm = 0;
    kovrim::SpotFields& SpotFields = spotRun_.SpotFields;
    platform::ColorRef PathColor = 0;
    platform::ColorRef MarkerColor = 0;
    int& SpotLineIndex = spotRun_.SpotLineIndex;
    int& UndoLineIndex = spotRun_.UndoLineIndex;
    int PointerX = 0;
    int PointerY = 0;
    bool& UndoAvailable = map_.undoAvailable();
    LocalTimeRecord SunTime;
    LocalTimeRecord LastSunTime;

    // ---- controls (objectName = member name) ------------------------------------
    QComboBox* CBMyEntry = nullptr;
    QLineEdit* ESrcGrid = nullptr;
    QLabel* LfullLine = nullptr;
    QLabel* LLatme = nullptr;
    QLabel* LLonme = nullptr;
    QLineEdit* Ealpha = nullptr;
    QLabel* Lpathalpha = nullptr;
    QLabel* Lpathzeta = nullptr;
    QLabel* LBear = nullptr;
    QComboBox* EntryCombobox = nullptr;
    QPushButton* BCalc = nullptr;
    QLabel* Lpathdist = nullptr;
    QLabel* Ldist = nullptr;
    QLabel* LLatDX = nullptr;
    QLabel* LVonN = nullptr;
    QLabel* LLonDX = nullptr;
    QLabel* LKDX = nullptr;
    QLabel* LKDY = nullptr;
    QLabel* LKDZ = nullptr;
    QLabel* Lrterr = nullptr;
    QLabel* LpfCount = nullptr;
    QLabel* LMouseAlpha = nullptr;
    QLabel* LMouseR = nullptr;
    SpotListBox* ListBox1 = spotList_;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    QRadioButton* RB3 = nullptr;
    QPushButton* BTsave = nullptr;
    QPushButton* Bt1go = nullptr;
    QPushButton* BtGo = nullptr;
    QLineEdit* EdMaxkm = nullptr;
    QLabel* Lkmmin = nullptr;
    QFrame* Panel1 = nullptr;
    MapView* Image1 = nullptr;
    QFrame* Pkilo = nullptr;
    QRadioButton* RB20000 = nullptr;
    QRadioButton* RB10000 = nullptr;
    QRadioButton* RB3000 = nullptr;
    QRadioButton* RB1000 = nullptr;
    QCheckBox* CBlegende = nullptr;
    QPushButton* BtCtlZ = nullptr;
    QPushButton* BtSun = nullptr;
    QPushButton* BtLoadJpg = nullptr;
    QPushButton* BtFetch = nullptr;
    QPushButton* BtTimeView = nullptr;
    QPushButton* BtReport = nullptr;
    QFrame* Panel2 = nullptr;
    FullMapImage* Image2 = nullptr;
    TForm2* Form2 = nullptr; ///< not owned
    TForm3* Form3 = nullptr; ///< not owned

    // ---- handlers ----------------------------------------------------------------
    // Each throws platform::PlatformError on a platform failure; the connections
    // run them through platform::runHandler, which shows the error box.
    void FormCreate();
    void FormClose();
    void CBMyEntryChange();
    void EntryComboboxKeyDown(int key);
    void BCalcClick();
    void BtLoadJpgClick();
    void RB20000Change();
    void RB10000Change();
    void RB1000Change();
    void LCtrlZClick();
    void RB1Change();
    void RB1Click();
    void RB2Change();
    void RB3Change();
    void Bt1goClick();
    void BtGoClick();
    void ListBox1SelectionChange(bool user);
    void Image1MouseMove(int x, int y);
    void Image1MouseLeave();
    void Image1Click();
    void Image1DblClick();
    void BtSunClick();
    void ShowSun();
    void BTsaveClick();
    /// "Fetch spots…": the dialog that fills a spot file from the spot database.
    void BtFetchClick();
    /// The dialog filled spot file 1 … 3: its button is selected and the file loaded.
    void SpotFileFetched(int number);
    /// A poll of the watch appended `newRows` rows to spot file `number` after its
    /// first `linesBefore` lines: the list grows and the new rows are drawn.
    void SpotFileWatched(int number, qint64 linesBefore, qint64 newRows, bool first);
    FetchDialog* fetchDialog() const { return fetchDialog_; }
    /// "Report…": the propagation report of the home or a call sign from the spot
    /// database, in a window of its own; one window, raised when already open.
    void BtReportClick();
    ReportWindow* reportWindow() const { return reportWindow_; }
    /// "Time view…": the spot files played back by time, band and grayline, in a
    /// window of their own that follows this one's home, radius and files.
    void BtTimeViewClick();
    TimeViewWindow* timeView() const { return timeView_; }
    /// What the time view is to show, as this window stands now.
    TimeViewSources timeViewSources() const;

    /// The editor and the magnifier, made by the start-up after this window; a
    /// window without them (as in tests of the main window alone) has "!" and the
    /// double click do nothing.
    void setCompanionWindows(TForm2* editor, TForm3* magnifier);

    // ---- routines shared across commands ----------------------------------------
    void DrawArrow(const QString& legend, int snrDb, bool takeBackup);
    void DrawPath(int weight, const QString& label, long double azimuth, long double distanceKm, bool takeBackup);
    void LoadMapBackground(const QString& suffix);
    void SaveUndoBackup();
    void PlaceMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label);
    void CreateMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label);
    void ClearMarkers();
    void DeleteLastMarker();
    void SetSpotColours();
    void ProcessSpotLine(bool saveUndo);
    /// Stretch-copies the full-size map into the view.
    void RenewView();

    /// The full-size map bitmap (1158 × 1158).
    QImage& FullMap();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void showHomeLabels();
    void showOtherStation(bool colourPoleBackground);
    void showStationTexts(long double lat, long double lon);
    void showShortPathTexts(const PathSolution& path);
    void showLongPathTexts(const PathSolution& path);
    /// Sets the text of a label or line edit; inside a batch only the last text of
    /// each control is made, at the end.
    void showText(QWidget* widget, std::function<QString()> make);
    void applyText(QWidget* widget, const QString& text);
    void setCaption(QLabel* label, const QString& text);
    void setEditText(QLineEdit* edit, const QString& text);
    void showMarkerCount();
    void repaintSourceGrid();
    void flushDeferred();
    void loadSpotFile(QRadioButton* own, const QString& fileName);
    void applyRadius(QRadioButton* checked);

    // What the spot run reports, shown with the controls.
    QString homeText() const override;
    QString minimumKmText() const override;
    void showSummary(std::function<QString()> make) override;
    void showSourceGrid(const QString& text) override;
    void setHomePosition(long double lat, long double lon) override;
    void setOtherStation(long double lat, long double lon) override;
    void showOtherStation() override { showOtherStation(false); }
    void drawSpotArrow(const QString& legend, int snrDb, bool takeBackup) override;
    void batchStarted() override;
    void batchEnded() override;
    void batchProgress(int done, int total) override;

    std::unique_ptr<SpotFileProgress> batchProgress_;
    FetchDialog* fetchDialog_ = nullptr; ///< made on first use
    TimeViewWindow* timeView_ = nullptr; ///< made on first use
    ReportWindow* reportWindow_ = nullptr; ///< made on first use
    /// The time view, when open, follows a change of home, radius or files.
    void notifyTimeView(bool filesChanged);
    bool historyMayBeSaved_ = false;
    bool rb1CheckedOnPress_ = false;
    // Inside a spot batch nobody sees the window, so captions, the marker count and
    // the view are brought up to date once at the end instead of after every spot.
    bool deferUpdates_ = false;
    bool viewStale_ = false;
    std::vector<std::pair<QWidget*, std::function<QString()>>> pendingTexts_;
    QElapsedTimer sourceGridRepaint_;
};

} // namespace kovrim
