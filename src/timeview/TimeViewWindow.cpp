/*
 * Shows the spot files on a map of their own, one time window at a time. reload reads up to three
 * files into a SpotTable, loads the background through canvas_, builds a FrameRenderer over both,
 * and sets the TimeBar's span from the table. Each control that moves the bar or changes the look
 * ends in scheduleFrame, whose zero-time single-shot timer has drawNow render into frame_ once the
 * event loop is free; FrameView then paints frame_. Playback ticks advance the bar by the elapsed
 * clock time times the chosen speed. Saving an animation runs inside its click handler with
 * processEvents keeping Cancel live, so a reload asked for meanwhile waits until the save ends.
 */
#include "TimeViewWindow.h"

#include "geodesy/Constants.h"
#include "map/MapExport.h"
#include "map/MapView.h"
#include "platform/Boxes.h"
#include "timeview/FrameAnimation.h"
#include "platform/PlatformError.h"
#include "platform/TextLineFile.h"
#include "timeview/BandPalette.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace kovrim {

namespace {

// About 25 ticks a second. Each tick measures the real time elapsed, so the tick length sets
// smoothness, not speed.
constexpr int PlayTickMs = 40;
// reloadTimer_ restarts on every start(), so the reload runs this long after the last change.
constexpr int TypingPauseMs = 400;
// Saved animations are smaller than the full map: a day of frames stays a
// file a web page can show.
constexpr int AnimationSide = 800;

// Gives each child an object name, so tests can find the controls by name.
template <typename T>
T* make(QWidget* parent, const char* name)
{
    T* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = make<QPushButton>(parent, name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

QIcon swatch(QRgb colour)
{
    QPixmap p(12, 12);
    p.fill(QColor::fromRgb(colour));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // A 1-pixel pen on an 11×11 rectangle covers pixels 0..11, so the outline fits inside the
    // 12-pixel swatch.
    painter.drawRect(0, 0, 11, 11);
    return QIcon(p);
}

} // namespace

// ---- the map ----------------------------------------------------------------------------

FrameView::FrameView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(240, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Holds only pointers: the caller keeps frame and table alive until the next call. Dropping
// scaled_ makes the next paint rescale the new map.
void FrameView::showFrame(const Frame* frame, const SpotTable* table, bool byBand)
{
    frame_ = frame;
    table_ = table;
    byBand_ = byBand;
    scaled_ = QImage();
    update();
}

QRectF FrameView::mapArea() const
{
    // The largest centred square: a 800×600 widget gives side 600 at (100, 0).
    const int side = std::min(width(), height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

// The cached map no longer matches the new square, so it is rebuilt on the next paint.
void FrameView::resizeEvent(QResizeEvent*) { scaled_ = QImage(); }

void FrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!frame_ || frame_->map.isNull())
        return;
    const QRectF area = mapArea();
    // scaled_ is emptied on each new frame and on each resize, so its width differs from side
    // exactly when it needs scaling again.
    const int side = int(area.width());
    // Scaled once a frame and size, smoothly, as the main view scales its map.
    if (scaled_.width() != side)
        scaled_ = side == FullMapSize ? frame_->map
                                      : frame_->map.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(area.topLeft(), scaled_);

    // Markers stand where they stand on the 540-pixel view, scaled to this one.
    const qreal scale = area.width() / ViewSize;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    for (const FrameMarker& m : frame_->markers) {
        // Marker positions are in ViewSize pixels; the radius grows at three quarters of the map's
        // scale and never drops below the marker's own size. At scale 2, a 6-pixel marker gets
        // radius 3 × 1.5 = 4.5.
        const QPointF centre = area.topLeft() + QPointF((m.left + m.size / 2.0) * scale, (m.top + m.size / 2.0) * scale);
        painter.setBrush(platform::toQColor(m.color));
        painter.drawEllipse(centre, m.size / 2.0 * std::max<qreal>(1, scale * 0.75), m.size / 2.0 * std::max<qreal>(1, scale * 0.75));
    }
    PaintFrameCaption(painter, area, *frame_, byBand_);
}

const FrameMarker* FrameView::markerAt(QPointF point) const
{
    if (!frame_)
        return nullptr;
    const QRectF area = mapArea();
    const qreal scale = area.width() / ViewSize;
    // Walks backwards because later markers are painted on top, so the one under the pointer is
    // the last that matches.
    for (auto it = frame_->markers.rbegin(); it != frame_->markers.rend(); ++it) {
        // A floor of 3 pixels keeps small markers easy to hover; the test is a square around the
        // centre, not a circle.
        const qreal radius = std::max<qreal>(3, it->size / 2.0 * std::max<qreal>(1, scale * 0.75));
        const QPointF centre = area.topLeft() + QPointF((it->left + it->size / 2.0) * scale, (it->top + it->size / 2.0) * scale);
        if (std::abs(point.x() - centre.x()) <= radius && std::abs(point.y() - centre.y()) <= radius)
            return &*it;
    }
    return nullptr;
}

bool FrameView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const FrameMarker* marker = markerAt(help->pos());
        // table_ is needed to turn the marker's spot into its label text; without either, any
        // tooltip already shown is hidden.
        if (marker && table_)
            QToolTip::showText(help->globalPos(), MarkerToolTip(table_->label(*marker->spot)), this);
        else
            QToolTip::hideText();
        // Returning true marks the tooltip as handled, so QWidget's own tooltip never shows as
        // well.
        return true;
    }
    return QWidget::event(event);
}

// ---- the window -------------------------------------------------------------------------

TimeViewWindow::TimeViewWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TimeView"));
    setWindowTitle(QStringLiteral("Time view"));

    View = make<FrameView>(this, "View");

    LSpan = make<QLabel>(this, "LSpan");
    CBWindow = make<QComboBox>(this, "CBWindow");
    for (const std::int64_t length : WindowLengths)
        CBWindow->addItem(WindowLengthText(length), QVariant::fromValue<qlonglong>(length));
    // Index 2 of WindowLengths is 3600.
    CBWindow->setCurrentIndex(2); // 1 h
    CBWindow->setToolTip(QStringLiteral("How much spot time one frame shows"));
    SLEnd = make<QSlider>(this, "SLEnd");
    SLEnd->setOrientation(Qt::Horizontal);
    SLEnd->setToolTip(QStringLiteral("The end of the window"));
    // 30 cycles of two minutes: a page is one hour.
    SLEnd->setPageStep(30);

    BtWindowBack = button(this, "BtWindowBack", QStringLiteral("«"), QStringLiteral("One window back"));
    BtCycleBack = button(this, "BtCycleBack", QStringLiteral("‹"), QStringLiteral("One WSPR cycle (2 min) back"));
    BtPlay = button(this, "BtPlay", QStringLiteral("Play"), QStringLiteral("Play the spots back, or pause"));
    BtCycleOn = button(this, "BtCycleOn", QStringLiteral("›"), QStringLiteral("One WSPR cycle (2 min) on"));
    BtWindowOn = button(this, "BtWindowOn", QStringLiteral("»"), QStringLiteral("One window on"));
    for (QPushButton* b : {BtWindowBack, BtCycleBack, BtCycleOn, BtWindowOn})
        b->setMaximumWidth(32);
    CBSpeed = make<QComboBox>(this, "CBSpeed");
    for (const std::int64_t speed : PlaybackSpeeds)
        CBSpeed->addItem(WindowLengthText(speed) + QStringLiteral(" a second"), QVariant::fromValue<qlonglong>(speed));
    // Index 1 of PlaybackSpeeds is 3600 seconds a second.
    CBSpeed->setCurrentIndex(1);
    CBSpeed->setToolTip(QStringLiteral("Spot time played back per second"));

    CKByBand = make<QCheckBox>(this, "CKByBand");
    CKByBand->setText(QStringLiteral("Colour by band"));
    CKByBand->setChecked(true);
    CKGrayline = make<QCheckBox>(this, "CKGrayline");
    CKGrayline->setText(QStringLiteral("Grayline"));
    CKGrayline->setChecked(true);
    CKGrayline->setToolTip(QStringLiteral("Day, twilight (-0.833°, -6°, -12°, -18°) and night\r\nat the window's end; the sun where it stands overhead"));
    CKTerminator = make<QCheckBox>(this, "CKTerminator");
    CKTerminator->setText(QStringLiteral("Terminator"));
    CKTerminator->setToolTip(QStringLiteral("Mark the sunrise and sunset line"));
    CKLegend = make<QCheckBox>(this, "CKLegend");
    CKLegend->setText(QStringLiteral("Legend"));
    BtSaveFrame = button(this, "BtSaveFrame", QStringLiteral("Save frame…"), QStringLiteral("Save this frame as PNG"));
    BtSaveAnimation = button(this, "BtSaveAnimation", QStringLiteral("Save animation…"),
                             QStringLiteral("Save the playback of the whole span as animated WebP"));
    PBSave = make<QProgressBar>(this, "PBSave");
    PBSave->setVisible(false);
    BtCancelSave = button(this, "BtCancelSave", QStringLiteral("Cancel"), QStringLiteral("Stop saving the animation"));
    BtCancelSave->setVisible(false);
    LStatus = make<QLabel>(this, "LStatus");

    auto* bar = new QHBoxLayout;
    bar->addWidget(LSpan);
    bar->addWidget(CBWindow);
    bar->addWidget(SLEnd, 1);
    auto* steps = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{BtWindowBack, BtCycleBack, BtPlay, BtCycleOn, BtWindowOn, CBSpeed})
        steps->addWidget(w);
    steps->addStretch(1);
    steps->addWidget(BtSaveFrame);
    steps->addWidget(BtSaveAnimation);
    steps->addWidget(PBSave);
    steps->addWidget(BtCancelSave);
    auto* looks = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{CKByBand, CKGrayline, CKTerminator, CKLegend})
        looks->addWidget(w);
    looks->addStretch(1);
    looks->addWidget(LStatus);
    bandRow_ = new QHBoxLayout;
    // The band boxes are inserted before this stretch, so they stay on the left.
    bandRow_->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(View, 1);
    layout->addLayout(bar);
    layout->addLayout(steps);
    layout->addLayout(looks);
    layout->addLayout(bandRow_);
    resize(760, 900);

    // Both combo boxes are filled before any connect, so adding items calls no handler.
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(0);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { platform::runHandler([this] { drawNow(); }); });
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(TypingPauseMs);
    connect(&reloadTimer_, &QTimer::timeout, this, [this] { platform::runHandler([this] { reload(); }); });
    playTimer_.setInterval(PlayTickMs);
    connect(&playTimer_, &QTimer::timeout, this, [this] { platform::runHandler([this] { playTick(); }); });

    // Wraps a member handler so it runs through platform::runHandler, as the timers' handlers do.
    auto guarded = [this](void (TimeViewWindow::*handler)()) {
        return [this, handler] { platform::runHandler([this, handler] { (this->*handler)(); }); };
    };
    connect(CBWindow, &QComboBox::currentIndexChanged, this, guarded(&TimeViewWindow::CBWindowChange));
    connect(SLEnd, &QSlider::valueChanged, this, guarded(&TimeViewWindow::SLEndChange));
    connect(BtPlay, &QPushButton::clicked, this, guarded(&TimeViewWindow::BtPlayClick));
    // syncSlider moves the slider with its signals blocked, updates the span text and schedules
    // the frame.
    connect(BtCycleBack, &QPushButton::clicked, this, [this] { bar_.stepCycles(-1), syncSlider(); });
    connect(BtCycleOn, &QPushButton::clicked, this, [this] { bar_.stepCycles(1), syncSlider(); });
    connect(BtWindowBack, &QPushButton::clicked, this, [this] { bar_.stepWindows(-1), syncSlider(); });
    connect(BtWindowOn, &QPushButton::clicked, this, [this] { bar_.stepWindows(1), syncSlider(); });
    for (QCheckBox* box : {CKByBand, CKGrayline, CKTerminator, CKLegend})
        connect(box, &QCheckBox::toggled, this, [this] { scheduleFrame(); });
    // The terminator option is only offered while the grayline is on.
    connect(CKGrayline, &QCheckBox::toggled, CKTerminator, &QWidget::setEnabled);
    connect(BtSaveFrame, &QPushButton::clicked, this, guarded(&TimeViewWindow::BtSaveFrameClick));
    connect(BtSaveAnimation, &QPushButton::clicked, this, guarded(&TimeViewWindow::BtSaveAnimationClick));
    connect(BtCancelSave, &QPushButton::clicked, this, guarded(&TimeViewWindow::BtCancelSaveClick));
    // The bar is still empty here, so the label reads "no spots".
    showSpanText();
}

TimeViewWindow::~TimeViewWindow() = default;

FrameOptions TimeViewWindow::frameOptions() const
{
    FrameOptions options;
    options.byBand = CKByBand->isChecked();
    options.grayline = CKGrayline->isChecked();
    options.terminator = CKTerminator->isChecked();
    options.legend = CKLegend->isChecked();
    // Bands are stored as each box's "band" property, set in rebuildBandBoxes; unchecked boxes
    // become hiddenBands.
    for (QCheckBox* box : BandBoxes)
        if (!box->isChecked())
            options.hiddenBands.push_back(std::int16_t(box->property("band").toInt()));
    return options;
}

void TimeViewWindow::setSources(const TimeViewSources& sources, bool reread)
{
    // Identical sources change nothing unless reread is set.
    if (loaded_ && !reread && sources == sources_)
        return;
    // The legend box follows the main window only on the first load or when its setting changes;
    // otherwise the user's own choice here stands.
    const bool legendChanged = !loaded_ || sources.legend != sources_.legend;
    // A home or "km min" being typed is read when the typing pauses; files and
    // the radius at once.
    const bool typed = loaded_ && !reread && sources.files == sources_.files && sources.radius.km == sources_.radius.km;
    sources_ = sources;
    if (legendChanged)
        CKLegend->setChecked(sources.legend);
    // A change that leaves files and radius alone (home, "km min" or legend) waits for the pause;
    // anything else reloads now.
    if (typed)
        reloadTimer_.start();
    else
        reload();
}

void TimeViewWindow::reload()
{
    // A pending typed reload would only repeat this one.
    reloadTimer_.stop();
    // The animation being saved draws from the table: it is replaced after.
    reloadAfterSave_ = saving_;
    // The Done guard in BtSaveAnimationClick calls reload again once saving_ is false.
    if (saving_)
        return;
    loaded_ = true;
    stopPlaying();
    // The old frame points into the old table: it goes first.
    View->showFrame(nullptr, nullptr, false);
    // renderer_ was built over *table_, and the table from files_, so they are released in the
    // reverse order of building.
    frame_ = Frame();
    renderer_.reset();
    table_.reset();
    files_.clear();

    const QString home = sources_.homeText.trimmed();
    // With a short home, renderer_ stays null: scheduleFrame draws nothing and the view stays
    // blank, with the slider and step buttons disabled.
    if (home.size() < 6) {
        // Its map is named by six characters; the main window says so when asked to draw one.
        LStatus->setText(QStringLiteral("Home needs at least 6 characters for its map"));
        bar_.setSpan(std::nullopt);
        rebuildBandBoxes();
        syncSlider();
        return;
    }
    QStringList problems;
    std::vector<SpotTable::Source> sources;
    // sources keeps &files_.back(), and three reserved places mean no push_back reallocates, so
    // those pointers stay valid.
    files_.reserve(3);
    // number is the file's slot, 1 to 3. Empty names are skipped, and a file that fails to open is
    // noted while the others are still read.
    for (int number = 1; number <= sources_.files.size() && number <= 3; ++number) {
        const QString& name = sources_.files[number - 1];
        if (name.isEmpty())
            continue;
        try {
            files_.push_back(SpotFileLines::open(name));
            sources.push_back({&files_.back(), number});
        } catch (const platform::PlatformError& error) {
            problems << error.message();
        }
    }
    try {
        SpotTable::Settings settings;
        settings.homeText = sources_.homeText;
        settings.minimumKmText = sources_.minimumKmText;
        settings.mapRadiusKm = sources_.radius.km;
        table_ = std::make_unique<SpotTable>(SpotTable::build(sources, settings));
    } catch (const platform::PlatformError& error) {
        problems << error.message();
        // A failed build still leaves an empty table, so the renderer and the bar below always
        // have one.
        table_ = std::make_unique<SpotTable>();
    }
    canvas_.loadBackground(sources_.homeText, QString::fromLatin1(sources_.radius.suffix));
    renderer_ = std::make_unique<FrameRenderer>(*table_, canvas_.fullMap(), canvas_.brushColor());

    bar_.setSpan(table_->span());
    bar_.setWindowLength(CBWindow->currentData().toLongLong());
    // A new view opens at its latest spots, as a live one would.
    bar_.setStep(bar_.lastStep());
    // On an empty table, lastStep() is 0 and setStep kept the step at 0, so the slider below gets
    // range 0..0.
    rebuildBandBoxes();
    QString status = QStringLiteral("%1 spots").arg(table_->size());
    if (const auto span = table_->span())
        status += QStringLiteral(", ") + FrameTimeText(span->first).chopped(4) + QStringLiteral(" – ") + FrameTimeText(span->second);
    // Any problem replaces the spot count in the status line.
    LStatus->setText(problems.isEmpty() ? status : problems.join(QStringLiteral("; ")));
    syncSlider();
    scheduleFrame();
}

void TimeViewWindow::rebuildBandBoxes()
{
    // Bands hidden before stay hidden when the files are read again.
    std::vector<std::int16_t> hidden;
    for (QCheckBox* box : BandBoxes) {
        if (!box->isChecked())
            hidden.push_back(std::int16_t(box->property("band").toInt()));
        // The boxes are deleted at once; their hidden bands were noted first by band number.
        delete box;
    }
    BandBoxes.clear();
    if (!table_)
        return;
    int at = 0;
    for (const std::int16_t band : table_->bands()) {
        QString name = BandName(band);
        auto* box = new QCheckBox(name, this);
        box->setObjectName(QStringLiteral("CKBand") + name.remove(QLatin1Char(' ')));
        box->setProperty("band", int(band));
        box->setIcon(swatch(BandColour(band)));
        // A band seen for the first time starts checked.
        box->setChecked(std::find(hidden.begin(), hidden.end(), band) == hidden.end());
        box->setToolTip(QStringLiteral("Show the spots of this band"));
        connect(box, &QCheckBox::toggled, this, [this] { scheduleFrame(); });
        bandRow_->insertWidget(at++, box);
        BandBoxes.push_back(box);
    }
}

void TimeViewWindow::syncSlider()
{
    // Without the blocker, setValue would call SLEndChange and schedule a second frame for the
    // same step.
    const QSignalBlocker block(SLEnd);
    SLEnd->setRange(bar_.empty() ? 0 : 1, bar_.lastStep());
    SLEnd->setValue(bar_.step());
    // Stepping is off both for an empty bar and while an animation is being saved.
    for (QWidget* w : std::initializer_list<QWidget*>{SLEnd, BtWindowBack, BtCycleBack, BtPlay, BtCycleOn, BtWindowOn})
        w->setEnabled(!bar_.empty() && !saving_);
    showSpanText();
    scheduleFrame();
}

void TimeViewWindow::showSpanText()
{
    if (bar_.empty()) {
        LSpan->setText(QStringLiteral("no spots"));
        return;
    }
    LSpan->setText(FrameTimeText(bar_.windowStart()).chopped(4) + QStringLiteral(" – ") + FrameTimeText(bar_.windowEnd()));
}

void TimeViewWindow::scheduleFrame()
{
    // However many changes come before the loop is free, one frame is drawn, for
    // the latest of them.
    if (renderer_ && !frameTimer_.isActive())
        frameTimer_.start();
}

void TimeViewWindow::drawNow()
{
    // Stopping the timer keeps a frame that is already pending from drawing the same state twice.
    frameTimer_.stop();
    if (!renderer_)
        return;
    const FrameOptions options = frameOptions();
    // An empty bar still renders, with a window from 0 to 0.
    if (bar_.empty())
        renderer_->render(0, 0, options, frame_);
    else
        renderer_->render(bar_.windowStart(), bar_.windowEnd(), options, frame_);
    ++framesDrawn_;
    View->showFrame(&frame_, table_.get(), options.byBand);
}

void TimeViewWindow::CBWindowChange()
{
    bar_.setWindowLength(CBWindow->currentData().toLongLong());
    // A new length moves the window's start, so the span text and frame are renewed through
    // syncSlider.
    syncSlider();
}

void TimeViewWindow::SLEndChange()
{
    // The slider's range already matches 1..lastStep(), so the bar takes the value as it is and
    // the slider needs no resync.
    bar_.setStep(SLEnd->value());
    showSpanText();
    scheduleFrame();
}

void TimeViewWindow::BtPlayClick()
{
    if (playTimer_.isActive()) {
        stopPlaying();
        return;
    }
    if (bar_.empty())
        return;
    // Playing from the last step would stop at once, so it starts over at the first.
    if (bar_.step() >= bar_.lastStep()) // from the start again
        bar_.setStep(1), syncSlider();
    // The first tick then measures from this click.
    playClock_.start();
    playTimer_.start();
    BtPlay->setText(QStringLiteral("Pause"));
}

void TimeViewWindow::playTick()
{
    // Spot time follows the clock, not the ticks: a late frame is skipped, not queued.
    const double elapsed = double(playClock_.restart()) / 1000.0;
    // At 3600 s a second, a 40 ms tick gives 144 s: one whole cycle, with 24 s carried to the next
    // tick.
    const bool more = bar_.advance(elapsed * double(CBSpeed->currentData().toLongLong()));
    syncSlider();
    // advance returns false when called at the end, so the check on the step stops play on the
    // tick that reaches the last step.
    if (!more || bar_.step() >= bar_.lastStep())
        stopPlaying();
}

void TimeViewWindow::stopPlaying()
{
    playTimer_.stop();
    BtPlay->setText(QStringLiteral("Play"));
}

void TimeViewWindow::BtSaveFrameClick()
{
    if (!renderer_)
        return;
    // Draws first so the saved frame shows the controls as they are now, even if a frame was still
    // pending.
    drawNow();
    const QString name = platform::askSaveFileName(this, QStringLiteral("Save frame"), QStringLiteral("PNG picture (*.png)"), QStringLiteral(".png"));
    if (name.isEmpty())
        return;
    // Saved at the full map size, whatever size the widget has.
    SaveFramePicture(frame_, CKByBand->isChecked(), FullMapSize, name);
}

void TimeViewWindow::setSavingState(bool saving)
{
    // Set before syncSlider below, so the slider and step buttons are disabled too.
    saving_ = saving;
    PBSave->setVisible(saving);
    BtCancelSave->setVisible(saving);
    for (QWidget* w : std::initializer_list<QWidget*>{BtSaveFrame, BtSaveAnimation, CBWindow, CKByBand, CKGrayline, CKTerminator, CKLegend})
        w->setEnabled(!saving);
    syncSlider();
}

void TimeViewWindow::BtSaveAnimationClick()
{
    if (!renderer_ || bar_.empty() || saving_)
        return;
    const QString name = platform::askSaveFileName(this, QStringLiteral("Save animation"), QStringLiteral("Animated WebP (*.webp)"),
                                     QStringLiteral(".webp"));
    if (name.isEmpty())
        return;
    stopPlaying();
    // The whole span as "Play" plays it at the chosen speed: a frame every half
    // second of playback, each showing the chosen window.
    constexpr int FrameMs = 500;
    AnimationSpan span;
    span.from = bar_.spanStart();
    span.to = bar_.spanEnd();
    span.window = bar_.windowLength();
    // The spot time played in one 500 ms frame, cut down to whole cycles and at least one. At 3600
    // s a second: 1800 s, which is 15 cycles; at 600 s a second: 300 s becomes 240 s.
    span.step = std::max<std::int64_t>(CycleSeconds, CBSpeed->currentData().toLongLong() * FrameMs / 1000 / CycleSeconds * CycleSeconds);
    AnimationSave save;
    save.size = AnimationSide;
    save.frameMs = FrameMs;
    save.progress = [this](int done, int total) {
        PBSave->setRange(0, total);
        PBSave->setValue(done);
        // Cancel, and the window, answer while the frames are drawn.
        QCoreApplication::processEvents();
    };
    // Read by the saver between frames; Cancel and closeEvent set it while processEvents runs.
    save.cancelled = [this] { return cancelSave_; };

    // Cleared here, so a cancel from an earlier save does not stop this one.
    cancelSave_ = false;
    setSavingState(true);
    // The destructor runs both on return and when SaveFrameAnimation throws, so the controls come
    // back and a reload held off by the save still happens.
    struct Done {
        TimeViewWindow* w;
        ~Done()
        {
            w->setSavingState(false);
            if (w->reloadAfterSave_)
                w->reload();
        }
    } done{this};
    const AnimationResult result = SaveFrameAnimation(*renderer_, frameOptions(), span, save, name);
    // Any result other than Saved is reported as cancelled.
    LStatus->setText(result == AnimationResult::Saved ? QStringLiteral("saved %1").arg(QFileInfo(name).fileName())
                                                      : QStringLiteral("not saved: cancelled"));
}

void TimeViewWindow::BtCancelSaveClick() { cancelSave_ = true; }

void TimeViewWindow::closeEvent(QCloseEvent* event)
{
    stopPlaying();
    // A save in progress stops at its next cancel check, and playback stops with the window.
    cancelSave_ = true;
    QWidget::closeEvent(event);
}

} // namespace kovrim
