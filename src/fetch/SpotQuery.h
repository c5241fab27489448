#pragma once
// The question Kovrim asks the public spot database: the spots of a time window
// and band in which the home station took part, as the rows of a query export
// that the spot-file reader already understands. Everything the user typed is
// checked here before it becomes part of the SQL: the locator against the
// locator alphabet, the band against a fixed list, the times and the limit as
// integers. Plain values, no network.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kovrim {

/// A WSPR band as the database numbers it: the frequency in MHz rounded down,
/// −1 for LF and 0 for MF.
struct WsprBand {
    const char* name; ///< as the dialog lists it, e.g. "20 m"
    int code;         ///< the database's `band` value
};
/// LF, MF, 160 m … 2 m, 70 cm, 23 cm.
const std::vector<WsprBand>& WsprBands();
/// The band of a name in the list (any letter case, blanks ignored: "20m",
/// "20 m"), or nothing.
std::optional<WsprBand> FindWsprBand(const QString& name);

/// Which spots of home are asked for.
enum class FetchDirection {
    Both,        ///< home sent or received
    HeardByHome, ///< home received (its grid is the receiver's)
    HomeHeard,   ///< home sent and others heard it (its grid is the transmitter's)
};

/// The columns asked for, in this order: the header line of the answer.
extern const char* const FetchColumns;

/// The default server: the public database's documented HTTP address.
extern const char* const DefaultSpotServer;
inline constexpr int DefaultFetchRowLimit = 200000;
inline constexpr int DefaultFetchTimeoutSeconds = 60;

struct FetchRequest {
    QString home;              ///< a 4- or 6-character locator, any case
    qint64 fromUtc = 0;        ///< start of the window, seconds since 1970 (UTC), included
    qint64 toUtc = 0;          ///< end of the window, seconds since 1970 (UTC), excluded
    std::optional<int> band;   ///< a code of WsprBands(); nothing for every band
    FetchDirection direction = FetchDirection::Both;
    int rowLimit = DefaultFetchRowLimit; ///< rows written at most (1 .. 10,000,000)
};

/// The home as the query compares it: the locator upper-cased, when `text` is
/// one of 4 or 6 characters (field letters A–R, square digits, subsquare
/// letters A–X); nothing otherwise.
std::optional<QString> FetchHomeLocator(const QString& text);

/// The home part of a home-locator box's text: its first word, cut to six
/// characters, as the dialog proposes it.
QString HomeFromBoxText(const QString& text);

/// The SQL of the request, or the reason it cannot be asked (a locator that is
/// none, an empty or reversed window, a band not in the list, a limit out of
/// range). The rows come ordered by time, at most rowLimit + 1 of them, so that
/// one more than the limit tells that the limit cut the answer. Spots involve
/// home as the batch takes them: the first six characters of a grid, upper-cased,
/// equal to the home locator, so a 4-character home matches 4-character grids.
/// Times are written in UTC whatever the server's time zone.
struct BuiltQuery {
    QString sql;
    QString error; ///< not empty when the request cannot be asked
};
BuiltQuery BuildSpotQuery(const FetchRequest& request);

} // namespace kovrim
