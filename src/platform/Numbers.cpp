#include "Numbers.h"

#include "PlatformError.h"

#include <QLocale>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kovrim::platform {

namespace {
// Optional sign and ASCII digits only: QString::toInt would also take "0x" prefixes.
bool isPlainDecimal(const QString& s)
{
    qsizetype i = (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s.at(i) < u'0' || s.at(i) > u'9')
            return false;
    return true;
}
} // namespace

int textToInt(std::string_view text)
{
    // A plain ASCII number, optionally signed, is read here; anything else (blanks,
    // other characters) goes the QString way, with its trimming and its message.
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i < text.size() && text.size() - i <= 10) {
        std::int64_t value = 0;
        bool digits = true;
        for (std::size_t k = i; k < text.size() && digits; ++k) {
            digits = text[k] >= '0' && text[k] <= '9';
            value = value * 10 + (text[k] - '0');
        }
        if (text[0] == '-')
            value = -value;
        if (digits && value >= INT_MIN && value <= INT_MAX)
            return int(value);
    }
    return textToInt(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

int textToInt(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const int value = isPlainDecimal(trimmed) ? trimmed.toInt(&ok, 10) : 0;
    if (!ok)
        throw PlatformError(QStringLiteral("\"%1\" is an invalid integer").arg(text));
    return value;
}

namespace {
std::optional<QChar>& separatorOverride()
{
    static std::optional<QChar> value;
    return value;
}
} // namespace

QChar decimalSeparator()
{
    if (separatorOverride())
        return *separatorOverride();
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

void setDecimalSeparatorOverride(std::optional<QChar> separator) { separatorOverride() = separator; }

namespace {

__extension__ typedef unsigned __int128 Uint128; // GCC's and Clang's 128-bit integer

/// The digits of |x| rounded to `decimals` places, as the count of 10^−decimals,
/// when worked out exactly in integers is possible: x = m · 2^(e − 64) with a
/// 64-bit m, and m · 10^decimals needs at most 74 bits, so the quotient and the
/// remainder of the shift are exact and the rounding is half to even on the exact
/// binary value, as printf rounds. Beyond 2^40 or 3 places: nullopt.
std::optional<std::uint64_t> scaledDigits(long double x, int decimals)
{
    static constexpr std::uint64_t Powers[] = {1, 10, 100, 1000};
    if (decimals < 0 || decimals > 3 || !(std::fabs(x) < 0x1p40L))
        return std::nullopt;
    int e = 0;
    const long double f = std::frexp(std::fabs(x), &e); // |x| = f · 2^e, f in [0.5, 1) or 0
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 64)); // exact: f has 64 bits
    const Uint128 n = static_cast<Uint128>(m) * Powers[decimals];
    const int shift = 64 - e; // at least 24
    if (shift >= 128)
        return 0; // below 2^-64: far under half a unit of the last place
    const Uint128 one = 1;
    std::uint64_t q = static_cast<std::uint64_t>(n >> shift);
    const Uint128 rest = n & ((one << shift) - 1);
    const Uint128 half = one << (shift - 1);
    if (rest > half || (rest == half && (q & 1)))
        ++q;
    return q;
}

} // namespace

void appendFixed(QString& text, long double x, int decimals, QChar separator)
{
    const std::optional<std::uint64_t> digits = std::isfinite(x) ? scaledDigits(x, decimals) : std::nullopt;
    if (!digits) {
        QString slow = fixed(x, decimals);
        if (separator != decimalSeparator())
            slow.replace(decimalSeparator(), separator);
        text += slow;
        return;
    }
    // At most 13 integer digits (below 2^40), the separator and 3 places.
    char16_t buffer[24];
    char16_t* end = buffer + sizeof buffer / sizeof buffer[0];
    char16_t* p = end;
    std::uint64_t q = *digits;
    for (int d = 0; d < decimals; ++d, q /= 10)
        *--p = char16_t(u'0' + q % 10);
    if (decimals > 0)
        *--p = separator.unicode();
    do {
        *--p = char16_t(u'0' + q % 10);
        q /= 10;
    } while (q != 0);
    // A value that rounds to zero is shown without a sign.
    if (std::signbit(x) && *digits != 0)
        *--p = u'-';
    text.append(QStringView(p, end - p));
}

QString fixed(long double x, int decimals)
{
    if (!std::isfinite(x))
        return std::isnan(x) ? QStringLiteral("Nan") : (x > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"));
    if (scaledDigits(x, decimals)) {
        QString text;
        text.reserve(24);
        appendFixed(text, x, decimals, decimalSeparator());
        return text;
    }
    // Sized by a first pass: the integer part of a large value alone may take
    // thousands of digits.
    char small[128];
    const int length = std::snprintf(small, sizeof small, "%.*Lf", decimals, x);
    if (length < 0)
        return QString();
    QString text;
    if (std::size_t(length) < sizeof small) {
        text = QString::fromLatin1(small, length);
    } else {
        std::vector<char> buffer(std::size_t(length) + 1);
        std::snprintf(buffer.data(), buffer.size(), "%.*Lf", decimals, x);
        text = QString::fromLatin1(buffer.data(), length);
    }
    // A value that rounds to zero is shown without a sign.
    bool allZero = true;
    for (QChar c : text)
        if (c.isDigit() && c != u'0')
            allZero = false;
    if (allZero && text.startsWith(u'-'))
        text.remove(0, 1);
    text.replace(u'.', decimalSeparator());
    return text;
}

} // namespace kovrim::platform
