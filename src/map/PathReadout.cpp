#include "PathReadout.h"

#include "geodesy/Constants.h"
#include "geodesy/ShortText.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <cfloat>
#include <cstring>

namespace kovrim {

namespace {

// The bytes of a long double that carry its value: the 80-bit extended format
// leaves the rest of its storage undefined.
constexpr std::size_t ValueBytes = LDBL_MANT_DIG == 64 ? 10 : sizeof(long double);

bool sameValue(long double a, long double b) { return std::memcmp(&a, &b, ValueBytes) == 0; }

// Solutions kept at most; a batch of that many different stations starts over.
constexpr std::size_t MaxRemembered = 1 << 16;
// Lookups after which a batch decides anew whether to keep what it solves, and
// how many of the solutions not kept one is kept all the same.
constexpr unsigned DecisionLookups = 4096;
constexpr unsigned SampleEvery = 16;

} // namespace

QString DegreesText(long double radians) { return platform::fixed(radians / DegToRad, 2); }

namespace {

QString azimuthText(long double radians, QChar separator)
{
    QString text;
    text.reserve(16);
    text += QStringLiteral("α=");
    platform::appendFixed(text, radians / DegToRad, 2, separator);
    text += QChar(u'°');
    return text;
}

QString distanceText(long double km, QChar separator)
{
    QString text;
    text.reserve(16);
    platform::appendFixed(text, km, 0, separator);
    text += QLatin1String(" km");
    return text;
}

} // namespace

QString AzimuthText(long double radians) { return azimuthText(radians, platform::decimalSeparator()); }

bool FitsInBytes(QStringView text, std::size_t maxBytes)
{
    if (std::size_t(text.size()) * 3 <= maxBytes)
        return true;
    if (std::size_t(text.size()) > maxBytes)
        return false;
    std::size_t most = 0;
    for (QChar c : text)
        most += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
    return most <= maxBytes;
}

QString ArrowLabel(const QString& legend, const PathSolution& path)
{
    QString label;
    label.reserve(legend.size() + 3 + path.alphaText.size() + path.distText.size());
    label += legend;
    label += QLatin1String("\r\n");
    label += path.alphaText;
    label += QLatin1Char(' ');
    label += path.distText;
    return FitsInBytes(label, MaxShortText) ? label : platform::cutToBytes(label, MaxShortText);
}

std::size_t PathReadout::KeyHash::operator()(const Key& k) const noexcept
{
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::uint64_t w : k.words) {
        h ^= w + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9u;
    }
    return std::size_t(h ^ (h >> 31));
}

PathReadout::Key PathReadout::keyOf(long double latMe, long double lonMe, long double latDx, long double lonDx)
{
    static_assert(4 * ValueBytes <= sizeof(Key::words));
    Key key;
    auto* out = reinterpret_cast<unsigned char*>(key.words);
    for (long double v : {latMe, lonMe, latDx, lonDx}) {
        std::memcpy(out, &v, ValueBytes);
        out += ValueBytes;
    }
    return key;
}

PathSolution PathReadout::solveAfresh(long double latMe, long double lonMe, long double latDx, long double lonDx)
{
    // A batch has one home: its sines and cosines are taken once, and the
    // separator of the texts is the one in force when the batch began.
    if (!home_ || !sameValue(home_->latMe, latMe) || !sameValue(home_->lonMe, lonMe)) {
        home_ = PrepareGreatCircleHome(latMe, lonMe);
        longitudes_.clear();
    }
    const QChar separator = remembering_ ? separator_ : platform::decimalSeparator();
    PathSolution path;
    path.gc = SolveGreatCircle(*home_, stationTerms(latDx, lonDx));
    path.alphaText = azimuthText(path.gc.alpha, separator);
    path.distText = distanceText(path.gc.distanceKm, separator);
    return path;
}

PathReadout::ValueKey PathReadout::valueKeyOf(long double v)
{
    static_assert(ValueBytes <= sizeof(ValueKey::words));
    ValueKey key;
    std::memcpy(key.words, &v, ValueBytes);
    return key;
}

std::size_t PathReadout::ValueKeyHash::operator()(const ValueKey& k) const noexcept
{
    std::uint64_t h = (k.words[0] ^ (k.words[1] * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
    return std::size_t(h ^ (h >> 29));
}

GreatCircleStation PathReadout::stationTerms(long double latDx, long double lonDx)
{
    // Kept without end for a map's life would be unbounded for stations given
    // by coordinates: beyond a limit the terms are worked out anew.
    if (latitudes_.size() >= MaxRemembered)
        latitudes_.clear();
    if (longitudes_.size() >= MaxRemembered)
        longitudes_.clear();
    auto lat = latitudes_.try_emplace(valueKeyOf(latDx));
    if (lat.second)
        lat.first->second = StationLatitudeTerms(latDx);
    auto lon = longitudes_.try_emplace(valueKeyOf(lonDx));
    if (lon.second)
        lon.first->second = StationLongitudeTerm(*home_, lonDx);
    return {latDx, lonDx, lat.first->second.cosPhi, lat.first->second.sinPhi, lon.first->second};
}

void PathReadout::setRemembering(bool on)
{
    if (on == remembering_)
        return;
    remembering_ = on;
    separator_ = platform::decimalSeparator();
    keeping_ = true;
    hits_ = lookups_ = skipped_ = 0;
    last_ = nullptr;
    solved_.clear();
    if (on) {
        solved_.reserve(4096);
    } else {
        solved_ = {}; // give the memory back
        latitudes_ = {};
        longitudes_ = {};
    }
}

const PathSolution& PathReadout::solve(long double latMe, long double lonMe, long double latDx, long double lonDx)
{
    if (!remembering_) {
        scratch_ = Entry{solveAfresh(latMe, lonMe, latDx, lonDx), std::nullopt, 0};
        last_ = &scratch_;
        return scratch_.path;
    }
    const Key key = keyOf(latMe, lonMe, latDx, lonDx);
    auto it = solved_.find(key);
    const bool found = it != solved_.end();
    // A batch in which stations seldom come again (every spot a new one) would
    // only fill memory: while few are found again, only one in so many is kept,
    // enough to notice when they start coming again.
    hits_ += found ? 1 : 0;
    if (++lookups_ == DecisionLookups) {
        keeping_ = hits_ * 8 >= lookups_;
        hits_ = lookups_ = 0;
    }
    if (!found) {
        if (!keeping_ && ++skipped_ % SampleEvery != 0) {
            scratch_ = Entry{solveAfresh(latMe, lonMe, latDx, lonDx), std::nullopt, 0};
            last_ = &scratch_;
            return scratch_.path;
        }
        if (solved_.size() >= MaxRemembered)
            solved_.clear();
        it = solved_.emplace(key, Entry{solveAfresh(latMe, lonMe, latDx, lonDx), std::nullopt, 0}).first;
    }
    last_ = &it->second;
    return last_->path;
}

PixelPoint PathReadout::project(long double distanceKm, long double azimuth, long double mapRadiusKm)
{
    Entry* e = last_;
    if (!e || !sameValue(e->path.gc.distanceKm, distanceKm) || !sameValue(e->path.gc.alpha, azimuth))
        return ProjectToFullMap(distanceKm, azimuth, mapRadiusKm);
    if (!e->end || !sameValue(e->endRadiusKm, mapRadiusKm)) {
        e->end = ProjectToFullMap(distanceKm, azimuth, mapRadiusKm);
        e->endRadiusKm = mapRadiusKm;
    }
    return *e->end;
}

} // namespace kovrim
