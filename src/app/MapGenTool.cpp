// kovrim-mapgen LOCATOR [--radius KM] [--out DIR]
//
// Draws the map backgrounds of a home locator, the same pictures Kovrim draws for
// itself when one is missing, for users who want to prepare or look at them: all
// four radii, or the one given, named as Kovrim looks for them (JO31LE20k.png,
// JO31LE10k.png, JO31LE3k.png, JO31LE1k.png) and written to DIR (default: the
// current folder), replacing files of the same name.

#include "geodesy/Locator.h"
#include "map/GeneratedBackground.h"
#include "map/MapGenerator.h"
#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <optional>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

const char* const Usage = "usage: kovrim-mapgen LOCATOR [--radius 20000|10000|3000|1000] [--out DIR]";
const char* const Suffixes[] = {"20k.png", "10k.png", "3k.png", "1k.png"};

int usageError(const QString& message)
{
    err() << message << Qt::endl << Usage << Qt::endl;
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    kovrim::platform::ignoreFileSizeSignal();
    kovrim::platform::drawWithoutScreen();
    QGuiApplication app(argc, argv);

    QString locatorText;
    std::optional<QString> radiusText; // all four maps when not given
    QString outDir = QStringLiteral(".");
    bool haveLocator = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out() << Usage << Qt::endl;
            return 0;
        }
        if (arg == QLatin1String("--radius") || arg == QLatin1String("--out")) {
            if (i + 1 == args.size())
                return usageError(arg + QStringLiteral(" needs a value"));
            if (arg == QLatin1String("--radius"))
                radiusText = args.at(++i);
            else
                outDir = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option ") + arg);
        } else if (!haveLocator) {
            locatorText = arg;
            haveLocator = true;
        } else {
            return usageError(QStringLiteral("one locator only"));
        }
    }
    if (!haveLocator)
        return usageError(QStringLiteral("no locator given"));

    // The locator part of the names, as the main window forms it from the home text.
    const QString locator =
        QString::fromStdString(kovrim::UpperAscii(locatorText.toUtf8().left(6).toStdString()));
    const std::optional<kovrim::GeoPosition> home = kovrim::SixCharacterLocatorPosition(locator);
    if (!home)
        return usageError(QStringLiteral("\"%1\" does not begin with six locator characters, e.g. JO31LE").arg(locatorText));

    QStringList suffixes;
    for (const char* suffix : Suffixes)
        if (!radiusText || QString::number(int(kovrim::RadiusForBackgroundSuffix(QLatin1String(suffix)))) == *radiusText)
            suffixes << QLatin1String(suffix);
    // An empty value is a radius given wrong, not a radius left out.
    if (suffixes.isEmpty())
        return usageError(QStringLiteral("the radius must be 20000, 10000, 3000 or 1000 km, not \"%1\"").arg(*radiusText));

    if (!QDir().mkpath(outDir)) {
        err() << "cannot create folder: " << outDir << Qt::endl;
        return 1;
    }
    const QDir dir(outDir);
    for (const QString& suffix : suffixes) {
        const QString path = dir.filePath(locator + suffix);
        try {
            const QImage map = kovrim::GenerateMap(home->latDeg, home->lonDeg, kovrim::RadiusForBackgroundSuffix(suffix));
            kovrim::platform::savePicturePng(map, path);
        } catch (const kovrim::platform::PlatformError& e) {
            err() << e.message() << Qt::endl;
            return 1;
        }
        out() << "wrote " << QDir::toNativeSeparators(path) << Qt::endl;
    }
    return 0;
}
