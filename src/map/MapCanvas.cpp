#include "MapCanvas.h"

#include "geodesy/Constants.h"
#include "geodesy/Locator.h"
#include "map/GeneratedBackground.h"
#include "map/MapExport.h"
#include "map/PathPainter.h"
#include "map/SunMarks.h"
#include "map/UndoBackup.h"
#include "platform/Boxes.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <QPainter>

namespace kovrim {

namespace {

constexpr platform::ColorRef NamedBackgroundBrush = 0x00FFFF; // yellow

// Draws a picture onto the full-size map at (0, 0); anything beyond 1158 px is cut off.
void drawAtOrigin(QImage& full, const QImage& picture)
{
    QPainter p(&full);
    p.drawImage(0, 0, picture);
}

} // namespace

const QString MapCanvas::UndoBackupFile = QStringLiteral("ctrlzbackup.png");
const QString MapCanvas::FallbackBackground = QStringLiteral("leergroßkreis.png");

MapCanvas::MapCanvas()
    : fullMap_(FullMapSize, FullMapSize, QImage::Format_RGB32), pathPainter_(std::make_unique<PathPainter>()),
      readout_(std::make_unique<PathReadout>()), undoBackup_(std::make_unique<UndoBackupWriter>())
{
    fullMap_.fill(Qt::white);
}

MapCanvas::~MapCanvas() = default;

void MapCanvas::ensureFullSize()
{
    if (fullMap_.size() != QSize(FullMapSize, FullMapSize))
        fullMap_ = QImage(FullMapSize, FullMapSize, QImage::Format_RGB32);
}

// ---- backgrounds -----------------------------------------------------------------------

bool MapCanvas::loadBackground(const QString& homeText, const QString& suffix)
{
    // The first six bytes of the home text, cut at a whole character: half of one
    // would only make a file name that no file has.
    const QByteArray home = platform::toBytes(homeText);
    const QByteArray locatorPart = QByteArray::fromStdString(
        UpperAscii(CutWholeCharacters(std::string_view(home.constData(), std::size_t(home.size())), 6)));
    const QString locator = QString::fromUtf8(locatorPart);
    if (locatorPart.size() < 6) {
        platform::showMessageBox(locator + suffix + QStringLiteral("\r\nis too short for the big circle filename.")
                                 + QStringLiteral("\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png"));
        return false;
    }
    ensureFullSize();

    QImage picture;
    try {
        // A missing picture of a six-character locator is drawn (and saved) here.
        if (std::optional<QImage> generated = GenerateMissingBackground(locator, suffix))
            picture = std::move(*generated);
        else
            picture = platform::loadPicture(locator + suffix);
        brushColor_ = platform::toQColor(NamedBackgroundBrush);
    } catch (const platform::PlatformError& e) {
        // The named picture is unreadable, or missing where no map can be drawn
        // (no six-character locator): the blank disc, silently. A picture that is
        // there but refused (a pipe, a folder, a size no background has) would
        // puzzle the user if it vanished without a word, so that one is reported
        // before the blank disc takes its place.
        if (e.refused())
            platform::showErrorBox(e.message());
        picture = platform::loadPicture(FallbackBackground);
    }
    drawAtOrigin(fullMap_, picture);
    return true;
}

// ---- paths -----------------------------------------------------------------------------

const PathSolution& MapCanvas::solve(long double latMe, long double lonMe, long double latDx, long double lonDx)
{
    return readout_->solve(latMe, lonMe, latDx, lonDx);
}

PixelPoint MapCanvas::drawPath(const PathDrawing& path)
{
    // ProjectToFullMap, taken from the path just solved when it is that path.
    const PixelPoint end = readout_->project(path.distanceKm, path.azimuth, path.mapRadiusKm);
    const PixelPoint marker = FullMapToView(end);
    markers_.PlaceMarker(marker.x, marker.y, 3, path.markerColor, path.label);

    PathStyle style;
    style.end = end;
    style.weight = path.weight;
    style.penColor = platform::toQColor(path.pathColor);
    style.brushColor = brushColor_;
    style.label = path.label;
    style.fullLegend = path.fullLegend;
    if (batchPainter_) {
        pathPainter_->paint(*batchPainter_, style);
    } else {
        QPainter painter(&fullMap_);
        pathPainter_->paint(painter, style);
    }
    return end;
}

int MapCanvas::WeightForSnr(int snrDb)
{
    // Integer division truncates toward zero: −40 dB gives −50 div 30 = −1. A spot
    // file may hold any 32-bit SNR, so the sum is taken in 64 bits; the quotient
    // then fits an int again (|q| < 2^29) and the drawing clamps it to 1..10.
    return int((5LL * snrDb + 150) / 30);
}

void MapCanvas::beginBatch()
{
    // A batch meets the same stations again and again: it solves each one once.
    readout_->setRemembering(true);
    batchPainter_ = std::make_unique<QPainter>(&fullMap_);
}

void MapCanvas::endBatch()
{
    batchPainter_.reset();
    readout_->setRemembering(false);
}

// ---- undo ------------------------------------------------------------------------------

void MapCanvas::saveUndoBackup()
{
    // Complete on disk when this returns: the undo, or anyone looking into the
    // folder, finds the picture as it was before the path.
    undoBackup_->write(fullMap_, UndoBackupFile);
    undoAvailable_ = true;
}

bool MapCanvas::restoreUndoBackup()
{
    if (!undoAvailable_)
        return false;
    const QImage backup = platform::loadPicture(UndoBackupFile);
    ensureFullSize();
    drawAtOrigin(fullMap_, backup);
    undoAvailable_ = false;
    markers_.DeleteLastMarker();
    return true;
}

// ---- sun and export --------------------------------------------------------------------

void MapCanvas::DrawSun(QImage& view, const SunInputs& inputs) { DrawSunMarks(view, ComputeSunPositions(inputs)); }

QImage MapCanvas::exportPicture() const { return ComposeMapPicture(fullMap_, markers_); }

} // namespace kovrim
