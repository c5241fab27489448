#pragma once
// Stepping through the lines of a spot list: the summary of the selected line,
// one line ("1") and all remaining lines ("go"). A spot in which the home station
// took part becomes an arrow from home to the other station; the rest are passed
// over. The run reads its lines from a SpotLines, takes the undo backup and opens
// the batch on the map, and leaves texts and the arrow itself to a SpotRunSink,
// which the main window implements with its controls and a test with a recorder.

#include "spots/SpotLine.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace kovrim {

class MapCanvas;

/// The home station's part in a spot, by the first six characters of its grid.
enum class HomePart {
    None,      ///< neither grid starts with home's six characters: no arrow
    Transmits, ///< the transmitter's grid does (checked first); the arrow goes to the receiver
    Receives,  ///< the receiver's grid does; the arrow goes to the transmitter, marked "Tx"
};

/// How a batch decides a spot involves home: `homeSix` is the home box upper-cased
/// (a..z only) cut to six bytes, `fields` the split line upper-cased alike. For a
/// spot involving home, `target` becomes the text the other station is decoded
/// from and the arrow's legend starts with: "grid call", with " Tx" when home
/// received; otherwise it is left as it was.
HomePart HomePartIn(const SpotFields& fields, std::string_view homeSix, std::string& target);

/// The legend of a spot's arrow, before the path's azimuth and distance are
/// added: "grid call[ Tx]", band, SNR, power, date and time on three lines, cut
/// to the longest short text.
void SpotLegend(const SpotFields& fields, const std::string& target, std::string& legend);

/// The lines of the spot list and its selection (the list control's model).
class SpotLines {
public:
    virtual ~SpotLines() = default;
    virtual int count() const = 0;
    /// −1 when no line is selected.
    virtual int selectedIndex() const = 0;
    /// The text the spot routines read for a line (a listing row, at most 255 bytes).
    virtual std::string spotLine(int index) const = 0;
    /// Selects a line from the program; the list reports the change as not the user's.
    virtual void selectLine(int index) = 0;
    /// False only when line `index` does not contain `needle` (ASCII letters
    /// compared case-blind) and reading it as a spot can raise no error: it is no
    /// spot at all, or one whose distance is a whole number and in which no word
    /// holds `needle`. A batch for a home station not in it may then pass it over
    /// unread. A list that cannot tell cheaply answers true.
    virtual bool mayHold(int index, std::string_view needle) const
    {
        (void)index;
        (void)needle;
        return true;
    }
    /// While a batch runs the selection moves once per line; the list may show
    /// only where it ends.
    virtual void setDeferSelection(bool defer) = 0;
};

/// Where a spot run's results go.
class SpotRunSink {
public:
    virtual ~SpotRunSink() = default;
    /// The home locator box and the "km min" box, as typed.
    virtual QString homeText() const = 0;
    virtual QString minimumKmText() const = 0;

    /// The summary of the selected line ("" for none, "bounds" past the end). The
    /// text is made by `make`, so that a batch, which shows only the last one,
    /// makes only that one.
    virtual void showSummary(std::function<QString()> make) = 0;
    /// The transmitter of a spot heard at home ("" for a spot sent from home). A
    /// batch shows it now and then, so the user can follow the stations heard.
    virtual void showSourceGrid(const QString& text) = 0;
    /// The home position and the other station's, in degrees, as decoded for the
    /// line: both are written even when the decoding fails part-way, as the
    /// locator routine leaves them.
    virtual void setHomePosition(long double lat, long double lon) = 0;
    virtual void setOtherStation(long double lat, long double lon) = 0;
    /// Shows the texts of the other station last set, once its grid has decoded.
    virtual void showOtherStation() = 0;
    /// Draws the arrow from home to the other station with its legend and
    /// signal-to-noise ratio.
    virtual void drawSpotArrow(const QString& legend, int snrDb, bool takeBackup) = 0;

    /// A batch begins and ends: texts may wait for its end.
    virtual void batchStarted() = 0;
    virtual void batchEnded() = 0;
    /// `done` of `total` lines of the batch processed.
    virtual void batchProgress(int done, int total) = 0;
};

class SpotRun {
public:
    SpotRun(SpotLines& lines, MapCanvas& map, SpotRunSink& sink);

    // The run's state, under the names the main window's state record gives it.
    int SpotLineIndex = 0;           ///< index of the next line to process
    int UndoLineIndex = 0;           ///< where the undo takes the counter back to
    kovrim::SpotFields SpotFields;   ///< the words of the line last split

    /// A file was loaded into the list: the counter and the undo point go to its
    /// first line, which is selected when there is one.
    void fileLoaded();
    /// The selection changed (by the user when `user`): the counter follows a
    /// pick, and the summary shows the selected line.
    void selectionChanged(bool user);
    /// Processes the selected line and advances the counter; `saveUndo` takes the
    /// undo backup first. Throws platform::PlatformError on a distance, minimum or
    /// SNR that is not an integer, and when the backup cannot be written.
    void processLine(bool saveUndo);
    /// "go": every remaining line, after one undo backup for the whole batch.
    void processRemaining();
    /// The undo took the map back: the counter and the selection go back to the
    /// line recorded at the last batch start or file load.
    void returnToUndoLine();

private:
    struct LineContext;
    LineContext contextNow() const;
    /// Reads, splits and draws line `current`, the counter already past it.
    /// Returns whether the home position was reported for it.
    bool processAt(int current, const LineContext& context, bool saveUndo);

    SpotLines& lines_;
    MapCanvas& map_;
    SpotRunSink& sink_;
    bool inBatch_ = false;
    // Reused for every line, so that a batch allocates nothing per line for them.
    std::string target_;
    std::string legend_;
};

} // namespace kovrim
