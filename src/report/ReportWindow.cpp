/*
 * A top-level window that gathers the report's inputs, runs the report through a ReportRun and
 * shows each view as a chart on its own tab, with the A/B table under the A/B chart. The Report
 * button reads the inputs through choiceAt into a ReportChoice. If choiceAt found an error, the
 * report is refused; otherwise the run starts. viewReady draws one tab as its answer is read, and
 * finished shows the counts or the error. The window's cache outlives single runs, so a repeated
 * report can be answered without the server. Saving a chart or CSV works on the shown answers, and
 * only for a tab whose answer has come.
 */
#include "ReportWindow.h"

#include "platform/Boxes.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"
#include "report/ReportCharts.h"
#include "report/ReportCsv.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kovrim {

namespace {

// A positive day count means that many days back to the current slot; 0 means the From and To
// fields decide.
struct PeriodChoice {
    const char* text;
    int days; ///< 0: from–to
};
// The combo box lists these in this order, so its index picks the entry.
constexpr PeriodChoice PeriodChoices[] = {{"1 day", 1}, {"7 days", 7}, {"30 days", 30}, {"from\u2013to", 0}};

// choiceAt reads index 1 as HeardBy and every other index as Heard.
const char* const DirectionTexts[] = {"heard", "heard by"};

// The bands on which WSPR is heard on HF and the low bands around it; the
// microwave bands have too few stations for a report.
constexpr int ReportBandCodes[] = {-1, 0, 1, 3, 5, 7, 10, 14, 18, 21, 24, 28, 50, 70, 144};
// The main HF bands, where most spots are.
constexpr int CheckedBandCodes[] = {3, 7, 10, 14, 18, 21, 24, 28};

// The fetch dialog's remembered choices: the report asks the server "Fetch
// spots…" asks, through the same CA file.
const QString FetchSettingsGroup = QStringLiteral("fetch");

// The spots come in 2-minute cycles; periods that end on a cycle's start keep
// the same question for two minutes, so it is answered from the cache, and make
// two periods of one call comparable slot by slot.
constexpr qint64 SlotSeconds = 120;

// The A/B period's start left at this value means "A's period".
const QDateTime AbSameAsA(QDate(2008, 1, 1), QTime(0, 0), Qt::UTC);

template <class T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The editor shows and returns UTC, so toSecsSinceEpoch of its value needs no zone conversion.
QDateTimeEdit* utcEdit(QWidget* parent, const char* name, const QDateTime& value)
{
    auto* edit = named(new QDateTimeEdit(value, parent), name);
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    edit->setCalendarPopup(true);
    return edit;
}

// Divides by 1024, so a kB here counts 1024 bytes.
QString kilobytes(qint64 bytes) { return platform::fixed(bytes / 1024.0L, 1) + QStringLiteral(" kB"); }

/// The histogram's file beside the summary's: "x.csv" → "x-histogram.csv".
QString histogramFileName(const QString& summary)
{
    // completeBaseName drops only the last suffix, so "a.b.csv" gives "a.b-histogram.csv" in the
    // same folder.
    const QFileInfo info(summary);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-histogram.csv"));
}

} // namespace

// The run uses the window's own cache, which lasts as long as the window.
ReportWindow::ReportWindow(QWidget* parent) : QWidget(parent), run_(new ReportRun(&cache_, this))
{
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(QStringLiteral("Propagation report"));
    setWindowFlag(Qt::Window);

    EdReportHome = named(new QLineEdit(this), "EdReportHome");
    EdReportHome->setMaxLength(6);
    EdReportHome->setToolTip(QStringLiteral("The home locator, 4 or 6 characters"));
    EdReportCall = named(new QLineEdit(this), "EdReportCall");
    EdReportCall->setPlaceholderText(QStringLiteral("optional"));
    EdReportCall->setToolTip(QStringLiteral("A call sign: when given, the report is about this station\n"
                                            "instead of the home locator"));
    auto* callHint = new QLabel(QStringLiteral("a call sign, when given, is the key instead of home"), this);
    callHint->setObjectName(QStringLiteral("LReportCallHint"));
    QFont small = callHint->font();
    // The hint's font is nine tenths of the label's default size.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    callHint->setFont(small);
    callHint->setWordWrap(true);

    CBReportPeriod = named(new QComboBox(this), "CBReportPeriod");
    for (const PeriodChoice& choice : PeriodChoices)
        CBReportPeriod->addItem(QString::fromUtf8(choice.text));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The default From–To range is the last seven whole UTC days, ending at today's midnight.
    const QDateTime today(now.date(), QTime(0, 0), Qt::UTC);
    DtReportFrom = utcEdit(this, "DtReportFrom", today.addDays(-7));
    DtReportTo = utcEdit(this, "DtReportTo", today);

    auto* bandGroup = new QGroupBox(QStringLiteral("Bands"), this);
    auto* bandGrid = new QGridLayout(bandGroup);
    int cell = 0;
    for (const int code : ReportBandCodes) {
        const QString name = ReportBandName(code);
        auto* box = new QCheckBox(name, bandGroup);
        // The box's object name is built from the band's name with its spaces removed.
        box->setObjectName(QStringLiteral("CKReportBand") + QString(name).remove(QLatin1Char(' ')));
        // Checked at first only when the code is one of CheckedBandCodes.
        box->setChecked(std::find(std::begin(CheckedBandCodes), std::end(CheckedBandCodes), code)
                        != std::end(CheckedBandCodes));
        // Three boxes to a row, filled row by row.
        bandGrid->addWidget(box, cell / 3, cell % 3);
        // Keyed by band code; choiceAt collects the codes of the checked boxes from this map.
        bandBoxes[code] = box;
        ++cell;
    }

    CBReportDirection = named(new QComboBox(this), "CBReportDirection");
    for (const char* text : DirectionTexts)
        CBReportDirection->addItem(QString::fromLatin1(text));
    CBReportDirection->setItemData(0, QStringLiteral("The key station transmitted: who heard it"), Qt::ToolTipRole);
    CBReportDirection->setItemData(1, QStringLiteral("The key station received: whom it heard"), Qt::ToolTipRole);

    auto* abGroup = new QGroupBox(QStringLiteral("A/B comparison"), this);
    EdReportCallA = named(new QLineEdit(abGroup), "EdReportCallA");
    EdReportCallA->setPlaceholderText(QStringLiteral("none"));
    EdReportCallA->setToolTip(QStringLiteral("A's call sign, transmitting in the report's period;\n"
                                             "empty: no comparison"));
    EdReportCallB = named(new QLineEdit(abGroup), "EdReportCallB");
    EdReportCallB->setPlaceholderText(QStringLiteral("A's call"));
    EdReportCallB->setToolTip(QStringLiteral("B's call sign; empty: A's call again, in B's period"));
    DtReportBFrom = utcEdit(abGroup, "DtReportBFrom", AbSameAsA);
    // The start can't go below the marker value, and at the marker the editor shows "A's period"
    // instead of a time.
    DtReportBFrom->setMinimumDateTime(AbSameAsA);
    DtReportBFrom->setSpecialValueText(QStringLiteral("A's period"));
    DtReportBFrom->setToolTip(QStringLiteral("The start of B's period (UTC), as long as A's;\n"
                                             "taken to a 2-minute slot of A's, so that the two compare slot by slot"));
    auto* abForm = new QFormLayout(abGroup);
    abForm->addRow(QStringLiteral("A:"), EdReportCallA);
    abForm->addRow(QStringLiteral("B:"), EdReportCallB);
    abForm->addRow(QStringLiteral("B from:"), DtReportBFrom);

    EdReportServer = named(new QLineEdit(this), "EdReportServer");
    EdReportServer->setToolTip(QStringLiteral("The spot database's address, https:// or http://"));
    EdReportCaFile = named(new QLineEdit(this), "EdReportCaFile");
    EdReportCaFile->setPlaceholderText(QStringLiteral("the system's certificates only"));
    EdReportCaFile->setToolTip(QStringLiteral("A PEM file of certificate authorities trusted besides the system's"));
    {
        // The server and CA file start from the fetch dialog's saved values. The server falls back
        // to DefaultSpotServer when none is saved.
        QSettings settings;
        settings.beginGroup(FetchSettingsGroup);
        EdReportServer->setText(settings.value(QStringLiteral("server"), QString::fromLatin1(DefaultSpotServer)).toString());
        EdReportCaFile->setText(settings.value(QStringLiteral("caFile")).toString());
    }

    BtReportRun = named(new QPushButton(QStringLiteral("Report"), this), "BtReportRun");
    BtReportRun->setDefault(true);
    BtReportCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "BtReportCancel");
    // Cancel is enabled only while a report runs, as setRunning sets it.
    BtReportCancel->setEnabled(false);
    LReportStatus = named(new QLabel(this), "LReportStatus");
    LReportStatus->setWordWrap(true);
    // Plain text, so server messages are never read as markup.
    LReportStatus->setTextFormat(Qt::PlainText);
    // Room for three lines of text, so messages up to that length don't make the label grow.
    LReportStatus->setMinimumHeight(LReportStatus->fontMetrics().lineSpacing() * 3);
    LReportStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    TabReportViews = named(new QTabWidget(this), "TabReportViews");
    const auto chartView = [this](const char* name) {
        auto* view = named(new QChartView(this), name);
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(560, 420);
        return view;
    };
    ChartHours = chartView("ChartHours");
    ChartBestDx = chartView("ChartBestDx");
    ChartSnr = chartView("ChartSnr");
    ChartAb = chartView("ChartAb");
    // Four columns, in the order fillAbTable writes them.
    TableAb = named(new QTableWidget(0, 4, this), "TableAb");
    TableAb->setHorizontalHeaderLabels({QStringLiteral("band"), QStringLiteral("pairs"),
                                        QStringLiteral("median B \u2212 A"), QStringLiteral("95 % interval")});
    TableAb->verticalHeader()->hide();
    TableAb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableAb->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TableAb->horizontalHeader()->setStretchLastSection(true);
    // Under the chart, which needs the width for its categories.
    auto* abPage = new QSplitter(Qt::Vertical, this);
    abPage->setObjectName(QStringLiteral("PageAb"));
    abPage->addWidget(ChartAb);
    abPage->addWidget(TableAb);
    // The chart gets four parts of the height for each part the table gets.
    abPage->setStretchFactor(0, 4);
    abPage->setStretchFactor(1, 1);
    // The header and five bands without scrolling.
    TableAb->setMinimumHeight(TableAb->horizontalHeader()->sizeHint().height()
                              + TableAb->verticalHeader()->defaultSectionSize() * 5 + 4);
    // Tabs are added in ReportViews() order; currentView turns a tab index into a view by that
    // order.
    TabReportViews->addTab(ChartHours, QStringLiteral("Bands by hour"));
    TabReportViews->addTab(ChartBestDx, QStringLiteral("Best DX"));
    TabReportViews->addTab(ChartSnr, QStringLiteral("SNR / distance"));
    TabReportViews->addTab(abPage, QStringLiteral("A/B"));

    BtReportSavePng = named(new QPushButton(QStringLiteral("Save PNG…"), this), "BtReportSavePng");
    BtReportSavePng->setToolTip(QStringLiteral("Save the chart of this tab as a picture of %1 × %2 pixels")
                                    .arg(ReportImageSize.width())
                                    .arg(ReportImageSize.height()));
    BtReportSaveCsv = named(new QPushButton(QStringLiteral("Save CSV…"), this), "BtReportSaveCsv");
    BtReportSaveCsv->setToolTip(QStringLiteral("Save the rows behind the chart of this tab as comma-separated text;\n"
                                               "for A/B the summary, and the histogram beside it (…-histogram.csv)"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Home:"), EdReportHome);
    form->addRow(QStringLiteral("Call:"), EdReportCall);
    form->addRow(QString(), callHint);
    form->addRow(QStringLiteral("Period:"), CBReportPeriod);
    form->addRow(QStringLiteral("From:"), DtReportFrom);
    form->addRow(QStringLiteral("To:"), DtReportTo);
    form->addRow(QStringLiteral("Direction:"), CBReportDirection);
    auto* inputs = new QVBoxLayout;
    inputs->addLayout(form);
    inputs->addWidget(bandGroup);
    inputs->addWidget(abGroup);
    auto* serverForm = new QFormLayout;
    serverForm->addRow(QStringLiteral("Server:"), EdReportServer);
    serverForm->addRow(QStringLiteral("CA file:"), EdReportCaFile);
    inputs->addLayout(serverForm);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(BtReportRun);
    runRow->addWidget(BtReportCancel);
    inputs->addLayout(runRow);
    inputs->addWidget(LReportStatus);
    inputs->addStretch();
    auto* inputPanel = new QWidget(this);
    inputPanel->setLayout(inputs);
    // The input panel keeps a fixed width, and the tab area takes the rest.
    inputPanel->setFixedWidth(300);

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(BtReportSavePng);
    saveRow->addWidget(BtReportSaveCsv);
    auto* views = new QVBoxLayout;
    views->addWidget(TabReportViews, 1);
    views->addLayout(saveRow);
    auto* whole = new QHBoxLayout(this);
    whole->addWidget(inputPanel);
    whole->addLayout(views, 1);

    // Starts with placeholder charts and disabled save buttons, and with From/To enabled only if
    // the period is from–to.
    clearViews();
    updatePeriodControls();
    updateSaveButtons();
    connect(CBReportPeriod, &QComboBox::currentIndexChanged, this, [this] { updatePeriodControls(); });
    connect(TabReportViews, &QTabWidget::currentChanged, this, [this] { updateSaveButtons(); });
    connect(BtReportRun, &QPushButton::clicked, this, [this] { platform::runHandler([this] { startReport(); }); });
    connect(BtReportCancel, &QPushButton::clicked, this, [this] { run_->cancel(); });
    connect(BtReportSavePng, &QPushButton::clicked, this, [this] { platform::runHandler([this] { savePng(); }); });
    connect(BtReportSaveCsv, &QPushButton::clicked, this, [this] { platform::runHandler([this] { saveCsv(); }); });
    connect(run_, &ReportRun::viewReady, this, &ReportWindow::onViewReady);
    connect(run_, &ReportRun::finished, this, &ReportWindow::onFinished);
    resize(1200, 760);
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::setHomeText(const QString& boxText) { EdReportHome->setText(HomeFromBoxText(boxText)); }

ReportChoice ReportWindow::choiceAt(qint64 nowUtc) const
{
    ReportChoice c;
    ReportRequest& r = c.request;
    r.home = EdReportHome->text().trimmed();
    r.call = EdReportCall->text().trimmed();
    // Clamped so that a combo box with no current item (-1) still picks the first period.
    const PeriodChoice& period = PeriodChoices[std::clamp(CBReportPeriod->currentIndex(), 0, int(std::size(PeriodChoices)) - 1)];
    if (period.days > 0) {
        // A preset period ends at the start of the current 2-minute slot: a now of 1000 s gives
        // 960 s.
        const qint64 end = nowUtc - nowUtc % SlotSeconds;
        std::tie(r.fromUtc, r.toUtc) = *ReportPeriodBack(end, period.days);
    } else {
        // For from–to, the editors' UTC times are used as given and are not snapped to slots.
        r.fromUtc = DtReportFrom->dateTime().toSecsSinceEpoch();
        r.toUtc = DtReportTo->dateTime().toSecsSinceEpoch();
    }
    for (const auto& [code, box] : bandBoxes)
        if (box->isChecked())
            r.bands.push_back(code);
    r.direction = CBReportDirection->currentIndex() == 1 ? ReportDirection::HeardBy : ReportDirection::Heard;
    // The three views that need no A/B input are always asked.
    c.views = {ReportView::Hours, ReportView::BestDx, ReportView::SnrDistance};
    // The request's own error comes first. The A/B and server checks below set theirs only when no
    // error came before.
    c.error = CheckReportRequest(r);

    const QString callA = EdReportCallA->text().trimmed();
    if (!callA.isEmpty()) {
        // A/B is compared on the same bands as the report.
        c.ab.bands = r.bands;
        c.ab.a = {callA, r.fromUtc, r.toUtc};
        const QString callB = EdReportCallB->text().trimmed();
        // B takes A's call when its field is empty, and takes A's period unless a start of its own
        // is set.
        c.ab.b = {callB.isEmpty() ? callA : callB, r.fromUtc, r.toUtc};
        if (DtReportBFrom->dateTime() != AbSameAsA) {
            // B's start on a slot boundary of A's, earlier when between two.
            qint64 shift = DtReportBFrom->dateTime().toSecsSinceEpoch() - r.fromUtc;
            // Rounds the shift down to a whole number of slots, also for negative shifts: -50 s
            // gives -120 s, and 130 s gives 120 s.
            shift -= ((shift % SlotSeconds) + SlotSeconds) % SlotSeconds;
            c.ab.b.fromUtc = r.fromUtc + shift;
            // B keeps the length of A's period.
            c.ab.b.toUtc = r.toUtc + shift;
        }
        c.views.push_back(ReportView::Ab);
        // A/B errors get the prefix "A/B: ", so the status tells which part failed.
        if (c.error.isEmpty())
            if (const QString refused = CheckAbRequest(c.ab); !refused.isEmpty())
                c.error = QStringLiteral("A/B: ") + refused;
    }

    // Only validity and the scheme are checked here; an address with any other scheme, or none, is
    // refused.
    const QUrl server(EdReportServer->text().trimmed());
    if (c.error.isEmpty()
        && (!server.isValid() || (server.scheme() != QLatin1String("http") && server.scheme() != QLatin1String("https"))))
        c.error = QStringLiteral("\"%1\" is no http:// or https:// address").arg(EdReportServer->text());
    // The options are filled even when there is an error; startReport uses them only when there is
    // none.
    c.options.server = server;
    c.options.timeoutMs = timeoutMs_;
    c.options.caFile = EdReportCaFile->text().trimmed();
    return c;
}

bool ReportWindow::startReport()
{
    // Returns false while a report runs, and leaves that report untouched.
    if (run_->running())
        return false;
    const ReportChoice choice = choiceAt(QDateTime::currentSecsSinceEpoch());
    if (!choice.error.isEmpty()) {
        // A refusal shows in the status line and in an error box, and nothing is asked.
        showStatus(choice.error, true);
        return false;
    }
    // The run forgets the last report's answers as it starts; the charts follow.
    run_->start(choice.request, choice.ab, choice.views, choice.options);
    // Kept for the hours chart, which chartOf draws from these bands together with the rows.
    shownBands_ = choice.request.bands;
    clearViews();
    setRunning(true);
    // choice.views holds three views, or four with A/B.
    showStatus(QStringLiteral("Asking the spot database for %1 views …").arg(choice.views.size()), false);
    return true;
}

void ReportWindow::onViewReady(ReportView view)
{
    draw(view);
    updateSaveButtons();
    // finished follows the last view and replaces this text.
    if (run_->running())
        showStatus(QStringLiteral("%1 received, asking for the next …").arg(ReportViewName(view)), false);
}

void ReportWindow::onFinished(const ReportOutcome& outcome)
{
    setRunning(false);
    const QString counts = QStringLiteral("%1 requests, %2 from the cache, %3 received")
                               .arg(outcome.requests)
                               .arg(outcome.cached)
                               .arg(kilobytes(outcome.bytes));
    if (outcome.ok) {
        QString text = QStringLiteral("Done: %1.").arg(counts);
        // Only the SNR view's cut is mentioned; its limit is ReportSnrPointLimit.
        if (shown().snr && shown().snr->cut)
            text += QStringLiteral(" The server's limit cut the SNR points: the %1 most-spotted stations are shown.")
                        .arg(QLocale().toString(ReportSnrPointLimit));
        showStatus(text, false);
    } else if (outcome.cancelled) {
        showStatus(QStringLiteral("Cancelled; the views that came stay (%1).").arg(counts), false);
    } else {
        // Through showStatus, a failure turns the text red and opens an error box.
        showStatus(outcome.message, true);
    }
}

void ReportWindow::draw(ReportView view)
{
    QChartView* const views[] = {ChartHours, ChartBestDx, ChartSnr, ChartAb}; // as ReportViews() orders them
    // chartOf dereferences the view's answer, which has been read by the time viewReady arrives.
    showChart(views[static_cast<int>(view)], chartOf(view));
    if (view == ReportView::Ab)
        fillAbTable();
}

void ReportWindow::showChart(QChartView* view, QChart* chart)
{
    QChart* old = view->chart();
    view->setChart(chart); // the view releases the old chart without deleting it
    // Deleted only after setChart, so the view never holds a deleted chart.
    delete old;
    ShowChartToolTips(view);
}

void ReportWindow::clearViews()
{
    // Placeholder charts with only a title, shown when the window opens and whenever a report
    // starts.
    const auto empty = [](const QString& title) {
        auto* chart = new QChart;
        chart->setTitle(title);
        return chart;
    };
    showChart(ChartHours, empty(QStringLiteral("Spots by band and hour of day: press \"Report\"")));
    showChart(ChartBestDx, empty(QStringLiteral("Best DX per band and day: press \"Report\"")));
    showChart(ChartSnr, empty(QStringLiteral("SNR against distance: press \"Report\"")));
    showChart(ChartAb, empty(QStringLiteral("A/B: give A's call and press \"Report\"")));
    // The A/B table loses its rows along with the charts.
    TableAb->setRowCount(0);
    updateSaveButtons();
}

void ReportWindow::fillAbTable()
{
    // Without an A/B answer the statistics are empty, and the table gets no rows.
    const std::vector<AbBandStatistics> bands = AbStatistics(shown().ab ? shown().ab->rows : std::vector<AbCount>{});
    TableAb->setRowCount(int(bands.size()));
    for (int row = 0; row < int(bands.size()); ++row) {
        const AbBandStatistics& b = bands[std::size_t(row)];
        // The median is shown with one decimal and the interval ends as whole dB, because the
        // differences are whole decibels.
        const QString median = b.tooFewPairs ? QStringLiteral("too few pairs") : SignedDb(b.median, 1) + QStringLiteral(" dB");
        const QString interval =
            b.tooFewPairs ? QString() : QStringLiteral("%1 \u2026 %2 dB").arg(SignedDb(b.low, 0), SignedDb(b.high, 0));
        // The cells go into the table's four columns in their header order.
        const QStringList cells{ReportBandName(b.band), QString::number(b.pairs), median, interval};
        for (int column = 0; column < cells.size(); ++column)
            TableAb->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

void ReportWindow::setRunning(bool running)
{
    BtReportRun->setEnabled(!running);
    BtReportCancel->setEnabled(running);
}

void ReportWindow::showStatus(const QString& text, bool failure)
{
    LReportStatus->setText(text);
    QPalette pal = LReportStatus->palette();
    // Failure text is dark red. Other text goes back to the window's own text colour, which undoes
    // an earlier red.
    pal.setColor(QPalette::WindowText, failure ? QColor(160, 0, 0) : palette().color(QPalette::WindowText));
    LReportStatus->setPalette(pal);
    if (failure)
        platform::showErrorBox(text);
}

void ReportWindow::updatePeriodControls()
{
    // From and To can be edited only for the from–to choice, the one with 0 days.
    const bool range = PeriodChoices[std::clamp(CBReportPeriod->currentIndex(), 0, int(std::size(PeriodChoices)) - 1)].days == 0;
    DtReportFrom->setEnabled(range);
    DtReportTo->setEnabled(range);
}

ReportView ReportWindow::currentView() const
{
    // Clamped like the period index, for a tab widget with no current tab (-1).
    const int index = std::clamp(TabReportViews->currentIndex(), 0, int(ReportViews().size()) - 1);
    return ReportViews()[std::size_t(index)];
}

void ReportWindow::updateSaveButtons()
{
    // A save button is enabled only for a tab whose view has an answer; chartOf and saveCsv
    // dereference that answer without checking it.
    bool has = false;
    switch (currentView()) {
    case ReportView::Hours: has = shown().hours.has_value(); break;
    case ReportView::BestDx: has = shown().bestDx.has_value(); break;
    case ReportView::SnrDistance: has = shown().snr.has_value(); break;
    case ReportView::Ab: has = shown().ab.has_value(); break;
    }
    BtReportSavePng->setEnabled(has);
    BtReportSaveCsv->setEnabled(has);
}

QChart* ReportWindow::chartOf(ReportView view) const
{
    switch (view) {
    // Each case dereferences the view's answer, so every caller must first make sure the answer
    // exists.
    case ReportView::Hours: return HourChart(shown().hours->rows, shownBands_);
    case ReportView::BestDx: return BestDxChart(shown().bestDx->rows);
    case ReportView::SnrDistance: return SnrChart(*shown().snr);
    case ReportView::Ab: return AbChart(AbStatistics(shown().ab->rows));
    }
    return nullptr;
}

void ReportWindow::savePng()
{
    // The enabled state also serves as the check that the current tab has an answer.
    if (!BtReportSavePng->isEnabled())
        return;
    const ReportView view = currentView();
    const QString name = platform::askSaveFileName(this, QStringLiteral("Save the chart as PNG"),
                                     QStringLiteral("PNG pictures (*.png)"), QStringLiteral(".png"));
    if (name.isEmpty())
        return;
    // Drawn anew at its own size, so the picture does not depend on the window's.
    const QImage image = RenderChart(chartOf(view), ReportImageSize);
    try {
        // A PlatformError from writing is shown in an error box and goes no further.
        platform::savePicturePng(image, name);
    } catch (const platform::PlatformError& e) {
        platform::showErrorBox(e.message());
    }
}

void ReportWindow::saveCsv()
{
    if (!BtReportSaveCsv->isEnabled())
        return;
    const ReportView view = currentView();
    const QString name = platform::askSaveFileName(this, QStringLiteral("Save the rows as CSV"),
                                     QStringLiteral("Comma-separated text (*.csv)"), QStringLiteral(".csv"));
    if (name.isEmpty())
        return;
    // Pairs of file name and bytes; A/B writes two files.
    std::vector<std::pair<QString, QByteArray>> files;
    switch (view) {
    case ReportView::Hours: files.emplace_back(name, HourCsv(shown().hours->rows)); break;
    case ReportView::BestDx: files.emplace_back(name, BestDxCsv(shown().bestDx->rows)); break;
    case ReportView::SnrDistance: files.emplace_back(name, SnrCsv(shown().snr->rows)); break;
    case ReportView::Ab:
        // The summary is built from each band's statistics; the histogram file beside it holds the
        // raw counts for each decibel.
        files.emplace_back(name, AbCsv(AbStatistics(shown().ab->rows)));
        files.emplace_back(histogramFileName(name), AbHistogramCsv(shown().ab->rows));
        break;
    }
    try {
        // Files are written in order, and a PlatformError from any of them stops the loop and is
        // shown in an error box.
        for (const auto& [file, bytes] : files) {
            // Each file is written through a ReplacingFile and takes effect on commit; a failed
            // write is passed to failWith with the file's error.
            platform::ReplacingFile out(file);
            if (!out.write(bytes.constData(), std::size_t(bytes.size())))
                out.failWith(out.error());
            out.commit();
        }
    } catch (const platform::PlatformError& e) {
        platform::showErrorBox(e.message());
    }
}

void ReportWindow::closeEvent(QCloseEvent* event)
{
    // Closing ends a report under way; what came stays drawn for the next opening.
    run_->cancel();
    QWidget::closeEvent(event);
}

} // namespace kovrim
