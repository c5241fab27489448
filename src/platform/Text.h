#pragma once
// UTF-8 that keeps every byte: what Kovrim reads from a file it can write back
// unchanged, whatever encoding the file was written in, and cut to a byte length
// without splitting a character.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>

namespace kovrim::platform {

/// Decodes UTF-8 so that nothing is lost: every byte that is not part of a valid
/// UTF-8 character becomes a lone surrogate U+DC80..U+DCFF, which toBytes turns
/// back into that byte. A list written by an editor in an 8-bit encoding thus
/// survives being read and written again.
QString fromBytes(QByteArrayView bytes);
/// UTF-8 of a text, with the lone surrogates of fromBytes turned back into the
/// bytes they stand for.
QByteArray toBytes(QStringView text);
/// The text cut to at most `maxBytes` bytes of toBytes, at the last whole
/// character that fits.
QString cutToBytes(const QString& text, std::size_t maxBytes);

} // namespace kovrim::platform
