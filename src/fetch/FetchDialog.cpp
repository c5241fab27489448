#include "FetchDialog.h"

#include "platform/Boxes.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"

#include <QCloseEvent>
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

FetchDialog::FetchDialog(QWidget* parent) : QDialog(parent), fetch_(new SpotFetch(this))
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
    SBFetchLimit = named(new QSpinBox(this), "SBFetchLimit");
    SBFetchLimit->setRange(1, 10000000);
    SBFetchLimit->setSingleStep(10000);
    SBFetchLimit->setGroupSeparatorShown(true);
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
    form->addRow(QStringLiteral("At most rows:"), SBFetchLimit);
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
        if (fetch_->running())
            fetch_->cancel();
        else
            close();
    });
    connect(fetch_, &SpotFetch::progress, this, &FetchDialog::onProgress);
    connect(fetch_, &SpotFetch::finished, this, &FetchDialog::onFinished);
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

bool FetchDialog::startFetch()
{
    if (fetch_->running())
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
    std::unique_ptr<FetchOutput> output;
    try {
        output = std::make_unique<SpotFileOutput>(targetFile());
    } catch (const platform::PlatformError& e) {
        showStatus(e.message(), true);
        return false;
    }
    saveChoices();
    SpotFetch::Options options;
    options.server = server;
    options.timeoutMs = timeoutMs_;
    runningTarget_ = targetNumber();
    runningLimit_ = request.rowLimit;
    BtFetchStart->setEnabled(false);
    BtFetchCancel->setText(QStringLiteral("Cancel"));
    PbFetch->show();
    showStatus(QStringLiteral("Asking %1 …").arg(server.toString()), false);
    fetch_->start(request, options, std::move(output));
    return true;
}

void FetchDialog::onProgress(qint64 rows, qint64 bytes)
{
    showStatus(QStringLiteral("%1 rows, %2").arg(QLocale().toString(rows), megabytes(bytes)), false);
}

void FetchDialog::onFinished(const FetchResult& result)
{
    BtFetchStart->setEnabled(true);
    BtFetchCancel->setText(QStringLiteral("Close"));
    PbFetch->hide();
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
    // Closing the dialog ends a fetch under way: nothing is written then.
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
}

void FetchDialog::updateRangeControls()
{
    const bool range = WindowChoices[std::clamp(CBFetchWindow->currentIndex(), 0, int(std::size(WindowChoices)) - 1)].seconds == 0;
    DtFetchFrom->setEnabled(range);
    DtFetchTo->setEnabled(range);
}

} // namespace kovrim
