#include "EditorSession.h"

#include "platform/Boxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace editortest {

using kovrim::TForm2;
namespace platform = kovrim::platform;

EditorSession::EditorSession() : previousDir_(QDir::currentPath())
{
    if (!dir_.isValid())
        qFatal("no scratch folder");
    QDir::setCurrent(dir_.path());
    platform::setErrorBoxHandler([this](const QString& text) { errors << text; });
    platform::setMessageBoxHandler([this](const QString& text) { messages << text; });
}

EditorSession::~EditorSession()
{
    window_.reset();
    platform::setErrorBoxHandler({});
    platform::setMessageBoxHandler({});
    QDir::setCurrent(previousDir_);
}

TForm2& EditorSession::open()
{
    window_ = std::make_unique<TForm2>();
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        errors << QStringLiteral("editor window not exposed");
    return *window_;
}

void EditorSession::writeBytes(const QString& name, const QByteArray& bytes) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(name));
}

void EditorSession::writeLines(const QString& name, const QStringList& lines) const
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    writeBytes(name, bytes);
}

QByteArray EditorSession::readBytes(const QString& name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    return bytes.isNull() ? QByteArray("") : bytes;
}

bool EditorSession::exists(const QString& name) const { return QFileInfo::exists(filePath(name)); }

QMap<QString, QByteArray> EditorSession::files(const QString& folder) const
{
    QMap<QString, QByteArray> result;
    const QDir dir(filePath(folder));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = folder.isEmpty() ? info.fileName() : folder + u'/' + info.fileName();
        if (name != HistoryFile)
            result.insert(name, readBytes(name));
    }
    return result;
}

void EditorSession::typeName(const QString& name)
{
    QComboBox* box = window_->CBfilename;
    box->lineEdit()->selectAll();
    if (name.isEmpty())
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    for (const QChar c : name) {
        if (c.unicode() < 128) {
            QTest::keyClick(box->lineEdit(), char(c.unicode()));
        } else {
            // QTest only types ASCII; a letter such as ü comes as a key with text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box->lineEdit(), &press);
            QApplication::sendEvent(box->lineEdit(), &release);
        }
    }
}

void EditorSession::pressLoad() { QTest::mouseClick(window_->BTloadfromfile, Qt::LeftButton); }
void EditorSession::pressSave() { QTest::mouseClick(window_->BTsavetofile, Qt::LeftButton); }
void EditorSession::pressErase() { QTest::mouseClick(window_->BTerase, Qt::LeftButton); }

QStringList EditorSession::historyItems() const
{
    QStringList items;
    for (int i = 0; i < window_->CBfilename->count(); ++i)
        items << window_->CBfilename->itemText(i);
    return items;
}

QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("h%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

} // namespace editortest
