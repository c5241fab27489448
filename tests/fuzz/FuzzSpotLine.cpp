// The split of a spot line into its words, the summary and the band, on any
// line a spot file may hold.

#include "FuzzCheck.h"

#include "geodesy/ShortText.h"
#include "spots/SpotLine.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace kovrim;

namespace {

bool wordIsClean(const std::string& word)
{
    if (word.size() > MaxSpotWordLength)
        return false;
    // Separators and control bytes end a word; a cut never splits a character.
    for (const char c : word)
        if (static_cast<unsigned char>(c) <= 32)
            return false;
    return CutWholeCharacters(word, MaxSpotWordLength).size() == word.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    SpotFields fields;
    fields.Extra = "untouched";
    const bool split = SplitSpotLine(line, fields);
    const std::size_t looked = CutWholeCharacters(line, MaxShortText).size();
    FUZZ_CHECK(split == (looked >= MinSpotLineLength));
    if (!split) {
        FUZZ_CHECK(fields.Extra == "untouched" && fields.Date.empty());
        return 0;
    }

    const std::string* all[] = {&fields.Date,   &fields.Time,     &fields.TxCall, &fields.FreqMHz, &fields.SnrDb,
                                &fields.Drift,  &fields.TxGrid,   &fields.PowerDbm, &fields.PowerW, &fields.RxCall,
                                &fields.RxGrid, &fields.DistKm,   &fields.Extra};
    for (const std::string* word : all)
        FUZZ_CHECK(wordIsClean(*word));
    FUZZ_CHECK(fields.PowerDbm.empty() || fields.PowerDbm.front() == '+');
    // Each word is taken from the line as it stands (possibly cut).
    for (const std::string* word : all)
        FUZZ_CHECK(line.substr(0, looked).find(*word) != std::string_view::npos);

    const std::string summary = SpotSummary(fields);
    FUZZ_CHECK(summary.size() == fields.SnrDb.size() + fields.RxGrid.size() + fields.RxCall.size() +
                                     fields.PowerDbm.size() + fields.PowerW.size() + fields.DistKm.size() + 13);
    const std::string band = BandText(fields.FreqMHz);
    FUZZ_CHECK(band.size() <= 2 && fields.FreqMHz.compare(0, band.size(), band) == 0);

    // Word by word over the whole line, as the split does it: the position only
    // moves forward and stays within the line plus one.
    std::size_t position = 1;
    for (int i = 0; i < 20; ++i) {
        const std::size_t before = position;
        const std::string word = NextSpotWord(line, position);
        FUZZ_CHECK(position >= before && position <= line.size() + 1);
        FUZZ_CHECK(wordIsClean(word));
    }
    return 0;
}
