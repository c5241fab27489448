#pragma once
// Every spot of one to three spot files that a batch ("go") would draw, read once
// into a compact table, so that a time view can draw frame after frame from it
// without reading the files again: the spots whose time lies in a window, each
// with the end pixel and line width the batch draws its arrow with.
//
// A spot enters by the batch's own rule, taken from the same routines: the line
// read as the spot list reads it (listing row, archive row, export row under its
// header), upper-cased and split; its distance not below "km min"; home's first
// six characters starting the transmitter's grid (or else the receiver's); the
// other station's "grid call" decoding. Its end pixel is what the map's path
// solver gives for it, so it is the pixel the batch draws to, bit for bit.
//
// Memory: one SpotRow of 48 bytes a spot, the rows kept in time order (spots of
// the same time in file order: by file number, then line), plus
// each distinct call and grid text once. Nothing else is kept per spot.

#include "spots/SpotSources.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovrim {

namespace platform {
class TextLineFile;
}

/// The lines of one spot file as the spot list holds them: decoded as UTF-8, with
/// the export header in force on each line.
struct SpotFileLines {
    std::unique_ptr<platform::TextLineFile> lines;
    SpotFileLayout layout;

    /// Reads a spot file as the list loads it, a part of a line at the end of a
    /// fetched file left out as the list leaves it out. Throws
    /// platform::PlatformError when the file cannot be read.
    static SpotFileLines open(const QString& fileName);
    /// The same for a file's bytes already in memory.
    static SpotFileLines fromBytes(QByteArray bytes);
};

/// The band code the public spot database gives a frequency: −1 for LF (below
/// 0.3 MHz, the 136 kHz band), 0 for MF (0.3 to 1 MHz, the 472 kHz band), else the
/// MHz rounded down (1.8 → 1, 14.097 → 14, 1296.5 → 1296, 13.1 → 13). Read from the
/// frequency word of a listing row ("14.097082"): digits, optionally a point and
/// more digits. NoBand for any other text and for 32768 MHz or more.
inline constexpr std::int16_t NoBand = std::numeric_limits<std::int16_t>::min();
std::int16_t BandCode(std::string_view freqMHz);

/// One spot, packed. Small integers saturate at their type's ends; a value that
/// cannot be read at all holds the type's lowest value (NoTime, NoPower, NoDrift).
struct SpotRow {
    static constexpr std::int64_t NoTime = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int8_t NoPower = std::numeric_limits<std::int8_t>::min();
    static constexpr std::int8_t NoDrift = std::numeric_limits<std::int8_t>::min();

    std::int64_t time;      ///< seconds since 1970-01-01 00:00 UTC; NoTime when the row's date or time is unreadable
    std::uint32_t txCall;   ///< transmitting station, an index into the table's texts
    std::uint32_t txGrid;
    std::uint32_t rxCall;   ///< receiving (reporting) station
    std::uint32_t rxGrid;
    std::uint32_t line;     ///< 0-based line of the spot in its file
    std::int32_t distanceKm;
    std::int32_t endX;      ///< the arrow's far end on the full-size map, as the batch draws it
    std::int32_t endY;
    std::int16_t snrDb;
    std::int16_t band;      ///< BandCode of the frequency
    std::int8_t powerDbm;   ///< NoPower for a row without a dBm column
    std::int8_t drift;
    std::uint8_t weight;    ///< the path's line weight, clamped to 1..10 (PathPenForWeight gives the width)
    std::uint8_t file : 2;  ///< the spot file's number, 1..3
    std::uint8_t txMark : 1; ///< home received: the arrow carries the "Tx" mark
};
static_assert(sizeof(SpotRow) == 48, "a spot takes 48 bytes");

class SpotTable {
public:
    /// What the batch measures every line against, as typed into the main window.
    struct Settings {
        QString homeText;
        QString minimumKmText;
        long double mapRadiusKm = 20000;
    };
    struct Source {
        const SpotFileLines* file;
        int number; ///< 1..3, each at most once
    };
    /// The lines looked at, and of those that may involve home the ones left out
    /// although a batch would not pass them by in silence: their distance or SNR
    /// is not an integer, and a batch stops with an error there.
    struct Counts {
        std::uint64_t linesRead = 0;
        std::uint64_t damaged = 0;
    };

    SpotTable() = default;

    /// Reads the files once; they must outlive the table, which reads a spot's
    /// line again for its label. Throws platform::PlatformError with the batch's
    /// message when "km min" is not an integer, and std::invalid_argument for a
    /// file number outside 1..3 or given twice.
    static SpotTable build(std::span<const Source> sources, const Settings& settings);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    /// The spots in time order (equal times in file order).
    std::span<const SpotRow> rows() const { return rows_; }
    /// A call or grid text, as the batch reads it (upper-cased).
    std::string_view text(std::uint32_t id) const { return texts_[id]; }
    std::size_t textCount() const { return texts_.size(); }
    /// The other station as the arrow's legend begins: "grid call", with " Tx"
    /// when home received.
    QString target(const SpotRow& row) const;
    /// The same text appended to `out`, for callers that reuse a buffer.
    void appendTarget(const SpotRow& row, std::string& out) const;
    /// The arrow's whole label (the marker's tooltip), as the batch makes it: the
    /// spot's line read again from its file, which must still be open.
    QString label(const SpotRow& row) const;
    /// Home's position (degrees) and the map radius the end pixels are for.
    long double homeLat() const { return latMe_; }
    long double homeLon() const { return lonMe_; }
    long double mapRadiusKm() const { return mapRadiusKm_; }

    /// The bytes the table holds: the rows and the texts.
    std::size_t bytes() const;
    const Counts& counts() const { return counts_; }

    /// The spots whose time t satisfies from <= t < to, in time order. Spots
    /// without a readable time (NoTime) sort first: only a window from NoTime
    /// holds them.
    std::span<const SpotRow> window(std::int64_t from, std::int64_t to) const;
    /// The same spots in file order (by file number, then line), the order
    /// batches over the files one after the other draw them in.
    std::vector<const SpotRow*> windowInFileOrder(std::int64_t from, std::int64_t to) const;
    /// The first and last time of a spot; nullopt when no spot has a readable time.
    std::optional<std::pair<std::int64_t, std::int64_t>> span() const;
    /// The band codes of the spots, ascending, each once.
    const std::vector<std::int16_t>& bands() const { return bands_; }

private:
    std::vector<SpotRow> rows_;
    std::vector<std::string> texts_;
    std::vector<std::int16_t> bands_;
    Counts counts_;
    std::vector<Source> sources_;
    std::string homeSix_;
    long double latMe_ = 0, lonMe_ = 0, mapRadiusKm_ = 20000;
};

} // namespace kovrim
