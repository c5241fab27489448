/*
 * Shows error and message boxes and asks for save file names, each through a replaceable function
 * kept in a function-local static, and falls back to Qt's modal dialogs while that function is
 * empty. The setters move a new function into its static, so a test can record boxes or answer the
 * dialog. runHandler catches everything an event handler throws and passes its text to
 * showErrorBox.
 */
#include "Boxes.h"

#include "PlatformError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <exception>
#include <utility>

namespace kovrim::platform {

namespace {
BoxHandler& errorHandler()
{
    static BoxHandler handler;
    return handler;
}
BoxHandler& messageHandler()
{
    static BoxHandler handler;
    return handler;
}
SaveFileChooser& saveFileChooser()
{
    static SaveFileChooser chooser;
    return chooser;
}
QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Kovrim") : name;
}
} // namespace

void showErrorBox(const QString& text)
{
    // An empty std::function tests false, so setting an empty handler brings the dialog back.
    if (errorHandler())
        errorHandler()(text);
    else
        QMessageBox::critical(QApplication::activeWindow(), applicationTitle(), text);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix)
{
    QString name = saveFileChooser() ? saveFileChooser()(caption, filter)
                                     : QFileDialog::getSaveFileName(parent, caption, QString(), filter);
    // The suffix test ignores case, so "map.WEBP" with suffix ".webp" is kept as it is; the empty
    // name of a Cancel stays empty.
    if (!name.isEmpty() && !name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}

void setSaveFileChooser(SaveFileChooser chooser) { saveFileChooser() = std::move(chooser); }

void showMessageBox(const QString& text)
{
    if (messageHandler())
        messageHandler()(text);
    else
        QMessageBox::information(QApplication::activeWindow(), applicationTitle(), text);
}

void setErrorBoxHandler(BoxHandler handler) { errorHandler() = std::move(handler); }
void setMessageBoxHandler(BoxHandler handler) { messageHandler() = std::move(handler); }

void runHandler(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const PlatformError& e) {
        showErrorBox(e.message());
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

} // namespace kovrim::platform
