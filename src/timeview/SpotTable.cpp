#include "SpotTable.h"

#include "fetch/SpotQuery.h"
#include "geodesy/Locator.h"
#include "geodesy/ShortText.h"
#include "map/MapCanvas.h"
#include "map/PathPainter.h"
#include "map/PathReadout.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "platform/TextLineFile.h"
#include "spots/SpotLine.h"
#include "spots/SpotRun.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <unordered_map>

namespace kovrim {

namespace {

platform::TextLineFile::Options listOptions(SpotFileLayout& layout)
{
    // As the spot list loads a file: UTF-8 text, each line's head shown to the
    // layout so that every row is read under the export header above it.
    platform::TextLineFile::Options options;
    options.decoding = platform::Decoding::Utf8;
    options.headBytes = qsizetype(MaxSourceLineBytes);
    options.visitLine = [&layout](qsizetype line, QByteArrayView head) {
        layout.noteLine(std::size_t(line), std::string_view(head.data(), std::size_t(head.size())));
    };
    return options;
}

void dropUnendedFetchLine(platform::TextLineFile& lines)
{
    // A fetched file is only ever written in whole lines: a part of one at its end
    // is what a fetch killed mid-write left, and the list shows no such line.
    if (lines.lastLineUnended() && lines.count() > 1 && lines.bytes(0) == QByteArrayView(FetchColumns))
        lines.dropLastLine();
}

template <typename T>
T saturated(long long v)
{
    return T(std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

/// A signed decimal integer ("+37", "-3", "0"), nullopt for any other text.
std::optional<long long> integerOf(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    long long v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

/// Each distinct text once; an id is its place in the list.
class TextPool {
public:
    explicit TextPool(std::vector<std::string>& texts) : texts_(texts) {}
    std::uint32_t intern(const std::string& text)
    {
        const auto [it, added] = ids_.try_emplace(text, std::uint32_t(texts_.size()));
        if (added)
            texts_.push_back(text);
        return it->second;
    }

private:
    std::vector<std::string>& texts_;
    std::unordered_map<std::string, std::uint32_t> ids_;
};

/// Reads line `index` of a spot file as the spot list gives it to the batch and
/// as the batch reads it, into `fields`; the reading's form is nullopt for a line
/// the batch passes over as too short or not a spot.
struct ReadLine {
    std::optional<SpotLineForm> form;
    std::optional<std::int64_t> seconds;
};
ReadLine readSpotLine(const SpotFileLines& file, qsizetype index, SpotFields& fields)
{
    SpotLineReading reading = file.layout.read(std::size_t(index), file.lines->textHead(index, MaxSourceLineBytes));
    if (reading.form == SpotLineForm::Listing)
        reading.row.resize(CutWholeCharacters(reading.row, MaxShortText).size());
    const std::string line = UpperAscii(reading.row);
    if (line.size() < MinSpotLineLength || !SplitSpotLine(line, fields))
        return {};
    return {reading.form, reading.seconds};
}

} // namespace

SpotFileLines SpotFileLines::open(const QString& fileName)
{
    SpotFileLines file;
    file.lines = platform::TextLineFile::open(fileName, listOptions(file.layout));
    dropUnendedFetchLine(*file.lines);
    return file;
}

SpotFileLines SpotFileLines::fromBytes(QByteArray bytes)
{
    SpotFileLines file;
    file.lines = platform::TextLineFile::fromBytes(std::move(bytes), listOptions(file.layout));
    dropUnendedFetchLine(*file.lines);
    return file;
}

std::int16_t BandCode(std::string_view freqMHz)
{
    const std::size_t point = freqMHz.find('.');
    const std::string_view whole = freqMHz.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : freqMHz.substr(point + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !digits(whole) || !digits(fraction))
        return NoBand;
    long mhz = 0;
    for (char c : whole) {
        mhz = mhz * 10 + (c - '0');
        if (mhz > std::numeric_limits<std::int16_t>::max())
            return NoBand;
    }
    if (mhz > 0)
        return std::int16_t(mhz);
    // Below 1 MHz the database tells LF (136 kHz) from MF (472 kHz): both round
    // down to 0 MHz, so the first decimal decides.
    return !fraction.empty() && fraction.front() >= '3' ? 0 : -1;
}

SpotTable SpotTable::build(std::span<const Source> sources, const Settings& settings)
{
    bool seen[4] = {};
    for (const Source& source : sources) {
        if (source.number < 1 || source.number > 3 || seen[source.number])
            throw std::invalid_argument("spot file numbers are 1, 2 and 3, each at most once");
        seen[source.number] = true;
    }

    // What a batch reads once before its first line (SpotRun's line context).
    const std::string home = UpperAscii(settings.homeText.toStdString());
    long double latMe = 0, lonMe = 0;
    GridToLatLon(home, latMe, lonMe);
    const int minKm = platform::textToInt(settings.minimumKmText);
    const std::string_view homeSix = std::string_view(home).substr(0, 6);
    // A line whose bytes do not hold home's six characters cannot have a grid
    // starting with them, whatever form it is read in: it is passed over unread,
    // as the batch passes it over, when they are letters and digits only.
    const bool plain = !homeSix.empty() && std::all_of(homeSix.begin(), homeSix.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });

    SpotTable table;
    table.sources_.assign(sources.begin(), sources.end());
    table.homeSix_ = std::string(homeSix);
    table.latMe_ = latMe;
    table.lonMe_ = lonMe;
    table.mapRadiusKm_ = settings.mapRadiusKm;
    TextPool pool(table.texts_);
    // The map's own solver, remembering stations as it does in a batch: the end
    // pixel is the one the batch draws to.
    PathReadout readout;
    readout.setRemembering(true);
    SpotFields fields;
    std::string target;
    QByteArray scratch;
    bool bandSeen[1 << 16] = {};

    // The lines that may hold a spot of home are found first, so that the rows
    // are allocated once at (about) their final size: growing a vector of ten
    // million rows by doubling would hold half again as much memory at its peak.
    std::vector<std::vector<std::uint32_t>> candidates(sources.size());
    std::size_t candidateCount = 0;
    for (std::size_t f = 0; f < sources.size(); ++f) {
        const platform::TextLineFile& lines = *sources[f].file->lines;
        table.counts_.linesRead += std::uint64_t(lines.count());
        for (qsizetype index = 0; index < lines.count(); ++index) {
            if (plain) {
                const QByteArrayView head = lines.head(index, qsizetype(MaxSourceLineBytes) + 8, scratch);
                if (!ContainsCaseBlind(std::string_view(head.data(), std::size_t(head.size())), homeSix))
                    continue;
            }
            candidates[f].push_back(std::uint32_t(index));
        }
        candidateCount += candidates[f].size();
    }
    table.rows_.reserve(candidateCount);

    for (std::size_t f = 0; f < sources.size(); ++f) {
        const Source& source = sources[f];
        const std::vector<std::uint32_t> lineNumbers = std::move(candidates[f]);
        for (const std::uint32_t line : lineNumbers) {
            const qsizetype index = qsizetype(line);
            const ReadLine reading = readSpotLine(*source.file, index, fields);
            if (!reading.form)
                continue;
            int distKm = 0;
            try {
                distKm = platform::textToInt(std::string_view(fields.DistKm));
            } catch (const platform::PlatformError&) {
                ++table.counts_.damaged;
                continue;
            }
            if (distKm < minKm)
                continue;
            const HomePart part = HomePartIn(fields, homeSix, target);
            if (part == HomePart::None)
                continue;
            long double latDx = 0, lonDx = 0;
            if (!GridToLatLon(target, latDx, lonDx))
                continue;
            int snr = 0;
            try {
                snr = platform::textToInt(std::string_view(fields.SnrDb));
            } catch (const platform::PlatformError&) {
                ++table.counts_.damaged;
                continue;
            }

            const PathSolution& path = readout.solve(latMe, lonMe, latDx, lonDx);
            const PixelPoint end = readout.project(path.gc.distanceKm, path.gc.alpha, settings.mapRadiusKm);

            SpotRow row{};
            const auto seconds = reading.seconds ? reading.seconds : UtcSeconds(fields.Date, fields.Time);
            row.time = seconds ? *seconds : SpotRow::NoTime;
            row.txCall = pool.intern(fields.TxCall);
            row.txGrid = pool.intern(fields.TxGrid);
            row.rxCall = pool.intern(fields.RxCall);
            row.rxGrid = pool.intern(fields.RxGrid);
            row.line = std::uint32_t(index);
            row.distanceKm = distKm;
            row.endX = end.x;
            row.endY = end.y;
            row.snrDb = saturated<std::int16_t>(snr);
            row.band = BandCode(fields.FreqMHz);
            const auto dbm = fields.PowerDbm.empty() ? std::nullopt : integerOf(fields.PowerDbm);
            row.powerDbm = dbm ? saturated<std::int8_t>(std::max(*dbm, -127LL)) : SpotRow::NoPower;
            const auto drift = integerOf(fields.Drift);
            row.drift = drift ? saturated<std::int8_t>(std::max(*drift, -127LL)) : SpotRow::NoDrift;
            row.weight = std::uint8_t(PathPenForWeight(MapCanvas::WeightForSnr(snr)).weight);
            row.file = std::uint8_t(source.number);
            row.txMark = part == HomePart::Receives;
            table.rows_.push_back(row);
            bandSeen[std::uint16_t(row.band)] = true;
        }
    }

    std::sort(table.rows_.begin(), table.rows_.end(), [](const SpotRow& a, const SpotRow& b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.file != b.file)
            return a.file < b.file;
        return a.line < b.line;
    });
    // Lines holding home's text that are no spot of it (a call, a grid under "km
    // min") are few; only when many were left out is the room given back, at the
    // cost of a copy.
    if (table.rows_.capacity() - table.rows_.size() > table.rows_.size() / 4)
        table.rows_.shrink_to_fit();
    for (int band = std::numeric_limits<std::int16_t>::min(); band <= std::numeric_limits<std::int16_t>::max(); ++band)
        if (bandSeen[std::uint16_t(std::int16_t(band))])
            table.bands_.push_back(std::int16_t(band));
    return table;
}

void SpotTable::appendTarget(const SpotRow& row, std::string& out) const
{
    // The other station, as HomePartIn names it.
    if (row.txMark)
        out.append(text(row.txGrid)).append(" ").append(text(row.txCall)).append(" Tx");
    else
        out.append(text(row.rxGrid)).append(" ").append(text(row.rxCall));
}

QString SpotTable::target(const SpotRow& row) const
{
    std::string target;
    appendTarget(row, target);
    return QString::fromStdString(target);
}

QString SpotTable::label(const SpotRow& row) const
{
    // Read again from the file, as the batch reads it, rather than kept: a label
    // is wanted for a few markers only, and would double the table.
    const auto source = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.number == row.file; });
    if (source == sources_.end())
        return {};
    SpotFields fields;
    if (!readSpotLine(*source->file, qsizetype(row.line), fields).form)
        return {};
    std::string target, legend;
    if (HomePartIn(fields, homeSix_, target) == HomePart::None)
        return {};
    long double latDx = 0, lonDx = 0;
    GridToLatLon(target, latDx, lonDx);
    SpotLegend(fields, target, legend);
    PathReadout readout;
    return ArrowLabel(QString::fromStdString(legend), readout.solve(latMe_, lonMe_, latDx, lonDx));
}

std::size_t SpotTable::bytes() const
{
    std::size_t total = rows_.capacity() * sizeof(SpotRow) + texts_.capacity() * sizeof(std::string);
    for (const std::string& text : texts_)
        if (text.capacity() > std::string().capacity()) // held outside the string object itself
            total += text.capacity() + 1;
    return total;
}

std::span<const SpotRow> SpotTable::window(std::int64_t from, std::int64_t to) const
{
    if (from >= to)
        return {};
    auto before = [](const SpotRow& row, std::int64_t t) { return row.time < t; };
    const auto first = std::lower_bound(rows_.begin(), rows_.end(), from, before);
    const auto last = std::lower_bound(first, rows_.end(), to, before);
    return std::span<const SpotRow>(rows_).subspan(std::size_t(first - rows_.begin()), std::size_t(last - first));
}

std::vector<const SpotRow*> SpotTable::windowInFileOrder(std::int64_t from, std::int64_t to) const
{
    std::vector<const SpotRow*> spots;
    for (const SpotRow& row : window(from, to))
        spots.push_back(&row);
    std::sort(spots.begin(), spots.end(), [](const SpotRow* a, const SpotRow* b) {
        return a->file != b->file ? a->file < b->file : a->line < b->line;
    });
    return spots;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SpotTable::span() const
{
    // Spots without a readable time sort first and lie in no window.
    const auto first = std::find_if(rows_.begin(), rows_.end(), [](const SpotRow& r) { return r.time != SpotRow::NoTime; });
    if (first == rows_.end())
        return std::nullopt;
    return std::make_pair(first->time, rows_.back().time);
}

} // namespace kovrim
