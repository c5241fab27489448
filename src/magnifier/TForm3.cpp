#include "TForm3.h"

#include "MagnifierControls.h"
#include "geodesy/Constants.h"
#include "geodesy/ShortText.h"
#include "map/MainMapAccess.h"
#include "platform/Boxes.h"
#include "platform/Numbers.h"

#include <QCloseEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kovrim {

using platform::fixed;

namespace {

// The double-clicked view position is kept this far inside the view, so that
// the 300-pixel area always lies inside the full-size map.
constexpr int ClampLow = 75;
constexpr int ClampHigh = 465;
// View to full-size pixels (1158 / 540), for the area and its width in km. The
// circles use a shorter form of the same ratio; the two round differently.
constexpr long double AreaFactor = 2.144444444L;
constexpr long double ShapeFactor = 2.1444444L;
constexpr int AreaHalf = 150;
constexpr int AreaSide = 300;
// Markers taken over lie strictly between 73 view pixels before and 68 after
// the clamped position; their circles then fall onto the panel.
constexpr int MarkerWindowBefore = 73;
constexpr int MarkerWindowAfter = 68;
constexpr int MarkerHalfSize = 6;
constexpr int ImageOffset = 8; // Image1 inside Panel1
// Full-size pixels per map radius in this readout. It is a little more than the
// 540 of the map's rim, so distances read here come out about 0.04 % shorter than
// on the main view; kept so that known readings stay what they were.
constexpr long double ReadoutRimPixels = 540.2331617414159L;

constexpr platform::ColorRef PanelColor = 4210816; // 0x404080 = (128,64,64)

QFont makeFont(const QStringList& families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}
// Windows font names with the nearest fonts of the same kind on a Linux desktop after them.
QFont lucidaConsole(int px) { return makeFont({"Lucida Console", "DejaVu Sans Mono", "Monospace"}, px); }
QFont lucidaSansUnicode(int px) { return makeFont({"Lucida Sans Unicode", "DejaVu Sans"}, px); }

QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, const QFont& font)
{
    auto* l = new QLabel(QString::fromLatin1(name), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    l->move(left, top);
    l->adjustSize();
    return l;
}

// Labels size themselves to their caption.
void setCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

// Hints are held to 255 UTF-8 bytes, cut before a character that would not fit whole.
QString shortHint(const QString& hint)
{
    const QByteArray utf8 = hint.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) <= MaxShortText)
        return hint;
    const std::string_view cut = CutWholeCharacters(std::string_view(utf8.constData(), utf8.size()), MaxShortText);
    return QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
}

int rnd(long double x) { return static_cast<int>(std::nearbyint(x)); }

} // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Kovrim 2xZoom"));
    // Only the main window's closing ends the program, even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(332, 376);
    move(515, 110);
    createControls();
    platform::runHandler([this] { FormCreate(); });
    connect(Image1, &MagnifierImage::pointerMoved, this,
            [this](int x, int y) { platform::runHandler([&] { Image1MouseMove(x, y); }); });
}

TForm3::~TForm3() = default;

void TForm3::createControls()
{
    Panel1 = new MagnifierPanel(MagnifierShapes, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 32, 316, 316);
    Panel1->setCaption(QStringLiteral("Panel1"));
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, platform::toQColor(PanelColor));
    Panel1->setPalette(pal);

    Image1 = new MagnifierImage(MagnifierShapes, Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(ImageOffset, ImageOffset);

    Label2 = makeLabel(this, "Label2", 16, 8, lucidaConsole(13));
    Label3 = makeLabel(this, "Label3", 104, 9, lucidaConsole(13));
    Label1 = makeLabel(this, "Label1", 104, 352, lucidaSansUnicode(12));
    Label1->setToolTip(QStringLiteral("Square magnifying glass.\nActivated by doubleclick\non the Great Circle image."));
}

// ---- handlers -----------------------------------------------------------------------

void TForm3::FormCreate()
{
    QImage blank(AreaSide, AreaSide, QImage::Format_RGB32);
    blank.fill(Qt::white);
    Image1->setBitmap(blank);
    MagnifierShapes.clear();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    platform::runHandler([this] { FormClose(); });
    event->accept();
}

void TForm3::FormClose() { ClearShapes(); }

void TForm3::OpenMagnifier(const MainMapAccess& main)
{
    const QPoint pointer = main.lastPointer();
    const int cx = std::clamp(pointer.x(), ClampLow, ClampHigh);
    const int cy = std::clamp(pointer.y(), ClampLow, ClampHigh);
    const int lx = rnd(cx * AreaFactor);
    const int ly = rnd(cy * AreaFactor);

    // Pixel for pixel; a part outside the map (only with a map of the wrong size)
    // comes out black.
    const QImage& full = main.fullSizeMap();
    QImage area;
    if (!full.isNull())
        area = full.copy(lx - AreaHalf, ly - AreaHalf, AreaSide, AreaSide);
    if (area.size() != QSize(AreaSide, AreaSide)) {
        area = QImage(AreaSide, AreaSide, QImage::Format_RGB32);
        area.fill(Qt::black);
    }
    Image1->setBitmap(area);

    const long double radiusKm = main.mapRadiusKm();
    setCaption(Label1, QStringLiteral("<--- ") + fixed(radiusKm * AreaFactor * AreaSide / FullMapSize, 0)
                           + QStringLiteral(" km --->"));

    MagnifierRadiusKm = radiusKm;
    SourceLeft = lx - AreaHalf;
    SourceTop = ly - AreaHalf;

    // A window that has just been shown is already in front.
    if (isVisible())
        raise();
    else
        show();
    activateWindow();

    ClearShapes();
    main.stationMarkers().forEach([&](const Marker& m) {
        if (cx - MarkerWindowBefore < m.left && m.left < cx + MarkerWindowAfter
            && cy - MarkerWindowBefore < m.top && m.top < cy + MarkerWindowAfter)
            AddShape(m.left, m.top, MarkerHalfSize, MarkerHalfSize, m.color, m.hint);
    });
}

void TForm3::ClearShapes()
{
    if (MagnifierShapes.empty())
        return;
    MagnifierShapes.clear();
    Panel1->update();
    Image1->update();
}

void TForm3::AddShape(int left, int top, int halfWidth, int halfHeight, platform::ColorRef color,
                      const QString& hint)
{
    MagnifierShape s;
    s.hint = shortHint(hint);
    s.left = rnd(left * ShapeFactor) - SourceLeft + ImageOffset;
    s.top = rnd(top * ShapeFactor) - SourceTop + ImageOffset;
    s.tag = static_cast<int>(MagnifierShapes.size());
    s.width = 2 * halfWidth;
    s.height = 2 * halfHeight;
    s.color = color;
    const QRect r = s.rect();
    MagnifierShapes.push_back(std::move(s));
    Panel1->update(r);
    Image1->update(r.translated(-Image1->pos()));
}

void TForm3::Image1MouseMove(int x, int y)
{
    FullX = SourceLeft + x;
    FullY = SourceTop + y;
    const long double e = (FullX - FullMapCentre) / ReadoutRimPixels;
    const long double n = (FullMapCentre - FullY) / ReadoutRimPixels;
    const long double r = std::sqrt(e * e + n * n);
    if (!(r > 0.001L && r < 1.05L)) {
        setCaption(Label3, QString());
        setCaption(Label2, QString());
        return;
    }
    setCaption(Label3, fixed(r * MagnifierRadiusKm, 0) + QStringLiteral(" km"));
    long double a = std::atan2(e, n) * 180 / Pi;
    if (a < 0)
        a += 360;
    setCaption(Label2, fixed(a, 1) + QStringLiteral("°"));
}

} // namespace kovrim
