/*
 * Maps the spot database's band codes to colours and names, and names back to codes, using two
 * fixed tables: coloured bands and named bands without a colour. Lookups scan the tables linearly
 * by code. Name lookups lower-case and strip blanks from both sides before comparing.
 */
#include "BandPalette.h"

#include "SpotTable.h"

#include <algorithm>
#include <array>

namespace kovrim {

namespace {

struct BandEntry {
    std::int16_t code; ///< MHz rounded down; 0 for MF, −1 for LF
    const char* name;
    QRgb colour;
};

// Each code appears once here, so the first hit in entryOf is the only one.
constexpr std::array<BandEntry, 15> Palette{{
    {-1, "2200 m", 0xffff4500},
    {0, "630 m", 0xff1e90ff},
    {1, "160 m", 0xff7cfc00},
    {3, "80 m", 0xffe550e5},
    {5, "60 m", 0xff0000ff},
    {7, "40 m", 0xff4949ff},
    {10, "30 m", 0xff62ff62},
    {14, "20 m", 0xffffc40c},
    {18, "17 m", 0xfff2f261},
    {21, "15 m", 0xffcca166},
    {24, "12 m", 0xffb22222},
    {28, "10 m", 0xffff69b4},
    {50, "6 m", 0xffff0000},
    {70, "4 m", 0xffcc0044},
    {144, "2 m", 0xffff1493},
}};

// Bands the database knows that have no colour of their own, by name.
struct BandNameEntry {
    std::int16_t code;
    const char* name;
};
// Two codes share "70 cm", so the reverse lookup must gather every match rather than stop at the
// first.
constexpr std::array<BandNameEntry, 5> OtherNames{{
    {13, "22 m"},
    {40, "8 m"},
    {432, "70 cm"},
    {430, "70 cm"},
    {1296, "23 cm"},
}};

const BandEntry* entryOf(std::int16_t band)
{
    for (const BandEntry& e : Palette)
        if (e.code == band)
            return &e;
    return nullptr;
}

} // namespace

QRgb BandColour(std::int16_t band)
{
    const BandEntry* e = entryOf(band);
    return e ? e->colour : OtherBandColour;
}

// Tried in order: coloured names, then uncoloured names, then NoBand as "?", then the raw MHz
// figure; 13 gives "22 m" but 11 gives "11 MHz".
QString BandName(std::int16_t band)
{
    if (const BandEntry* e = entryOf(band))
        return QString::fromLatin1(e->name);
    for (const BandNameEntry& e : OtherNames)
        if (e.code == band)
            return QString::fromLatin1(e.name);
    if (band == NoBand)
        return QStringLiteral("?");
    return QStringLiteral("%1 MHz").arg(band);
}

std::vector<std::int16_t> BandCodesOfName(QStringView name)
{
    // Known names lose their blanks too, so "20 m", "20M" and "20m" compare equal.
    QString key = name.toString().toLower();
    key.remove(QLatin1Char(' '));
    if (key == QLatin1String("lf"))
        return {-1};
    if (key == QLatin1String("mf"))
        return {0};
    // A bare number is a wavelength in metres, the way bands are spoken of.
    if (!key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); }))
        key += QLatin1Char('m');
    // A bare "20" has become "20m" and matches the palette's "20 m", giving {14}.
    std::vector<std::int16_t> codes;
    const auto match = [&](std::int16_t code, const char* text) {
        QString known = QString::fromLatin1(text);
        known.remove(QLatin1Char(' '));
        if (known == key && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    };
    for (const BandEntry& e : Palette)
        match(e.code, e.name);
    for (const BandNameEntry& e : OtherNames)
        match(e.code, e.name);
    // Sorting gives "70cm" as {430, 432}, not in table order {432, 430}.
    std::sort(codes.begin(), codes.end());
    return codes;
}

} // namespace kovrim
