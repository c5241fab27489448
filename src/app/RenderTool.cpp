// kovrim-render HOME --spots FILE... [--from T] [--to T] [--radius KM] [--min-km N]
//               [--bands LIST] [--by-band] [--grayline] [--legend] [--size PX]
//               [--window MIN] [--step MIN] --out FILE.png|FILE.webp
//
// Draws the spots of one to three spot files as the time view draws a frame, for
// scripts and web pages: one window as a PNG picture, or the playback of the span
// as an animated WebP. The background is the home's, loaded from the current
// folder as the program loads it (drawn and saved there when missing). A mistake
// on the command line gives the usage and exit code 2; a file that cannot be read
// or written, exit code 1. On success it says what it wrote, on standard output.

#include "geodesy/Constants.h"
#include "geodesy/Locator.h"
#include "map/GeneratedBackground.h"
#include "map/MapCanvas.h"
#include "platform/Boxes.h"
#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"
#include "platform/TextLineFile.h"
#include "timeview/BandPalette.h"
#include "timeview/FrameAnimation.h"
#include "timeview/FrameRenderer.h"
#include "timeview/SpotTable.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The usage states the same bounds the parsing below enforces: 16 to 4096 pixels, the four radii,
// and the defaults of the constants that follow.
const char* const Usage =
    "usage: kovrim-render HOME --spots FILE... [--from T] [--to T] [--radius KM] [--min-km N]\n"
    "                     [--bands LIST] [--by-band] [--grayline] [--legend] [--size PX]\n"
    "                     [--window MIN] [--step MIN] --out FILE.png|FILE.webp\n"
    "  HOME            the home locator, at least 6 characters (JO31LE); the map background is\n"
    "                  JO31LE20k.png etc. in the current folder, drawn and saved there when missing\n"
    "  --spots FILE... one to three spot files, drawn in the colours of files 1, 2 and 3\n"
    "  --from, --to T  the spots from T up to (not including) T, in UTC: YYYY-MM-DD HH:MM or\n"
    "                  YYYY-MM-DDTHH:MM[:SS][Z] (default: from the first spot to just after the last)\n"
    "  --radius KM     the map radius: 20000 (default), 10000, 3000 or 1000\n"
    "  --min-km N      leave out spots shorter than N km (default: the radius's 1000, 500, 150, 50)\n"
    "  --bands LIST    draw only these bands, e.g. 20m,40m or 630m,2200m (20 alone is 20 m too)\n"
    "  --by-band       colour the paths by band, with a key of the bands, not by file\n"
    "  --grayline      shade night and twilight for the window's end\n"
    "  --legend        write \"grid call\" beside each end\n"
    "  --size PX       the picture's width and height, 16 to 4096 (default 1158, the full map)\n"
    "  --window MIN    .webp: the minutes each frame looks back, 0 for all so far (default 60)\n"
    "  --step MIN      .webp: the minutes from frame to frame (default 10); each frame shows 0.5 s\n"
    "  --out FILE      a .png picture of the window, or a .webp animation of it played in steps\n";

// Used only for .webp output; a .png is one window from --from to --to.
constexpr int DefaultWindowMinutes = 60;
constexpr int DefaultStepMinutes = 10;
// How long each animation frame shows, the 0.5 s the usage states.
constexpr int FrameMs = 500;
// Inclusive bounds for --size, checked through parseInt.
constexpr int MinSize = 16;
constexpr int MaxSize = 4096;

QTextStream& out()
{
    // One stream per process, built on first use; failure and usageError flush it themselves.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// For command-line mistakes: message, usage, exit code 2.
int usageError(const QString& message)
{
    err() << "kovrim-render: " << message << "\n" << Usage;
    err().flush();
    return 2;
}

// For run-time failures such as unreadable spot files, an unloadable background or an unwritable
// output: the message alone and exit code 1.
int failure(const QString& message)
{
    err() << "kovrim-render: " << message << "\n";
    err().flush();
    return 1;
}

/// "2018-03-04 06:00", "2018-03-04T06:00", "2018-03-04T06:00:30Z": UTC seconds.
std::optional<qint64> parseTime(const QString& text)
{
    // Built once; the groups are the date, hours and minutes, an optional ":ss" and an optional Z.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?: |T)(\\d{2}:\\d{2})(:\\d{2})?(Z?)$"));
    const QRegularExpressionMatch match = form.match(text);
    // A blank before the time goes without seconds or Z, as hams write it.
    if (!match.hasMatch() || (text.at(10) == QLatin1Char(' ') && (match.capturedLength(3) || match.capturedLength(4))))
        return std::nullopt;
    // Missing seconds become ":00", so every accepted text reaches fromString in one single
    // format.
    const QString seconds = match.capturedLength(3) ? match.captured(3) : QStringLiteral(":00");
    // The Z is dropped: the time is read as UTC whether or not it is there.
    const QDateTime moment = QDateTime::fromString(match.captured(1) + QLatin1Char('T') + match.captured(2) + seconds,
                                                   QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // fromString refuses what the pattern lets through but the calendar does not, such as
    // 2018-02-30 or 25:00.
    if (!moment.isValid())
        return std::nullopt;
    // Rebuilt from its date and time with the UTC zone, so the fields are taken as UTC and not as
    // the machine's local time.
    return QDateTime(moment.date(), moment.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

/// A whole number from `low` to `high`, nothing else.
std::optional<int> parseInt(const QString& text, int low, int high)
{
    bool ok = false;
    // toInt fails on non-digits and on values beyond int; both bounds are inclusive.
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    kovrim::platform::ignoreFileSizeSignal();
    kovrim::platform::drawWithoutScreen();
    QGuiApplication app(argc, argv);

    QString homeText;
    bool haveHome = false;
    QStringList spotFiles;
    bool haveSpots = false;
    std::optional<qint64> from, to;
    // A --radius that matches none of the four sets this to null and is refused at once, so after
    // the loop it always points at one of them.
    const kovrim::MapRadius* radius = &kovrim::Radius20000;
    std::optional<int> minKm;
    std::optional<QStringList> bandNames;
    kovrim::FrameOptions options;
    // Off unless --grayline is given.
    options.grayline = false;
    int size = kovrim::FullMapSize;
    std::optional<int> windowMinutes, stepMinutes;
    QString outFile;

    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out() << Usage;
            return 0;
        }
        if (arg == QLatin1String("--by-band")) {
            options.byBand = true;
        } else if (arg == QLatin1String("--grayline")) {
            options.grayline = true;
        } else if (arg == QLatin1String("--legend")) {
            options.legend = true;
        } else if (arg == QLatin1String("--spots")) {
            // The files are the words up to the next option.
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                spotFiles << args.at(++i);
            // Only a --spots with no words and no earlier files is refused here; more than three
            // files is caught after the loop.
            if (spotFiles.isEmpty() && !haveSpots)
                return usageError(QStringLiteral("--spots needs one to three spot files"));
            haveSpots = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            // Options outside this list are refused before any word is taken as their value.
            static const QStringList withValue{"--from", "--to", "--radius", "--min-km", "--bands",
                                               "--size", "--window", "--step", "--out"};
            if (!withValue.contains(arg))
                return usageError(QStringLiteral("unknown option ") + arg);
            if (i + 1 >= args.size())
                return usageError(arg + QStringLiteral(" needs a value"));
            const QString value = args.at(++i);
            if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
                const std::optional<qint64> t = parseTime(value);
                if (!t)
                    return usageError(
                        QStringLiteral("%1 takes a UTC time such as 2018-03-04 06:00, not \"%2\"").arg(arg, value));
                (arg == QLatin1String("--from") ? from : to) = t;
            } else if (arg == QLatin1String("--radius")) {
                radius = nullptr;
                // The value must be the exact number text: "3000" matches, "3000km" or "03000" do
                // not.
                for (const kovrim::MapRadius* r :
                     {&kovrim::Radius20000, &kovrim::Radius10000, &kovrim::Radius3000, &kovrim::Radius1000})
                    if (value == QString::number(int(r->km)))
                        radius = r;
                if (!radius)
                    return usageError(
                        QStringLiteral("the radius must be 20000, 10000, 3000 or 1000 km, not \"%1\"").arg(value));
            } else if (arg == QLatin1String("--min-km")) {
                // 0 keeps spots of every length.
                minKm = parseInt(value, 0, 20000);
                if (!minKm)
                    return usageError(QStringLiteral("--min-km takes whole km from 0 to 20000, not \"%1\"").arg(value));
            } else if (arg == QLatin1String("--bands")) {
                // Only split here; each name is trimmed and checked after the loop, so "20m, 40m"
                // works too.
                bandNames = value.split(QLatin1Char(','));
            } else if (arg == QLatin1String("--size")) {
                const std::optional<int> px = parseInt(value, MinSize, MaxSize);
                if (!px)
                    return usageError(
                        QStringLiteral("--size takes %1 to %2 pixels, not \"%3\"").arg(MinSize).arg(MaxSize).arg(value));
                size = *px;
            } else if (arg == QLatin1String("--window") || arg == QLatin1String("--step")) {
                const bool window = arg == QLatin1String("--window");
                // --window may be 0, all spots so far; --step is at least 1 minute; both at most
                // 366 days, 527040 minutes.
                const std::optional<int> minutes = parseInt(value, window ? 0 : 1, 366 * 24 * 60);
                if (!minutes)
                    return usageError(QStringLiteral("%1 takes whole minutes%2, not \"%3\"")
                                          .arg(arg, window ? QStringLiteral(" (0 for all)") : QString(), value));
                (window ? windowMinutes : stepMinutes) = minutes;
            } else {
                // The one option left in the list is --out; its suffix is checked after the loop.
                outFile = value;
            }
        } else if (!haveHome) {
            homeText = arg;
            haveHome = true;
        } else {
            // Words after the first that are not option values land here, such as a second spot
            // file not directly after --spots.
            return usageError(QStringLiteral("one home locator only; spot files go after --spots"));
        }
    }

    if (!haveHome)
        return usageError(QStringLiteral("no home locator given"));
    // The background's name, as the main window forms it from the home text.
    const QString locator = QString::fromStdString(kovrim::UpperAscii(homeText.toUtf8().left(6).toStdString()));
    // Only the first six bytes, uppercased, must be a locator: "jo31le" becomes "JO31LE"; the full
    // home text goes on to the table settings and the background as given.
    if (!kovrim::SixCharacterLocatorPosition(locator))
        return usageError(
            QStringLiteral("\"%1\" does not begin with six locator characters, e.g. JO31LE").arg(homeText));
    if (!haveSpots)
        return usageError(QStringLiteral("no spot files given: --spots FILE..."));
    if (spotFiles.size() > 3)
        return usageError(QStringLiteral("--spots takes one to three spot files, not %1").arg(spotFiles.size()));
    if (outFile.isEmpty())
        return usageError(QStringLiteral("no output file given: --out FILE.png or FILE.webp"));
    // Lowercased, so "map.PNG" and "anim.WebP" are accepted.
    const QString suffix = QFileInfo(outFile).suffix().toLower();
    const bool animation = suffix == QLatin1String("webp");
    if (!animation && suffix != QLatin1String("png"))
        return usageError(QStringLiteral("--out writes a .png picture or a .webp animation, not \"%1\"").arg(outFile));
    // --window and --step only shape an animation, so they are refused for a .png.
    if (!animation && (windowMinutes || stepMinutes))
        return usageError(QStringLiteral("--window and --step go with a .webp animation"));
    // Checked only when both are given; equal times, an empty window, are refused as well.
    if (from && to && *from >= *to)
        return usageError(QStringLiteral("--from must come before --to"));
    std::vector<std::int16_t> shownBands;
    if (bandNames) {
        for (const QString& name : *bandNames) {
            // One name may give several codes; all of them are kept.
            const std::vector<std::int16_t> codes = kovrim::BandCodesOfName(name.trimmed());
            if (codes.empty())
                return usageError(QStringLiteral("\"%1\" is no band; --bands takes names such as 20m,40m,630m")
                                      .arg(name.trimmed()));
            shownBands.insert(shownBands.end(), codes.begin(), codes.end());
        }
    }

    // The boxes the map would show: their text is the tool's error.
    QString boxText;
    // Both handlers keep only the latest text, so a box raised while the background loads becomes
    // the tool's error message instead of a dialog.
    kovrim::platform::setErrorBoxHandler([&boxText](const QString& text) { boxText = text; });
    kovrim::platform::setMessageBoxHandler([&boxText](const QString& text) { boxText = text; });

    try {
        // sources holds addresses of the elements of files, taken only after every file is in, and
        // files is not touched afterwards; it stays in scope as long as table and renderer.
        std::vector<kovrim::SpotFileLines> files;
        files.reserve(std::size_t(spotFiles.size()));
        for (const QString& name : spotFiles)
            files.push_back(kovrim::SpotFileLines::open(name));
        std::vector<kovrim::SpotTable::Source> sources;
        for (std::size_t n = 0; n < files.size(); ++n)
            sources.push_back({&files[n], int(n) + 1});
        kovrim::SpotTable::Settings settings;
        settings.homeText = homeText;
        // An explicit --min-km wins; otherwise the radius's own minimum text is used.
        settings.minimumKmText = minKm ? QString::number(*minKm) : QString::fromLatin1(radius->minKm);
        settings.mapRadiusKm = radius->km;
        const kovrim::SpotTable table = kovrim::SpotTable::build(sources, settings);

        // Every band not asked for is left out, the spots without a band among them.
        for (const std::int16_t band : table.bands())
            if (bandNames && std::find(shownBands.begin(), shownBands.end(), band) == shownBands.end())
                options.hiddenBands.push_back(band);

        const std::optional<std::pair<std::int64_t, std::int64_t>> span = table.span();
        // span is read below only when --from or --to is missing, and this check makes sure it
        // exists then; with both given, a table without timed spots still gives a map.
        if (!span && !(from && to))
            return failure(QStringLiteral("the spot files hold no spot of %1 with a time; give --from and --to to "
                                          "draw the map without spots")
                               .arg(locator));
        const std::int64_t first = from ? *from : span->first;
        // The end is exclusive, so one second is added to take in the last spot: a span of 1000 to
        // 5000 draws from 1000 up to 5001.
        const std::int64_t end = to ? *to : span->second + 1;
        // Both given were checked before; here one of them comes from the span, so the message
        // names the given one: a --from at or past the last spot plus one, or a --to at or before
        // the first spot.
        if (first >= end)
            return usageError(from ? QStringLiteral("--from comes after the last spot; give --to as well")
                                   : QStringLiteral("--to comes before the first spot; give --from as well"));

        kovrim::MapCanvas canvas;
        // Loading can raise a box and still return true, so the box text is checked too and
        // preferred over the general message.
        if (!canvas.loadBackground(homeText, QString::fromLatin1(radius->suffix)) || !boxText.isEmpty())
            return failure(boxText.isEmpty() ? QStringLiteral("the map background cannot be loaded") : boxText);
        kovrim::FrameRenderer renderer(table, canvas.fullMap(), canvas.brushColor());

        if (animation) {
            kovrim::AnimationSpan playback;
            playback.from = first;
            playback.to = end;
            // Minutes become seconds; a window of 0 stays 0, which the usage gives as all spots so
            // far.
            playback.window = 60LL * windowMinutes.value_or(DefaultWindowMinutes);
            playback.step = 60LL * stepMinutes.value_or(DefaultStepMinutes);
            kovrim::AnimationSave save;
            save.size = size;
            save.frameMs = FrameMs;
            kovrim::SaveFrameAnimation(renderer, options, playback, save, outFile);
            out() << "wrote " << QDir::toNativeSeparators(outFile) << ": " << playback.frameCount() << " frames\n";
        } else {
            // A single frame covering first up to end.
            const kovrim::Frame frame = renderer.render(first, end, options);
            kovrim::SaveFramePicture(frame, options.byBand, size, outFile);
            // "1 spot", otherwise "spots", 0 included.
            out() << "wrote " << QDir::toNativeSeparators(outFile) << ": " << frame.spotCount
                  << (frame.spotCount == 1 ? " spot\n" : " spots\n");
        }
    } catch (const kovrim::platform::PlatformError& e) {
        // The three catches cover reading the spot files, building the table, loading the
        // background, drawing and saving; each ends with exit code 1 and no usage.
        return failure(e.message());
    } catch (const std::invalid_argument& e) {
        return failure(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        return failure(QStringLiteral("out of memory"));
    }
    // The "wrote" line reaches standard output before the tool returns.
    out().flush();
    return 0;
}
