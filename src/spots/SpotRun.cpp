#include "SpotRun.h"

#include "geodesy/Locator.h"
#include "geodesy/ShortText.h"
#include "map/MapCanvas.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>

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

/// What every line of a run is measured against: the home station and the "km
/// min" box, read once for a batch rather than once per line.
struct SpotRun::LineContext {
    std::string home;           ///< the home box upper-cased (a..z only), cut to 255 bytes
    long double latMe = 0;      ///< where home's grid decodes to, as far as it does
    long double lonMe = 0;
    QString minKmText;          ///< as typed: its error is raised where a line needs it
    std::optional<int> minKm;   ///< nullopt when the box holds no integer
    /// Home's first six characters when a line without them may be passed over
    /// unread: letters and digits only, and a "km min" that is a number. Empty:
    /// every line is read.
    std::string needle;
};

HomePart HomePartIn(const SpotFields& fields, std::string_view homeSix, std::string& target)
{
    auto sameSix = [&](const std::string& grid) { return std::string_view(grid).substr(0, 6) == homeSix; };
    if (sameSix(fields.TxGrid)) {
        target.assign(fields.RxGrid).append(" ").append(fields.RxCall);
        return HomePart::Transmits;
    }
    if (sameSix(fields.RxGrid)) {
        target.assign(fields.TxGrid).append(" ").append(fields.TxCall).append(" Tx");
        return HomePart::Receives;
    }
    return HomePart::None;
}

void SpotLegend(const SpotFields& fields, const std::string& target, std::string& legend)
{
    legend.assign(target).append("\r\n").append(BandText(fields.FreqMHz)).append(" ").append(fields.SnrDb);
    legend.append(" dB ").append(fields.PowerW).append("W\r\n").append(fields.Date).append(" ").append(fields.Time);
    legend.resize(CutWholeCharacters(legend, MaxShortText).size());
}

SpotRun::SpotRun(SpotLines& lines, MapCanvas& map, SpotRunSink& sink) : lines_(lines), map_(map), sink_(sink) {}

SpotRun::LineContext SpotRun::contextNow() const
{
    LineContext context;
    context.home = UpperAscii(sink_.homeText().toStdString()); // a..z only, cut to 255 bytes
    GridToLatLon(context.home, context.latMe, context.lonMe);
    context.minKmText = sink_.minimumKmText();
    try {
        context.minKm = platform::textToInt(context.minKmText);
    } catch (const platform::PlatformError&) {
        // Raised again, with the same message, by the first line that needs it.
    }
    const std::string_view six = std::string_view(context.home).substr(0, 6);
    const bool plain = !six.empty() && std::all_of(six.begin(), six.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (plain && context.minKm)
        context.needle.assign(six);
    return context;
}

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
    if (selected >= lines_.count()) {
        sink_.showSummary([] { return QStringLiteral("bounds"); });
        return;
    }
    if (selected < 0) {
        sink_.showSummary([] { return QString(); });
        return; // nothing selected: nothing to summarise
    }
    if (inBatch_) {
        // In a batch only the summary of the line selected last is ever seen: it
        // is made from the line at the end. (The fields of the run are the
        // batch's own business.)
        sink_.showSummary([this, selected] {
            kovrim::SpotFields fields;
            if (!SplitSpotLine(lines_.spotLine(selected), fields))
                return QString();
            return fromBytes(SpotSummary(fields));
        });
        return;
    }
    sink_.showSummary([] { return QString(); });
    SpotFields = kovrim::SpotFields{};
    if (!SplitSpotLine(lines_.spotLine(selected), SpotFields))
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
    ++SpotLineIndex;
    if (SpotLineIndex < lineCount)
        lines_.selectLine(SpotLineIndex);
    processAt(current, contextNow(), saveUndo);
}

bool SpotRun::processAt(int current, const LineContext& context, bool saveUndo)
{
    // An archive or export row is read as the listing row of the same spot.
    const std::string line = UpperAscii(lines_.spotLine(current));
    if (line.size() < MinSpotLineLength)
        return false;
    SplitSpotLine(line, SpotFields);

    const int distKm = platform::textToInt(std::string_view(SpotFields.DistKm));
    const int minKm = context.minKm ? *context.minKm : platform::textToInt(context.minKmText);
    if (distKm < minKm)
        return false;

    sink_.setHomePosition(context.latMe, context.lonMe);

    switch (HomePartIn(SpotFields, std::string_view(context.home).substr(0, 6), target_)) {
    case HomePart::Transmits:
        sink_.showSourceGrid(QString());
        break;
    case HomePart::Receives:
        sink_.showSourceGrid(fromBytes(target_));
        break;
    case HomePart::None:
        return true; // the home station took no part in this spot
    }

    long double latDx = 0;
    long double lonDx = 0;
    const bool decoded = GridToLatLon(target_, latDx, lonDx);
    sink_.setOtherStation(latDx, lonDx);
    if (!decoded)
        return true;
    sink_.showOtherStation();

    const int snr = platform::textToInt(std::string_view(SpotFields.SnrDb));
    SpotLegend(SpotFields, target_, legend_);
    sink_.drawSpotArrow(fromBytes(legend_), snr, saveUndo);
    return true;
}

void SpotRun::processRemaining()
{
    const int count = lines_.count();
    if (SpotLineIndex >= count)
        return;
    map_.saveUndoBackup();
    UndoLineIndex = SpotLineIndex;
    const BatchScope scope(lines_, map_, sink_, inBatch_);
    const LineContext context = contextNow();
    const int first = SpotLineIndex;

    // The selection follows the counter, but while the batch runs only where it
    // ends is seen: it is moved once, at the end, however the batch ends.
    int toSelect = -1;
    auto selectWhereItEnds = [&] {
        if (toSelect >= 0)
            lines_.selectLine(toSelect);
    };
    // A line may be passed over unread once the home position has been reported
    // in this batch: all it could still do is report it again. The last two
    // lines are always read, so that the run's fields end as they leave them.
    bool homeShown = false;
    const int selected = lines_.selectedIndex();
    int current = selected >= 0 && selected < count ? selected : SpotLineIndex;
    try {
        for (int n = 1; SpotLineIndex < count; ++n) {
            if (n > 1)
                current = SpotLineIndex;
            ++SpotLineIndex;
            const bool nearEnd = SpotLineIndex >= count - 1;
            if (SpotLineIndex < count)
                toSelect = SpotLineIndex;
            if (SpotLineIndex == count - 1 && lines_.spotLine(SpotLineIndex).size() < MinSpotLineLength) {
                // Selecting a line too short to split has always emptied the
                // fields before the line in hand was split. Only where it happens
                // last can it be seen: when the last line is such a line.
                SpotFields = kovrim::SpotFields{};
            }
            if (nearEnd || !homeShown || context.needle.empty() || lines_.mayHold(current, context.needle))
                homeShown = processAt(current, context, false) || homeShown;
            if (n % ProgressStepLines == 0)
                sink_.batchProgress(SpotLineIndex - first, count - first);
        }
    } catch (...) {
        selectWhereItEnds();
        throw;
    }
    selectWhereItEnds();
}

void SpotRun::returnToUndoLine()
{
    if (UndoLineIndex >= 0 && UndoLineIndex < lines_.count()) {
        lines_.selectLine(UndoLineIndex);
        SpotLineIndex = UndoLineIndex;
    }
}

} // namespace kovrim
