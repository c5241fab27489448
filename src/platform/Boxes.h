#pragma once
// The error and message boxes and the save dialog, with seams so tests can
// record what would be shown, or answer the dialog, instead of waiting on a
// modal box; and the guard that keeps exceptions out of Qt's event loop by
// showing them in the error box.

#include <QString>

#include <functional>

class QWidget;

namespace kovrim::platform {

using BoxHandler = std::function<void(const QString& text)>;

/// The application's standard error box (a warning dialog by default).
void showErrorBox(const QString& text);
/// The plain message box (an information dialog by default).
void showMessageBox(const QString& text);
/// Replace the boxes, e.g. by recorders in tests; an empty handler restores the dialog.
void setErrorBoxHandler(BoxHandler handler);
void setMessageBoxHandler(BoxHandler handler);

/// Given the save dialog's caption and file filter: the chosen name, empty for Cancel.
using SaveFileChooser = std::function<QString(const QString& caption, const QString& filter)>;
/// The name of a file to save, asked in the save dialog (or the chooser that
/// replaces it), with `suffix` added when the name lacks it; empty for Cancel.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix);
/// Replace the save dialog, e.g. in tests; an empty chooser restores it.
void setSaveFileChooser(SaveFileChooser chooser);

/// Runs an event handler so that no exception reaches Qt: a platform failure is
/// shown in the error box and the program goes on with whatever the handler had
/// changed so far.
void runHandler(const std::function<void()>& handler) noexcept;

} // namespace kovrim::platform
