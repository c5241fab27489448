/*
 * Converts between file bytes and text without losing bytes. fromBytes decodes runs of valid UTF-8
 * and turns every other byte into a lone low surrogate. toBytes encodes text back as UTF-8,
 * turning those surrogates back into their bytes, so the two functions round-trip. cutToBytes
 * measures and cuts in those round-tripped bytes.
 */
#include "Text.h"

#include "geodesy/ShortText.h"

#include <string_view>

namespace kovrim::platform {

namespace {
// A byte b of 0x80..0xFF is escaped as 0xDC00 + b; bytes below 0x80 are always valid and never
// escaped.
constexpr char16_t EscapedByteBase = 0xDC00; // lone low surrogates U+DC80..U+DCFF

// Length of the valid UTF-8 character at p (1..4), or 0 when the byte there does
// not start one: overlong forms, encoded surrogates and values above U+10FFFF
// are not valid.
int validCharacterLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    // The second byte's range is narrowed to reject overlong forms (E0 needs A0..BF), encoded
    // surrogates (ED stops at 9F) and values beyond U+10FFFF (F4 stops at 8F); e.g. ED A0 80 gives
    // 0.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5..FF and stray continuation bytes 80..BF never start a character.
        return 0;
    }
    // A character cut off by the end gives 0, so only its lead byte is escaped and the bytes after
    // it are examined one by one.
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}
} // namespace

QString fromBytes(QByteArrayView bytes)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    QString text;
    text.reserve(bytes.size());
    const unsigned char* run = begin; // start of the valid bytes not yet decoded
    for (const unsigned char* p = begin; p < end;) {
        const int length = validCharacterLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char*>(run), p - run);
        text += QChar(char16_t(EscapedByteBase + *p));
        run = ++p;
    }
    text += QString::fromUtf8(reinterpret_cast<const char*>(run), end - run);
    return text;
}

QByteArray toBytes(QStringView text)
{
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A low surrogate right after a high surrogate is half of a real pair, not an escaped
        // byte.
        const bool escaped = c >= EscapedByteBase + 0x80 && c <= EscapedByteBase + 0xFF
                             && !(i > 0 && text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        bytes += text.mid(run, i - run).toUtf8();
        // For example, U+DCE9 becomes the byte 0xE9.
        bytes += char(c - EscapedByteBase);
        run = i + 1;
    }
    bytes += text.mid(run).toUtf8();
    return bytes;
}

QString cutToBytes(const QString& text, std::size_t maxBytes)
{
    const QByteArray bytes = toBytes(text);
    if (std::size_t(bytes.size()) <= maxBytes)
        return text;
    // The cut bytes go back through fromBytes, so escaped bytes stay escapes.
    return fromBytes(CutWholeCharacters(std::string_view(bytes.constData(), std::size_t(bytes.size())), maxBytes));
}

} // namespace kovrim::platform
