#include "SpotSources.h"

#include "SpotLine.h"
#include "geodesy/ShortText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace kovrim {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string_view withoutBom(std::string_view line)
{
    if (line.substr(0, Utf8Bom.size()) == Utf8Bom)
        line.remove_prefix(Utf8Bom.size());
    return line;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

/// The fields of a CSV or tab-separated row. A field may be enclosed in double
/// quotes, with "" standing for one quote inside; blanks around a field are not
/// part of it (nor tabs, unless they separate). The fields are views of the line,
/// or of the text of quoted fields kept here.
class FieldList {
public:
    FieldList(std::string_view line, char separator)
    {
        auto isPadding = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
        // Unquoting never lengthens a field, so this never moves and views into it stay valid.
        unquoted_.reserve(line.size());
        fields_.reserve(16);
        std::size_t i = 0;
        for (;;) {
            while (i < line.size() && isPadding(line[i]))
                ++i;
            if (i < line.size() && line[i] == '"') {
                const std::size_t begin = unquoted_.size();
                ++i;
                while (i < line.size()) {
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            unquoted_ += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    unquoted_ += line[i++];
                }
                // Anything between the closing quote and the separator stays with the field.
                while (i < line.size() && line[i] != separator)
                    unquoted_ += line[i++];
                std::size_t end = unquoted_.size();
                while (end > begin && isPadding(unquoted_[end - 1]))
                    --end;
                fields_.push_back(std::string_view(unquoted_).substr(begin, end - begin));
            } else {
                const std::size_t start = i;
                while (i < line.size() && line[i] != separator)
                    ++i;
                std::size_t end = i;
                while (end > start && isPadding(line[end - 1]))
                    --end;
                fields_.push_back(line.substr(start, end - start));
            }
            if (i >= line.size())
                break;
            ++i; // the separator
        }
    }

    // The views point into this object: it stays where it was made.
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;

    std::size_t size() const { return fields_.size(); }
    std::string_view operator[](std::size_t i) const { return fields_[i]; }

private:
    std::vector<std::string_view> fields_;
    std::string unquoted_;
};

/// Optional sign and decimal digits, within 32 bits.
std::optional<int> toInt(std::string_view s)
{
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (!allDigits(digits))
        return std::nullopt;
    if (s.front() == '+')
        s.remove_prefix(1); // from_chars takes a minus sign only
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string intText(long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string twoDigits(int value) { return std::string{char('0' + value / 10), char('0' + value % 10)}; }

/// A decimal number (digits, optionally "." and more digits) as an integer count
/// of 10^−decimals, rounded half to even; nullopt when it is not one or too big.
std::optional<std::int64_t> scaledDecimal(std::string_view s, int decimals)
{
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction)) || whole.size() > 12)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : whole)
        value = value * 10 + (c - '0');
    for (int d = 0; d < decimals; ++d)
        value = value * 10 + (std::size_t(d) < fraction.size() ? fraction[std::size_t(d)] - '0' : 0);
    if (fraction.size() > std::size_t(decimals)) {
        const std::string_view rest = fraction.substr(std::size_t(decimals));
        const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string_view::npos);
        const bool half = rest[0] == '5' && !aboveHalf;
        if (aboveHalf || (half && value % 2 != 0))
            ++value;
    }
    return value;
}

/// A frequency in Hz as MHz with six decimals.
std::string mhzText(std::int64_t hz)
{
    std::string fraction = intText(hz % 1000000);
    fraction.insert(0, 6 - fraction.size(), '0');
    return intText(hz / 1000000) + "." + fraction;
}

/// A call or grid becomes one word of the listing row: it must be there and hold
/// nothing that would separate words.
bool isWord(std::string_view s)
{
    return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; }) &&
           s.find("\xC2\xA0") == std::string_view::npos; // a no-break space separates words too
}

/// A number with its sign, "+" included for a positive one.
std::string signedText(int value)
{
    std::string text = intText(value);
    if (value > 0)
        text.insert(text.begin(), '+');
    return text;
}

/// The numbers a spot row must carry, checked once for both forms.
struct SpotNumbers {
    int snr = 0, drift = 0, dbm = 0, km = 0;
};

std::optional<SpotNumbers> readNumbers(std::string_view snr, std::string_view drift, std::string_view dbm,
                                       std::string_view km)
{
    const auto s = toInt(snr), d = toInt(drift), p = toInt(dbm), k = toInt(km);
    // A WSPR message carries 0 to 60 dBm; a power outside 0..99 is a damaged row.
    if (!s || !d || !p || !k || *p < 0 || *p > 99 || *k < 0)
        return std::nullopt;
    return SpotNumbers{*s, *d, *p, *k};
}

std::string convertedRow(std::string date, std::string time, std::string_view txCall, std::string freqMHz,
                         std::string_view txGrid, const SpotNumbers& n, std::string_view rxCall,
                         std::string_view rxGrid)
{
    std::string dbm = intText(n.dbm);
    dbm.insert(dbm.begin(), '+'); // "+0" too: the listing marks the dBm column so
    return ListingRowText({std::move(date), std::move(time), std::string(txCall), std::move(freqMHz),
                           signedText(n.snr), intText(n.drift), std::string(txGrid), std::move(dbm), WattsText(n.dbm),
                           std::string(rxCall), std::string(rxGrid), intText(n.km), intText(MilesFromKm(n.km))});
}

bool isArchiveShaped(const FieldList& fields)
{
    return fields.size() >= 2 && allDigits(fields[0]) && allDigits(fields[1]);
}

std::string archiveRow(const FieldList& f, std::optional<std::int64_t>& unixSeconds)
{
    enum { Id, Time, RxCall, RxGrid, Snr, Freq, TxCall, TxGrid, Power, Drift, Distance, FieldsNeeded };
    if (f.size() < FieldsNeeded || f[Time].size() > 18)
        return {};
    std::int64_t seconds = 0;
    std::from_chars(f[Time].data(), f[Time].data() + f[Time].size(), seconds); // digits, checked before
    std::string date, time;
    const auto mhz = scaledDecimal(f[Freq], 6);
    const auto numbers = readNumbers(f[Snr], f[Drift], f[Power], f[Distance]);
    if (!UtcDateAndTime(seconds, date, time) || !mhz || !numbers || !isWord(f[TxCall]) ||
        !isWord(f[TxGrid]) || !isWord(f[RxCall]) || !isWord(f[RxGrid]))
        return {};
    unixSeconds = seconds;
    return convertedRow(date, time, f[TxCall], mhzText(*mhz), f[TxGrid], *numbers, f[RxCall], f[RxGrid]);
}

/// Whether the day exists in the Gregorian calendar (month 1..12).
bool isDayOfMonth(int year, int month, int day)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day >= 1 && day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

/// "YYYY-MM-DD" naming a day that exists.
bool isCalendarDate(std::string_view s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(s[i]))
            return false;
    auto number = [&](std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    const int month = number(5);
    return month >= 1 && month <= 12 && isDayOfMonth(number(0) * 100 + number(2), month, number(8));
}

/// "YYYY-MM-DD hh:mm:ss" (or a T between them, fractional seconds, a final Z):
/// the date and the "hh:mm" of it.
bool readTimestamp(std::string_view s, std::string& date, std::string& time, std::string& clock)
{
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!isDigit(s[i]))
            return false;
    auto number = [&](std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    const int month = number(5), day = number(8), hour = number(11), minute = number(14), second = number(17);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    std::string_view rest = s.substr(19);
    if (!rest.empty() && rest.back() == 'Z')
        rest.remove_suffix(1);
    if (!rest.empty() && (rest.front() != '.' || !allDigits(rest.substr(1))))
        return false;
    date.assign(s.substr(0, 10));
    time.assign(s.substr(11, 5));
    clock.assign(s.substr(11, 8));
    return true;
}

std::string exportRow(const FieldList& f, const ExportColumns& c, std::string date, std::string time)
{
    const int needed = std::max({c.time, c.txCall, c.txGrid, c.rxCall, c.rxGrid, c.frequencyHz, c.snr, c.drift,
                                 c.power, c.distance});
    // A time of a day that does not exist (31 April) is a damaged row.
    if (std::min({c.txCall, c.txGrid, c.rxCall, c.rxGrid, c.frequencyHz, c.snr, c.power, c.distance}) < 0 ||
        f.size() <= std::size_t(needed) || !isCalendarDate(date))
        return {};
    auto at = [&f](int column) { return f[std::size_t(column)]; };
    // The column holds Hz; a value with a decimal point is in MHz (some exports
    // and hand-edited files write it so), six decimals being whole Hz.
    const std::string_view frequency = at(c.frequencyHz);
    const auto hz = scaledDecimal(frequency, frequency.find('.') == std::string_view::npos ? 0 : 6);
    const auto numbers = readNumbers(at(c.snr), c.drift >= 0 ? at(c.drift) : std::string_view("0"), at(c.power),
                                     at(c.distance));
    if (!hz || !numbers || !isWord(at(c.txCall)) || !isWord(at(c.txGrid)) || !isWord(at(c.rxCall)) ||
        !isWord(at(c.rxGrid)))
        return {};
    return convertedRow(std::move(date), std::move(time), at(c.txCall), mhzText(*hz), at(c.txGrid), *numbers,
                        at(c.rxCall), at(c.rxGrid));
}

/// Whether the line can be a header at all: names begin with a letter, an
/// underscore or a quote. Cheap, so that a file of millions of rows is not split
/// field by field while it loads.
bool mayBeHeader(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    const char c = lowerAscii(line[first]);
    return (c >= 'a' && c <= 'z') || c == '_' || c == '"';
}

/// Whether the line is a row of column names, or as much of one as is looked at:
/// every field between commas or tabs, with blanks and double quotes set aside,
/// is empty or a name (a letter or "_" first, then letters, digits, "_", "-", "."
/// or blanks). Quotes are set aside rather than paired, so that one that never
/// closes does not turn the names into one field. A head that fills all of
/// MaxSourceLineBytes is the start of a row of names when it holds nothing but
/// blanks, or such fields and some sign of a table (a comma, tab or quote): the
/// names may begin beyond it. One long bare word stays a listing line, as it
/// cannot be told from a damaged spot. Cheap for a spot row: its first field
/// begins with a digit.
bool isNamesLine(std::string_view line)
{
    bool named = false, separated = false, quoted = false, fieldStart = true;
    for (const char raw : line) {
        const char c = lowerAscii(raw);
        if (c == ',' || c == '\t') {
            separated = true;
            fieldStart = true;
        } else if ((c >= 'a' && c <= 'z') || c == '_') {
            named = named || fieldStart;
            fieldStart = false;
        } else if (isDigit(c) || c == '-' || c == '.') {
            if (fieldStart)
                return false;
        } else if (c == '"') {
            quoted = true;
        } else if (c != ' ') {
            return false;
        }
    }
    if (line.size() >= MaxSourceLineBytes)
        return separated || quoted || !named;
    return named && separated;
}

bool isClockTime(std::string_view s)
{
    return s.size() == 5 && isDigit(s[0]) && isDigit(s[1]) && s[2] == ':' && isDigit(s[3]) && isDigit(s[4]) &&
           (s[0] - '0') * 10 + (s[1] - '0') <= 23 && s[3] <= '5';
}

/// Digits with an optional sign, and optionally "." and more digits.
bool isNumber(std::string_view s)
{
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    const std::size_t point = s.find('.');
    return allDigits(s.substr(0, point)) && (point == std::string_view::npos || allDigits(s.substr(point + 1)));
}

bool isUnsignedNumber(std::string_view s) { return !s.empty() && isDigit(s.front()) && isNumber(s); }

bool hasTabBetweenWords(std::string_view line)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    const auto last = std::find_if_not(line.rbegin(), std::make_reverse_iterator(first), isBlank).base();
    return std::find(first, last, '\t') != last;
}

/// A listing row copied from a table (a spreadsheet, or the page with plain tabs
/// between its cells) has no padding and is shorter than a spot line. It is read
/// as one when a tab stands between its words and the words make a whole spot:
/// the date and time first, then a number wherever the split expects one. A row
/// written with single blanks stays what it always was, too short to be a spot.
/// Returns the row padded with blanks to a spot line's length, or empty when the
/// line is no such paste. Anything of a spot line's length or without a tab is
/// turned away before its words are looked at.
std::string tablePasteRow(std::string_view line)
{
    if (line.size() >= MinSpotLineLength || line.find('\t') == std::string_view::npos ||
        !hasTabBetweenWords(line))
        return {};
    std::string row(line);
    row.resize(MinSpotLineLength, ' ');
    SpotFields f;
    SplitSpotLine(row, f);
    const bool whole = isCalendarDate(f.Date) && isClockTime(f.Time) && !f.TxCall.empty() &&
                       isUnsignedNumber(f.FreqMHz) && toInt(f.SnrDb) && isNumber(f.Drift) && !f.TxGrid.empty() &&
                       (f.PowerDbm.empty() || toInt(f.PowerDbm)) && isUnsignedNumber(f.PowerW) &&
                       !f.RxCall.empty() && !f.RxGrid.empty() && toInt(f.DistKm);
    if (!whole)
        row.clear();
    return row;
}

bool isComment(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

} // namespace

std::optional<ExportColumns> ReadExportHeader(std::string_view line)
{
    line = withoutBom(line);
    if (!mayBeHeader(line))
        return std::nullopt;
    for (const char separator : {'\t', ','}) {
        if (line.find(separator) == std::string_view::npos)
            continue;
        ExportColumns columns;
        columns.separator = separator;
        const std::pair<std::string_view, int ExportColumns::*> names[] = {
            {"time", &ExportColumns::time},           {"tx_sign", &ExportColumns::txCall},
            {"tx_loc", &ExportColumns::txGrid},       {"rx_sign", &ExportColumns::rxCall},
            {"rx_loc", &ExportColumns::rxGrid},       {"frequency", &ExportColumns::frequencyHz},
            {"snr", &ExportColumns::snr},             {"drift", &ExportColumns::drift},
            {"power", &ExportColumns::power},         {"distance", &ExportColumns::distance},
        };
        const FieldList fields(line, separator);
        for (std::size_t i = 0; i < fields.size() && i < std::size_t(INT_MAX); ++i) {
            std::string name(fields[i]);
            std::transform(name.begin(), name.end(), name.begin(), lowerAscii);
            for (const auto& [known, member] : names)
                if (name == known && columns.*member < 0)
                    columns.*member = int(i);
        }
        if (columns.time >= 0 && columns.txCall >= 0 && columns.txGrid >= 0 && columns.rxCall >= 0 &&
            columns.rxGrid >= 0)
            return columns;
    }
    return std::nullopt;
}

SpotLineReading ReadSpotLine(std::string_view line, const ExportColumns* header)
{
    const std::string_view text = withoutBom(line);
    if (isComment(text))
        return {SpotLineForm::Comment, {}, std::nullopt};
    if (ReadExportHeader(text) || isNamesLine(text))
        return {SpotLineForm::Header, {}, std::nullopt};
    if (header && text.find(header->separator) != std::string_view::npos) {
        const FieldList fields(text, header->separator);
        std::string date, time, clock;
        if (std::size_t(header->time) < fields.size() &&
            readTimestamp(fields[std::size_t(header->time)], date, time, clock)) {
            const auto seconds = UtcSeconds(date, clock);
            std::string row = exportRow(fields, *header, std::move(date), std::move(time));
            const bool converted = !row.empty();
            return {SpotLineForm::Export, std::move(row), converted ? seconds : std::nullopt};
        }
    }
    if (text.find(',') != std::string_view::npos) {
        const FieldList fields(text, ',');
        if (isArchiveShaped(fields)) {
            std::optional<std::int64_t> seconds;
            std::string row = archiveRow(fields, seconds);
            return {SpotLineForm::Archive, std::move(row), seconds};
        }
    }
    if (std::string row = tablePasteRow(text); !row.empty())
        return {SpotLineForm::Listing, std::move(row), std::nullopt};
    return {SpotLineForm::Listing, std::string(line), std::nullopt};
}

bool IsArchiveRowShape(std::string_view line)
{
    std::size_t i = 0;
    for (int field = 0; field < 2; ++field) {
        const std::size_t start = i;
        while (i < line.size() && isDigit(line[i]))
            ++i;
        if (i == start)
            return false;
        if (field == 0 && (i == line.size() || line[i] != ','))
            return false;
        if (field == 0)
            ++i;
    }
    return i == line.size() || line[i] == ',';
}

bool ContainsCaseBlind(std::string_view text, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (text.size() < needle.size())
        return false;
    const char first = lowerAscii(needle[0]);
    const std::size_t lastStart = text.size() - needle.size();
    for (std::size_t i = 0; i <= lastStart; ++i) {
        if (lowerAscii(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < needle.size() && lowerAscii(text[i + k]) == lowerAscii(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

std::string ListingRowText(const ListingWords& w)
{
    std::string row;
    row.reserve(256);
    for (const std::string* word : {&w.date, &w.time, &w.txCall, &w.freqMHz, &w.snr, &w.drift, &w.txGrid, &w.dbm,
                                    &w.watts, &w.rxCall, &w.rxGrid, &w.km, &w.miles}) {
        if (!row.empty())
            row += "   ";
        row += CutWholeCharacters(*word, MaxSpotWordLength);
    }
    if (row.size() < MinSpotLineLength)
        row.resize(MinSpotLineLength, ' ');
    return row;
}

namespace {
std::string wattsOf(int dBm)
{
    const long double watts = std::pow(10.0L, (dBm - 30) / 10.0L);
    const auto thousandths = static_cast<long long>(std::nearbyint(watts * 1000.0L));
    std::string fraction = intText(thousandths % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return intText(thousandths / 1000) + "." + fraction;
}
} // namespace

std::string WattsText(int dBm)
{
    // An archive row names one of a few powers; each is worked out once.
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t;
        for (int d = 0; d < 100; ++d)
            t.push_back(wattsOf(d));
        return t;
    }();
    return dBm >= 0 && dBm < int(table.size()) ? table[std::size_t(dBm)] : wattsOf(dBm);
}

long MilesFromKm(long km) { return static_cast<long>(std::nearbyint(km * 0.621371L)); }

bool UtcDateAndTime(std::int64_t unixSeconds, std::string& date, std::string& time)
{
    // 253402300799 is 9999-12-31 23:59:59.
    if (unixSeconds < 0 || unixSeconds > 253402300799LL)
        return false;
    const std::int64_t days = unixSeconds / 86400;
    const std::int64_t secondOfDay = unixSeconds % 86400;
    // Civil date from a day count (days since 1970-01-01), proleptic Gregorian:
    // counted in eras of 400 years from 0000-03-01 so that February comes last.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    std::string y = intText(year);
    y.insert(0, 4 - y.size(), '0');
    date = y + "-" + twoDigits(month) + "-" + twoDigits(day);
    time = twoDigits(int(secondOfDay / 3600)) + ":" + twoDigits(int(secondOfDay % 3600 / 60));
    return true;
}

std::optional<std::int64_t> UtcSeconds(std::string_view date, std::string_view time)
{
    if (!isCalendarDate(date) || (time.size() != 5 && time.size() != 8) || time[2] != ':' ||
        (time.size() == 8 && time[5] != ':'))
        return std::nullopt;
    for (std::size_t i = 0; i < time.size(); ++i)
        if (i % 3 != 2 && !isDigit(time[i]))
            return std::nullopt;
    auto number = [](std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    const int year = number(date, 0) * 100 + number(date, 2), month = number(date, 5), day = number(date, 8);
    const int hour = number(time, 0), minute = number(time, 3), second = time.size() == 8 ? number(time, 6) : 0;
    if (year < 1970 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // Days since 1970-01-01 of a civil date, counted as UtcDateAndTime counts
    // them back: eras of 400 years from 0000-03-01, February last.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = y / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

void SpotFileLayout::noteLine(std::size_t index, std::string_view head)
{
    // Most lines are rows whose first byte already tells they name no columns:
    // they are passed over without a look for a header in them.
    if (!mayBeHeader(withoutBom(head)))
        return;
    // A header repeating the one in force changes nothing (a file of pasted
    // exports may repeat it many times) and is not kept.
    if (const auto columns = ReadExportHeader(head))
        if (headers_.empty() || !(headers_.back().second == *columns))
            headers_.emplace_back(index, *columns);
}

std::string MissingSpotColumns(const ExportColumns& columns)
{
    std::string missing;
    for (const auto& [name, column] : {std::pair{"frequency", columns.frequencyHz}, std::pair{"snr", columns.snr},
                                       std::pair{"power", columns.power}, std::pair{"distance", columns.distance}})
        if (column < 0)
            missing.append(missing.empty() ? "" : ", ").append(name);
    return missing;
}

std::optional<std::pair<std::size_t, std::string>> SpotFileLayout::incompleteHeader() const
{
    for (const auto& [index, columns] : headers_)
        if (std::string missing = MissingSpotColumns(columns); !missing.empty())
            return std::pair{index, std::move(missing)};
    return std::nullopt;
}

const ExportColumns* SpotFileLayout::headerAbove(std::size_t index) const
{
    // The first header at or after `index`; the one before it is in force.
    const auto after = std::lower_bound(headers_.begin(), headers_.end(), index,
                                        [](const auto& entry, std::size_t line) { return entry.first < line; });
    return after == headers_.begin() ? nullptr : &std::prev(after)->second;
}

SpotLineReading SpotFileLayout::read(std::size_t index, std::string_view line) const
{
    return ReadSpotLine(line, headerAbove(index));
}

} // namespace kovrim
