#pragma once
// The map Kovrim draws on, without a window: the hidden 1158 × 1158 full-size
// bitmap with the brush colour of its end circles and text boxes, the station
// markers of the view, and what draws paths on it and keeps its one-step undo.
// Everything is in map terms (degrees, km, full-size and view pixels, colours and
// texts); the main window turns the results into captions and renews its view
// from fullMap() after each change.

#include "geodesy/MapGeometry.h"
#include "geodesy/SunModel.h"
#include "map/MarkerList.h"
#include "map/PathReadout.h"
#include "platform/Colours.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QPainter;

namespace kovrim {

class PathPainter;
class UndoBackupWriter;

/// One of the four map radii with the background picture and the "km min" value
/// that go with it.
struct MapRadius {
    long double km;
    const char* suffix; ///< background picture name ending, e.g. "20k.png"
    const char* minKm;  ///< shortest spot drawn on this map, as "km min" shows it
};
inline constexpr MapRadius Radius20000{20000, "20k.png", "1000"};
inline constexpr MapRadius Radius10000{10000, "10k.png", "500"};
inline constexpr MapRadius Radius3000{3000, "3k.png", "150"};
inline constexpr MapRadius Radius1000{1000, "1k.png", "50"};

/// One path as drawn: its far end by azimuth and distance from home, and how it looks.
struct PathDrawing {
    int weight = 3;              ///< line weight before clamping to 1..10
    QString label;               ///< arrow legend; also the marker's tooltip
    long double azimuth = 0;     ///< radians, clockwise from north
    long double distanceKm = 0;  ///< short-path distance
    long double mapRadiusKm = 20000;
    platform::ColorRef pathColor = 0;
    platform::ColorRef markerColor = 0;
    bool fullLegend = false;     ///< write the first words and the mark beside the end
};

class MapCanvas {
public:
    /// The undo backup's file name in the working folder.
    static const QString UndoBackupFile;
    /// The blank disc drawn when no background picture can be had.
    static const QString FallbackBackground;

    MapCanvas();
    ~MapCanvas();
    MapCanvas(const MapCanvas&) = delete;
    MapCanvas& operator=(const MapCanvas&) = delete;

    /// The full-size map (1158 × 1158, home at (579, 579)).
    QImage& fullMap() { return fullMap_; }
    const QImage& fullMap() const { return fullMap_; }
    /// Fills end circles and text boxes: yellow on a named background, white
    /// until one has been loaded.
    QColor& brushColor() { return brushColor_; }
    const QColor& brushColor() const { return brushColor_; }
    /// The station markers of the view, oldest first (view pixels).
    MarkerList& markers() { return markers_; }
    const MarkerList& markers() const { return markers_; }

    // ---- backgrounds ------------------------------------------------------------
    /// Draws the background of the home for a radius suffix ("20k.png") over the
    /// whole map: the picture named by the first six characters of `homeText`
    /// upper-cased, drawn and saved first when it is missing, else the blank disc.
    /// A home shorter than six characters shows the message box and changes
    /// nothing (false); a named picture that is there but refused shows the error
    /// box before the blank disc takes its place. Throws platform::PlatformError
    /// when even the blank disc cannot be loaded.
    bool loadBackground(const QString& homeText, const QString& suffix);

    // ---- paths ------------------------------------------------------------------
    /// Solves home → station (degrees); in a batch each station is solved once.
    const PathSolution& solve(long double latMe, long double lonMe, long double latDx, long double lonDx);
    /// The solver, with the texts a batch holds back for its end.
    PathReadout& readout() { return *readout_; }
    /// Draws a path: places the marker where its end lies on the view, then the
    /// end circle, the line from home and the text on the full-size map.
    /// Returns the end on the full-size map.
    PixelPoint drawPath(const PathDrawing& path);
    /// The line weight of a spot's signal-to-noise ratio, before clamping:
    /// (5·SNR + 150) div 30, truncated toward zero, for every 32-bit SNR.
    static int WeightForSnr(int snrDb);

    /// A batch draws with one painter and solves each station once; both end
    /// with the batch, however it ends.
    void beginBatch();
    void endBatch();
    bool inBatch() const { return batchPainter_ != nullptr; }

    // ---- undo -------------------------------------------------------------------
    /// Writes the full-size map to the undo backup file; throws
    /// platform::PlatformError, and then nothing may be drawn.
    void saveUndoBackup();
    /// Whether a backup was written since the last undo.
    bool& undoAvailable() { return undoAvailable_; }
    bool undoAvailable() const { return undoAvailable_; }
    /// Brings back the map from the undo backup and removes the last marker;
    /// false when there is no backup to take back.
    bool restoreUndoBackup();

    // ---- sun and export ---------------------------------------------------------
    /// Draws the sun marks on a 540 × 540 view picture (never on the full-size map).
    static void DrawSun(QImage& view, const SunInputs& inputs);
    /// The full-size map with every marker drawn where it stands on the view.
    QImage exportPicture() const;

private:
    void ensureFullSize();

    QImage fullMap_;
    QColor brushColor_ = Qt::white;
    MarkerList markers_;
    std::unique_ptr<PathPainter> pathPainter_;
    std::unique_ptr<PathReadout> readout_;
    std::unique_ptr<UndoBackupWriter> undoBackup_;
    std::unique_ptr<QPainter> batchPainter_;
    bool undoAvailable_ = false;
};

} // namespace kovrim
