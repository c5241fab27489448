#pragma once
// Small checks of what a write left in a folder: a file's bytes, a folder's
// entries (hidden ones too, so a temporary left beside a file shows), and the
// message of the platform error a call throws.

#include "platform/PlatformError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>

namespace kovrim::test {

/// The file's bytes; "<unreadable>" when it cannot be opened.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Every entry of the folder by name, hidden and special files included.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// The system's text for an errno value, as platform errors quote it.
inline QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

/// The message of the PlatformError that `call` throws; a null string if none.
inline QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::PlatformError& e) {
        return e.message();
    }
    return QString();
}

} // namespace kovrim::test
