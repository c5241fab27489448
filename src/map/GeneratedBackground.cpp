#include "GeneratedBackground.h"

#include "MapGenerator.h"

#include "geodesy/Locator.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"

#include <QFileInfo>

namespace kovrim {

long double RadiusForBackgroundSuffix(const QString& suffix)
{
    if (suffix == QLatin1String("20k.png"))
        return 20000;
    if (suffix == QLatin1String("10k.png"))
        return 10000;
    if (suffix == QLatin1String("3k.png"))
        return 3000;
    if (suffix == QLatin1String("1k.png"))
        return 1000;
    return 0;
}

std::optional<GeoPosition> SixCharacterLocatorPosition(const QString& locatorPart)
{
    const QByteArray bytes = locatorPart.toUtf8();
    // The locator decoder stops at a blank and would take "JN78 H" for JN78.
    if (bytes.size() != 6 || bytes.contains(' '))
        return std::nullopt;
    GeoPosition position;
    if (!GridToLatLon(bytes.toStdString(), position.latDeg, position.lonDeg))
        return std::nullopt;
    return position;
}

std::optional<QImage> GenerateMissingBackground(const QString& locatorPart, const QString& suffix)
{
    const long double radiusKm = RadiusForBackgroundSuffix(suffix);
    if (radiusKm <= 0)
        return std::nullopt;
    const std::optional<GeoPosition> home = SixCharacterLocatorPosition(locatorPart);
    if (!home)
        return std::nullopt;
    const QString fileName = locatorPart + suffix;
    if (QFileInfo::exists(fileName))
        return std::nullopt;

    QImage map = GenerateMap(home->latDeg, home->lonDeg, radiusKm);
    try {
        platform::savePicturePng(map, fileName);
    } catch (const platform::PlatformError&) {
        // A read-only folder: show the map anyway; it is drawn again next time.
    }
    return map;
}

} // namespace kovrim
