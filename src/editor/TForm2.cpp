#include "TForm2.h"

#include "geodesy/Locator.h"
#include "platform/Boxes.h"
#include "platform/Colours.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>

#include <filesystem>
#include <system_error>

namespace kovrim {

namespace {

const QString HistoryFile = QStringLiteral("edfilenames.txt");
const QString BackupSuffix = QStringLiteral(".bak");
constexpr int MaxHistoryEntries = 36;
// Names the editor files are cut to this many bytes.
constexpr std::size_t MaxHistoryNameBytes = 79;

// What the editor loads: spot lists pasted from the web run to a few megabytes of
// short lines. The text box lays out a line whole, which takes seconds for a line
// of a megabyte and minutes beyond, so files with longer lines are refused.
constexpr qint64 EditorFileLimit = 16 * platform::MegaByte;
constexpr qsizetype EditorLineLimit = 64 * 1024;

/// The file's text for the editor, lines joined by LF; throws PlatformError naming
/// the file when it cannot be read, is too large or holds a line too long to show.
QString loadEditorText(const QString& name)
{
    const QByteArray bytes = platform::readFileBytes(name, EditorFileLimit);
    qsizetype start = 0;
    for (qsizetype line = 1; start < bytes.size(); ++line) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (end - start > EditorLineLimit)
            throw platform::PlatformError(
                QStringLiteral("Unable to open file \"%1\": Line %2 is longer than %3 KB, the longest line the editor shows")
                    .arg(name)
                    .arg(line)
                    .arg(EditorLineLimit / 1024),
                true);
        start = end + ((end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ? 2 : 1);
    }
    // The memo shows a final line break as an empty last line: saving joins the
    // lines with CR LF and adds none after the last, so a load and a save without
    // an edit give back the same lines and line breaks.
    QString text = platform::splitTextLines(bytes).join(u'\n');
    if (bytes.endsWith('\n') || bytes.endsWith('\r'))
        text += u'\n';
    return text;
}

/// Throws PlatformError when the name holds a control character: a line break
/// pasted with the name would be filed in the history as two names, and a tab
/// or other control code in a file name is never what the user meant.
void refuseControlCharacters(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            // Shown as its control picture: the code itself would break the message.
            QString shown = name;
            for (QChar& s : shown)
                if (s.unicode() < 32 || s.unicode() == 127)
                    s = QChar(s.unicode() == 127 ? 0x2421 : 0x2400 + s.unicode());
            throw platform::PlatformError(
                QStringLiteral("The file name \"%1\" holds a control character (code %2), such as a line break "
                               "from a paste; file names may not hold one. Type the name again.")
                    .arg(shown)
                    .arg(c.unicode()));
        }
    }
}

/// Where a name leads: the file itself with links followed once it exists; before
/// that, the name within its folder with the folder's links followed.
QString resolvedPath(const QString& name)
{
    const QFileInfo info(name);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

/// Throws PlatformError when saving under the name would write the history file:
/// the history is written right after the save and would replace the text at
/// once. Compared without regard to case, as the file system of a desktop may
/// do.
void refuseHistoryFile(const QString& name)
{
    if (resolvedPath(name).compare(resolvedPath(HistoryFile), Qt::CaseInsensitive) == 0)
        throw platform::PlatformError(
            QStringLiteral("The file name \"%1\" names \"%2\", the editor's list of file names, which is "
                           "written right after every save; choose another name.")
                .arg(name, HistoryFile));
}

QFont makeFont(const QStringList& families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}
// Windows font names with the nearest fonts found on a Linux desktop after them.
QFont courierNew(int px)
{
    QFont font = makeFont({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, px);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}
// The window's own font: small and narrow, as the layout's fixed positions expect.
QFont formFont() { return makeFont({"Tahoma", "Liberation Sans", "Arial", "DejaVu Sans"}, 11); }

// Hints are written with CR LF line breaks; tooltips want plain line feeds.
QString hintText(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

/// A plain rename within the folder. QFile::rename is not used: when the system
/// refuses, it copies and deletes instead, and does not check that the copy
/// reached the disk before deleting the original.
bool renameFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    return !error;
}

/// Once a load or save has touched the memo, it is repainted and gets the
/// keyboard focus, whether the file operation succeeded or not.
class MemoRefresh {
public:
    explicit MemoRefresh(EditorMemo* memo) : memo_(memo) {}
    ~MemoRefresh()
    {
        memo_->viewport()->update();
        memo_->setFocus();
    }
    MemoRefresh(const MemoRefresh&) = delete;
    MemoRefresh& operator=(const MemoRefresh&) = delete;

private:
    EditorMemo* memo_;
};

template <class T>
T* make(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

void setCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace

// ---- memo -----------------------------------------------------------------------------

EditorMemo::EditorMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Moving the pointer over the text updates the readout without a button held.
    viewport()->setMouseTracking(true);
}

void EditorMemo::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditorMemo::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    emit caretMayHaveMoved();
}

void EditorMemo::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    emit caretMayHaveMoved();
}

void EditorMemo::mouseMoveEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    emit caretMayHaveMoved();
}

void EditorMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    emit caretMayHaveMoved();
}

void EditorMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit caretMayHaveMoved();
}

// ---- construction ---------------------------------------------------------------------

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("VIZOvoza-editor"));
    setFont(formFont());
    // Closing only hides the editor, and an open editor does not keep the program
    // running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(600, 200);
    setMaximumSize(1200, 600);
    move(844, 422);
    resize(900, 222);
    setToolTip(hintText("Very simple Editor only for use by Taviren\r\n"
                        "to copy https://www.wsprnet.org/drupal/wsprnet/spotquery\r\n"
                        "data by ^C^V to t1.txt t2.txt t3.txt"));
    createControls();
    platform::runHandler([this] { FormResize(); });
    platform::runHandler([this] { FormCreate(); });
    connectHandlers();
}

TForm2::~TForm2()
{
    // The memo outlives this part of the window and still reports focus changes
    // while it is taken down; nothing may reach the handlers by then.
    disconnect(Memo1, nullptr, this, nullptr);
}

void TForm2::createControls()
{
    LlineNr = makeLabel(this, "LlineNr", 7, 9, QStringLiteral("0"));
    Lpos = makeLabel(this, "Lpos", 62, 9, QStringLiteral("0"));

    BTloadfromfile = make<QPushButton>(this, "BTloadfromfile", 126, 7, 21, 25);
    BTloadfromfile->setText(QStringLiteral("@"));
    BTloadfromfile->setToolTip(hintText("READ from file"));

    CBfilename = make<QComboBox>(this, "CBfilename", 164, 8, 100, 23);
    CBfilename->setEditable(true);
    CBfilename->setInsertPolicy(QComboBox::NoInsert);
    // The name is used exactly as typed: completing "t1" to a history entry such
    // as "t1.txt.bak" would load or overwrite another file than the one meant.
    CBfilename->setCompleter(nullptr);
    CBfilename->setMaxVisibleItems(MaxHistoryEntries);
    CBfilename->setEditText(QStringLiteral("t1.txt"));
    CBfilename->setToolTip(hintText("Filename.\r\nt1.txt t2.txt t3.txt obligate.\r\nOther names for backup."));

    BTsavetofile = make<QPushButton>(this, "BTsavetofile", 279, 8, 23, 24);
    BTsavetofile->setText(QStringLiteral("!"));
    BTsavetofile->setFont(courierNew(15));
    BTsavetofile->setToolTip(hintText("STORE on file"));

    Eisfilename = make<QLineEdit>(this, "Eisfilename", 368, 1, 121, 23);
    Eisfilename->setPlaceholderText(QStringLiteral("this file"));
    Eisfilename->setToolTip(hintText("this file"));
    unchangedPalette_ = Eisfilename->palette();

    // Lies beyond the initial width: it comes into view when the window is widened.
    BTerase = make<QPushButton>(this, "BTerase", 909, 7, 40, 25);
    BTerase->setText(QStringLiteral("erase"));

    Memo1 = new EditorMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->move(0, 37);
    Memo1->setFont(courierNew(12));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();

    LlineNr->installEventFilter(this);
}

void TForm2::connectHandlers()
{
    auto guarded = [this](void (TForm2::*handler)()) {
        return [this, handler] { platform::runHandler([&] { (this->*handler)(); }); };
    };
    connect(BTloadfromfile, &QPushButton::clicked, this, guarded(&TForm2::BTloadfromfileClick));
    connect(BTsavetofile, &QPushButton::clicked, this, guarded(&TForm2::BTsavetofileClick));
    connect(BTerase, &QPushButton::clicked, this, guarded(&TForm2::BTeraseClick));
    connect(Memo1, &QPlainTextEdit::textChanged, this, guarded(&TForm2::Memo1Change));
    connect(Memo1, &EditorMemo::caretMayHaveMoved, this, guarded(&TForm2::LlineNrClick));
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LlineNr && event->type() == QEvent::MouseButtonRelease)
        platform::runHandler([this] { LlineNrClick(); });
    return QWidget::eventFilter(watched, event);
}

void TForm2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    platform::runHandler([this] { FormResize(); });
}

void TForm2::FormCreate() { LoadNameHistory(); }

void TForm2::FormResize() { Memo1->resize(width() - 4, height() - 36); }

// ---- name history ---------------------------------------------------------------------

void TForm2::LoadNameHistory()
{
    const QStringList names = platform::loadTextList(HistoryFile, platform::Decoding::KeepBytes, platform::NameListLimit);
    const QString typed = CBfilename->currentText();
    CBfilename->clear();
    CBfilename->addItems(names);
    if (names.isEmpty()) {
        CBfilename->setEditText(typed);
        throw platform::PlatformError(QStringLiteral("The file \"%1\" holds no file name").arg(HistoryFile));
    }
    CBfilename->setCurrentIndex(0);
    CBfilename->setEditText(names.first());
}

void TForm2::SaveNameHistory()
{
    if (CBfilename->count() == 0)
        return;
    QStringList names;
    names.reserve(CBfilename->count());
    for (int i = 0; i < CBfilename->count(); ++i)
        names << CBfilename->itemText(i);
    platform::saveTextList(HistoryFile, names);
}

void TForm2::CBFileNameHistory()
{
    // Cut at a whole character: half of one would file a name that no file has.
    const QString name = platform::cutToBytes(CBfilename->currentText(), MaxHistoryNameBytes);
    // Compared as every short text is: the first 255 bytes, ASCII letters in
    // either case. A list edited by hand may hold a name twice; the last one is
    // the one moved.
    const std::string key = UpperAscii(platform::toBytes(name).toStdString());
    int equal = -1;
    for (int i = 0; i < CBfilename->count(); ++i)
        if (UpperAscii(platform::toBytes(CBfilename->itemText(i)).toStdString()) == key)
            equal = i;
    if (equal >= 0) {
        CBfilename->removeItem(equal);
        CBfilename->insertItem(0, name);
    } else {
        CBfilename->insertItem(0, name);
        // Only the one entry that the new name pushed past the limit goes: a list
        // made longer by hand keeps its length.
        if (CBfilename->count() > MaxHistoryEntries)
            CBfilename->removeItem(MaxHistoryEntries);
    }
    // The field shows the top name before the history is written: removing an
    // entry may have put another name of the list into it, and if the write
    // fails, the next "!" must still go to the file just used.
    CBfilename->setCurrentIndex(0);
    CBfilename->setEditText(CBfilename->itemText(0));
    SaveNameHistory();
}

// ---- load, save, erase ----------------------------------------------------------------

void TForm2::markUnchanged() { Eisfilename->setPalette(unchangedPalette_); }

void TForm2::showFileName(const QString& name)
{
    Eisfilename->setText(name);
    markUnchanged();
}

void TForm2::Memo1Change()
{
    QPalette pal = unchangedPalette_;
    pal.setColor(QPalette::Base, platform::toQColor(platform::InactiveCaptionColor));
    Eisfilename->setPalette(pal);
}

void TForm2::BTloadfromfileClick()
{
    const QString name = CBfilename->currentText();
    if (name.isEmpty())
        return;
    // Refused before the memo is emptied: nothing is lost for a mistyped name.
    refuseControlCharacters(name);
    Memo1->clear();
    const MemoRefresh refresh(Memo1);
    Memo1->setPlainText(loadEditorText(name));
    showFileName(name);
    CBFileNameHistory();
}

void TForm2::BTsavetofileClick()
{
    Eisfilename->clear();
    markUnchanged();
    const QString name = CBfilename->currentText();
    if (name.isEmpty())
        return;
    refuseControlCharacters(name);
    refuseHistoryFile(name);

    // The previous version becomes the backup. A name that already holds ".bak"
    // is taken for a backup itself and is overwritten without one. Only a plain
    // file is moved aside: a folder of that name stays where it is, and the write
    // below then fails with the error box. Once the file itself has become the
    // backup, a failed write gives it its name back.
    QString movedTo;
    if (!name.contains(BackupSuffix, Qt::CaseSensitive) && QFileInfo(name).isFile()) {
        const QString backup = name + BackupSuffix;
        QFile::remove(backup); // a backup that cannot be removed shows up below
        if (renameFile(name, backup)) {
            movedTo = backup;
        } else {
            // The file cannot be moved (it may be locked or protected): copy its
            // lines instead. Without that copy the save does not go on, so the
            // previous version is never overwritten without a backup.
            struct ClearList {
                QListWidget* list;
                ~ClearList() { list->clear(); }
            } clearList{ListBox1};
            ListBox1->addItems(platform::loadTextList(name));
            QStringList lines;
            lines.reserve(ListBox1->count());
            for (int i = 0; i < ListBox1->count(); ++i)
                lines << ListBox1->item(i)->text();
            platform::saveTextList(backup, lines);
        }
    }

    const MemoRefresh refresh(Memo1);
    // Written beside the file and renamed over it once complete, so a failure
    // part-way leaves the old file whole.
    try {
        platform::saveFileBytes(name, memoFileText());
    } catch (...) {
        // A full disk or a file-size limit must not leave the spot file missing,
        // its text only under the backup's name that the main window never reads.
        // Should the rename fail too, the backup still holds the text.
        if (!movedTo.isEmpty())
            renameFile(movedTo, name);
        throw;
    }
    showFileName(name);
    CBFileNameHistory();
}

void TForm2::BTeraseClick()
{
    Memo1->clear();
    Eisfilename->clear();
    markUnchanged();
}

QByteArray TForm2::memoFileText() const
{
    // Block by block: the document's plain-text export would turn no-break
    // spaces into ordinary blanks. Bytes of a loaded file that were not UTF-8
    // are written back as they were.
    QStringList lines;
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return platform::toBytes(lines.join(QStringLiteral("\r\n")));
}

// ---- caret readout --------------------------------------------------------------------

void TForm2::LlineNrClick()
{
    const int end = Memo1->textCursor().selectionEnd();
    const QTextBlock block = Memo1->document()->findBlock(end);
    setCaption(LlineNr, QString::number(block.blockNumber()));
    setCaption(Lpos, QString::number(end - block.position()));
}

} // namespace kovrim
