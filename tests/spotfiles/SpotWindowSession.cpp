/*
 * Builds a headless main-window fixture in a scratch folder of its own. The constructor first
 * writes the files the window reads into the QTemporaryDir. It then routes error and message boxes
 * into the `errors` and `messages` lists, forces '.' as the decimal separator, and makes the
 * folder current. Only after that does it create and show TForm01. The destructor undoes these
 * steps in reverse, closing the window before the handlers and the directory are restored. The
 * remaining helpers drive the controls with simulated clicks and keystrokes and read back the
 * files and texts the window leaves.
 */
#include "SpotWindowSession.h"

#include "geodesy/Constants.h"
#include "platform/Boxes.h"
#include "platform/Numbers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace spotfiles {

using namespace kovrim;

// The thirteen words separated by runs of blanks, 109 bytes in all.
const QByteArray ExampleRow =
    "2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  +37   5.012  Q9ZZZ        FN20qi   6200   3852";
// The same words with single blanks, 78 bytes, below the length a spot needs.
const QByteArray ShortRow = "2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852";

// With the default words the row is 66 bytes of words plus 12 gaps of three blanks, 102 bytes, so
// no padding is added; without dBm it is 63 + 11 × 3 = 96 bytes, padded to 100.
QByteArray SpotWords::row() const
{
    QByteArrayList words{date, time, txCall, freq, snr, drift, txGrid};
    // An empty dBm is left out entirely, so every later word moves up one place, as in a listing
    // without the dBm column.
    if (!dbm.isEmpty())
        words << dbm;
    words << watts << rxCall << rxGrid << dist << extra;
    // leftJustified only pads: a row already longer than 100 bytes is kept whole, not cut.
    return words.join("   ").leftJustified(100, ' ');
}

QString colourText(platform::ColorRef colour)
{
    // Zero-padded to six hexadecimal digits, so small values still show all three colour bytes.
    return QStringLiteral("0x%1").arg(colour, 6, 16, QLatin1Char('0'));
}

bool samePixels(const QImage& a, const QImage& b)
{
    // Both pictures are converted to RGB32 before comparing, so the same pixels held in different
    // formats count as equal; the size check comes first and skips the conversion when the sizes
    // differ.
    return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

int countInRow(const QImage& image, int y, QRgb colour)
{
    int n = 0;
    // The top byte is masked off on both sides, so only red, green and blue decide and the alpha
    // of either value is ignored.
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            ++n;
    return n;
}

// The current directory is captured in the initialiser, before the body makes the scratch folder
// current.
WindowSession::WindowSession(const QByteArray& home) : previousDir_(QDir::currentPath())
{
    // One line ended by CR LF.
    writeFile(QStringLiteral("mylocs.txt"), home + "\r\n");
    writeFile(QStringLiteral("morleskentries.txt"), QByteArray());
    // A white square of FullMapSize pixels on each side.
    QImage blank(FullMapSize, FullMapSize, QImage::Format_RGB32);
    blank.fill(Qt::white);
    blank.save(path(QStringLiteral("leergroßkreis.png")), "PNG");

    // The handlers capture `this`; the destructor clears them, so no box raised later can write
    // into a session that is gone.
    platform::setErrorBoxHandler([this](const QString& text) { errors << text; });
    platform::setMessageBoxHandler([this](const QString& text) { messages << text; });
    platform::setDecimalSeparatorOverride(QChar(u'.'));
    // The files above are written through full paths; the window created next finds them because
    // the folder is now current.
    QDir::setCurrent(dir_.path());

    window_ = std::make_unique<TForm01>();
    window_->show();
    // A window that is never exposed is recorded as an error instead of failing here.
    if (!QTest::qWaitForWindowExposed(window_.get()))
        errors << QStringLiteral("window not exposed");
}

WindowSession::~WindowSession()
{
    // The window is closed and destroyed while the handlers are still set, so boxes it raises on
    // closing are still recorded.
    window_->close();
    window_.reset();
    platform::setErrorBoxHandler({});
    platform::setMessageBoxHandler({});
    platform::setDecimalSeparatorOverride(std::nullopt);
    // The previous directory is restored last; the scratch folder member is removed after this
    // body, once it is no longer current.
    QDir::setCurrent(previousDir_);
}

void WindowSession::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    // Failing to open the file, or writing fewer bytes than given, aborts the whole test run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(name));
}

void WindowSession::writeSpots(const QString& name, const QByteArrayList& rows) const
{
    // An empty list writes an empty file rather than a lone CR LF; otherwise every row, the last
    // included, ends with CR LF.
    writeFile(name, rows.isEmpty() ? QByteArray() : rows.join("\r\n") + "\r\n");
}

void WindowSession::select(QRadioButton* button) { button->click(); }
void WindowSession::pressOne() { QTest::mouseClick(window_->Bt1go, Qt::LeftButton); }
void WindowSession::pressGo() { QTest::mouseClick(window_->BtGo, Qt::LeftButton); }
void WindowSession::pressUndo() { QTest::mouseClick(window_->BtCtlZ, Qt::LeftButton); }

void WindowSession::clickLine(int index)
{
    SpotListBox* list = window_->ListBox1;
    const QModelIndex item = list->model()->index(index, 0);
    // Scrolling first keeps the item's visual rectangle inside the viewport, so the click at its
    // centre lands on that line.
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
}

void WindowSession::typeMinKm(const QString& text)
{
    // Clearing first makes the typed text replace the box's contents instead of being added to
    // them.
    window_->EdMaxkm->clear();
    QTest::keyClicks(window_->EdMaxkm, text);
}

bool WindowSession::backupExists() const { return QFile::exists(path(QStringLiteral("ctrlzbackup.png"))); }
void WindowSession::removeBackup() const { QFile::remove(path(QStringLiteral("ctrlzbackup.png"))); }

std::map<QString, QString> WindowSession::captions() const
{
    std::map<QString, QString> texts;
    // Labels are keyed by object name and unnamed ones are skipped; edit boxes are filled
    // afterwards and replace a label of the same name.
    for (const QLabel* label : window_->findChildren<QLabel*>())
        if (!label->objectName().isEmpty())
            texts[label->objectName()] = label->text();
    for (const QLineEdit* edit : window_->findChildren<QLineEdit*>())
        if (!edit->objectName().isEmpty())
            texts[edit->objectName()] = edit->text();
    // The two combo boxes are written last, replacing any earlier entry under these names.
    texts[QStringLiteral("CBMyEntry")] = window_->CBMyEntry->currentText();
    texts[QStringLiteral("EntryCombobox")] = window_->EntryCombobox->currentText();
    return texts;
}

} // namespace spotfiles
