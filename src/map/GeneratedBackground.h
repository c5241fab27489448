#pragma once
// Backgrounds that are missing are drawn instead of shown blank: when the picture
// named after a six-character home locator and a map radius is not in the working
// folder, the map around that locator is generated and saved under the name, so
// that the next start finds it. A picture the user supplied is always used as it is.

#include <QImage>
#include <QString>

#include <optional>

namespace kovrim {

/// The map radius (km) a background suffix stands for: "20k.png" 20000,
/// "10k.png" 10000, "3k.png" 3000, "1k.png" 1000; 0 for any other text.
long double RadiusForBackgroundSuffix(const QString& suffix);

struct GeoPosition {
    long double latDeg = 0; ///< degrees north
    long double lonDeg = 0; ///< degrees east
};

/// The south-west corner of the locator square (the position every path starts
/// from) when `locatorPart` is exactly six characters that decode as a locator,
/// with no blank among them; nothing otherwise ("JN78 H", "JN78CZ", "JN78C").
std::optional<GeoPosition> SixCharacterLocatorPosition(const QString& locatorPart);

/// For loading the background named `locatorPart` + `suffix`: when the locator part
/// is six valid locator characters, the suffix one of the four and no file of that
/// name exists in the current folder, draws the map around the locator, saves it
/// under that name and returns it. A folder that cannot be written to is no
/// failure: the map is returned all the same, and nothing is reported.
/// Otherwise returns nothing, and the caller loads the file (or the fallback).
std::optional<QImage> GenerateMissingBackground(const QString& locatorPart, const QString& suffix);

} // namespace kovrim
