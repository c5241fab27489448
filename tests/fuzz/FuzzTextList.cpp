// The text-list reader as the lists are read (from a file, with the size limit),
// the split into lines in both decodings, and the conversions of what a list
// holds: text to integer, number to fixed-point text.
//
// Input: one byte choosing the limit, the decimals and the separator, eight
// bytes of a double for fixed(), then the file's bytes.

#include "FuzzCheck.h"

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace kovrim::platform;

namespace {

QString scratchFile()
{
    // Removed again when the run ends.
    static const struct Scratch {
        QString name = QDir::tempPath() + QStringLiteral("/kovrim-fuzz-textlist-%1.txt").arg(::getpid());
        ~Scratch() { QFile::remove(name); }
    } scratch;
    return scratch.name;
}

/// The bytes with CR LF and CR turned into LF, each line ended by one LF.
QByteArray normalised(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

void checkSplit(const QByteArray& bytes)
{
    const QStringList kept = splitTextLines(bytes, Decoding::KeepBytes);
    const QStringList utf8 = splitTextLines(bytes, Decoding::Utf8);
    FUZZ_CHECK(kept.size() == utf8.size());
    // Every byte comes back, the line ends made uniform.
    QByteArray joined;
    for (const QString& line : kept) {
        joined += toBytes(line);
        joined += '\n';
    }
    FUZZ_CHECK(joined == normalised(bytes));
    for (const QString& line : kept)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
}

/// The value of a plain decimal text (optional sign, ASCII digits), if it fits
/// 32 bits; worked out here digit by digit.
std::optional<int> plainDecimal(const QString& trimmed)
{
    qsizetype i = 0;
    bool negative = false;
    if (!trimmed.isEmpty() && (trimmed.front() == u'+' || trimmed.front() == u'-')) {
        negative = trimmed.front() == u'-';
        i = 1;
    }
    if (i == trimmed.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < trimmed.size(); ++i) {
        const char16_t c = trimmed.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > std::int64_t(1) << 32)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

void checkTextToInt(const QString& text)
{
    const std::optional<int> expected = plainDecimal(text.trimmed());
    try {
        const int value = textToInt(text);
        FUZZ_CHECK(expected && *expected == value);
    } catch (const PlatformError& e) {
        FUZZ_CHECK(!expected);
        // The whole text is in the message, whatever it holds.
        FUZZ_CHECK(e.message() == QStringLiteral("\"") + text + QStringLiteral("\" is an invalid integer"));
    }
}

void checkFixed(double x, int decimals, QChar separator)
{
    setDecimalSeparatorOverride(separator);
    const QString text = fixed(x, decimals);
    setDecimalSeparatorOverride(std::nullopt);
    if (!std::isfinite(x))
        return;
    FUZZ_CHECK(text.count(separator) == (decimals > 0 ? 1 : 0));
    QString plain = text;
    plain.replace(separator, u'.');
    const QByteArray latin = plain.toLatin1();
    char* end = nullptr;
    const long double back = std::strtold(latin.constData(), &end);
    FUZZ_CHECK(end == latin.constData() + latin.size());
    // Rounded to the decimals asked for, no further.
    const long double step = std::pow(10.0L, -decimals);
    FUZZ_CHECK(std::fabs(back - x) <= step / 2 + std::fabs(x) * 1e-15L);
    FUZZ_CHECK(!(back == 0 && text.startsWith(u'-')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const std::uint8_t control = data[0];
    double x;
    std::memcpy(&x, data + 1, sizeof x);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 9), qsizetype(size - 9));

    checkSplit(bytes);

    // Read back from a file, under a limit that this input may exceed.
    {
        QFile file(scratchFile());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    }
    const qint64 limit = (control & 0x80) ? TextListLimit : qint64(control & 0x3F) * 8;
    try {
        const QStringList lines = loadTextList(scratchFile(), Decoding::KeepBytes, limit);
        FUZZ_CHECK(bytes.size() <= limit);
        FUZZ_CHECK(lines == splitTextLines(bytes, Decoding::KeepBytes));
        for (qsizetype i = 0; i < lines.size() && i < 8; ++i)
            checkTextToInt(lines.at(i));
    } catch (const PlatformError& e) {
        FUZZ_CHECK(bytes.size() > limit);
        FUZZ_CHECK(e.message().contains(scratchFile()));
    }

    checkFixed(x, control % 21, (control & 0x40) ? QChar(u',') : QChar(u'.'));
    return 0;
}
