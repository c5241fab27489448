#include "ShortText.h"

namespace kovrim {

namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence a lead byte starts; 0 when it cannot start one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}
} // namespace

std::string_view CutWholeCharacters(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    if (!isContinuation(static_cast<unsigned char>(text[maxBytes])))
        return text.substr(0, maxBytes);
    // The byte after the cut continues a sequence: find where that sequence starts
    // (at most three bytes back) and leave it out if it is a whole character.
    std::size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 && isContinuation(static_cast<unsigned char>(text[start])))
        --start;
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[start]));
    if (length == 0 || start + length <= maxBytes || start + length > text.size())
        return text.substr(0, maxBytes);
    for (std::size_t i = start + 1; i < start + length; ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            return text.substr(0, maxBytes);
    return text.substr(0, start);
}

} // namespace kovrim
