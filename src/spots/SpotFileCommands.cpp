// The main window's spot-file commands: choosing a file, the summary of the
// selected line, and drawing one line or all remaining lines.

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "geodesy/Locator.h"
#include "platform/TextLineFile.h"
#include "spots/SpotFileProgress.h"
#include "spots/SpotLine.h"
#include "spots/SpotSources.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include <optional>

namespace kovrim {

namespace {

struct SpotFileColours {
    platform::ColorRef path;
    platform::ColorRef marker;
};
constexpr SpotFileColours File1Colours{0xA00000, 0xFFFF00}; // dark blue, cyan
constexpr SpotFileColours File2Colours{0x008000, 0x00FF00}; // green, light green
constexpr SpotFileColours File3Colours{0x008080, 0x00FFFF}; // olive, yellow

// ESrcGrid is repainted while a batch runs so the user can follow the stations
// heard; more often than this would only cost time.
constexpr qint64 SourceGridRepaintMs = 40;

std::string upperCut(const QString& text)
{
    return UpperAscii(text.toStdString()); // a..z only, cut to 255 bytes
}

QString fromBytes(const std::string& s) { return QString::fromStdString(s); }

// A batch looks at the clock for its progress once per this many lines.
constexpr int ProgressStepLines = 1024;

// The progress bar lies over the foot of the spot list while a file loads or a
// batch draws.
QRect progressArea(const QWidget* list)
{
    constexpr int height = 16;
    return QRect(list->x(), list->y() + list->height() - height, list->width(), height);
}

} // namespace

/// Holds captions, the marker count and the view back for the length of a batch
/// and brings them up to date at its end, however it ends.
class BatchUpdateScope {
public:
    explicit BatchUpdateScope(TForm01& form) : form_(form)
    {
        form_.deferUpdates_ = true;
        form_.ListBox1->setDeferSelection(true);
        form_.sourceGridRepaint_.start();
        form_.batchPainter_ = std::make_unique<QPainter>(&form_.FullMap());
    }
    ~BatchUpdateScope()
    {
        form_.batchPainter_.reset();
        form_.deferUpdates_ = false;
        form_.ListBox1->setDeferSelection(false);
        form_.showMarkerCount();
        form_.flushDeferred();
    }

private:
    TForm01& form_;
};

namespace {
// Each spot file draws in colours of its own, so files can be told apart on the map.
SpotFileColours coloursOf(const TForm01& form, const QRadioButton* button)
{
    return button == form.RB1 ? File1Colours : button == form.RB2 ? File2Colours : File3Colours;
}
} // namespace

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
    // Rows under an export header that lacks a column a spot needs are no spots:
    // said once for the file, not passed over row by row in silence.
    const auto incomplete = layout.incompleteHeader();
    ListBox1->setFile(std::move(lines), std::move(layout));
    const SpotFileColours colours = coloursOf(*this, own);
    PathColor = colours.path;
    MarkerColor = colours.marker;
    SpotLineIndex = 0;
    if (ListBox1->count() > 0)
        ListBox1->selectLine(0);
    UndoLineIndex = 0;
    progress.reset(); // the bar goes before the box comes
    if (incomplete)
        platform::showErrorBox(QStringLiteral("%1, line %2: the export header lacks the column(s) %3; its rows are passed over")
                                   .arg(fileName)
                                   .arg(incomplete->first + 1)
                                   .arg(fromBytes(incomplete->second)));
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

void TForm01::ListBox1SelectionChange(bool user)
{
    const int selected = ListBox1->selectedIndex();
    if (user)
        SpotLineIndex = selected;
    setCaption(LfullLine, QString());
    if (selected >= ListBox1->count()) {
        setCaption(LfullLine, QStringLiteral("bounds"));
        return;
    }
    if (selected < 0)
        return; // nothing selected: nothing to summarise
    const std::string line = ListBox1->spotLine(selected);
    if (deferUpdates_) {
        // In a batch the line is split when it is processed, right after this,
        // and the list does not change: the summary of the last selected line is
        // made from the line again at the end. A line too short to split leaves
        // the fields empty here, as splitting it would.
        if (line.size() < MinSpotLineLength) {
            SpotFields = kovrim::SpotFields{};
            return;
        }
        showText(LfullLine, [this, selected] {
            kovrim::SpotFields fields;
            SplitSpotLine(ListBox1->spotLine(selected), fields);
            return fromBytes(SpotSummary(fields));
        });
        return;
    }
    SpotFields = kovrim::SpotFields{};
    if (!SplitSpotLine(line, SpotFields))
        return;
    setCaption(LfullLine, fromBytes(SpotSummary(SpotFields)));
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

void TForm01::ProcessSpotLine(bool saveUndo)
{
    const int lineCount = ListBox1->count();
    if (SpotLineIndex >= lineCount)
        return;
    if (saveUndo)
        SaveUndoBackup();

    // With lines left but none selected, the line the counter points at is next.
    const int selected = ListBox1->selectedIndex();
    const int current = selected >= 0 && selected < lineCount ? selected : SpotLineIndex;
    // An archive or export row is read as the listing row of the same spot.
    const std::string line = UpperAscii(ListBox1->spotLine(current));

    ++SpotLineIndex;
    if (SpotLineIndex < lineCount)
        ListBox1->selectLine(SpotLineIndex);

    if (line.size() < MinSpotLineLength)
        return;
    SplitSpotLine(line, SpotFields);

    const int distKm = platform::textToInt(fromBytes(SpotFields.DistKm));
    const int minKm = platform::textToInt(EdMaxkm->text());
    if (distKm < minKm)
        return;

    const std::string home = upperCut(CBMyEntry->currentText());
    GridToLatLon(home, LatMe, LonMe);

    const std::string_view homeSix = std::string_view(home).substr(0, 6);
    auto sameSix = [&](const std::string& grid) { return std::string_view(grid).substr(0, 6) == homeSix; };
    std::string target;
    if (sameSix(SpotFields.TxGrid)) {
        target = SpotFields.RxGrid + " " + SpotFields.RxCall;
        setEditText(ESrcGrid, QString());
    } else if (sameSix(SpotFields.RxGrid)) {
        target = SpotFields.TxGrid + " " + SpotFields.TxCall + " Tx";
        setEditText(ESrcGrid, fromBytes(target));
    } else {
        return; // the home station took no part in this spot
    }
    repaintSourceGrid();

    if (!GridToLatLon(target, LatDX, LonDX))
        return;
    showOtherStation(false);

    const int snr = platform::textToInt(fromBytes(SpotFields.SnrDb));
    std::string legend;
    legend.reserve(target.size() + 96);
    legend.append(target).append("\r\n").append(BandText(SpotFields.FreqMHz)).append(" ").append(SpotFields.SnrDb);
    legend.append(" dB ").append(SpotFields.PowerW).append("W\r\n").append(SpotFields.Date).append(" ").append(SpotFields.Time);
    legend.resize(CutWholeCharacters(legend, MaxShortText).size());
    DrawArrow(fromBytes(legend), snr, saveUndo);
}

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
    SaveUndoBackup();
    UndoLineIndex = SpotLineIndex;
    BatchUpdateScope scope(*this);
    SpotFileProgress progress(this, progressArea(ListBox1));
    const int first = SpotLineIndex;
    for (int n = 1; SpotLineIndex < ListBox1->count(); ++n) {
        ProcessSpotLine(false);
        if (n % ProgressStepLines == 0)
            progress.step(SpotLineIndex - first, ListBox1->count() - first);
    }
}

} // namespace kovrim
