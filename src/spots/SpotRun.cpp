#include "SpotRun.h"

#include "geodesy/Locator.h"
#include "geodesy/ShortText.h"
#include "map/MapCanvas.h"
#include "platform/Platform.h"

namespace kovrim {

namespace {

QString fromBytes(const std::string& s) { return QString::fromStdString(s); }

// A batch reports its progress once per this many lines.
constexpr int ProgressStepLines = 1024;

/// Holds texts back, defers the selection and keeps one painter open for the
/// length of a batch, and brings everything up to date at its end, however it ends.
class BatchScope {
public:
    BatchScope(SpotLines& lines, MapCanvas& map, SpotRunSink& sink, bool& inBatch)
        : lines_(lines), map_(map), sink_(sink), inBatch_(inBatch)
    {
        inBatch_ = true;
        sink_.batchStarted();
        lines_.setDeferSelection(true);
        map_.beginBatch();
    }
    ~BatchScope()
    {
        map_.endBatch();
        inBatch_ = false;
        lines_.setDeferSelection(false);
        sink_.batchEnded();
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    SpotLines& lines_;
    MapCanvas& map_;
    SpotRunSink& sink_;
    bool& inBatch_;
};

} // namespace

SpotRun::SpotRun(SpotLines& lines, MapCanvas& map, SpotRunSink& sink) : lines_(lines), map_(map), sink_(sink) {}

void SpotRun::fileLoaded()
{
    SpotLineIndex = 0;
    if (lines_.count() > 0)
        lines_.selectLine(0);
    UndoLineIndex = 0;
}

void SpotRun::selectionChanged(bool user)
{
    const int selected = lines_.selectedIndex();
    if (user)
        SpotLineIndex = selected;
    sink_.showSummary([] { return QString(); });
    if (selected >= lines_.count()) {
        sink_.showSummary([] { return QStringLiteral("bounds"); });
        return;
    }
    if (selected < 0)
        return; // nothing selected: nothing to summarise
    const std::string line = lines_.spotLine(selected);
    if (inBatch_) {
        // In a batch the line is split when it is processed, right after this,
        // and the list does not change: the summary of the last selected line is
        // made from the line again at the end. A line too short to split leaves
        // the fields empty here, as splitting it would.
        if (line.size() < MinSpotLineLength) {
            SpotFields = kovrim::SpotFields{};
            return;
        }
        sink_.showSummary([this, selected] {
            kovrim::SpotFields fields;
            SplitSpotLine(lines_.spotLine(selected), fields);
            return fromBytes(SpotSummary(fields));
        });
        return;
    }
    SpotFields = kovrim::SpotFields{};
    if (!SplitSpotLine(line, SpotFields))
        return;
    const QString summary = fromBytes(SpotSummary(SpotFields));
    sink_.showSummary([summary] { return summary; });
}

void SpotRun::processLine(bool saveUndo)
{
    const int lineCount = lines_.count();
    if (SpotLineIndex >= lineCount)
        return;
    if (saveUndo)
        map_.saveUndoBackup();

    // With lines left but none selected, the line the counter points at is next.
    const int selected = lines_.selectedIndex();
    const int current = selected >= 0 && selected < lineCount ? selected : SpotLineIndex;
    // An archive or export row is read as the listing row of the same spot.
    const std::string line = UpperAscii(lines_.spotLine(current));

    ++SpotLineIndex;
    if (SpotLineIndex < lineCount)
        lines_.selectLine(SpotLineIndex);

    if (line.size() < MinSpotLineLength)
        return;
    SplitSpotLine(line, SpotFields);

    const int distKm = platform::textToInt(fromBytes(SpotFields.DistKm));
    const int minKm = platform::textToInt(sink_.minimumKmText());
    if (distKm < minKm)
        return;

    const std::string home = UpperAscii(sink_.homeText().toStdString()); // a..z only, cut to 255 bytes
    long double latMe = 0;
    long double lonMe = 0;
    GridToLatLon(home, latMe, lonMe);
    sink_.setHomePosition(latMe, lonMe);

    const std::string_view homeSix = std::string_view(home).substr(0, 6);
    auto sameSix = [&](const std::string& grid) { return std::string_view(grid).substr(0, 6) == homeSix; };
    std::string target;
    if (sameSix(SpotFields.TxGrid)) {
        target = SpotFields.RxGrid + " " + SpotFields.RxCall;
        sink_.showSourceGrid(QString());
    } else if (sameSix(SpotFields.RxGrid)) {
        target = SpotFields.TxGrid + " " + SpotFields.TxCall + " Tx";
        sink_.showSourceGrid(fromBytes(target));
    } else {
        return; // the home station took no part in this spot
    }

    long double latDx = 0;
    long double lonDx = 0;
    const bool decoded = GridToLatLon(target, latDx, lonDx);
    sink_.setOtherStation(latDx, lonDx);
    if (!decoded)
        return;
    sink_.showOtherStation();

    const int snr = platform::textToInt(fromBytes(SpotFields.SnrDb));
    std::string legend;
    legend.reserve(target.size() + 96);
    legend.append(target).append("\r\n").append(BandText(SpotFields.FreqMHz)).append(" ").append(SpotFields.SnrDb);
    legend.append(" dB ").append(SpotFields.PowerW).append("W\r\n").append(SpotFields.Date).append(" ").append(SpotFields.Time);
    legend.resize(CutWholeCharacters(legend, MaxShortText).size());
    sink_.drawSpotArrow(fromBytes(legend), snr, saveUndo);
}

void SpotRun::processRemaining()
{
    if (SpotLineIndex >= lines_.count())
        return;
    map_.saveUndoBackup();
    UndoLineIndex = SpotLineIndex;
    const BatchScope scope(lines_, map_, sink_, inBatch_);
    const int first = SpotLineIndex;
    for (int n = 1; SpotLineIndex < lines_.count(); ++n) {
        processLine(false);
        if (n % ProgressStepLines == 0)
            sink_.batchProgress(SpotLineIndex - first, lines_.count() - first);
    }
}

void SpotRun::returnToUndoLine()
{
    if (UndoLineIndex >= 0 && UndoLineIndex < lines_.count()) {
        lines_.selectLine(UndoLineIndex);
        SpotLineIndex = UndoLineIndex;
    }
}

} // namespace kovrim
