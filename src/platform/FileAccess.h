#pragma once
// What pictures share with files, for the platform's own sources: a picture is
// read as a regular file under a limit and written by a ReplacingFile, and its
// failures are worded as those of every other file. Defined in Files.cpp.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kovrim::platform::fileaccess {

inline constexpr const char* OpenFailure = "Unable to open file";
inline constexpr const char* ReadFailure = "Unable to read file";
inline constexpr const char* WriteFailure = "Unable to write file";

/// Throws PlatformError with "<what> "<fileName>": <reason>".
[[noreturn]] void fail(const char* what, const QString& fileName, const QString& reason);
/// As fail, for a file that is there but is not one to read: not a regular file,
/// or too large for its kind.
[[noreturn]] void refuse(const char* what, const QString& fileName, const QString& reason);
/// A size limit as a message gives it: whole megabytes as "64 MB", else in bytes.
QString sizeText(qint64 bytes);
/// The whole content of a regular file of at most `maxBytes` bytes, opened
/// without blocking; a failure to open or to read is worded with the given text.
QByteArray readRegularFile(const QString& fileName, qint64 maxBytes, const char* openFailure, const char* readFailure);

} // namespace kovrim::platform::fileaccess
