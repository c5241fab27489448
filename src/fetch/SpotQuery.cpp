/*
 * Turns a fetch request into the SQL sent to the spot database, after checking each value the user
 * typed: the locator against a pattern, the band against the fixed list, the window and the row
 * limit as ranges. BuildSpotQuery returns either SQL or an error text, never both. The home
 * locator, the band code and the two times are the only user values spliced into the SQL, and each
 * is checked before that. FindWsprBand and HomeFromBoxText serve the dialog's lookups of what the
 * user typed.
 */
#include "SpotQuery.h"

#include <QRegularExpression>

namespace kovrim {

const char* const FetchColumns = "time\tband\trx_sign\trx_loc\ttx_sign\ttx_loc\tdistance\tfrequency\tpower\tsnr\tdrift";
const char* const DefaultSpotServer = "https://db1.wspr.live/";

namespace {
// Upper bound of a request's row limit; since the query asks for one row more, at most 10,000,001
// rows are asked for.
constexpr int MaxRowLimit = 10000000;
} // namespace

const std::vector<WsprBand>& WsprBands()
{
    // Built once on first call, so the returned reference stays valid; BuildSpotQuery accepts a
    // band only when its code is in this list.
    static const std::vector<WsprBand> bands = {
        {"LF", -1},   {"MF", 0},    {"160 m", 1}, {"80 m", 3},  {"60 m", 5},   {"40 m", 7},
        {"30 m", 10}, {"20 m", 14}, {"17 m", 18}, {"15 m", 21}, {"12 m", 24},  {"10 m", 28},
        {"6 m", 50},  {"4 m", 70},  {"2 m", 144}, {"70 cm", 432}, {"23 cm", 1296},
    };
    return bands;
}

std::optional<WsprBand> FindWsprBand(const QString& name)
{
    QString wanted = name;
    // Blanks are dropped on both sides, so "20m", "20 m" and " 20 m " all match the entry "20 m".
    wanted.remove(QLatin1Char(' '));
    for (const WsprBand& band : WsprBands()) {
        QString own = QString::fromLatin1(band.name);
        own.remove(QLatin1Char(' '));
        if (own.compare(wanted, Qt::CaseInsensitive) == 0)
            return band;
    }
    return std::nullopt;
}

std::optional<QString> FetchHomeLocator(const QString& text)
{
    // Field letters A–R, square digits, subsquare letters A–X: only such a text
    // goes into the query.
    static const QRegularExpression locator(QStringLiteral("^[A-Ra-r]{2}[0-9]{2}([A-Xa-x]{2})?$"));
    if (!locator.match(text).hasMatch())
        return std::nullopt;
    return text.toUpper();
}

QString HomeFromBoxText(const QString& text)
{
    // Example: "  jo31le extra" gives "jo31le", and "JO31LE12" gives "JO31LE". Neither case nor
    // form is checked here; FetchHomeLocator does that.
    const QString first = text.trimmed().section(QLatin1Char(' '), 0, 0);
    return first.left(6);
}

BuiltQuery BuildSpotQuery(const FetchRequest& request)
{
    const std::optional<QString> home = FetchHomeLocator(request.home);
    if (!home)
        return {{}, QStringLiteral("\"%1\" is no locator of 4 or 6 characters, such as JO31 or JO31LE").arg(request.home)};
    // Equal start and end count as empty too; a negative start is refused before it reaches
    // toDateTime.
    if (request.toUtc <= request.fromUtc || request.fromUtc < 0)
        return {{}, QStringLiteral("The time window is empty: its end must come after its start")};
    if (request.band) {
        bool known = false;
        for (const WsprBand& band : WsprBands())
            known = known || band.code == *request.band;
        if (!known)
            return {{}, QStringLiteral("%1 is no WSPR band").arg(*request.band)};
    }
    if (request.rowLimit < 1 || request.rowLimit > MaxRowLimit)
        return {{}, QStringLiteral("The row limit must lie between 1 and %1").arg(MaxRowLimit)};

    // A spot involves home as the batch takes it: the first six bytes of a grid,
    // upper-cased (a..z only, as upper() does), equal the home.
    const QString tx = QStringLiteral("upper(substring(tx_loc, 1, 6)) = '%1'").arg(*home);
    // The home is placed between quotes only after FetchHomeLocator matched it, so it holds
    // letters and digits alone. Example: home JO31 matches a grid "jo31" but not "JO31LE", whose
    // first six characters are "JO31LE".
    const QString rx = QStringLiteral("upper(substring(rx_loc, 1, 6)) = '%1'").arg(*home);
    QString involves;
    switch (request.direction) {
    case FetchDirection::Both:
        // The parentheses keep the OR inside the AND chain that the time and band conditions form.
        involves = QStringLiteral("(%1 OR %2)").arg(tx, rx);
        break;
    case FetchDirection::HeardByHome:
        involves = rx;
        break;
    case FetchDirection::HomeHeard:
        involves = tx;
        break;
    }
    // The time column is renamed inside, so that the outer query can write it in
    // UTC under its own name whatever the server's time zone.
    QString sql = QStringLiteral(
                      "SELECT toString(t, 'UTC') AS time, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, frequency, "
                      "power, snr, drift FROM (SELECT time AS t, band, rx_sign, rx_loc, tx_sign, tx_loc, distance, "
                      "frequency, power, snr, drift FROM wspr.rx WHERE t >= toDateTime(%1) AND t < toDateTime(%2)")
                      .arg(request.fromUtc)
                      .arg(request.toUtc);
    if (request.band)
        sql += QStringLiteral(" AND band = %1").arg(*request.band);
    // Asking for rowLimit + 1 rows lets SpotAnswerCheck see the extra row and report cutByLimit; a
    // limit of 200000 gives LIMIT 200001. The ")" closes the inner SELECT, ORDER BY t sorts on the
    // time value rather than its text, and TSVWithNames makes the outer column names the first
    // line, matching FetchColumns.
    sql += QStringLiteral(" AND %1) ORDER BY t LIMIT %2 FORMAT TSVWithNames").arg(involves).arg(qint64(request.rowLimit) + 1);
    return {sql, {}};
}

} // namespace kovrim
