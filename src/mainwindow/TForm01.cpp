#include "TForm01.h"

#include "SpotListBox.h"
#include "geodesy/Constants.h"
#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "fetch/FetchDialog.h"
#include "map/MapExport.h"
#include "map/MapView.h"
#include "map/PathReadout.h"
#include "platform/Boxes.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "spots/SpotFileProgress.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kovrim {

using platform::fixed;

namespace {

const QString MyLocsFile = QStringLiteral("mylocs.txt");
const QString HistoryFile = QStringLiteral("morleskentries.txt");
constexpr int MaxHistoryItems = 100;
constexpr int MaxHistoryEntryBytes = 127;
constexpr platform::ColorRef CalcPathColor = 0x000080;   // (128,0,0) maroon
constexpr platform::ColorRef CalcMarkerColor = 0x0000FF; // (255,0,0) red
constexpr platform::ColorRef PoleBackgroundColor = 0xFFFF00; // (0,255,255) cyan

QFont makeFont(const QStringList& families, int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
// Windows font names with the nearest fonts found on a Linux desktop after them.
QFont lucidaConsole(int px) { return makeFont({"Lucida Console", "DejaVu Sans Mono", "Monospace"}, px); }
QFont courierNew(int px, bool bold = false) { return makeFont({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, px, bold); }
// The window's own font: small and narrow, as the layout's fixed positions expect.
QFont formFont() { return makeFont({"Tahoma", "Liberation Sans", "Arial", "DejaVu Sans"}, 11); }

void setTextColor(QWidget* w, QColor color, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette pal = w->palette();
    pal.setColor(role, color);
    w->setPalette(pal);
}

void setBackgroundColor(QWidget* w, QColor color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Hints are written with CR LF line breaks; tooltips want plain line feeds.
QString hintText(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Text of a control as the bytes it was read from, cut to the 255 bytes the
// locator code looks at.
std::string shortText(const QString& text)
{
    const QByteArray bytes = platform::toBytes(text);
    return std::string(CutWholeCharacters(std::string_view(bytes.constData(), std::size_t(bytes.size())), MaxShortText));
}

QString degrees(long double radians) { return DegreesText(radians); }

} // namespace

FullMapImage::FullMapImage(MapCanvas& map, QWidget* parent) : QWidget(parent), brushColor(map.brushColor()), map_(map) {}

// ---- construction -------------------------------------------------------------------

TForm01::TForm01(QWidget* parent)
    : QWidget(parent), spotList_(new SpotListBox), spotRun_(*spotList_, map_, *this)
{
    setObjectName(QStringLiteral("Form01"));
    setWindowTitle(QStringLiteral("Kovrim"));
    setFont(formFont());
    createControls();
    platform::runHandler([this] { FormCreate(); });
    connectHandlers();
}

TForm01::~TForm01() = default;

template <class T>
static T* make(QWidget* parent, const char* name, int left, int top, int width = -1, int height = -1)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (width < 0) {
        w->move(left, top);
        w->adjustSize();
    } else {
        w->setGeometry(left, top, width, height);
    }
    return w;
}

static QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, const QString& caption,
                         const char* hint = nullptr)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    l->adjustSize();
    if (hint)
        l->setToolTip(hintText(hint));
    return l;
}

void TForm01::createControls()
{
    CBMyEntry = make<QComboBox>(this, "CBMyEntry", 20, 3, 123, 21);
    CBMyEntry->setEditable(true);
    CBMyEntry->setInsertPolicy(QComboBox::NoInsert);
    // The field holds exactly what was typed: the home labels follow every
    // keystroke, so no item of the list may be filled in behind the user's back.
    CBMyEntry->setCompleter(nullptr);
    CBMyEntry->setFont(lucidaConsole(13));
    setTextColor(CBMyEntry, QColor(128, 0, 0), QPalette::Text);
    CBMyEntry->setToolTip(hintText("Caution: POLES CRASH\r\n\r\nif you have more than one QTH's\r\nto manage, then open the file\r\nmylocs.txt in the [!] - editor\r\nand add more lines."));

    ESrcGrid = make<QLineEdit>(this, "ESrcGrid", 160, 3, 113, 19);
    ESrcGrid->setReadOnly(true);
    ESrcGrid->setFont(lucidaConsole(11));
    setTextColor(ESrcGrid, QColor(0, 128, 128), QPalette::Text);
    ESrcGrid->setToolTip(hintText("Display only Tx-Grid of WSPR"));

    LfullLine = makeLabel(this, "LfullLine", 280, 8, QStringLiteral("LfullLine"), "Last line from Textfile");
    LLatme = makeLabel(this, "LLatme", 23, 30, QStringLiteral("LLatme"), "Your (Tx) grid latitude in degrees");
    LLonme = makeLabel(this, "LLonme", 112, 30, QStringLiteral("LLonme"), "Your grid (Tx) longitued in degrees");

    Ealpha = make<QLineEdit>(this, "Ealpha", 216, 24, 100, 25);
    Ealpha->setPlaceholderText(QStringLiteral("azimuth"));
    Ealpha->setFont(courierNew(15, true));
    {
        QPalette pal = Ealpha->palette();
        pal.setColor(QPalette::Text, QColor(255, 255, 0));
        pal.setColor(QPalette::Base, QColor(32, 32, 128));
        pal.setColor(QPalette::PlaceholderText, Qt::white);
        Ealpha->setPalette(pal);
    }

    // The long-path azimuth label shows no hint, as it always has.
    Lpathalpha = makeLabel(this, "Lpathalpha", 320, 31, QStringLiteral("LPa"));
    Lpathzeta = makeLabel(this, "Lpathzeta", 320, 47, QStringLiteral("w"), "Longpath Zeta angle between Tx and Rx");
    LBear = makeLabel(this, "LBear", 248, 48, QStringLiteral("LBearζ"), "bearing angle between Tx and Rx in degrees");

    EntryCombobox = make<QComboBox>(this, "EntryCombobox", 20, 57, 180, 26);
    EntryCombobox->setEditable(true);
    EntryCombobox->setInsertPolicy(QComboBox::NoInsert);
    // "calc" takes the typed text as it stands; completing FN20 to a history item
    // such as FN20 Q1AAA would file and draw another entry than the one typed.
    EntryCombobox->setCompleter(nullptr);
    EntryCombobox->setMaxVisibleItems(20);
    EntryCombobox->setFont(courierNew(16));
    EntryCombobox->setToolTip(hintText("[F2] delete 1 line (cursor line)"));

    BCalc = make<QPushButton>(this, "BCalc", 204, 57, 35, 25);
    BCalc->setText(QStringLiteral("calc"));
    BCalc->setToolTip(hintText("The first 4 characters must be\r\na grid, more are allowed for\r\nprecision.\r\nThe rest behind a blank\r\nis  used for description only."));

    Lpathdist = makeLabel(this, "Lpathdist", 320, 64, QStringLiteral("v"), "Longpath distance between Tx and Rx");
    Ldist = makeLabel(this, "Ldist", 248, 67, QStringLiteral("Ldist"), "distance between Tx and Rx in km");
    LLatDX = makeLabel(this, "LLatDX", 22, 88, QStringLiteral("LLatDX"), "Latitude in degrees\r\nfrom equator");
    LVonN = makeLabel(this, "LVonN", 120, 88, QStringLiteral("LΔN"), "Latitude in degrees\r\ndown from Northpole");
    LLonDX = makeLabel(this, "LLonDX", 196, 88, QStringLiteral("LLonDX"),
                       "Longitude +-180 degrees\r\nfrom Greenwich.\r\n- is West else East\r\nNear the poles it has no meaning.");
    LLonDX->setAutoFillBackground(true);
    LKDX = makeLabel(this, "LKDX", 21, 106, QStringLiteral("LKDX"),
                     "carthesic X in unified ball\r\nNote: XY are changed in 3D\r\nand Z is vertical.");
    LKDY = makeLabel(this, "LKDY", 108, 106, QStringLiteral("LKDY"),
                     "unified Y coordinate \r\nIn 3D the X and Y are changed\r\nand Z is vertical between the\r\npoles.");
    LKDZ = makeLabel(this, "LKDZ", 196, 106, QStringLiteral("LKDZ"), "carthesic Z in unified ball");
    Lrterr = makeLabel(this, "Lrterr", 23, 126, QStringLiteral("Lrterr"));
    LpfCount = makeLabel(this, "LpfCount", 139, 125, QStringLiteral("LpfCount"),
                         "Number of station markers on the map;\r\nafter [sun] the time of the sun position.");
    LMouseAlpha = makeLabel(this, "LMouseAlpha", 202, 125, QStringLiteral("Lma"),
                            "Mouse alpha from Tx, center.\r\nYou can rotate your antenna\r\nto this azimuth.\r\nDoubleClick on Great Circle ->\r\nOpen a 2x Zoom magnifier.");
    LMouseR = makeLabel(this, "LMouseR", 258, 125, QStringLiteral("LMr"),
                        "Mouse, distance from Tx\r\nDouble Click on Great Circle =\r\nOpen a 2x Zoom magnifier.");
    for (QLabel* l : {LMouseAlpha, LMouseR}) {
        l->setFont(lucidaConsole(15));
        setTextColor(l, QColor(0, 0, 128));
        l->adjustSize();
    }

    // Made with the spot run that reads it; placed here with the other controls.
    ListBox1->setParent(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(402, 30, 117, 81);
    ListBox1->setToolTip(hintText("textfile t1.txt t2.txt t3.txt"));

    RB1 = make<QRadioButton>(this, "RB1", 521, 27, 26, 19);
    RB1->setText(QStringLiteral("1"));
    RB1->setToolTip(hintText("load WSPR-file t1.txt"));
    RB2 = make<QRadioButton>(this, "RB2", 521, 47, 26, 19);
    RB2->setText(QStringLiteral("2"));
    RB2->setToolTip(hintText("load WSPR file t2.txt"));
    RB3 = make<QRadioButton>(this, "RB3", 521, 67, 26, 19);
    RB3->setText(QStringLiteral("3"));
    RB3->setToolTip(hintText("load WSPR file t3.txt"));
    // A group of their own: Qt's automatic grouping of radio buttons also counts
    // the radius buttons on the map panel, and a click on the selected file button
    // would then clear it instead of loading its file again.
    auto* spotFileGroup = new QButtonGroup(this);
    for (QRadioButton* rb : {RB1, RB2, RB3})
        spotFileGroup->addButton(rb);

    // Under the file buttons, right of "km min", where it moves nothing.
    BtFetch = make<QPushButton>(this, "BtFetch", 534, 114, 15, 25);
    BtFetch->setText(QStringLiteral("↓"));
    BtFetch->setToolTip(hintText("Fetch spots…\r\nyour spots from the WSPR database\r\ninto t1.txt, t2.txt or t3.txt"));
    auto* fetchAction = new QAction(QStringLiteral("Fetch spots…"), ListBox1);
    fetchAction->setObjectName(QStringLiteral("FetchSpots"));
    ListBox1->addAction(fetchAction);
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(fetchAction, &QAction::triggered, this, [this] { platform::runHandler([this] { BtFetchClick(); }); });
    auto* reportAction = new QAction(QStringLiteral("Report…"), ListBox1);
    reportAction->setObjectName(QStringLiteral("Report"));
    ListBox1->addAction(reportAction);
    connect(reportAction, &QAction::triggered, this, [this] { platform::runHandler([this] { BtReportClick(); }); });

    // Under "sun", in the map panel's corner outside the disc, where it moves nothing.
    BtTimeView = make<QPushButton>(this, "BtTimeView", 507, 222, 28, 22);
    BtTimeView->setText(QStringLiteral("time"));
    BtTimeView->setFont(makeFont({"Lucida Sans Unicode", "DejaVu Sans"}, 11));
    BtTimeView->setToolTip(hintText("Time view…\r\nplay the spots of t1.txt, t2.txt and t3.txt\r\nback by time and band, over the grayline"));

    // Under "time", the third of the buttons in that corner: the space beside
    // "↓" is taken by "km min" and the map panel, and this corner stays clear of
    // the disc (its nearest point lies 26 pixels outside the rim).
    BtReport = make<QPushButton>(this, "BtReport", 507, 247, 28, 22);
    BtReport->setText(QStringLiteral("rep"));
    BtReport->setFont(makeFont({"Lucida Sans Unicode", "DejaVu Sans"}, 11));
    BtReport->setToolTip(hintText("Report…\r\npropagation from the WSPR database:\r\nbands by hour, best DX, SNR by distance, A/B"));

    BTsave = make<QPushButton>(this, "BTsave", 524, 89, 20, 25);
    BTsave->setText(QStringLiteral("!"));
    BTsave->setFont(makeFont({"Roman", "DejaVu Serif", "Serif"}, 15, true));
    BTsave->setToolTip(hintText("Open a simple text editor.\r\nUseful to input data from\r\nthe WSPR database by ^C^V."));

    Bt1go = make<QPushButton>(this, "Bt1go", 402, 114, 15, 25);
    Bt1go->setText(QStringLiteral("1"));
    Bt1go->setToolTip(hintText("Process 1 line\r\nImportant: The Tx or the Rx must be\r\nidentical with the center grid."));
    BtGo = make<QPushButton>(this, "BtGo", 418, 114, 20, 25);
    BtGo->setText(QStringLiteral("go"));
    BtGo->setToolTip(hintText("process all (remaining) lines\r\nLines, where neither the Tx nor the\r\nRx grid are identical with the\r\ncenter grid are ignored."));

    EdMaxkm = make<QLineEdit>(this, "EdMaxkm", 441, 114, 56, 25);
    EdMaxkm->setText(QStringLiteral("500"));
    EdMaxkm->setFont(courierNew(15));
    setTextColor(EdMaxkm, QColor(0, 0, 128), QPalette::Text);
    EdMaxkm->setToolTip(hintText("dont draw lines with\r\nless than nn km"));
    Lkmmin = makeLabel(this, "Lkmmin", 498, 120, QStringLiteral("km min"));

    Panel1 = make<QFrame>(this, "Panel1", 4, 151, 540, 537);
    setBackgroundColor(Panel1, platform::toQColor(platform::InactiveCaptionColor));

    Image1 = new MapView(Markers, Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, ViewSize, ViewSize);

    Pkilo = make<QFrame>(Panel1, "Pkilo", 3, 3, 83, 75);
    setBackgroundColor(Pkilo, Qt::white);
    RB20000 = make<QRadioButton>(Pkilo, "RB20000", 8, 2, 73, 19);
    RB20000->setText(QStringLiteral("20.000 km"));
    RB20000->setChecked(true);
    RB10000 = make<QRadioButton>(Pkilo, "RB10000", 8, 19, 73, 19);
    RB10000->setText(QStringLiteral("10.000 km"));
    RB3000 = make<QRadioButton>(Pkilo, "RB3000", 8, 36, 67, 19);
    RB3000->setText(QStringLiteral("3.000 km"));
    RB1000 = make<QRadioButton>(Pkilo, "RB1000", 8, 54, 67, 19);
    RB1000->setText(QStringLiteral("1.000 km"));

    CBlegende = make<QCheckBox>(Panel1, "CBlegende", 476, 4, 59, 19);
    CBlegende->setText(QStringLiteral("Legend"));
    CBlegende->setToolTip(hintText("write text to the end of the arrow.\r\nUsually 2 words, the grid and the\r\ncall"));
    setBackgroundColor(CBlegende, Qt::white);

    BtCtlZ = make<QPushButton>(Panel1, "BtCtlZ", 478, 22, 30, 22);
    BtCtlZ->setText(QStringLiteral("^Z"));
    BtCtlZ->setFont(courierNew(15));
    BtCtlZ->setToolTip(hintText("Erase the last entry.\r\nWorks only for 1 entry."));

    BtSun = make<QPushButton>(this, "BtSun", 507, 197, 28, 22);
    BtSun->setText(QStringLiteral("sun"));
    BtSun->setFont(makeFont({"Lucida Sans Unicode", "DejaVu Sans"}, 11));
    BtSun->setToolTip(hintText("Display the +-180° IDL crossing the\r\nequator and the actual sun position.\r\nOnly on 20000 km great circle.\r\nThe center grid must be defined."));

    BtLoadJpg = make<QPushButton>(this, "BtLoadJpg", 9, 230, 32, 25);
    BtLoadJpg->setText(QStringLiteral("GC"));
    BtLoadJpg->setToolTip(hintText("Erase all arrows and load the background.\r\n"
                                   "The pictures are named after the 6-char\r\nlocator + 20k.png, 10k.png, 3k.png or 1k.png\r\n"
                                   "(four files for each home location).\r\n"
                                   "Reduce and clip them to 1158 x 1158 pixels,\r\n540 pixels for the radius.\r\n"
                                   "High brightness, low contrast"));

    // The full-size map lies right of the visible area and is never shown.
    Panel2 = make<QFrame>(this, "Panel2", 576, 25, FullMapSize, FullMapSize);
    setBackgroundColor(Panel2, QColor(192, 192, 192));
    Image2 = new FullMapImage(map_, Panel2);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, 0, FullMapSize, FullMapSize);
    Image2->setCursor(Qt::PointingHandCursor);

    BtSun->raise();
    BtTimeView->raise();
    BtReport->raise();
    BtLoadJpg->raise();

    // The map panel takes no focus itself: its controls stand in its place in the
    // chain, after "3" and before "!". Nothing on the hidden full-size map's panel
    // takes focus, so that panel closes the chain without a stop of its own.
    const QList<QWidget*> tabOrder = {EntryCombobox, BCalc, BtLoadJpg, ListBox1, EdMaxkm, BtGo, Bt1go, RB1, RB2, RB3,
                                      RB20000, RB10000, RB3000, RB1000, CBlegende, BtCtlZ,
                                      BTsave, CBMyEntry, Ealpha, ESrcGrid, BtSun, BtTimeView, BtReport, BtFetch};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    EntryCombobox->installEventFilter(this);
    if (EntryCombobox->lineEdit())
        EntryCombobox->lineEdit()->installEventFilter(this);
    EntryCombobox->view()->installEventFilter(this);
}

void TForm01::connectHandlers()
{
    // Every handler runs through runHandler: a platform failure ends up in the
    // error box instead of leaving the handler as an exception.
    auto guarded = [this](void (TForm01::*handler)()) {
        return [this, handler] { platform::runHandler([&] { (this->*handler)(); }); };
    };
    connect(CBMyEntry, &QComboBox::editTextChanged, this, guarded(&TForm01::CBMyEntryChange));
    connect(BCalc, &QPushButton::clicked, this, guarded(&TForm01::BCalcClick));
    connect(BtLoadJpg, &QPushButton::clicked, this, guarded(&TForm01::BtLoadJpgClick));
    connect(BtCtlZ, &QPushButton::clicked, this, guarded(&TForm01::LCtrlZClick));
    connect(Bt1go, &QPushButton::clicked, this, guarded(&TForm01::Bt1goClick));
    connect(BtGo, &QPushButton::clicked, this, guarded(&TForm01::BtGoClick));
    connect(RB20000, &QRadioButton::toggled, this, guarded(&TForm01::RB20000Change));
    connect(RB10000, &QRadioButton::toggled, this, guarded(&TForm01::RB10000Change));
    connect(RB1000, &QRadioButton::toggled, this, guarded(&TForm01::RB1000Change));
    connect(RB1, &QRadioButton::toggled, this, guarded(&TForm01::RB1Change));
    // A click on the already selected "1" loads t1.txt again (after an edit, say);
    // the first click loads it through the change handler only, not twice.
    connect(RB1, &QRadioButton::pressed, this, [this] { rb1CheckedOnPress_ = RB1->isChecked(); });
    connect(RB1, &QRadioButton::clicked, this, [this] {
        if (rb1CheckedOnPress_)
            platform::runHandler([this] { RB1Click(); });
    });
    connect(RB2, &QRadioButton::toggled, this, guarded(&TForm01::RB2Change));
    connect(RB3, &QRadioButton::toggled, this, guarded(&TForm01::RB3Change));
    connect(BtSun, &QPushButton::clicked, this, guarded(&TForm01::BtSunClick));
    connect(BTsave, &QPushButton::clicked, this, guarded(&TForm01::BTsaveClick));
    connect(BtFetch, &QPushButton::clicked, this, guarded(&TForm01::BtFetchClick));
    connect(BtTimeView, &QPushButton::clicked, this, guarded(&TForm01::BtTimeViewClick));
    connect(BtReport, &QPushButton::clicked, this, guarded(&TForm01::BtReportClick));
    connect(Image1, &MapView::pointerMoved, this,
            [this](int x, int y) { platform::runHandler([&] { Image1MouseMove(x, y); }); });
    connect(Image1, &MapView::pointerLeft, this, guarded(&TForm01::Image1MouseLeave));
    connect(Image1, &MapView::clicked, this, guarded(&TForm01::Image1Click));
    connect(Image1, &MapView::doubleClicked, this, guarded(&TForm01::Image1DblClick));
    // The right-click menu keeps and shares the map as drawn, markers included.
    connect(Image1, &MapView::saveMapRequested, this, [this] {
        platform::runHandler([this] {
            const QString name = AskMapFileName(this);
            if (!name.isEmpty())
                SaveMapPicture(map_.exportPicture(), name);
        });
    });
    connect(Image1, &MapView::copyMapRequested, this,
            [this] { platform::runHandler([this] { CopyMapPicture(map_.exportPicture()); }); });
    connect(ListBox1, &SpotListBox::selectionChanged, this,
            [this](bool user) { platform::runHandler([&] { ListBox1SelectionChange(user); }); });
}

QImage& TForm01::FullMap() { return map_.fullMap(); }

// ---- start-up and shutdown ------------------------------------------------------------

void TForm01::FormCreate()
{
    setFixedSize(550, 695);
    move(200, 10);
    Markers.ClearMarkers();

    // A missing or unreadable file is reported, and start-up goes on so that the
    // window is usable all the same.
    try {
        CBMyEntry->addItems(platform::loadTextList(MyLocsFile, platform::Decoding::KeepBytes, platform::NameListLimit));
        if (CBMyEntry->count() > 0) {
            CBMyEntry->setCurrentIndex(0);
            CBMyEntry->setEditText(CBMyEntry->itemText(0));
            if (GridToLatLon(shortText(CBMyEntry->currentText()), LatMe, LonMe))
                showHomeLabels();
        }
    } catch (const platform::PlatformError& e) {
        platform::showErrorBox(e.message());
    }

    setCaption(Lrterr, QStringLiteral("r-terr=") + fixed(EarthRadiusKm, 3) + QStringLiteral(" km"));

    try {
        LoadMapBackground(QStringLiteral("20k.png"));
    } catch (const platform::PlatformError& e) {
        platform::showErrorBox(e.message());
    }
    Image2->hide();
    MapRadiusKm = 20000;
    UndoLineIndex = 0;
    ListBox1->clear();
    PathColor = CalcPathColor;
    MarkerColor = CalcMarkerColor;

    // The history may be written back at close only if it was read, or if there
    // was no file to lose (the first start).
    historyMayBeSaved_ = !QFile::exists(HistoryFile);
    EntryCombobox->addItems(platform::loadTextList(HistoryFile, platform::Decoding::KeepBytes, platform::NameListLimit));
    // Filling an empty combo box selects its first item; nothing is selected until
    // a calculation, so that F2 cannot delete an entry the user never picked.
    EntryCombobox->setCurrentIndex(-1);
    EntryCombobox->setEditText(QString());
    historyMayBeSaved_ = true;
    showMarkerCount();
}

void TForm01::closeEvent(QCloseEvent* event)
{
    platform::runHandler([this] { FormClose(); });
    event->accept();
}

void TForm01::FormClose()
{
    if (EntryCombobox->count() > 0 && historyMayBeSaved_) {
        QStringList items;
        for (int i = 0; i < EntryCombobox->count(); ++i)
            items << EntryCombobox->itemText(i);
        platform::saveTextList(HistoryFile, items);
    }
}

// ---- home locator and history ----------------------------------------------------------

void TForm01::showHomeLabels()
{
    setCaption(LLatme, QStringLiteral("Lati=") + fixed(LatMe, 6) + QStringLiteral("°"));
    setCaption(LLonme, QStringLiteral("Long=") + fixed(LonMe, 6) + QStringLiteral("°"));
}

void TForm01::CBMyEntryChange()
{
    if (GridToLatLon(shortText(CBMyEntry->currentText()), LatMe, LonMe)) {
        showHomeLabels();
        notifyTimeView(false);
    }
}

void TForm01::EntryComboboxKeyDown(int key)
{
    if (key != Qt::Key_F2)
        return;
    // The selected line is the one the field shows; after typing, none is.
    int index = EntryCombobox->currentIndex();
    if (index >= 0 && EntryCombobox->itemText(index) != EntryCombobox->currentText())
        index = -1;
    if (index >= 0 && index < EntryCombobox->count())
        EntryCombobox->removeItem(index);
}

bool TForm01::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F2) {
            if (watched == EntryCombobox->view()) {
                // In the open list, F2 removes the highlighted line.
                const int row = EntryCombobox->view()->currentIndex().row();
                if (row >= 0)
                    EntryCombobox->setCurrentIndex(row);
            }
            platform::runHandler([&] { EntryComboboxKeyDown(key->key()); });
            // Taken here: the box passes keys on to its text field, which is
            // watched too, and one press must remove one line.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- captions ---------------------------------------------------------------------------

void TForm01::showText(QWidget* widget, std::function<QString()> make)
{
    if (deferUpdates_) {
        // Formatting waits for the end of the batch: only the last text is ever seen.
        for (auto& [pendingWidget, pendingMake] : pendingTexts_)
            if (pendingWidget == widget) {
                pendingMake = std::move(make);
                return;
            }
        pendingTexts_.emplace_back(widget, std::move(make));
        return;
    }
    applyText(widget, make());
}

void TForm01::applyText(QWidget* widget, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        label->adjustSize();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    }
}

void TForm01::setCaption(QLabel* label, const QString& text)
{
    showText(label, [text] { return text; });
}

void TForm01::setEditText(QLineEdit* edit, const QString& text)
{
    showText(edit, [text] { return text; });
}

void TForm01::flushDeferred()
{
    for (auto& [widget, make] : pendingTexts_)
        applyText(widget, make());
    pendingTexts_.clear();
    // The batch's last station and path, held back while it ran.
    PathReadout& readout = map_.readout();
    if (const auto station = readout.takeStation())
        showStationTexts(station->lat, station->lon);
    if (const auto path = readout.takePath()) {
        showShortPathTexts(*path);
        showLongPathTexts(*path);
    }
    if (viewStale_) {
        viewStale_ = false;
        RenewView();
    }
    Image1->update(); // markers placed meanwhile
}

void TForm01::showMarkerCount()
{
    showText(LpfCount, [this] { return QString::number(Markers.count()); });
}

// ---- calculate command ------------------------------------------------------------------

void TForm01::showOtherStation(bool colourPoleBackground)
{
    if (colourPoleBackground) {
        // Cyan: so close to a pole the longitude means nothing.
        const QColor bg = std::fabs(LatDX) > 89 ? platform::toQColor(PoleBackgroundColor)
                                                : platform::toQColor(platform::FormBackgroundColor);
        QPalette pal = LLonDX->palette();
        pal.setColor(QPalette::Window, bg);
        LLonDX->setPalette(pal);
    }
    // In a batch only the last station is ever seen: its texts and unit-sphere
    // vector are made once, at the end.
    if (deferUpdates_)
        map_.readout().holdStation(LatDX, LonDX);
    else
        showStationTexts(LatDX, LonDX);
}

void TForm01::showStationTexts(long double lat, long double lon)
{
    setCaption(LLatDX, QStringLiteral("Lati=") + fixed(lat, 6) + QStringLiteral("°"));
    QString lonText = QStringLiteral("Long=") + fixed(lon, 6) + QStringLiteral("°");
    if (lon > 0)
        lonText += QStringLiteral(" (E)");
    else if (lon < 0)
        lonText += QStringLiteral(" (W)");
    setCaption(LLonDX, lonText);
    const SphereVector k = UnitSphereVector(lat, lon);
    setCaption(LKDY, QStringLiteral("ky=") + fixed(k.ky, 8));
    setCaption(LKDX, QStringLiteral("kx=") + fixed(k.kx, 8));
    setCaption(LKDZ, QStringLiteral("kz=") + fixed(k.kz, 8));
    setCaption(LVonN, QStringLiteral("dNP=") + fixed(k.dNP, 2) + QStringLiteral("°"));
}

void TForm01::BCalcClick()
{
    PathColor = CalcPathColor;
    MarkerColor = CalcMarkerColor;
    if (!GridToLatLon(shortText(CBMyEntry->currentText()), LatMe, LonMe))
        return;
    showHomeLabels();

    const std::string upper = UpperAscii(shortText(EntryCombobox->currentText()));
    const std::string entryBytes(CutWholeCharacters(upper, MaxHistoryEntryBytes));
    const QString entry = platform::fromBytes(QByteArrayView(entryBytes.data(), qsizetype(entryBytes.size())));
    if (!GridToLatLon(entryBytes, LatDX, LonDX))
        return;

    int match = -1;
    for (int i = 0; i < EntryCombobox->count(); ++i)
        if (UpperAscii(shortText(EntryCombobox->itemText(i))) == entryBytes)
            match = i;
    if (match >= 0) {
        EntryCombobox->removeItem(match);
        EntryCombobox->insertItem(0, entry);
    } else {
        EntryCombobox->insertItem(0, entry);
        if (EntryCombobox->count() > MaxHistoryItems)
            EntryCombobox->removeItem(MaxHistoryItems);
    }
    EntryCombobox->setCurrentIndex(0);
    EntryCombobox->setEditText(EntryCombobox->itemText(0));

    showOtherStation(true);
    DrawArrow(entry, -10, true);
    EntryCombobox->setFocus();
}

void TForm01::DrawArrow(const QString& legend, int snrDb, bool takeBackup)
{
    // In a batch the map solves each station once, and only the last path's
    // texts are ever seen: they wait for the batch's end.
    const PathSolution& path = map_.solve(LatMe, LonMe, LatDX, LonDX);
    if (deferUpdates_)
        map_.readout().holdPath(path);
    else
        showShortPathTexts(path);
    DrawPath(MapCanvas::WeightForSnr(snrDb), ArrowLabel(legend, path), path.gc.alpha, path.gc.distanceKm, takeBackup);

    if (!deferUpdates_)
        showLongPathTexts(path);
}

void TForm01::showShortPathTexts(const PathSolution& path)
{
    setCaption(LBear, QStringLiteral("ζ=") + degrees(path.gc.zeta) + QStringLiteral("°"));
    setEditText(Ealpha, path.alphaText);
    setCaption(Ldist, path.distText);
}

void TForm01::showLongPathTexts(const PathSolution& path)
{
    const GreatCircle& gc = path.gc;
    if (gc.hasLongPath) {
        setCaption(Lpathzeta, degrees(gc.zetaLong) + QStringLiteral("°"));
        setCaption(Lpathdist, fixed(gc.distanceLongKm, 2) + QStringLiteral(" km"));
        setCaption(Lpathalpha, QStringLiteral("αL=") + degrees(gc.alphaLong) + QStringLiteral("°"));
    } else {
        setCaption(Lpathzeta, QString());
        setCaption(Lpathdist, QString());
        setCaption(Lpathalpha, QString());
    }
}

} // namespace kovrim
