// kovrim-report VIEW (HOME | --call CALL) [--days 1|7|30 | --from T --to T] [--bands LIST]
//               [--heard-by] [--server URL] [--ca-file FILE] [--out FILE]
// kovrim-report ab --a CALL [--b CALL] [--b-from T] [--days ... | --from T --to T] [--bands LIST]
//               [--histogram] [--server URL] [--ca-file FILE] [--out FILE]
//
// One view of the propagation report as CSV, for scripts and cron: the same
// query the report window sends, grouped on the server, and the same text the
// window saves beside a chart. Only the CSV goes to standard output (or --out,
// replaced only once it is complete); a mistake on the command line gives the
// usage and exit code 2 before anything is sent; a failure of the server, the
// network or the file gives the reason on standard error and exit code 1.
// SIGINT and SIGTERM cancel the request in flight: exit code 130, no file.

#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "report/ReportCsv.h"
#include "report/ReportQuery.h"
#include "report/ReportRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace kovrim;

namespace {

const char* const Usage =
    "usage: kovrim-report VIEW (HOME | --call CALL) [--days 1|7|30 | --from T --to T] [--bands LIST]\n"
    "                     [--heard-by] [--server URL] [--ca-file FILE] [--out FILE]\n"
    "       kovrim-report ab --a CALL [--b CALL] [--b-from T] [--days 1|7|30 | --from T --to T]\n"
    "                     [--bands LIST] [--histogram] [--server URL] [--ca-file FILE] [--out FILE]\n"
    "  VIEW            hours: spots and distinct partners by band and hour of day (UTC)\n"
    "                  best-dx: the longest spot by band and day (UTC)\n"
    "                  snr: one point per partner and band, its median SNR and its distance\n"
    "  HOME            the key station's locator, 4 or 6 characters (JO31, JO31LE)\n"
    "  --call CALL     the key station's call sign instead of a locator\n"
    "  --heard-by      the spots the key station received (default: the key station heard by others)\n"
    "  ab              A and B compared through the reporters that decoded both in the same 2-minute\n"
    "                  slot: per band the pairs, the median of B - A (SNR less power, dB) and its\n"
    "                  95 % interval; \"too few pairs\" under ten\n"
    "  --a CALL        station A\n"
    "  --b CALL        station B (default: A again, in the period that --b-from starts)\n"
    "  --b-from T      the start of B's period, which is as long as A's (default: A's start)\n"
    "  --histogram     ab: the pairs by difference in dB instead of the figures per band\n"
    "  --days N        the last 1, 7 or 30 days up to the start of the current 2-minute slot\n"
    "                  (default 7)\n"
    "  --from, --to T  a period in UTC, the end not included: YYYY-MM-DD hh:mm[:ss],\n"
    "                  YYYY-MM-DDThh:mm[:ss][Z] or seconds since 1970\n"
    "  --bands LIST    bands such as 20m,40m: LF, MF, 160m, 80m, 60m, 40m, 30m, 20m, 17m, 15m, 12m,\n"
    "                  10m, 6m, 4m, 2m, 70cm, 23cm (default: 80m,40m,30m,20m,17m,15m,12m,10m)\n"
    "  --server URL    the spot database (default https://db1.wspr.live/); an http:// address works too\n"
    "  --ca-file FILE  also trust the CAs of this PEM file (a company's TLS proxy, say)\n"
    "  --out FILE      write FILE, replacing it only once the whole answer is in (default: standard\n"
    "                  output)\n";

/// The main HF bands, where most WSPR is heard: a report without --bands
/// covers them.
const char* const DefaultBands[] = {"80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m"};
constexpr int DefaultDays = 7;
constexpr qint64 SlotSeconds = 120;
/// 128 + SIGINT, as a shell reports a program it stopped.
constexpr int CancelledExitCode = 130;

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usageError(const QString& message)
{
    err() << "kovrim-report: " << message << "\n" << Usage;
    err().flush();
    return 2;
}

int failure(const QString& message)
{
    err() << "kovrim-report: " << message << "\n";
    err().flush();
    return 1;
}

/// "2026-12-17 09:00[:30]", "2026-12-17T09:00[:30][Z]" or seconds since 1970,
/// all UTC.
std::optional<qint64> parseTime(const QString& text)
{
    static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,12}$"));
    if (seconds.match(text).hasMatch())
        return text.toLongLong();
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2})( |T)([0-9]{2}:[0-9]{2})(:[0-9]{2})?(Z?)$"));
    const QRegularExpressionMatch match = form.match(text);
    // A blank before the time goes without a Z, as people write it.
    if (!match.hasMatch() || (match.captured(2) == QLatin1String(" ") && match.capturedLength(5)))
        return std::nullopt;
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(match.captured(3) + (match.capturedLength(4) ? match.captured(4) : QStringLiteral(":00")),
                                         QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
}

/// The band codes of "20m,40m"; nothing when a name is no WSPR band, and
/// `unknown` then names it.
std::optional<std::vector<int>> parseBands(const QString& list, QString* unknown)
{
    std::vector<int> codes;
    for (const QString& name : list.split(QLatin1Char(','))) {
        const std::optional<WsprBand> band = FindWsprBand(name.trimmed());
        if (!band) {
            *unknown = name.trimmed();
            return std::nullopt;
        }
        if (std::find(codes.begin(), codes.end(), band->code) == codes.end())
            codes.push_back(band->code);
    }
    return codes;
}

std::vector<int> defaultBands()
{
    std::vector<int> codes;
    for (const char* name : DefaultBands)
        codes.push_back(FindWsprBand(QString::fromLatin1(name))->code);
    return codes;
}

/// What the command line asks for, checked: the query it makes can be sent.
struct Command {
    ReportView view = ReportView::Hours;
    ReportRequest request;
    AbRequest ab;
    bool histogram = false;
    SpotFetch::Options options;
    QString out;
};

/// The command, or the usage error that ends the run (exit code 2).
struct CommandLine {
    std::optional<Command> command;
    QString error;
    bool help = false;
};

CommandLine refuse(const QString& error) { return {std::nullopt, error, false}; }

/// The options and their values as given, before they are put together.
struct Given {
    std::optional<ReportView> view;
    QString home;
    QString call, a, b;
    std::optional<qint64> from, to, bFrom;
    std::optional<int> days;
    std::optional<std::vector<int>> bands;
    bool heardBy = false;
    bool histogram = false;
    SpotFetch::Options options;
    QString out;
};

/// Reads the words of the command line into `given`; a usage error, or empty.
QString readWords(const QStringList& args, Given& given, bool& help)
{
    QStringList positional;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
            return {};
        }
        if (arg == QLatin1String("--heard-by")) {
            given.heardBy = true;
            continue;
        }
        if (arg == QLatin1String("--histogram")) {
            given.histogram = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            positional << arg;
            continue;
        }
        static const QStringList withValue{"--call", "--days", "--from", "--to", "--bands", "--server",
                                           "--ca-file", "--out", "--a", "--b", "--b-from"};
        if (!withValue.contains(arg))
            return QStringLiteral("unknown option ") + arg;
        if (i + 1 >= args.size())
            return arg + QStringLiteral(" needs a value");
        const QString value = args.at(++i);
        if (arg == QLatin1String("--call")) {
            given.call = value;
        } else if (arg == QLatin1String("--a")) {
            given.a = value;
        } else if (arg == QLatin1String("--b")) {
            given.b = value;
        } else if (arg == QLatin1String("--days")) {
            bool ok = false;
            const int days = value.toInt(&ok);
            if (!ok || !ReportPeriodBack(0, days))
                return QStringLiteral("--days takes 1, 7 or 30, not \"%1\"").arg(value);
            given.days = days;
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to") || arg == QLatin1String("--b-from")) {
            const std::optional<qint64> t = parseTime(value);
            if (!t)
                return QStringLiteral("%1 takes a UTC time such as 2026-12-17 09:00, not \"%2\"").arg(arg, value);
            (arg == QLatin1String("--from") ? given.from : arg == QLatin1String("--to") ? given.to : given.bFrom) = t;
        } else if (arg == QLatin1String("--bands")) {
            QString unknown;
            given.bands = parseBands(value, &unknown);
            if (!given.bands)
                return QStringLiteral("\"%1\" is no WSPR band; --bands takes names such as 20m,40m").arg(unknown);
        } else if (arg == QLatin1String("--server")) {
            given.options.server = QUrl(value);
            if (!given.options.server.isValid() || (given.options.server.scheme() != QLatin1String("http")
                                                    && given.options.server.scheme() != QLatin1String("https")))
                return QStringLiteral("--server takes an http:// or https:// address, not \"%1\"").arg(value);
        } else if (arg == QLatin1String("--ca-file")) {
            if (value.isEmpty())
                return QStringLiteral("--ca-file needs a file name");
            given.options.caFile = value;
        } else {
            if (value.isEmpty())
                return QStringLiteral("--out needs a file name");
            given.out = value;
        }
    }
    if (positional.isEmpty())
        return QStringLiteral("no view given: hours, best-dx, snr or ab");
    const QString viewName = positional.takeFirst();
    given.view = ReportViewOfName(viewName);
    if (!given.view)
        return QStringLiteral("\"%1\" is no view: hours, best-dx, snr or ab").arg(viewName);
    if (*given.view == ReportView::Ab && !positional.isEmpty())
        return QStringLiteral("ab takes no home locator: the stations are --a and --b");
    if (positional.size() > 1)
        return QStringLiteral("one home locator only");
    if (!positional.isEmpty())
        given.home = positional.first();
    return {};
}

/// A's period: --from and --to, or --days back from the start of the current
/// slot (a whole slot, so that --b-from at an even minute lies whole slots
/// from it).
std::optional<std::pair<qint64, qint64>> period(const Given& given, qint64 nowUtc, QString* error)
{
    if (given.days && (given.from || given.to)) {
        *error = QStringLiteral("give either --days or --from and --to");
        return std::nullopt;
    }
    if (given.from.has_value() != given.to.has_value()) {
        *error = QStringLiteral("--from and --to go together");
        return std::nullopt;
    }
    if (given.from)
        return std::make_pair(*given.from, *given.to);
    return ReportPeriodBack(nowUtc - nowUtc % SlotSeconds, given.days.value_or(DefaultDays));
}

/// Puts the words together and checks the request as the query builders will.
CommandLine parseCommandLine(const QStringList& args, qint64 nowUtc)
{
    Given given;
    bool help = false;
    if (const QString error = readWords(args, given, help); !error.isEmpty())
        return refuse(error);
    if (help)
        return {std::nullopt, {}, true};
    QString error;
    const std::optional<std::pair<qint64, qint64>> span = period(given, nowUtc, &error);
    if (!span)
        return refuse(error);

    Command command;
    command.view = *given.view;
    command.options = given.options;
    command.out = given.out;
    const std::vector<int> bands = given.bands.value_or(defaultBands());
    if (command.view == ReportView::Ab) {
        if (!given.home.isEmpty() || !given.call.isEmpty() || given.heardBy)
            return refuse(QStringLiteral("ab compares --a and --b; it takes no home, --call or --heard-by"));
        if (given.a.isEmpty())
            return refuse(QStringLiteral("ab needs station A: --a CALL"));
        const QString b = given.b.isEmpty() ? given.a : given.b;
        if (ReportCallSign(b) && ReportCallSign(b) == ReportCallSign(given.a) && !given.bFrom)
            return refuse(QStringLiteral("one call compared with itself needs B's period: --b-from T"));
        const qint64 bFrom = given.bFrom.value_or(span->first);
        command.ab = {{given.a, span->first, span->second}, {b, bFrom, bFrom + (span->second - span->first)}, bands};
        command.histogram = given.histogram;
        if (const QString why = CheckAbRequest(command.ab); !why.isEmpty())
            return refuse(why);
    } else {
        if (!given.a.isEmpty() || !given.b.isEmpty() || given.bFrom || given.histogram)
            return refuse(QStringLiteral("--a, --b, --b-from and --histogram go with ab"));
        if (given.home.isEmpty() && given.call.isEmpty())
            return refuse(QStringLiteral("no key station given: HOME or --call CALL"));
        if (!given.home.isEmpty() && !given.call.isEmpty())
            return refuse(QStringLiteral("give either HOME or --call, not both"));
        command.request.home = given.home;
        command.request.call = given.call;
        command.request.fromUtc = span->first;
        command.request.toUtc = span->second;
        command.request.bands = bands;
        command.request.direction = given.heardBy ? ReportDirection::HeardBy : ReportDirection::Heard;
        if (const QString why = CheckReportRequest(command.request); !why.isEmpty())
            return refuse(why);
    }
    return {command, {}, false};
}

/// The view's rows as the report window saves them.
QByteArray csvOf(const Command& command, const ReportAnswers& answers)
{
    switch (command.view) {
    case ReportView::Hours: return HourCsv(answers.hours->rows);
    case ReportView::BestDx: return BestDxCsv(answers.bestDx->rows);
    case ReportView::SnrDistance: return SnrCsv(answers.snr->rows);
    case ReportView::Ab:
        return command.histogram ? AbHistogramCsv(answers.ab->rows) : AbCsv(AbStatistics(answers.ab->rows));
    }
    return {};
}

/// Whether the row limit cut the view's answer: the CSV then holds the rows
/// that came, and standard error says so.
bool cutOf(const Command& command, const ReportAnswers& answers)
{
    switch (command.view) {
    case ReportView::Hours: return answers.hours->cut;
    case ReportView::BestDx: return answers.bestDx->cut;
    case ReportView::SnrDistance: return answers.snr->cut;
    case ReportView::Ab: return answers.ab->cut;
    }
    return false;
}

/// SIGINT and SIGTERM cancel the request in flight; the handler only wakes the
/// event loop, which does the rest.
int stopPipe[2] = {-1, -1};
void onStopSignal(int)
{
    const char c = 1;
    (void)!::write(stopPipe[1], &c, 1);
}

/// Writes the CSV to `file` (replacing it whole) or to standard output.
void deliver(const QByteArray& csv, platform::ReplacingFile* file)
{
    if (file) {
        file->write(csv.constData(), std::size_t(csv.size()));
        file->commit();
        return;
    }
    if (std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout) != std::size_t(csv.size())
        || std::fflush(stdout) != 0)
        throw platform::PlatformError(QStringLiteral("Unable to write to standard output"));
}

} // namespace

int main(int argc, char* argv[])
{
    platform::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    const CommandLine parsed = parseCommandLine(app.arguments(), QDateTime::currentSecsSinceEpoch());
    if (parsed.help) {
        QTextStream(stdout) << Usage;
        return 0;
    }
    if (!parsed.command)
        return usageError(parsed.error);
    const Command& command = *parsed.command;

    // The file is made before the request goes out, so a folder that cannot
    // take it costs the shared server nothing.
    std::unique_ptr<platform::ReplacingFile> file;
    try {
        if (!command.out.isEmpty())
            file = std::make_unique<platform::ReplacingFile>(command.out);
    } catch (const platform::PlatformError& e) {
        return failure(e.message());
    }

    if (::pipe(stopPipe) != 0)
        return failure(QStringLiteral("Unable to watch for SIGINT and SIGTERM"));
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    // Nothing is kept across runs: the process asks one view and ends.
    ReportRun run(nullptr);
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &run, [&run] { run.cancel(); });
    ReportOutcome outcome;
    QObject::connect(&run, &ReportRun::finished, &app, [&outcome](const ReportOutcome& o) {
        outcome = o;
        QCoreApplication::exit(0);
    });
    run.start(command.request, command.ab, {command.view}, command.options);
    QCoreApplication::exec();

    if (outcome.cancelled) {
        failure(outcome.message);
        return CancelledExitCode;
    }
    if (!outcome.ok)
        return failure(outcome.message);
    try {
        deliver(csvOf(command, run.answers()), file.get());
    } catch (const platform::PlatformError& e) {
        return failure(e.message());
    }
    if (cutOf(command, run.answers()))
        failure(QStringLiteral("the row limit of the view cut the answer; the CSV holds the rows up to it"));
    return 0;
}
