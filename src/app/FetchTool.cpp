// kovrim-fetch HOME [--hours N | --from T --to T] [--band B]
//              [--direction both|heard|heard-by] [--limit N] [--server URL] [--ca-file FILE]
//              [--out FILE] [--watch [--every MINUTES]]
//
// Fetches from the spot database the spots of a time window (UTC) in which the
// home station took part, as the rows of a query export that Kovrim reads, and
// writes them to FILE (the previous FILE kept as FILE.bak) or to standard output.
// With --watch it keeps polling into FILE until stopped (SIGINT or SIGTERM),
// appending the spots that are new, and says after each poll how it went.
// For scripts and cron: nothing but the rows goes to standard output; what went
// wrong goes to standard error, with exit code 1; a mistake on the command line
// gives the usage and exit code 2.

#include "fetch/SpotFetch.h"
#include "fetch/SpotWatch.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimeZone>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The usage text ends in a newline, so usageError and --help print it without adding one; the hour
// range it states, 1 to 24 * 366 = 8784, is the one main enforces.
const char* const Usage =
    "usage: kovrim-fetch HOME [--hours N | --from T --to T] [--band B] [--direction both|heard|heard-by]\n"
    "                    [--limit N] [--server URL] [--ca-file FILE] [--out FILE]\n"
    "                    [--watch [--every MINUTES]]\n"
    "  HOME            the home locator, 4 or 6 characters (JO31, JO31LE)\n"
    "  --hours N       the last N hours (default 1)\n"
    "  --from, --to T  a window in UTC: YYYY-MM-DD hh:mm[:ss], YYYY-MM-DDThh:mm[:ss] or seconds since 1970\n"
    "  --band B        one band: LF, MF, 160m, 80m, 60m, 40m, 30m, 20m, 17m, 15m, 12m, 10m, 6m, 4m, 2m,\n"
    "                  70cm, 23cm (default: all)\n"
    "  --direction D   both (default), heard (spots home received), heard-by (home heard by others)\n"
    "  --limit N       at most N rows (default 200000)\n"
    "  --server URL    the spot database (default https://db1.wspr.live/); an http:// address works too\n"
    "  --ca-file FILE  also trust the CAs of this PEM file (a company's TLS proxy, say)\n"
    "  --out FILE      write FILE, keeping the previous one as FILE.bak (default: standard output)\n"
    "  --watch         keep fetching into FILE (--out) until stopped, appending only new spots; each\n"
    "                  poll asks from 30 minutes before the newest spot FILE holds; the first, into a\n"
    "                  file without spots, asks for --hours or from --from\n"
    "  --every M       minutes between polls with --watch (default 4, at least 2: the spot database\n"
    "                  is shared by all its users)\n";

QTextStream& err()
{
    // One stream for the whole process, built on first use; callers flush it themselves wherever a
    // line must appear before the tool waits or exits.
    static QTextStream stream(stderr);
    return stream;
}

// Every command-line mistake ends here: the tool's name and the message, then the full usage, and
// exit code 2, which main and watch return unchanged.
int usageError(const QString& message)
{
    err() << "kovrim-fetch: " << message << "\n" << Usage;
    err().flush();
    return 2;
}

std::optional<qint64> parseTime(const QString& text)
{
    // A plain integer is taken as seconds since 1970 before any date format is tried, so
    // "1700000000" never reaches the formats; a negative integer is refused rather than tried as a
    // date.
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
        // fromString reads the text as local time; setTimeZone then keeps the same date and clock
        // fields but marks them UTC, so "2026-12-17 09:00" stands for 09:00 UTC whatever the
        // machine's zone.
        QDateTime moment = QDateTime::fromString(text, QString::fromLatin1(format));
        if (moment.isValid()) {
            moment.setTimeZone(QTimeZone::utc());
            return moment.toSecsSinceEpoch();
        }
    }
    // Text that is neither a number nor one of the four formats, such as a date without a time,
    // gives no value, which main turns into a usage error.
    return std::nullopt;
}

/// The rows to standard output, as they come.
class StandardOutput : public kovrim::FetchOutput {
public:
    void write(const char* data, std::size_t size) override
    {
        // Anything less than all size bytes written counts as a failure and is thrown as a
        // PlatformError.
        if (std::fwrite(data, 1, size, stdout) != size)
            throw kovrim::platform::PlatformError(QStringLiteral("Unable to write to standard output"));
    }
    void commit() override
    {
        // commit only pushes out what earlier writes left buffered in stdout; a failed flush is
        // reported like a failed write.
        if (std::fflush(stdout) != 0)
            throw kovrim::platform::PlatformError(QStringLiteral("Unable to write to standard output"));
    }
};

/// SIGINT and SIGTERM end a watch between polls, or cancel the poll in flight,
/// so the file is left whole; the handler only wakes the event loop.
int stopPipe[2] = {-1, -1};
// The handler only writes one byte to the pipe, because Qt calls must not be made inside a signal
// handler; the pipe's read end becoming readable is what the notifier in watch turns into a stop
// inside the event loop.
void onStopSignal(int)
{
    // The byte's value is never looked at; only its arrival matters.
    const char c = 1;
    (void)!::write(stopPipe[1], &c, 1);
}

int watch(const kovrim::WatchSettings& settings)
{
    // The pipe is made before the handlers are installed, so a signal can never write to
    // descriptor -1; if it cannot be made the watch ends with exit code 1 before anything is
    // fetched.
    if (::pipe(stopPipe) != 0)
        return 1;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    kovrim::SpotWatch watcher;
    // The read end is watched from the event loop, so the stop runs on the main thread, between or
    // during polls, not inside the signal handler.
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &watcher, [&watcher] {
        // The watcher is told to stop before the loop is asked to end, and the code is 0: being
        // stopped by SIGINT or SIGTERM counts as success.
        watcher.stop();
        QCoreApplication::exit(0);
    });
    // After each poll its status line goes to standard error and is flushed at once, so a log that
    // follows the tool sees every poll as it happens.
    QObject::connect(&watcher, &kovrim::SpotWatch::polled, &watcher, [&watcher](const kovrim::WatchPoll&) {
        err() << "kovrim-fetch: " << watcher.status() << "\n";
        err().flush();
    });
    // start answers with an empty text when the watch is running and otherwise with its reason for
    // refusing the settings, reported as a usage error with exit code 2.
    if (const QString refused = watcher.start(settings); !refused.isEmpty())
        return usageError(refused);
    // The loop runs until the stop handler exits it; the code passed to exit is what the tool
    // returns.
    const int code = QCoreApplication::exec();
    // A last status line after the loop, so the state the watch stopped in is on record.
    err() << "kovrim-fetch: " << watcher.status() << "\n";
    err().flush();
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    kovrim::platform::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    kovrim::FetchRequest request;
    kovrim::SpotFetch::Options options;
    QString out;
    bool watching = false;
    std::optional<int> everyMinutes;
    std::optional<int> testPollSeconds;
    std::optional<int> hours;
    std::optional<qint64> from, to;
    bool haveHome = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // --help prints the usage to standard output with exit code 0, but only if it comes before
        // any word the loop rejects.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            QTextStream(stdout) << Usage;
            return 0;
        }
        // --watch is the only option without a value, so it is handled before the branch that
        // takes the next word.
        if (arg == QLatin1String("--watch")) {
            watching = true;
            continue;
        }
        if (arg.startsWith(QLatin1String("--"))) {
            if (i + 1 >= args.size())
                return usageError(arg + QStringLiteral(" needs a value"));
            // Every other option takes the next word whatever it looks like: "--out --watch"
            // writes to a file named "--watch" and leaves watching off.
            const QString value = args.at(++i);
            bool ok = false;
            if (arg == QLatin1String("--hours")) {
                hours = value.toInt(&ok);
                // 24 * 366 = 8784 hours, a leap year's worth, the bound named in the message.
                if (!ok || *hours < 1 || *hours > 24 * 366)
                    return usageError(QStringLiteral("--hours takes a number of hours from 1 to 8784, not \"%1\"").arg(value));
            } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
                const std::optional<qint64> t = parseTime(value);
                if (!t)
                    return usageError(QStringLiteral("%1 takes a UTC time such as 2026-12-17 09:00, not \"%2\"").arg(arg, value));
                (arg == QLatin1String("--from") ? from : to) = t;
            } else if (arg == QLatin1String("--band")) {
                const std::optional<kovrim::WsprBand> band = kovrim::FindWsprBand(value);
                if (!band)
                    return usageError(QStringLiteral("\"%1\" is no WSPR band").arg(value));
                // Only the band's code goes into the request.
                request.band = band->code;
            } else if (arg == QLatin1String("--direction")) {
                // "heard" means the spots home received, so it maps to HeardByHome; "heard-by"
                // means home heard by others, HomeHeard.
                if (value == QLatin1String("both"))
                    request.direction = kovrim::FetchDirection::Both;
                else if (value == QLatin1String("heard"))
                    request.direction = kovrim::FetchDirection::HeardByHome;
                else if (value == QLatin1String("heard-by"))
                    request.direction = kovrim::FetchDirection::HomeHeard;
                else
                    return usageError(QStringLiteral("--direction is both, heard or heard-by, not \"%1\"").arg(value));
            } else if (arg == QLatin1String("--limit")) {
                // Zero, negative or non-numeric limits are refused; there is no upper bound here.
                request.rowLimit = value.toInt(&ok);
                if (!ok || request.rowLimit < 1)
                    return usageError(QStringLiteral("--limit takes a positive number of rows, not \"%1\"").arg(value));
            } else if (arg == QLatin1String("--server")) {
                options.server = QUrl(value);
                // Only http and https pass; a text without a scheme is refused too.
                if (!options.server.isValid() || (options.server.scheme() != QLatin1String("http")
                                                  && options.server.scheme() != QLatin1String("https")))
                    return usageError(QStringLiteral("--server takes an http:// or https:// address, not \"%1\"").arg(value));
            } else if (arg == QLatin1String("--ca-file")) {
                if (value.isEmpty())
                    return usageError(QStringLiteral("--ca-file needs a file name"));
                options.caFile = value;
            } else if (arg == QLatin1String("--every")) {
                everyMinutes = value.toInt(&ok);
                // The bounds are kovrim::MinimumWatchMinutes and 24 * 60 = 1440 minutes, one day.
                if (!ok || *everyMinutes < kovrim::MinimumWatchMinutes || *everyMinutes > 24 * 60)
                    return usageError(QStringLiteral("--every takes whole minutes from %1 to 1440, not \"%2\": the "
                                                     "spot database is shared by all its users")
                                          .arg(kovrim::MinimumWatchMinutes)
                                          .arg(value));
            } else if (arg == QLatin1String("--test-poll-seconds")) {
                // Not in the usage: the tests alone run polls seconds apart.
                testPollSeconds = value.toInt(&ok);
                // Only a lower bound, so tests can poll every second.
                if (!ok || *testPollSeconds < 1)
                    return usageError(QStringLiteral("--test-poll-seconds takes a positive number"));
            } else if (arg == QLatin1String("--out")) {
                if (value.isEmpty())
                    return usageError(QStringLiteral("--out needs a file name"));
                out = value;
            } else {
                return usageError(QStringLiteral("unknown option ") + arg);
            }
        } else if (!haveHome) {
            // The first word not taken as an option's value is the home locator; it is checked
            // only after the loop.
            request.home = arg;
            haveHome = true;
        } else {
            return usageError(QStringLiteral("one home locator only"));
        }
    }
    if (!haveHome)
        return usageError(QStringLiteral("no home locator given"));
    if (!kovrim::FetchHomeLocator(request.home))
        return usageError(QStringLiteral("\"%1\" is no locator of 4 or 6 characters, such as JO31 or JO31LE").arg(request.home));
    // --hours excludes both --from and --to.
    if (hours && (from || to))
        return usageError(QStringLiteral("give either --hours or --from and --to"));
    // A watch always runs up to the present, so an end time makes no sense there.
    if (watching && to)
        return usageError(QStringLiteral("--watch fetches up to now: give --hours or --from, not --to"));
    // Outside a watch --from and --to come as a pair; with --watch a lone --from is accepted, --to
    // having been ruled out above.
    if (!watching && from.has_value() != to.has_value())
        return usageError(QStringLiteral("--from and --to go together"));
    if (from) {
        request.fromUtc = *from;
        // With --from the window ends at --to when given, else one second past now; only a watch
        // reaches here without --to.
        request.toUtc = to ? *to : QDateTime::currentSecsSinceEpoch() + 1;
    } else {
        request.toUtc = QDateTime::currentSecsSinceEpoch() + 1;
        // Without --from the window ends one second past now and reaches back --hours hours, 1 by
        // default: --hours 3 at now = N gives N + 1 - 10800 up to N + 1.
        request.fromUtc = request.toUtc - 3600LL * hours.value_or(1);
    }
    // The query is built here only to have the request checked, so a request it refuses is a usage
    // error with code 2 before any file is opened or connection made; the built query is dropped.
    if (const kovrim::BuiltQuery query = kovrim::BuildSpotQuery(request); !query.error.isEmpty())
        return usageError(query.error);

    // --test-poll-seconds, like --every, is refused without --watch, under the same message.
    if ((everyMinutes || testPollSeconds) && !watching)
        return usageError(QStringLiteral("--every goes with --watch"));
    if (watching) {
        if (out.isEmpty())
            return usageError(QStringLiteral("--watch needs --out FILE to keep the spots in"));
        kovrim::WatchSettings settings;
        settings.fileName = out;
        settings.request = request;
        settings.options = options;
        // Minutes become seconds: --every 5 gives 300; without --every DefaultWatchMinutes is
        // used.
        settings.everySeconds = everyMinutes.value_or(kovrim::DefaultWatchMinutes) * 60;
        if (testPollSeconds)
            settings.everySeconds = settings.minimumSeconds = *testPollSeconds;
        return watch(settings);
    }

    // The output is set up before the fetch starts: a SpotFileOutput that cannot be set up throws
    // PlatformError, reported with exit code 1, and nothing is fetched.
    std::unique_ptr<kovrim::FetchOutput> output;
    try {
        if (out.isEmpty())
            output = std::make_unique<StandardOutput>();
        else
            output = std::make_unique<kovrim::SpotFileOutput>(out);
    } catch (const kovrim::platform::PlatformError& e) {
        err() << "kovrim-fetch: " << e.message() << "\n";
        return 1;
    }

    kovrim::SpotFetch fetch;
    // Starts at 1 and only a successful result sets 0, so every other way out of the loop reports
    // failure.
    int exitCode = 1;
    QObject::connect(&fetch, &kovrim::SpotFetch::finished, &app, [&](const kovrim::FetchResult& result) {
        if (result.ok) {
            // The row count and, when the limit cut the answer, the time of the last row kept go
            // to standard error, so standard output carries rows only.
            err() << "kovrim-fetch: " << result.rows << " rows";
            if (result.cutByLimit)
                err() << "; the limit of " << request.rowLimit << " rows cut the answer after " << result.lastTime
                      << " UTC";
            err() << "\n";
            exitCode = 0;
        } else {
            err() << "kovrim-fetch: " << result.message << "\n";
        }
        err().flush();
        // Ends the exec below from inside the finished handler.
        QCoreApplication::exit(exitCode);
    });
    // The output's ownership passes to the fetch; main no longer holds it.
    fetch.start(request, options, std::move(output));
    QCoreApplication::exec();
    // The code set by the finished handler, not exec's own return value.
    return exitCode;
}
