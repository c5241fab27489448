#pragma once
// Numbers to and from text: integers read strictly, and fixed-point numbers
// written with the user's decimal separator, which a test may override so its
// expected texts hold on any machine.

#include <QChar>
#include <QString>

#include <optional>
#include <string_view>

namespace kovrim::platform {

/// Text to a 32-bit integer (optional sign, decimal digits, blanks around allowed).
/// Throws PlatformError with the message "\"<text>\" is an invalid integer".
int textToInt(const QString& text);
/// textToInt of UTF-8 text, without making a QString when it is plain ASCII.
int textToInt(std::string_view text);

/// x rounded to `decimals` places: no thousands separators, leading minus when
/// negative, and the decimal separator of the user's locale.
QString fixed(long double x, int decimals);
/// fixed() appended to `text` with the given decimal separator, the same digits
/// for every value; with room reserved in `text` it allocates nothing.
void appendFixed(QString& text, long double x, int decimals, QChar separator);
/// The user's decimal separator (QLocale::system()), unless a test overrides it.
QChar decimalSeparator();
void setDecimalSeparatorOverride(std::optional<QChar> separator);

} // namespace kovrim::platform
