#pragma once
// Short texts: most texts are held with a byte limit and a longer text is cut
// without notice. Texts are UTF-8, so a cut must not split a character.

#include <cstddef>
#include <string_view>

namespace kovrim {

// Longest text the locator, label and spot routines look at; longer texts are cut.
inline constexpr std::size_t MaxShortText = 255;

/// The longest prefix of `text` of at most `maxBytes` bytes that does not end
/// inside a UTF-8 character: a character that would be split is left out whole.
/// Bytes that are not valid UTF-8 count as one character each, so text that was
/// never UTF-8 is cut at exactly `maxBytes`, as before.
std::string_view CutWholeCharacters(std::string_view text, std::size_t maxBytes);

} // namespace kovrim
