#pragma once
// The dialog that fetches the home station's spots from the spot database into
// one of the spot files: home, time window, band, direction, target file,
// server and an extra CA file, remembered between uses. The fetch runs in the
// event loop, so the windows stay usable; a bar shows rows and bytes, and Cancel
// ends it with the file as it was. With "Watch" checked it keeps fetching the
// new spots into the file until stopped, and says how the last poll went.

#include "fetch/SpotFetch.h"
#include "fetch/SpotWatch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kovrim {

class FetchDialog : public QDialog {
    Q_OBJECT
public:
    explicit FetchDialog(QWidget* parent = nullptr);
    ~FetchDialog() override;

    /// Proposes the home from the text of a home-locator box (its first word,
    /// at most six characters); the user may change it.
    void setHomeText(const QString& boxText);
    /// The request the controls describe now, or the reason it cannot be asked.
    /// `nowUtc` is the present moment, seconds since 1970.
    FetchRequest requestAt(qint64 nowUtc, QString* error) const;
    /// The target file, "t1.txt" … "t3.txt", and its number 1 … 3.
    QString targetFile() const;
    int targetNumber() const;

    /// Starts fetching what the controls describe, or watching when "Watch" is
    /// checked; a request that cannot be asked is reported at once. Returns false then.
    bool startFetch();
    SpotFetch& fetch() { return *fetch_; }
    SpotWatch& watch() { return *watch_; }
    /// Times out a fetch that waits longer than this for the next bytes.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    /// The tests alone poll seconds apart.
    void setWatchPauseSecondsForTests(int seconds) { testPauseSeconds_ = seconds; }

    // ---- controls (objectName = member name) ------------------------------------
    QLineEdit* EdFetchHome = nullptr;
    QComboBox* CBFetchWindow = nullptr;
    QDateTimeEdit* DtFetchFrom = nullptr;
    QDateTimeEdit* DtFetchTo = nullptr;
    QComboBox* CBFetchBand = nullptr;
    QComboBox* CBFetchDirection = nullptr;
    QComboBox* CBFetchTarget = nullptr;
    QLineEdit* EdFetchServer = nullptr;
    QLineEdit* EdFetchCaFile = nullptr;
    QPushButton* BtFetchCaFile = nullptr;
    QSpinBox* SBFetchLimit = nullptr;
    QCheckBox* CkFetchWatch = nullptr;
    QSpinBox* SBFetchEvery = nullptr;
    QProgressBar* PbFetch = nullptr;
    QLabel* LFetchStatus = nullptr;
    QPushButton* BtFetchStart = nullptr;
    QPushButton* BtFetchCancel = nullptr;

signals:
    /// A spot file was filled: its number, 1 … 3.
    void spotFileFetched(int number);
    /// A poll of the watch wrote to spot file `number`: `newRows` rows appended
    /// after its first `linesBefore` lines (0: the file was written anew);
    /// `first` for the first poll of a watch.
    void spotFileWatched(int number, qint64 linesBefore, qint64 newRows, bool first);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onProgress(qint64 rows, qint64 bytes);
    void onFinished(const FetchResult& result);
    void onPolled(const WatchPoll& poll);
    void setRunning(bool running, bool watching);
    SpotFetch::Options optionsFor(const QUrl& server) const;
    void showStatus(const QString& text, bool failure);
    void saveChoices() const;
    void loadChoices();
    void updateRangeControls();

    SpotFetch* fetch_;
    SpotWatch* watch_;
    int timeoutMs_ = DefaultFetchTimeoutSeconds * 1000;
    int testPauseSeconds_ = 0;
    bool watchPolledOnce_ = false;
    int runningTarget_ = 0;
    int runningLimit_ = 0;
};

} // namespace kovrim
