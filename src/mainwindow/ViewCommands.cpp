// The main window's commands on the map view that only read the map: the pointer
// readout, the sun marks, the magnifier opened by a double click, and the editor
// shown by "!".

#include "mainwindow/TForm01.h"
#include "editor/TForm2.h"
#include "geodesy/MapGeometry.h"
#include "geodesy/SunModel.h"
#include "magnifier/TForm3.h"
#include "map/MainMapAccess.h"
#include "map/MapView.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

#include <QLabel>

namespace kovrim {

namespace {

// What the magnifier may read of this window, and nothing more.
class FormMapAccess : public MainMapAccess {
public:
    explicit FormMapAccess(TForm01& form) : form_(form) {}
    const QImage& fullSizeMap() const override { return form_.FullMap(); }
    const MarkerList& stationMarkers() const override { return form_.Markers; }
    QPoint lastPointer() const override { return {form_.PointerX, form_.PointerY}; }
    long double mapRadiusKm() const override { return form_.MapRadiusKm; }

private:
    TForm01& form_;
};

// Two readings of the clock are the same press when they agree to the second.
bool sameSecond(const LocalTimeRecord& a, const LocalTimeRecord& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute
           && a.second == b.second;
}

} // namespace

void TForm01::setCompanionWindows(TForm2* editor, TForm3* magnifier)
{
    Form2 = editor;
    Form3 = magnifier;
}

// ---- pointer readout -----------------------------------------------------------------

void TForm01::Image1MouseMove(int x, int y)
{
    PointerX = x;
    PointerY = y;
    // Only the two labels change: the map itself is not repainted for a move.
    const PointerReading reading = ReadViewPointer(x, y, MapRadiusKm);
    if (!reading.shown) {
        setCaption(LMouseR, QString());
        setCaption(LMouseAlpha, QString());
        return;
    }
    setCaption(LMouseR, platform::fixed(reading.distanceKm, 0) + QStringLiteral(" km"));
    setCaption(LMouseAlpha, platform::fixed(reading.azimuthDeg, 1) + QStringLiteral("°"));
}

// Leaving the view keeps the last readout standing, and a single click does
// nothing: both are named so the events have a home.
void TForm01::Image1MouseLeave() {}
void TForm01::Image1Click() {}

void TForm01::Image1DblClick()
{
    if (!Form3)
        return;
    const FormMapAccess access(*this);
    Form3->OpenMagnifier(access);
}

// ---- sun -----------------------------------------------------------------------------

void TForm01::BtSunClick() { ShowSun(); }

void TForm01::ShowSun()
{
    if (LLonme->text() == QLatin1String("LLonme")) // no home decoded since start-up
        return;
    if (MapRadiusKm < 19999)
        return;
    const platform::ClockReading clock = platform::readClock();
    SunTime = clock.localTime;
    // A second press within the same second changes nothing. The whole time is
    // compared, not just the seconds: a press whole minutes after the last one,
    // or the first press at second 0, must still show the sun.
    if (sameSecond(SunTime, LastSunTime))
        return;
    setCaption(LpfCount, QStringLiteral("%1:%2:%3").arg(SunTime.hour).arg(SunTime.minute).arg(SunTime.second));

    SunInputs in;
    in.localTime = SunTime;
    in.zoneOffsetMinutes = clock.zoneOffsetMinutes;
    in.latMe = LatMe;
    in.lonMe = LonMe;
    in.mapRadiusKm = MapRadiusKm;
    MapCanvas::DrawSun(Image1->bitmap(), in);
    Image1->update();
    LastSunTime = SunTime;
}

// ---- editor --------------------------------------------------------------------------

void TForm01::BTsaveClick()
{
    // Not modal: both windows stay usable, and a visible editor is left as it is.
    if (!Form2 || Form2->isVisible())
        return;
    Form2->show();
}

} // namespace kovrim
