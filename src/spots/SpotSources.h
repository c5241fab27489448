#pragma once
// Spot rows in the other forms users keep them in: the spot database's monthly
// CSV archive, and query exports of the public spot-analysis database (CSV or
// tab-separated, with a header row naming the columns). A recognised row is turned
// into the listing row that the listing page shows for the same spot, so that the
// split, the summary, the filters and the arrow after it are the listing's own
// path. A listing row is never converted. Pure text handling, no Qt.
//
// Glossary: "archive row" = 15 comma-separated fields (fewer in older months)
//   spot id, unix time (s, UTC), reporter call, reporter grid, SNR (dB),
//   frequency (MHz), transmitter call, transmitter grid, power (dBm), drift,
//   distance (km), azimuth, band, version, code;
// "export row" = a row under an export header, its columns found by name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovrim {

/// The part of a line that is looked at to recognise and convert it (bytes). A
/// listing row is examined only up to its 255th byte, as always.
inline constexpr std::size_t MaxSourceLineBytes = 4096;

enum class SpotLineForm {
    Listing, ///< not recognised as anything else: read as it stands
    Comment, ///< first character other than a blank or tab is '#'
    Header,  ///< a row of column names: the header row of a query export, or another (the archive's)
    Archive, ///< a row of the monthly archive (its first two fields are digits)
    Export,  ///< a row under an export header (its time column holds a date and time)
};

/// Where the columns of a query export are, by the names of its header row;
/// 0-based, −1 when the header does not name the column.
struct ExportColumns {
    char separator = ',';
    int time = -1;        ///< "time": YYYY-MM-DD hh:mm:ss, UTC
    int txCall = -1;      ///< "tx_sign"
    int txGrid = -1;      ///< "tx_loc"
    int rxCall = -1;      ///< "rx_sign"
    int rxGrid = -1;      ///< "rx_loc"
    int frequencyHz = -1; ///< "frequency", Hz (MHz when written with a decimal point)
    int snr = -1;         ///< "snr", dB
    int drift = -1;       ///< "drift", optional (0 when absent)
    int power = -1;       ///< "power", dBm
    int distance = -1;    ///< "distance", km
    friend bool operator==(const ExportColumns&, const ExportColumns&) = default;
};

/// The column map when `line` is the header row of a query export: its fields,
/// separated by tabs or commas, name at least time, tx_sign, tx_loc, rx_sign and
/// rx_loc (any letter case, any order, quoted or not).
std::optional<ExportColumns> ReadExportHeader(std::string_view line);

/// The columns every spot row needs that the header does not name, from
/// "frequency", "snr", "power" and "distance", as "snr, power"; empty when it
/// names them all. Under a header lacking any, no row is a spot.
std::string MissingSpotColumns(const ExportColumns& columns);

/// How a line is read, and the text the spot routines then work on.
struct SpotLineReading {
    SpotLineForm form = SpotLineForm::Listing;
    /// The listing row: the line itself for a listing row (a row pasted from a
    /// table with tabs, too short for a spot line, padded with blanks to one); the converted row for an
    /// archive or export row; empty (not a spot line) for a comment, a header, and
    /// an archive or export row that is damaged (fields missing, a number that is
    /// not one, an empty call or grid).
    std::string row;
    /// The spot's time in seconds since 1970-01-01 00:00 UTC, for an archive or
    /// export row that converted (the row keeps only hh:mm of it, this keeps the
    /// seconds); nullopt otherwise: a listing row's time is its date and hh:mm,
    /// read by UtcSeconds.
    std::optional<std::int64_t> seconds;
};

/// Reads one line of a spot file; `header` is the export header in force above
/// it, nullptr when there is none.
SpotLineReading ReadSpotLine(std::string_view line, const ExportColumns* header);

/// Whether the line certainly reads as a row of the monthly archive (or, under
/// an export header, as an export row), never as a listing row: digits, a comma,
/// digits, then a comma or the end. Looks at the first few bytes only; false says
/// nothing.
bool IsArchiveRowShape(std::string_view line);

/// Whether `text` contains `needle`, ASCII letters compared case-blind (other
/// bytes as they are). An empty needle is in every text.
bool ContainsCaseBlind(std::string_view text, std::string_view needle);

/// One spot in the words of the listing page.
struct ListingWords {
    std::string date;  ///< 2018-03-04
    std::string time;  ///< 10:22 (UTC)
    std::string txCall;
    std::string freqMHz; ///< 14.097082, six decimals
    std::string snr;     ///< -25; +3 for a positive value, as the listing shows it
    std::string drift;
    std::string txGrid;
    std::string dbm;   ///< +37
    std::string watts; ///< 5.012
    std::string rxCall;
    std::string rxGrid;
    std::string km;
    std::string miles;
};

/// The thirteen words three blanks apart, each cut to the 15 bytes a word keeps,
/// padded with blanks to the 90 characters of a spot line.
std::string ListingRowText(const ListingWords& words);

/// The power in watts as the listing prints it: 10^((dBm − 30)/10) W with three
/// decimals (37 → "5.012", 30 → "1.000", 23 → "0.200", 0 → "0.001").
std::string WattsText(int dBm);

/// Miles as the listing prints them beside the km: km × 0.621371 rounded to the
/// nearest integer (3660 → 2274, 4144 → 2575).
long MilesFromKm(long km);

/// "YYYY-MM-DD" and "hh:mm" of a unix time (seconds since 1970-01-01 00:00 UTC)
/// in UTC; false for a time before 1970 or after the year 9999.
bool UtcDateAndTime(std::int64_t unixSeconds, std::string& date, std::string& time);

/// The seconds since 1970-01-01 00:00 UTC of a "YYYY-MM-DD" date (a day that
/// exists, year 1970..9999) and an "hh:mm" or "hh:mm:ss" time (hour 0..23, minute
/// 0..59, second 0..60); nullopt for any other text. The inverse of UtcDateAndTime.
std::optional<std::int64_t> UtcSeconds(std::string_view date, std::string_view time);

/// Which export header is in force on each line of a file. The file is shown to
/// it once, line by line, while it is loaded; afterwards any line can be read with
/// the header above it without looking back through the file.
class SpotFileLayout {
public:
    /// Offered every line in order; the first MaxSourceLineBytes bytes suffice.
    void noteLine(std::size_t index, std::string_view head);
    /// The last export header above line `index`, nullptr when there is none.
    const ExportColumns* headerAbove(std::size_t index) const;
    /// The first export header of the file that lacks a column every spot needs:
    /// its line and MissingSpotColumns of it; nullopt when there is none.
    std::optional<std::pair<std::size_t, std::string>> incompleteHeader() const;
    /// ReadSpotLine with the header in force on line `index`.
    SpotLineReading read(std::size_t index, std::string_view line) const;

private:
    std::vector<std::pair<std::size_t, ExportColumns>> headers_; ///< by line, ascending
};

} // namespace kovrim
