#include "SpotLine.h"

#include "geodesy/Locator.h"

namespace kovrim {

namespace {
bool isSeparator(unsigned char c) { return c >= 9 && c <= 32; }
bool isWordByte(unsigned char c) { return c > 32; }

// A browser puts no-break spaces (U+00A0, bytes C2 A0) into the cells of a copied
// table; between the words of a spot they separate like a blank. C2 is only ever
// a lead byte in UTF-8, so the pair never sits inside another character.
bool isNoBreakSpace(std::string_view line, std::size_t index)
{
    return index + 1 < line.size() && line[index] == '\xC2' && line[index + 1] == '\xA0';
}
} // namespace

namespace {
/// NextSpotWord without the copy: a view of the line.
std::string_view nextWord(std::string_view line, std::size_t& position)
{
    // `position` is 1-based: byte line[position - 1].
    while (position <= line.size()) {
        if (isSeparator(static_cast<unsigned char>(line[position - 1])))
            ++position;
        else if (isNoBreakSpace(line, position - 1))
            position += 2;
        else
            break;
    }
    const std::size_t start = position - 1;
    while (position <= line.size() && isWordByte(static_cast<unsigned char>(line[position - 1])) &&
           !isNoBreakSpace(line, position - 1))
        ++position;
    // A few bytes beyond the limit are looked at so that a character straddling it
    // can be left out whole instead of being split.
    const std::string_view word = line.substr(start, position - 1 - start).substr(0, MaxSpotWordLength + 3);
    return CutWholeCharacters(word, MaxSpotWordLength);
}
} // namespace

std::string NextSpotWord(std::string_view line, std::size_t& position) { return std::string(nextWord(line, position)); }

bool SpotLineDistance(std::string_view line, std::string_view& distKm)
{
    // The words of SplitSpotLine, walked the same way, only the distance kept.
    line = CutWholeCharacters(line, MaxShortText);
    if (line.size() < MinSpotLineLength)
        return false;
    std::size_t position = 1;
    for (int word = 0; word < 7; ++word) // date, time, call, frequency, SNR, drift, grid
        nextWord(line, position);
    const std::string_view dbm = nextWord(line, position);
    if (!dbm.empty() && dbm.front() == '+')
        nextWord(line, position); // the watts after a dBm column
    nextWord(line, position);     // the receiving call
    nextWord(line, position);     // and its grid
    distKm = nextWord(line, position);
    return true;
}

bool SplitSpotLine(std::string_view line, SpotFields& fields)
{
    line = CutWholeCharacters(line, MaxShortText);
    if (line.size() < MinSpotLineLength)
        return false;

    std::size_t position = 1;
    auto next = [&] { return NextSpotWord(line, position); };
    fields.Date = next();
    fields.Time = next();
    fields.TxCall = next();
    fields.FreqMHz = next();
    fields.SnrDb = next();
    fields.Drift = next();
    fields.TxGrid = next();
    fields.PowerDbm = next();
    if (!fields.PowerDbm.empty() && fields.PowerDbm.front() == '+') {
        fields.PowerW = next();
    } else {
        // No dBm column: what was read is the watts.
        fields.PowerW = std::move(fields.PowerDbm);
        fields.PowerDbm.clear();
    }
    fields.RxCall = next();
    fields.RxGrid = next();
    fields.DistKm = next();
    fields.Extra = next();
    return true;
}

std::string SpotSummary(const SpotFields& f)
{
    return f.SnrDb + "dB " + f.RxGrid + " " + f.RxCall + " " + f.PowerDbm + "dBm " + f.PowerW + "W " + f.DistKm + "km";
}

std::string BandText(std::string_view freqMHz)
{
    if (freqMHz.find('.') == 1)
        return std::string(freqMHz.substr(0, 1));
    return std::string(freqMHz.substr(0, 2));
}

} // namespace kovrim
