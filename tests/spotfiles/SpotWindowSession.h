#pragma once
// A main window running headless in a scratch folder of its own, for the tests of
// the spot-file commands: the files the window reads at creation are written
// first, the error and message boxes are recorded instead of shown, and the
// buttons are pressed the way a user presses them.

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"
#include "map/MapView.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>

class QRadioButton;

namespace spotfiles {

/// The thirteen words of one spot row; the defaults are the worked example, a
/// spot from Q1AAA in JO31le received by Q9ZZZ in FN20qi.
struct SpotWords {
    QByteArray date = "2018-03-04";
    QByteArray time = "10:22";
    QByteArray txCall = "Q1AAA";
    QByteArray freq = "14.097082";
    QByteArray snr = "-25";
    QByteArray drift = "0";
    QByteArray txGrid = "JO31le";
    QByteArray dbm = "+37"; ///< empty: a row without the dBm column
    QByteArray watts = "5.012";
    QByteArray rxCall = "Q9ZZZ";
    QByteArray rxGrid = "FN20qi";
    QByteArray dist = "6200";
    QByteArray extra = "3852";

    /// The words three blanks apart, padded with blanks to at least 100 characters.
    QByteArray row() const;
};

/// The worked example row, its columns padded by blanks to 109 characters.
extern const QByteArray ExampleRow;
/// A line too short to be a spot (the example with single blanks, 78 characters).
extern const QByteArray ShortRow;

/// Text of the colours as 0x00BBGGRR, for readable failure messages.
QString colourText(kovrim::platform::ColorRef colour);

/// The same picture, whatever the pixel format it is held in.
bool samePixels(const QImage& a, const QImage& b);

/// Pixels of one colour in a row of a picture.
int countInRow(const QImage& image, int y, QRgb colour);

class WindowSession {
public:
    /// Writes the home-locator list (one line, `home`), an empty locator history
    /// and a plain white background, then creates and shows the window.
    explicit WindowSession(const QByteArray& home = "FN20qi");
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    kovrim::TForm01& w() { return *window_; }

    QString path(const QString& name) const { return dir_.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    /// Writes the rows as a text file with CR LF line ends.
    void writeSpots(const QString& name, const QByteArrayList& rows) const;

    void select(QRadioButton* button);
    void pressOne();
    void pressGo();
    void pressUndo();
    /// Clicks a line of the list box with the mouse.
    void clickLine(int index);
    /// Sets the "km min" box by typing into it.
    void typeMinKm(const QString& text);

    bool backupExists() const;
    void removeBackup() const;

    /// Text of every label and edit box (by control name) and of the two combo boxes.
    std::map<QString, QString> captions() const;

    QStringList errors;
    QStringList messages;

private:
    QString previousDir_;
    QTemporaryDir dir_;
    std::unique_ptr<kovrim::TForm01> window_;
};

} // namespace spotfiles
