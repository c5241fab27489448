#pragma once
// The window of the propagation report: the user describes the key station (a
// home locator or a call sign), the period, the bands, the direction and an
// optional A/B comparison; "Report" asks the spot database for each view in
// turn (ReportRun), and each chart is drawn as its answer comes. The window is
// a thin form: the charts come from ReportCharts, the files from ReportCsv and
// the platform layer. It is not modal, so the main window stays usable while a
// report runs.

#include "fetch/SpotFetch.h"
#include "report/ReportCache.h"
#include "report/ReportRun.h"

#include <QWidget>

#include <map>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kovrim {

/// What the controls ask: the report, the comparison when A is given, and the
/// views to ask, or why nothing can be asked.
struct ReportChoice {
    ReportRequest request;
    AbRequest ab;
    std::vector<ReportView> views;
    SpotFetch::Options options;
    QString error; ///< not empty when nothing can be asked
};

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);
    ~ReportWindow() override;

    /// Proposes the home from the text of a home-locator box (its first word,
    /// at most six characters); the user may change it.
    void setHomeText(const QString& boxText);
    /// What the controls describe now; `nowUtc` is the present, seconds since 1970.
    ReportChoice choiceAt(qint64 nowUtc) const;
    /// Starts the report the controls describe; false, with the reason shown,
    /// when it cannot be asked.
    bool startReport();
    ReportRun& run() { return *run_; }
    /// The rows behind the views drawn now.
    const ReportAnswers& shown() const { return run_->answers(); }
    /// Times out a request that waits longer than this for the next bytes.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    /// Saves the current tab's chart as a PNG of ReportImageSize, or its rows as
    /// CSV; the file is chosen through the file dialog (or its test seam).
    void savePng();
    void saveCsv();

    // ---- controls (objectName = member name) ------------------------------------
    QLineEdit* EdReportHome = nullptr;
    QLineEdit* EdReportCall = nullptr;
    QComboBox* CBReportPeriod = nullptr;
    QDateTimeEdit* DtReportFrom = nullptr;
    QDateTimeEdit* DtReportTo = nullptr;
    std::map<int, QCheckBox*> bandBoxes; ///< CKReportBand20m …, by band code
    QComboBox* CBReportDirection = nullptr;
    QLineEdit* EdReportCallA = nullptr;
    QLineEdit* EdReportCallB = nullptr;
    QDateTimeEdit* DtReportBFrom = nullptr;
    QLineEdit* EdReportServer = nullptr;
    QLineEdit* EdReportCaFile = nullptr;
    QPushButton* BtReportRun = nullptr;
    QPushButton* BtReportCancel = nullptr;
    QLabel* LReportStatus = nullptr;
    QTabWidget* TabReportViews = nullptr;
    QChartView* ChartHours = nullptr;
    QChartView* ChartBestDx = nullptr;
    QChartView* ChartSnr = nullptr;
    QChartView* ChartAb = nullptr;
    QTableWidget* TableAb = nullptr;
    QPushButton* BtReportSavePng = nullptr;
    QPushButton* BtReportSaveCsv = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onViewReady(ReportView view);
    void onFinished(const ReportOutcome& outcome);
    void draw(ReportView view);
    void clearViews();
    void showChart(QChartView* view, QChart* chart);
    void fillAbTable();
    void setRunning(bool running);
    void showStatus(const QString& text, bool failure);
    void updatePeriodControls();
    void updateSaveButtons();
    /// The view of the current tab.
    ReportView currentView() const;
    /// The chart of a view whose answer has come.
    QChart* chartOf(ReportView view) const;

    ReportCache cache_;
    ReportRun* run_;
    std::vector<int> shownBands_; ///< the bands the shown report asked for
    int timeoutMs_ = DefaultFetchTimeoutSeconds * 1000;
};

} // namespace kovrim
