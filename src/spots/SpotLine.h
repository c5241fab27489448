#pragma once
// One WSPR spot as pasted from the public spot listing: thirteen words in a fixed
// order, separated by runs of blanks or tabs, the row padded to 90 characters or
// more. Pure text handling, no Qt.

#include <string>
#include <string_view>

namespace kovrim {

inline constexpr std::size_t MinSpotLineLength = 90; ///< shorter lines are not spots (bytes)
inline constexpr std::size_t MaxSpotWordLength = 15; ///< longer words keep their first 15 bytes

/// The words of one spot line, in the order of the listing's columns.
struct SpotFields {
    std::string Date;     ///< 2018-03-04
    std::string Time;     ///< 10:22
    std::string TxCall;   ///< transmitting station
    std::string FreqMHz;  ///< 14.097082
    std::string SnrDb;    ///< -25
    std::string Drift;
    std::string TxGrid;
    std::string PowerDbm; ///< +37; empty when the row has no dBm column
    std::string PowerW;   ///< 5.012
    std::string RxCall;   ///< reporting (receiving) station
    std::string RxGrid;
    std::string DistKm;   ///< 6200
    std::string Extra;    ///< the thirteenth word, unused
    friend bool operator==(const SpotFields&, const SpotFields&) = default;
};

/// Skips separators (codes 9..32, and the no-break space C2 A0 that browsers put
/// in copied table cells) from the 1-based `position`, collects the word that
/// follows (codes above 32, other non-ASCII bytes included) and leaves `position`
/// on the first byte after it. A byte with code 0..8 ends the word and is never
/// passed, so every later call returns an empty word. Returns at most 15 bytes,
/// cut so that no UTF-8 character is split;
/// the rest of a longer word is skipped.
std::string NextSpotWord(std::string_view line, std::size_t& position);

/// Splits a line (cut to 255 bytes) into its thirteen words. Returns false and
/// leaves `fields` untouched when the line has fewer than 90 bytes. A dBm word
/// that does not start with "+" is taken as the watts and every later word lands
/// one field earlier in the line.
bool SplitSpotLine(std::string_view line, SpotFields& fields);

/// The distance word SplitSpotLine would give (`fields.DistKm`), found without
/// splitting the rest; false, as SplitSpotLine, for a line under 90 bytes.
bool SpotLineDistance(std::string_view line, std::string_view& distKm);

/// "-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km": the one-line summary of a spot.
std::string SpotSummary(const SpotFields& fields);

/// The band of the legend from the frequency in MHz: the first character when the
/// first "." is the second character (7.0386 → "7"), else the first two (14.0956 →
/// "14", 144.489 → "14").
std::string BandText(std::string_view freqMHz);

} // namespace kovrim
