// The main window's map commands: backgrounds and radius, markers, paths and the
// one-step undo. The map itself draws; these handlers read the controls, pass
// their values on, and bring the view and the marker count up to date.

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "map/MapView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kovrim {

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
    if (map_.loadBackground(CBMyEntry->currentText(), suffix))
        RenewView();
}

void TForm01::applyRadius(QRadioButton* checked)
{
    const MapRadius& row = checked == RB20000 ? Radius20000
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
    notifyTimeView(false);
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
    PathDrawing path;
    path.weight = weight;
    path.label = label;
    path.azimuth = azimuth;
    path.distanceKm = distanceKm;
    path.mapRadiusKm = MapRadiusKm;
    path.pathColor = PathColor;
    path.markerColor = MarkerColor;
    path.fullLegend = CBlegende->isChecked();
    map_.drawPath(path);
    showMarkerCount();
    if (!deferUpdates_)
        Image1->update();
    RenewView();
}

// ---- undo ------------------------------------------------------------------------------

void TForm01::SaveUndoBackup() { map_.saveUndoBackup(); }

void TForm01::LCtrlZClick()
{
    if (!map_.restoreUndoBackup())
        return;
    Image1->update(); // the last marker is gone
    RenewView();
    spotRun_.returnToUndoLine();
    EntryCombobox->setFocus();
    showMarkerCount();
}

} // namespace kovrim
