#pragma once
// An editor window started in a scratch folder of its own, made current while the
// session lives, with the error and message boxes recorded instead of shown. The
// editor reads and writes "edfilenames.txt" by its bare name, so the history file
// of a test is written before the window is opened.
//
// Members are destroyed in the right order: the window first (boxes still
// recorded, folder still current), then the recorders, then the folder.

#include "editor/TForm2.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace editortest {

inline const QString HistoryFile = QStringLiteral("edfilenames.txt");

class EditorSession {
public:
    EditorSession();
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    /// Creates and shows the editor; its creation reads the history file.
    kovrim::TForm2& open();
    kovrim::TForm2& w() { return *window_; }

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    void writeBytes(const QString& name, const QByteArray& bytes) const;
    /// Lines each ended by CR LF, the way the history is written.
    void writeLines(const QString& name, const QStringList& lines) const;
    /// The bytes of a file; a null array when it cannot be read.
    QByteArray readBytes(const QString& name) const;
    bool exists(const QString& name) const;
    /// Every file of a folder below the scratch folder ("" for the folder
    /// itself) with its bytes, except the history file.
    QMap<QString, QByteArray> files(const QString& folder = QString()) const;

    /// Replaces the file name by typing it, as a user would after selecting all.
    void typeName(const QString& name);
    void pressLoad();
    void pressSave();
    void pressErase();
    /// The entries of the history list as the drop-down shows them.
    QStringList historyItems() const;

    QStringList errors;
    QStringList messages;

private:
    QString previousDir_;
    QTemporaryDir dir_;
    std::unique_ptr<kovrim::TForm2> window_;
};

/// `count` names "h01.txt", "h02.txt", ...
QStringList numberedNames(int count);

} // namespace editortest
