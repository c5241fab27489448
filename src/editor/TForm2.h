#pragma once
// The spot-file editor: a plain-text window that loads and saves whole files by
// name, keeps the previous version of a file as "<name>.bak", remembers the names
// used last in "edfilenames.txt" and shows the caret's line and column.

#include <QPalette>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kovrim {

/// The memo of the editor. It tells when the caret may have moved (click, key
/// release, focus in or out, pointer moving over it), and Shift+Enter starts a new
/// line like Enter: a soft line break inside a line would be saved as a line
/// break all the same, and the line readout would no longer match the file.
class EditorMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditorMemo(QWidget* parent = nullptr);

signals:
    void caretMayHaveMoved();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class TForm2 : public QWidget {
    Q_OBJECT
public:
    /// Creates the window hidden and loads the name history; a history that cannot
    /// be read is reported in the error box and the window works all the same.
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // ---- controls (objectName = member name) ------------------------------------
    QLabel* LlineNr = nullptr;
    QLabel* Lpos = nullptr;
    QPushButton* BTloadfromfile = nullptr;
    QComboBox* CBfilename = nullptr;
    QPushButton* BTsavetofile = nullptr;
    QLineEdit* Eisfilename = nullptr;
    QPushButton* BTerase = nullptr;
    EditorMemo* Memo1 = nullptr;
    /// Never shown: holds the lines of a file while it is copied to its backup.
    QListWidget* ListBox1 = nullptr;

    // ---- handlers ----------------------------------------------------------------
    // Each throws platform::PlatformError on a platform failure; the connections
    // run them through platform::runHandler, which shows the error box.
    void FormCreate();
    void FormResize();
    void BTloadfromfileClick();
    void BTsavetofileClick();
    void BTeraseClick();
    /// Moves the name in CBfilename to the top of the history and saves it.
    void CBFileNameHistory();
    void LoadNameHistory();
    void SaveNameHistory();
    /// Shows the caret's line and column, both counted from 0.
    void LlineNrClick();
    /// Marks the text as changed since it was last loaded or saved.
    void Memo1Change();

    /// The memo's text as it is saved: lines joined by CR LF, in UTF-8.
    QByteArray memoFileText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void markUnchanged();
    void showFileName(const QString& name);

    QPalette unchangedPalette_;
};

} // namespace kovrim
