#include "FetchDialog.h"

#include "platform/Boxes.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kovrim {

namespace {

struct WindowChoice {
    const char* text;
    qint64 seconds; ///< 0: the from–to range
};
constexpr WindowChoice WindowChoices[] = {
    {"last hour", 3600},         {"last 3 hours", 3 * 3600},   {"last 6 hours", 6 * 3600},
    {"last 12 hours", 12 * 3600}, {"last 24 hours", 24 * 3600}, {"last 7 days", 7 * 24 * 3600},
    {"from – to (UTC)", 0},
};

const char* const DirectionTexts[] = {"both", "heard by home", "home heard by others"};
const char* const TargetFiles[] = {"t1.txt", "t2.txt", "t3.txt"};

// Where the dialog keeps its choices between uses.
const QString SettingsGroup = QStringLiteral("fetch");

template <class T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QString megabytes(qint64 bytes) { return platform::fixed(bytes / (1024.0L * 1024.0L), 1) + QStringLiteral(" MB"); }

} // namespace

FetchDialog::FetchDialog(QWidget* parent) : QDialog(parent), fetch_(new SpotFetch(this)), watch_(new SpotWatch(this))
{
    setObjectName(QStringLiteral("FetchDialog"));
    setWindowTitle(QStringLiteral("Fetch spots"));

    EdFetchHome = named(new QLineEdit(this), "EdFetchHome");
    EdFetchHome->setMaxLength(6);
    EdFetchHome->setToolTip(QStringLiteral("The home locator, 4 or 6 characters: spots in which it took part are fetched"));
    CBFetchWindow = named(new QComboBox(this), "CBFetchWindow");
    for (const WindowChoice& choice : WindowChoices)
        CBFetchWindow->addItem(QString::fromUtf8(choice.text));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DtFetchFrom = named(new QDateTimeEdit(now.addDays(-1), this), "DtFetchFrom");
    DtFetchTo = named(new QDateTimeEdit(now, this), "DtFetchTo");
    for (QDateTimeEdit* edit : {DtFetchFrom, DtFetchTo}) {
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
    }
    CBFetchBand = named(new QComboBox(this), "CBFetchBand");
    CBFetchBand->addItem(QStringLiteral("all bands"));
    for (const WsprBand& band : WsprBands())
        CBFetchBand->addItem(QString::fromLatin1(band.name), band.code);
    CBFetchDirection = named(new QComboBox(this), "CBFetchDirection");
    for (const char* text : DirectionTexts)
        CBFetchDirection->addItem(QString::fromLatin1(text));
    CBFetchTarget = named(new QComboBox(this), "CBFetchTarget");
    for (const char* file : TargetFiles)
        CBFetchTarget->addItem(QString::fromLatin1(file));
    EdFetchServer = named(new QLineEdit(this), "EdFetchServer");
    EdFetchServer->setToolTip(QStringLiteral("The spot database's address, https:// or http://"));
    EdFetchCaFile = named(new QLineEdit(this), "EdFetchCaFile");
    EdFetchCaFile->setPlaceholderText(QStringLiteral("the system's certificates only"));
    EdFetchCaFile->setToolTip(QStringLiteral("A PEM file of certificate authorities trusted besides the system's,\n"
                                             "e.g. the CA of a company proxy that looks into TLS"));
    BtFetchCaFile = named(new QPushButton(QStringLiteral("…"), this), "BtFetchCaFile");
    BtFetchCaFile->setToolTip(QStringLiteral("Choose the CA file"));
    BtFetchCaFile->setMaximumWidth(BtFetchCaFile->fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4);
    SBFetchLimit = named(new QSpinBox(this), "SBFetchLimit");
    SBFetchLimit->setRange(1, 10000000);
    SBFetchLimit->setSingleStep(10000);
    SBFetchLimit->setGroupSeparatorShown(true);
    CkFetchWatch = named(new QCheckBox(QStringLiteral("Watch"), this), "CkFetchWatch");
    CkFetchWatch->setToolTip(QStringLiteral("Keep fetching the new spots into the file until stopped,\n"
                                            "each poll from half an hour before the newest spot it holds"));
    SBFetchEvery = named(new QSpinBox(this), "SBFetchEvery");
    SBFetchEvery->setRange(MinimumWatchMinutes, 24 * 60);
    SBFetchEvery->setValue(DefaultWatchMinutes);
    SBFetchEvery->setPrefix(QStringLiteral("every "));
    SBFetchEvery->setSuffix(QStringLiteral(" min"));
    SBFetchEvery->setToolTip(QStringLiteral("Minutes between polls: at least 2, as the spot database is shared by all its users"));
    PbFetch = named(new QProgressBar(this), "PbFetch");
    PbFetch->setRange(0, 0); // rows come without a known total
    PbFetch->setTextVisible(false);
    PbFetch->hide();
    LFetchStatus = named(new QLabel(this), "LFetchStatus");
    LFetchStatus->setWordWrap(true);
    LFetchStatus->setTextFormat(Qt::PlainText);
    BtFetchStart = named(new QPushButton(QStringLiteral("Fetch"), this), "BtFetchStart");
    BtFetchStart->setDefault(true);
    BtFetchCancel = named(new QPushButton(QStringLiteral("Close"), this), "BtFetchCancel");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Home:"), EdFetchHome);
    form->addRow(QStringLiteral("Time window:"), CBFetchWindow);
    auto* range = new QHBoxLayout;
    range->addWidget(DtFetchFrom);
    range->addWidget(new QLabel(QStringLiteral("–"), this));
    range->addWidget(DtFetchTo);
    form->addRow(QString(), range);
    form->addRow(QStringLiteral("Band:"), CBFetchBand);
    form->addRow(QStringLiteral("Direction:"), CBFetchDirection);
    form->addRow(QStringLiteral("Into:"), CBFetchTarget);
    form->addRow(QStringLiteral("Server:"), EdFetchServer);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(EdFetchCaFile);
    caRow->addWidget(BtFetchCaFile);
    form->addRow(QStringLiteral("CA file:"), caRow);
    form->addRow(QStringLiteral("At most rows:"), SBFetchLimit);
    auto* watchRow = new QHBoxLayout;
    watchRow->addWidget(CkFetchWatch);
    watchRow->addWidget(SBFetchEvery);
    watchRow->addStretch();
    form->addRow(QString(), watchRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtFetchStart);
    buttons->addWidget(BtFetchCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(PbFetch);
    column->addWidget(LFetchStatus);
    column->addLayout(buttons);

    loadChoices();
    updateRangeControls();
    connect(CBFetchWindow, &QComboBox::currentIndexChanged, this, [this] { updateRangeControls(); });
    connect(BtFetchStart, &QPushButton::clicked, this, [this] { startFetch(); });
    connect(BtFetchCancel, &QPushButton::clicked, this, [this] {
        if (watch_->running()) {
            watch_->stop();
            setRunning(false, false);
            showStatus(watch_->status(), false);
        } else if (fetch_->running()) {
            fetch_->cancel();
        } else {
            close();
        }
    });
    connect(BtFetchCaFile, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("CA file"), EdFetchCaFile->text(),
                                                          QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        if (!file.isEmpty())
            EdFetchCaFile->setText(file);
    });
    connect(CkFetchWatch, &QCheckBox::toggled, this, [this](bool on) {
        if (!fetch_->running() && !watch_->running())
            BtFetchStart->setText(on ? QStringLiteral("Watch") : QStringLiteral("Fetch"));
    });
    connect(fetch_, &SpotFetch::progress, this, &FetchDialog::onProgress);
    connect(fetch_, &SpotFetch::finished, this, &FetchDialog::onFinished);
    connect(watch_, &SpotWatch::polled, this, &FetchDialog::onPolled);
    connect(watch_, &SpotWatch::statusChanged, this, [this](const QString& status) {
        if (watch_->running())
            showStatus(status, false);
    });
}

FetchDialog::~FetchDialog() = default;

void FetchDialog::setHomeText(const QString& boxText) { EdFetchHome->setText(HomeFromBoxText(boxText)); }

QString FetchDialog::targetFile() const { return QString::fromLatin1(TargetFiles[targetNumber() - 1]); }

int FetchDialog::targetNumber() const { return std::clamp(CBFetchTarget->currentIndex(), 0, 2) + 1; }

FetchRequest FetchDialog::requestAt(qint64 nowUtc, QString* error) const
{
    FetchRequest request;
    request.home = EdFetchHome->text().trimmed();
    const WindowChoice& window = WindowChoices[std::clamp(CBFetchWindow->currentIndex(), 0, int(std::size(WindowChoices)) - 1)];
    if (window.seconds > 0) {
        // Up to the present second, which is included.
        request.toUtc = nowUtc + 1;
        request.fromUtc = request.toUtc - window.seconds;
    } else {
        request.fromUtc = DtFetchFrom->dateTime().toSecsSinceEpoch();
        request.toUtc = DtFetchTo->dateTime().toSecsSinceEpoch();
    }
    if (CBFetchBand->currentIndex() > 0)
        request.band = CBFetchBand->currentData().toInt();
    request.direction = FetchDirection(std::clamp(CBFetchDirection->currentIndex(), 0, 2));
    request.rowLimit = SBFetchLimit->value();
    if (error)
        *error = BuildSpotQuery(request).error;
    return request;
}

SpotFetch::Options FetchDialog::optionsFor(const QUrl& server) const
{
    SpotFetch::Options options;
    options.server = server;
    options.timeoutMs = timeoutMs_;
    options.caFile = EdFetchCaFile->text().trimmed();
    return options;
}

bool FetchDialog::startFetch()
{
    if (fetch_->running() || watch_->running())
        return false;
    QString error;
    const FetchRequest request = requestAt(QDateTime::currentSecsSinceEpoch(), &error);
    const QUrl server(EdFetchServer->text().trimmed());
    if (error.isEmpty() && (!server.isValid() || (server.scheme() != QLatin1String("http") && server.scheme() != QLatin1String("https"))))
        error = QStringLiteral("\"%1\" is no http:// or https:// address").arg(EdFetchServer->text());
    if (!error.isEmpty()) {
        showStatus(error, true);
        return false;
    }
    runningTarget_ = targetNumber();
    runningLimit_ = request.rowLimit;

    if (CkFetchWatch->isChecked()) {
        WatchSettings settings;
        settings.fileName = targetFile();
        settings.request = request;
        settings.options = optionsFor(server);
        settings.everySeconds = SBFetchEvery->value() * 60;
        if (testPauseSeconds_ > 0)
            settings.everySeconds = settings.minimumSeconds = testPauseSeconds_;
        if (const QString refused = watch_->start(settings); !refused.isEmpty()) {
            showStatus(refused, true);
            return false;
        }
        saveChoices();
        watchPolledOnce_ = false;
        setRunning(true, true);
        showStatus(watch_->status(), false);
        return true;
    }

    std::unique_ptr<FetchOutput> output;
    try {
        output = std::make_unique<SpotFileOutput>(targetFile());
    } catch (const platform::PlatformError& e) {
        showStatus(e.message(), true);
        return false;
    }
    saveChoices();
    setRunning(true, false);
    showStatus(QStringLiteral("Asking %1 …").arg(server.toString()), false);
    fetch_->start(request, optionsFor(server), std::move(output));
    return true;
}

void FetchDialog::setRunning(bool running, bool watching)
{
    BtFetchStart->setEnabled(!running);
    BtFetchStart->setText(CkFetchWatch->isChecked() ? QStringLiteral("Watch") : QStringLiteral("Fetch"));
    BtFetchCancel->setText(!running ? QStringLiteral("Close") : watching ? QStringLiteral("Stop") : QStringLiteral("Cancel"));
    CkFetchWatch->setEnabled(!running);
    PbFetch->setVisible(running && !watching);
}

void FetchDialog::onPolled(const WatchPoll& poll)
{
    const bool first = !watchPolledOnce_;
    watchPolledOnce_ = true;
    // A failed poll is said in the status line only: the watch tries again by
    // itself, and a box at every poll would stand in the user's way.
    if (poll.ok && (poll.newRows > 0 || poll.linesBefore == 0 || first))
        emit spotFileWatched(runningTarget_, poll.linesBefore, poll.newRows, first);
}

void FetchDialog::onProgress(qint64 rows, qint64 bytes)
{
    showStatus(QStringLiteral("%1 rows, %2").arg(QLocale().toString(rows), megabytes(bytes)), false);
}

void FetchDialog::onFinished(const FetchResult& result)
{
    setRunning(false, false);
    if (!result.ok) {
        showStatus(result.message, !result.cancelled);
        return;
    }
    QString text = QStringLiteral("%1 rows fetched into %2.").arg(QLocale().toString(result.rows), QString::fromLatin1(TargetFiles[runningTarget_ - 1]));
    if (result.cutByLimit)
        text += QStringLiteral(" The limit of %1 rows cut the answer: spots after %2 UTC are missing; narrow the "
                               "time window or raise the limit.")
                    .arg(QLocale().toString(runningLimit_), result.lastTime);
    showStatus(text, false);
    emit spotFileFetched(runningTarget_);
}

void FetchDialog::showStatus(const QString& text, bool failure)
{
    LFetchStatus->setText(text);
    QPalette pal = LFetchStatus->palette();
    pal.setColor(QPalette::WindowText, failure ? QColor(160, 0, 0) : palette().color(QPalette::WindowText));
    LFetchStatus->setPalette(pal);
    if (failure)
        platform::showErrorBox(text);
}

void FetchDialog::closeEvent(QCloseEvent* event)
{
    // Closing the dialog ends a fetch under way: nothing is written then. A
    // watch ends between two whole writes, or its poll in flight is cancelled.
    if (watch_->running()) {
        watch_->stop();
        setRunning(false, false);
    }
    if (fetch_->running())
        fetch_->cancel();
    QDialog::closeEvent(event);
}

void FetchDialog::saveChoices() const
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    settings.setValue(QStringLiteral("window"), CBFetchWindow->currentIndex());
    settings.setValue(QStringLiteral("from"), DtFetchFrom->dateTime());
    settings.setValue(QStringLiteral("to"), DtFetchTo->dateTime());
    settings.setValue(QStringLiteral("band"), CBFetchBand->currentText());
    settings.setValue(QStringLiteral("direction"), CBFetchDirection->currentIndex());
    settings.setValue(QStringLiteral("target"), CBFetchTarget->currentIndex());
    settings.setValue(QStringLiteral("server"), EdFetchServer->text().trimmed());
    settings.setValue(QStringLiteral("limit"), SBFetchLimit->value());
    settings.setValue(QStringLiteral("caFile"), EdFetchCaFile->text().trimmed());
    settings.setValue(QStringLiteral("watch"), CkFetchWatch->isChecked());
    settings.setValue(QStringLiteral("every"), SBFetchEvery->value());
}

void FetchDialog::loadChoices()
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    const auto index = [&settings](const char* key, int fallback, int count) {
        const int value = settings.value(QString::fromLatin1(key), fallback).toInt();
        return value >= 0 && value < count ? value : fallback;
    };
    CBFetchWindow->setCurrentIndex(index("window", 0, CBFetchWindow->count()));
    if (const QDateTime from = settings.value(QStringLiteral("from")).toDateTime(); from.isValid())
        DtFetchFrom->setDateTime(from);
    if (const QDateTime to = settings.value(QStringLiteral("to")).toDateTime(); to.isValid())
        DtFetchTo->setDateTime(to);
    const int band = CBFetchBand->findText(settings.value(QStringLiteral("band")).toString());
    CBFetchBand->setCurrentIndex(band >= 0 ? band : 0);
    CBFetchDirection->setCurrentIndex(index("direction", 0, CBFetchDirection->count()));
    CBFetchTarget->setCurrentIndex(index("target", 0, CBFetchTarget->count()));
    EdFetchServer->setText(settings.value(QStringLiteral("server"), QString::fromLatin1(DefaultSpotServer)).toString());
    SBFetchLimit->setValue(index("limit", DefaultFetchRowLimit, 10000001));
    EdFetchCaFile->setText(settings.value(QStringLiteral("caFile")).toString());
    CkFetchWatch->setChecked(settings.value(QStringLiteral("watch"), false).toBool());
    if (CkFetchWatch->isChecked())
        BtFetchStart->setText(QStringLiteral("Watch"));
    SBFetchEvery->setValue(index("every", DefaultWatchMinutes, 24 * 60 + 1));
}

void FetchDialog::updateRangeControls()
{
    const bool range = WindowChoices[std::clamp(CBFetchWindow->currentIndex(), 0, int(std::size(WindowChoices)) - 1)].seconds == 0;
    DtFetchFrom->setEnabled(range);
    DtFetchTo->setEnabled(range);
}

} // namespace kovrim
