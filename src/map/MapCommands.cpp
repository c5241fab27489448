// The main window's map commands: backgrounds and radius, path drawing, markers
// and the one-step undo. They draw on the window's full-size map and view.

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "map/GeneratedBackground.h"
#include "map/MapView.h"
#include "map/PathPainter.h"
#include "map/PathReadout.h"
#include "map/UndoBackup.h"
#include "geodesy/Constants.h"
#include "geodesy/Locator.h"
#include "geodesy/MapGeometry.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace kovrim {

namespace {

const QString FallbackBackground = QStringLiteral("leergroßkreis.png");
const QString UndoBackupFile = QStringLiteral("ctrlzbackup.png");
constexpr platform::ColorRef NamedBackgroundBrush = 0x00FFFF; // yellow

struct RadiusRow {
    long double km;
    const char* suffix;
    const char* minKm;
};
constexpr RadiusRow Radius20000{20000, "20k.png", "1000"};
constexpr RadiusRow Radius10000{10000, "10k.png", "500"};
constexpr RadiusRow Radius3000{3000, "3k.png", "150"};
constexpr RadiusRow Radius1000{1000, "1k.png", "50"};

// Draws a picture onto the full-size map at (0, 0); anything beyond 1158 px is cut off.
void drawAtOrigin(QImage& full, const QImage& picture)
{
    QPainter p(&full);
    p.drawImage(0, 0, picture);
}

} // namespace

// ---- view ------------------------------------------------------------------------------

void TForm01::RenewView()
{
    if (deferUpdates_) {
        viewStale_ = true;
        return;
    }
    Image1->renewFrom(FullMap());
}

// ---- backgrounds -----------------------------------------------------------------------

void TForm01::LoadMapBackground(const QString& suffix)
{
    // The first six bytes of the home text, cut at a whole character: half of one
    // would only make a file name that no file has.
    const QByteArray home = platform::toBytes(CBMyEntry->currentText());
    const QByteArray locatorPart = QByteArray::fromStdString(
        UpperAscii(CutWholeCharacters(std::string_view(home.constData(), std::size_t(home.size())), 6)));
    const QString locator = QString::fromUtf8(locatorPart);
    if (locatorPart.size() < 6) {
        platform::showMessageBox(locator + suffix + QStringLiteral("\r\nis too short for the big circle filename.")
                                 + QStringLiteral("\r\nNeed min. 6 chars eg JN78CN for JN78CN_20k.png"));
        return;
    }
    QImage& full = FullMap();
    if (full.size() != QSize(FullMapSize, FullMapSize))
        full = QImage(FullMapSize, FullMapSize, QImage::Format_RGB32);

    QImage picture;
    try {
        // A missing picture of a six-character locator is drawn (and saved) here.
        if (std::optional<QImage> generated = GenerateMissingBackground(locator, suffix))
            picture = std::move(*generated);
        else
            picture = platform::loadPicture(locator + suffix);
        Image2->brushColor = platform::toQColor(NamedBackgroundBrush);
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
    drawAtOrigin(full, picture);
    RenewView();
}

void TForm01::applyRadius(QRadioButton* checked)
{
    const RadiusRow& row = checked == RB20000 ? Radius20000
                           : checked == RB10000 ? Radius10000
                           : checked == RB3000  ? Radius3000
                                                : Radius1000;
    LoadMapBackground(QString::fromLatin1(row.suffix));
    ClearMarkers();
    MapRadiusKm = row.km;
    EdMaxkm->setText(QString::fromLatin1(row.minKm));
    for (QRadioButton* rb : {RB20000, RB10000, RB3000, RB1000})
        if (rb != checked)
            rb->setChecked(false);
    BtSun->setEnabled(checked == RB20000);
}

void TForm01::BtLoadJpgClick()
{
    for (QRadioButton* rb : {RB20000, RB10000, RB3000, RB1000})
        if (rb->isChecked())
            applyRadius(rb);
    EntryCombobox->setFocus();
}

namespace {
// Checking one radius button unchecks the others (the panel groups them as well).
void uncheckOthers(QRadioButton* own, std::initializer_list<QRadioButton*> all)
{
    if (!own->isChecked())
        return;
    for (QRadioButton* rb : all)
        if (rb != own)
            rb->setChecked(false);
}
} // namespace

void TForm01::RB20000Change() { uncheckOthers(RB20000, {RB20000, RB10000, RB3000, RB1000}); }
void TForm01::RB10000Change() { uncheckOthers(RB10000, {RB20000, RB10000, RB3000, RB1000}); }
void TForm01::RB1000Change() { uncheckOthers(RB1000, {RB20000, RB10000, RB3000, RB1000}); }

// ---- markers ---------------------------------------------------------------------------

void TForm01::CreateMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label)
{
    Markers.CreateMarker(x, y, halfSize, color, label);
    showMarkerCount();
    if (!deferUpdates_)
        Image1->update();
}

void TForm01::PlaceMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label)
{
    Markers.PlaceMarker(x, y, halfSize, color, label);
    showMarkerCount();
    if (!deferUpdates_)
        Image1->update();
}

void TForm01::ClearMarkers()
{
    Markers.ClearMarkers();
    showMarkerCount();
    Image1->update();
}

void TForm01::DeleteLastMarker()
{
    Markers.DeleteLastMarker();
    Image1->update();
}

// ---- paths -----------------------------------------------------------------------------

void TForm01::DrawPath(int weight, const QString& label, long double azimuth, long double distanceKm, bool takeBackup)
{
    if (takeBackup)
        SaveUndoBackup(); // throws when the backup cannot be written: nothing is drawn

    // ProjectToFullMap, taken from the path just solved when it is that path.
    const PixelPoint end = readout_->project(distanceKm, azimuth, MapRadiusKm);
    const PixelPoint marker = FullMapToView(end);
    PlaceMarker(marker.x, marker.y, 3, MarkerColor, label);

    PathStyle style;
    style.end = end;
    style.weight = weight;
    style.penColor = platform::toQColor(PathColor);
    style.brushColor = Image2->brushColor;
    style.label = label;
    style.fullLegend = CBlegende->isChecked();
    if (batchPainter_) {
        pathPainter_->paint(*batchPainter_, style);
    } else {
        QPainter painter(&FullMap());
        pathPainter_->paint(painter, style);
    }
    RenewView();
}

// ---- undo ------------------------------------------------------------------------------

void TForm01::SaveUndoBackup()
{
    // Complete on disk when this returns: the undo, or anyone looking into the
    // folder, finds the picture as it was before the path.
    undoBackup_->write(FullMap(), UndoBackupFile);
    UndoAvailable = true;
}

void TForm01::LCtrlZClick()
{
    if (!UndoAvailable)
        return;
    const QImage backup = platform::loadPicture(UndoBackupFile);
    QImage& full = FullMap();
    if (full.size() != QSize(FullMapSize, FullMapSize))
        full = QImage(FullMapSize, FullMapSize, QImage::Format_RGB32);
    drawAtOrigin(full, backup);
    UndoAvailable = false;
    DeleteLastMarker();
    RenewView();
    if (UndoLineIndex >= 0 && UndoLineIndex < ListBox1->count()) {
        ListBox1->selectLine(UndoLineIndex);
        SpotLineIndex = UndoLineIndex;
    }
    EntryCombobox->setFocus();
    showMarkerCount();
}

} // namespace kovrim
