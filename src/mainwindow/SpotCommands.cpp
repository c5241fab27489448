// The main window's spot-file commands: choosing a file loads it into the list;
// the summary, "1" and "go" are the spot run's, and what it reports is shown here.

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "fetch/FetchDialog.h"
#include "report/ReportWindow.h"
#include "fetch/SpotQuery.h"
#include "platform/Boxes.h"
#include "platform/TextLineFile.h"
#include "spots/SpotFileColours.h"
#include "spots/SpotFileProgress.h"
#include "spots/SpotSources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>

namespace kovrim {

namespace {

// ESrcGrid is repainted while a batch runs so the user can follow the stations
// heard; more often than this would only cost time.
constexpr qint64 SourceGridRepaintMs = 40;

// The progress bar lies over the foot of the spot list while a file loads or a
// batch draws.
QRect progressArea(const QWidget* list)
{
    constexpr int height = 16;
    return QRect(list->x(), list->y() + list->height() - height, list->width(), height);
}

SpotFileColours coloursOf(const TForm01& form, const QRadioButton* button)
{
    return button == form.RB1 ? File1Colours : button == form.RB2 ? File2Colours : File3Colours;
}

} // namespace

// ---- files -------------------------------------------------------------------------------

void TForm01::loadSpotFile(QRadioButton* own, const QString& fileName)
{
    if (!own->isChecked())
        return;
    for (QRadioButton* rb : {RB1, RB2, RB3})
        if (rb != own)
            rb->setChecked(false);
    ListBox1->clear();
    // The list is only read here, and the spot lines have always been taken as
    // UTF-8 text; files this window writes back keep their bytes instead. While
    // the file is indexed, each line's head shows where export headers stand.
    std::optional<SpotFileProgress> progress(std::in_place, this, progressArea(ListBox1));
    SpotFileLayout layout;
    platform::TextLineFile::Options options;
    options.decoding = platform::Decoding::Utf8;
    options.headBytes = qsizetype(MaxSourceLineBytes);
    options.visitLine = [&layout](qsizetype line, QByteArrayView head) {
        layout.noteLine(std::size_t(line), std::string_view(head.data(), std::size_t(head.size())));
    };
    options.progress = [&progress](qint64 done, qint64 total) { progress->step(done, total); };
    auto lines = platform::TextLineFile::open(fileName, options);
    // A fetched file is only ever written in whole lines: a part of one at its
    // end is what a fetch or watch killed mid-write left, and no spot.
    if (lines->lastLineUnended() && lines->count() > 1 && lines->bytes(0) == QByteArrayView(FetchColumns))
        lines->dropLastLine();
    // Rows under an export header that lacks a column a spot needs are no spots:
    // said once for the file, not passed over row by row in silence.
    const auto incomplete = layout.incompleteHeader();
    ListBox1->setFile(std::move(lines), std::move(layout));
    const SpotFileColours colours = coloursOf(*this, own);
    PathColor = colours.path;
    MarkerColor = colours.marker;
    spotRun_.fileLoaded();
    notifyTimeView(true);
    progress.reset(); // the bar goes before the box comes
    if (incomplete)
        platform::showErrorBox(QStringLiteral("%1, line %2: the export header lacks the column(s) %3; its rows are passed over")
                                   .arg(fileName)
                                   .arg(incomplete->first + 1)
                                   .arg(QString::fromStdString(incomplete->second)));
}

void TForm01::RB1Change()
{
    if (RB1->isChecked())
        RB1Click();
}

void TForm01::RB1Click() { loadSpotFile(RB1, QStringLiteral("t1.txt")); }
void TForm01::RB2Change() { loadSpotFile(RB2, QStringLiteral("t2.txt")); }
void TForm01::RB3Change() { loadSpotFile(RB3, QStringLiteral("t3.txt")); }

void TForm01::SetSpotColours()
{
    for (const QRadioButton* rb : {RB1, RB2, RB3})
        if (rb->isChecked()) {
            const SpotFileColours colours = coloursOf(*this, rb);
            PathColor = colours.path;
            MarkerColor = colours.marker;
            return;
        }
}

// ---- fetching from the spot database --------------------------------------------------------

void TForm01::BtFetchClick()
{
    if (!fetchDialog_) {
        fetchDialog_ = new FetchDialog(this);
        fetchDialog_->setWindowFlag(Qt::Window);
        connect(fetchDialog_, &FetchDialog::spotFileFetched, this,
                [this](int number) { platform::runHandler([this, number] { SpotFileFetched(number); }); });
        connect(fetchDialog_, &FetchDialog::spotFileWatched, this,
                [this](int number, qint64 linesBefore, qint64 newRows, bool first) {
                    platform::runHandler([=, this] { SpotFileWatched(number, linesBefore, newRows, first); });
                });
    }
    // Not modal: the map stays usable while the answer comes in.
    if (!fetchDialog_->isVisible())
        fetchDialog_->setHomeText(CBMyEntry->currentText());
    fetchDialog_->show();
    fetchDialog_->raise();
}

void TForm01::BtReportClick()
{
    if (!reportWindow_)
        reportWindow_ = new ReportWindow(this); // a window of its own, not modal
    if (!reportWindow_->isVisible())
        reportWindow_->setHomeText(CBMyEntry->currentText());
    reportWindow_->show();
    reportWindow_->raise();
    reportWindow_->activateWindow();
}

void TForm01::SpotFileWatched(int number, qint64 linesBefore, qint64 newRows, bool first)
{
    QRadioButton* button = number == 1 ? RB1 : number == 2 ? RB2 : RB3;
    if (newRows > 0 || first)
        notifyTimeView(true);
    // The watch's file comes into view when the watch starts; later polls draw
    // only while it is the file shown, and leave another file the user turned to.
    if (!button->isChecked() && !first)
        return;
    if (newRows == 0 && linesBefore > 0 && button->isChecked() && !first)
        return;
    const int listedBefore = ListBox1->count();
    SpotFileFetched(number); // the file has grown under the list: it is read again
    // The new rows are drawn as "go" draws the rest of a list: the rows the list
    // held before stay as they were drawn, unless the watch has just begun.
    const bool drawAll = first || linesBefore == 0 || linesBefore > listedBefore;
    const int from = drawAll ? 0 : int(linesBefore);
    if (from >= ListBox1->count())
        return;
    SpotLineIndex = from;
    ListBox1->selectLine(from);
    BtGoClick();
}

void TForm01::SpotFileFetched(int number)
{
    QRadioButton* button = number == 1 ? RB1 : number == 2 ? RB2 : RB3;
    if (!button->isChecked()) {
        button->setChecked(true); // loads the file, as a click would
        return;
    }
    // Already selected: the file changed under it, so it is loaded again.
    if (button == RB1)
        RB1Click();
    else if (button == RB2)
        RB2Change();
    else
        RB3Change();
}

// ---- the time view ---------------------------------------------------------------------

TimeViewSources TForm01::timeViewSources() const
{
    TimeViewSources sources;
    sources.homeText = CBMyEntry->currentText();
    sources.minimumKmText = EdMaxkm->text();
    for (const MapRadius& radius : {Radius20000, Radius10000, Radius3000, Radius1000})
        if (radius.km == MapRadiusKm)
            sources.radius = radius;
    for (const char* name : {"t1.txt", "t2.txt", "t3.txt"}) {
        const QString file = QString::fromLatin1(name);
        sources.files << (QFileInfo::exists(file) ? file : QString());
    }
    sources.legend = CBlegende->isChecked();
    return sources;
}

void TForm01::BtTimeViewClick()
{
    if (!timeView_) {
        timeView_ = new TimeViewWindow(this);
        timeView_->setWindowFlag(Qt::Window);
    }
    timeView_->setSources(timeViewSources(), !timeView_->isVisible());
    timeView_->show();
    timeView_->raise();
}

void TForm01::notifyTimeView(bool filesChanged)
{
    if (timeView_ && timeView_->isVisible())
        timeView_->setSources(timeViewSources(), filesChanged);
}

// ---- the spot run ------------------------------------------------------------------------

void TForm01::ListBox1SelectionChange(bool user) { spotRun_.selectionChanged(user); }

void TForm01::ProcessSpotLine(bool saveUndo) { spotRun_.processLine(saveUndo); }

void TForm01::Bt1goClick()
{
    SetSpotColours();
    ProcessSpotLine(true);
}

void TForm01::BtGoClick()
{
    if (SpotLineIndex >= ListBox1->count())
        return;
    SetSpotColours();
    spotRun_.processRemaining();
}

// ---- what the spot run reports -------------------------------------------------------------

QString TForm01::homeText() const { return CBMyEntry->currentText(); }

QString TForm01::minimumKmText() const { return EdMaxkm->text(); }

void TForm01::showSummary(std::function<QString()> make) { showText(LfullLine, std::move(make)); }

void TForm01::showSourceGrid(const QString& text)
{
    setEditText(ESrcGrid, text);
    repaintSourceGrid();
}

void TForm01::repaintSourceGrid()
{
    if (!deferUpdates_) {
        ESrcGrid->repaint();
        return;
    }
    if (sourceGridRepaint_.elapsed() < SourceGridRepaintMs)
        return;
    sourceGridRepaint_.restart();
    for (auto it = pendingTexts_.begin(); it != pendingTexts_.end(); ++it)
        if (it->first == ESrcGrid) {
            applyText(ESrcGrid, it->second());
            pendingTexts_.erase(it);
            break;
        }
    ESrcGrid->repaint();
}

void TForm01::setHomePosition(long double lat, long double lon)
{
    LatMe = lat;
    LonMe = lon;
}

void TForm01::setOtherStation(long double lat, long double lon)
{
    LatDX = lat;
    LonDX = lon;
}

void TForm01::drawSpotArrow(const QString& legend, int snrDb, bool takeBackup) { DrawArrow(legend, snrDb, takeBackup); }

// Inside a spot batch nobody sees the window, so captions, the marker count and
// the view are brought up to date once at the end instead of after every spot.
void TForm01::batchStarted()
{
    deferUpdates_ = true;
    sourceGridRepaint_.start();
    batchProgress_ = std::make_unique<SpotFileProgress>(this, progressArea(ListBox1));
}

void TForm01::batchEnded()
{
    batchProgress_.reset();
    deferUpdates_ = false;
    showMarkerCount();
    flushDeferred();
}

void TForm01::batchProgress(int done, int total) { batchProgress_->step(done, total); }

} // namespace kovrim
