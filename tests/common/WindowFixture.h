#pragma once
// A main window started in a folder of its own, with the error and message boxes
// recorded instead of shown. The window reads and writes its files by bare names
// in the current directory, so each test gets a fresh temporary folder, writes its
// fixture files there and only then opens the window.
//
// Members are declared so that they are destroyed in the right order: the window
// first (its boxes still recorded, the folder still current), then the recorders,
// then the folder.

#include "mainwindow/TForm01.h"
#include "map/MapView.h"
#include "platform/Boxes.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace kovrim::test {

inline constexpr int FullSize = 1158;
inline constexpr int ViewSide = 540;

/// The name of the blank map disc used when the named picture cannot be loaded.
inline QString fallbackPictureName() { return QStringLiteral("leergroßkreis.png"); }

/// Every error and message box shown while it lives.
class BoxRecorder {
public:
    BoxRecorder()
    {
        platform::setErrorBoxHandler([this](const QString& text) { errors << text; });
        platform::setMessageBoxHandler([this](const QString& text) { messages << text; });
    }
    ~BoxRecorder()
    {
        platform::setErrorBoxHandler({});
        platform::setMessageBoxHandler({});
    }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QStringList errors;
    QStringList messages;
};

/// A temporary folder made the current directory while it lives.
class WorkFolder {
public:
    WorkFolder() : previous_(QDir::currentPath())
    {
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path());
    }
    ~WorkFolder() { QDir::setCurrent(previous_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    void writeBytes(const QString& name, const QByteArray& bytes) const
    {
        QFile file(filePath(name));
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(name));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    /// Lines ended by CR LF, as the program writes its lists.
    void writeLines(const QString& name, const QStringList& lines) const
    {
        QByteArray bytes;
        for (const QString& line : lines)
            bytes += line.toUtf8() + "\r\n";
        writeBytes(name, bytes);
    }
    /// A one-colour PNG, by default of the full-map size.
    void writePicture(const QString& name, QColor colour, QSize size = QSize(FullSize, FullSize)) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY2(image.save(filePath(name), "PNG"), qPrintable(name));
    }
    QByteArray readBytes(const QString& name) const
    {
        QFile file(filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    bool exists(const QString& name) const { return QFileInfo::exists(filePath(name)); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

/// Folder, box recorders and the window, in that order of making.
struct WindowSession {
    WorkFolder folder;
    BoxRecorder boxes;
    std::unique_ptr<TForm01> window;

    WindowSession() { platform::setDecimalSeparatorOverride(QChar(u'.')); }
    ~WindowSession()
    {
        window.reset();
        platform::setDecimalSeparatorOverride(std::nullopt);
    }

    /// Creates and shows the window; its creation handler reads the folder's files.
    TForm01& open()
    {
        window = std::make_unique<TForm01>();
        window->show();
        window->activateWindow();
        // Typing goes to the focused field, as it would for a user.
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the main window did not become active");
        return *window;
    }
    /// Closes the window (the close handler runs) and forgets it.
    void close()
    {
        if (window)
            window->close();
        window.reset();
    }
};

/// Replaces the text of an editable combo box by typing, as a user would after
/// selecting all of it.
/// The keys go to the focused widget, as real key presses would.
inline void typeInto(QComboBox* box, const QString& text)
{
    box->setFocus();
    box->lineEdit()->selectAll();
    QWidget* target = QApplication::focusWidget();
    if (target != box && target != box->lineEdit())
        target = box; // no active window: send to the box itself
    if (text.isEmpty())
        QTest::keyClick(target, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(target, char(c.unicode()));
        } else {
            // QTest only types ASCII; a letter such as ü comes as a key with text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }
}

/// A key pressed while the box has the keyboard focus.
inline void pressKey(QComboBox* box, Qt::Key key)
{
    box->setFocus();
    QWidget* target = QApplication::focusWidget();
    if (target != box && target != box->lineEdit())
        target = box;
    QTest::keyClick(target, key);
}

/// Types the other station into the entry field and presses "calc".
inline void calculate(TForm01& window, const QString& entry)
{
    typeInto(window.EntryCombobox, entry);
    QTest::mouseClick(window.BCalc, Qt::LeftButton);
}

/// Types the home locator into its field.
inline void setHome(TForm01& window, const QString& home) { typeInto(window.CBMyEntry, home); }

inline QStringList comboItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

inline QColor pixelColour(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

/// The full-size map without alpha, for exact comparisons.
inline QImage fullMapCopy(TForm01& window) { return window.Image2->bitmap().convertToFormat(QImage::Format_RGB32); }

} // namespace kovrim::test
