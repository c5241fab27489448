// The propagation report's views against a month of spots: 10 million rows
// generated on a real spot database (clickhouse-server on loopback, in a
// temporary folder), 4 million of them sent by the key station and 2 million
// by a second station heard by the same reporters in the same slots, the rest
// by others. Each view is asked two ways, over real HTTP to the local server:
//  - aggregated: the view's own query through ReportRun (no cache), grouped on
//    the server, read into rows and made CSV;
//  - raw: the rows of the same period and key with the columns the view needs,
//    fetched with SpotFetch (no row limit that cuts) and grouped here as the
//    server groups them, then made the same CSV.
// Both must give the same rows, or the benchmark fails. Printed: the median
// time of a few runs and the bytes received, each way, and their ratios.
// Both ways are measured on loopback, and again through a front that passes
// answers on no faster than a user's link (--link-mbit, 0 for none).
// Usage: bench_report [--repeats R] [--rows N] [--link-mbit M]

#include "BenchSupport.h"
#include "ClickHouseServer.h"
#include "PublicFront.h"

#include "fetch/SpotFetch.h"
#include "report/ReportCsv.h"
#include "report/ReportQuery.h"
#include "report/ReportResult.h"
#include "report/ReportRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace kovrim;

namespace {

constexpr qint64 From = 1764547200; // 2025-12-01 00:00 UTC
constexpr qint64 Days = 30;
constexpr qint64 To = From + Days * 86400;
const char* const KeyCall = "Q0KEY";   // the station of the report: 4 of every 10 rows
const char* const OtherCall = "Q1KEYB"; // B of the comparison: 2 of every 10 rows, the same reporters and slots
const std::vector<int> Bands{3, 7, 10, 14, 18, 21, 24, 28};
constexpr int Reporters = 600; // who hear A and B; 600 × 8 bands stay under the SNR view's 5000 points

/// Spots every 0.259 s over the 30 days. Rows come in tens: k = number / 10
/// picks the reporter (k mod 600) and the band (a new one every 600 k, about
/// 26 minutes); rows 0–3 of a ten are the key station (37 dBm), 4–5 station B
/// (33 dBm), both heard by that reporter within a second or so, 6–9 other
/// stations heard by others. SNRs and distances vary from spot to spot.
QByteArray generateSql(qint64 rows)
{
    return QStringLiteral(
               "INSERT INTO wspr.rx SELECT number, toDateTime(%1 + intDiv(number * 259, 1000)), "
               "toInt16(arrayElement([3, 7, 10, 14, 18, 21, 24, 28], intDiv(intDiv(number, 10), %2) % 8 + 1)), "
               "if(number % 10 < 6, concat('R', toString(intDiv(number, 10) % %2), 'X'), "
               "concat('S', toString(number % 20000), 'Y')), -12.5, 130.25, "
               "concat('PM', toString(10 + (intDiv(number, 10) % %2) % 90), 'kk'), "
               "multiIf(number % 10 < 4, '%3', number % 10 < 6, '%4', concat('T', toString(number % 50000), 'Z')), "
               "50.5, 6.5, multiIf(number % 10 < 4, 'JO31le', number % 10 < 6, 'JO32aa', 'FN42ab'), "
               "toUInt16(500 + (number * 37) % 19000), 100, 280, 14097000 + number % 200, "
               "toInt8(if(number % 10 < 4, 37, 33)), toInt8((number * 7) % 40) - 30, 0, '2.6.1', 1 "
               "FROM system.numbers LIMIT %5")
        .arg(From)
        .arg(Reporters)
        .arg(QString::fromLatin1(KeyCall), QString::fromLatin1(OtherCall))
        .arg(rows)
        .toUtf8();
}

// ---- the raw rows, read as they stream in ---------------------------------------

/// Splits each row of the answer at its tabs and hands the fields on; the
/// header line is passed over. SpotFetch writes whole lines only.
class RowSink : public FetchOutput {
public:
    using Fields = std::vector<std::string_view>;
    explicit RowSink(std::function<void(const Fields&)> row) : row_(std::move(row)) {}
    void write(const char* data, std::size_t size) override
    {
        std::string_view text(data, size);
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (std::exchange(header_, false))
                continue;
            fields_.clear();
            for (std::size_t start = 0;;) {
                const std::size_t tab = line.find('\t', start);
                fields_.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
                if (tab == std::string_view::npos)
                    break;
                start = tab + 1;
            }
            row_(fields_);
        }
    }
    void commit() override {}

private:
    std::function<void(const Fields&)> row_;
    Fields fields_;
    bool header_ = true;
};

qint64 toInt(std::string_view text)
{
    qint64 value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

/// Small numbers for call signs, so that groups are keyed by integers.
class Names {
public:
    int id(std::string_view name)
    {
        const auto found = ids_.find(name);
        if (found != ids_.end())
            return found->second;
        names_.emplace_back(name);
        const int id = int(names_.size()) - 1;
        ids_.emplace(names_.back(), id);
        return id;
    }
    const std::string& name(int id) const { return names_[std::size_t(id)]; }

private:
    std::deque<std::string> names_; // the views in ids_ point into these
    std::unordered_map<std::string_view, int> ids_;
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// One view grouped here from the raw rows: the query, its columns, what each
/// row does to the groups, and the CSV of the groups at the end.
struct RawView {
    QString sql;
    QByteArray header;
    std::function<void(const RowSink::Fields&)> row;
    std::function<QByteArray()> finish;
};

QString rawSelect(const char* columns, const QString& where)
{
    return QStringLiteral("SELECT %1 FROM wspr.rx WHERE time >= toDateTime(%2) AND time < toDateTime(%3) AND "
                          "band IN (3, 7, 10, 14, 18, 21, 24, 28) AND %4 FORMAT TSVWithNames")
        .arg(QString::fromLatin1(columns))
        .arg(From)
        .arg(To)
        .arg(where);
}

QString keyIs(const char* call) { return QStringLiteral("upper(tx_sign) = '%1'").arg(QString::fromLatin1(call)); }

/// The groups of each raw view, kept between `row` and `finish`.
struct Groups {
    Names names;
    // hours: spots and partners by band and hour
    std::map<std::pair<int, int>, std::pair<qint64, std::unordered_set<int>>> hours;
    // best DX: the longest, then earliest, spot by band and day
    struct Best {
        int distance = -1;
        qint64 time = 0;
        int partner = 0;
        std::string locator;
    };
    std::map<std::pair<int, qint64>, Best> best;
    // SNR: the SNRs and largest distance by band and partner
    std::unordered_map<qint64, std::pair<std::vector<int>, int>> snr;
    // A/B: the best normalised SNR of each side by band, slot and reporter
    struct Pair {
        int a = INT_MIN;
        int b = INT_MIN;
    };
    std::unordered_map<qint64, Pair> pairs;
    // The rows the last finish made, to compare with the server's.
    std::vector<HourRow> hourRows;
    std::vector<BestDxRow> bestRows;
    std::vector<SnrPoint> snrRows;
    bool snrCut = false;
    std::vector<AbCount> abRows;
};

RawView rawView(ReportView view, Groups& g)
{
    switch (view) {
    case ReportView::Hours:
        return {rawSelect("band, toUInt32(time) AS t, rx_sign", keyIs(KeyCall)), "band\tt\trx_sign",
                [&g](const RowSink::Fields& f) {
                    auto& cell = g.hours[{int(toInt(f[0])), int(toInt(f[1]) % 86400 / 3600)}];
                    ++cell.first;
                    cell.second.insert(g.names.id(f[2]));
                },
                [&g] {
                    g.hourRows.clear();
                    for (const auto& [key, cell] : g.hours)
                        g.hourRows.push_back({key.first, key.second, cell.first, qint64(cell.second.size())});
                    return HourCsv(g.hourRows);
                }};
    case ReportView::BestDx:
        return {rawSelect("band, toUInt32(time) AS t, distance, rx_sign, rx_loc", keyIs(KeyCall)),
                "band\tt\tdistance\trx_sign\trx_loc",
                [&g](const RowSink::Fields& f) {
                    const qint64 time = toInt(f[1]);
                    const int distance = int(toInt(f[2]));
                    Groups::Best& b = g.best[{int(toInt(f[0])), time / 86400}];
                    if (distance > b.distance || (distance == b.distance && time < b.time))
                        b = {distance, time, g.names.id(f[3]), std::string(f[4])};
                },
                [&g] {
                    g.bestRows.clear();
                    for (const auto& [key, b] : g.best)
                        g.bestRows.push_back({key.first, key.second, b.distance, qs(g.names.name(b.partner)),
                                              qs(b.locator), b.time});
                    return BestDxCsv(g.bestRows);
                }};
    case ReportView::SnrDistance:
        return {rawSelect("band, rx_sign, snr, distance", keyIs(KeyCall)), "band\trx_sign\tsnr\tdistance",
                [&g](const RowSink::Fields& f) {
                    auto& point = g.snr[toInt(f[0]) << 32 | g.names.id(f[1])];
                    point.first.push_back(int(toInt(f[2])));
                    point.second = std::max(point.second, int(toInt(f[3])));
                },
                [&g] {
                    g.snrRows.clear();
                    for (auto& [key, point] : g.snr) {
                        std::vector<int>& s = point.first;
                        // The upper of the two middle values, as the server's exact quantile.
                        std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
                        g.snrRows.push_back({int(key >> 32), qs(g.names.name(int(key & 0xffffffff))), qint64(s.size()),
                                             s[s.size() / 2], point.second});
                    }
                    std::sort(g.snrRows.begin(), g.snrRows.end(), [](const SnrPoint& x, const SnrPoint& y) {
                        if (x.spots != y.spots)
                            return x.spots > y.spots;
                        return x.band != y.band ? x.band < y.band : x.partner < y.partner;
                    });
                    g.snrCut = g.snrRows.size() > std::size_t(ReportSnrPointLimit);
                    if (g.snrCut)
                        g.snrRows.resize(std::size_t(ReportSnrPointLimit));
                    return SnrCsv(g.snrRows);
                }};
    case ReportView::Ab:
        return {rawSelect("band, toUInt32(time) AS t, rx_sign, tx_sign, snr, power",
                          QStringLiteral("(%1 OR %2)").arg(keyIs(KeyCall), keyIs(OtherCall))),
                "band\tt\trx_sign\ttx_sign\tsnr\tpower",
                [&g](const RowSink::Fields& f) {
                    const qint64 key = (toInt(f[0]) << 48) | ((toInt(f[1]) / 120) << 20) | g.names.id(f[2]);
                    const int normalised = int(toInt(f[4]) - toInt(f[5]));
                    Groups::Pair& p = g.pairs[key];
                    int& side = f[3] == KeyCall ? p.a : p.b;
                    side = std::max(side, normalised);
                },
                [&g] {
                    std::map<std::pair<int, int>, qint64> counts;
                    for (const auto& [key, p] : g.pairs)
                        if (p.a != INT_MIN && p.b != INT_MIN)
                            ++counts[{int(key >> 48), p.b - p.a}];
                    g.abRows.clear();
                    for (const auto& [key, n] : counts)
                        g.abRows.push_back({key.first, key.second, n});
                    return AbCsv(AbStatistics(g.abRows));
                }};
    }
    return {};
}

struct Measured {
    double ms = 0;
    qint64 bytes = 0;
    QByteArray csv;
};

/// The view asked as the report asks it: its query through ReportRun.
Measured aggregated(ReportView view, const SpotFetch::Options& options, ReportAnswers* answers)
{
    ReportRequest request;
    request.call = QString::fromLatin1(KeyCall);
    request.fromUtc = From;
    request.toUtc = To;
    request.bands = Bands;
    const AbRequest ab{{QString::fromLatin1(KeyCall), From, To}, {QString::fromLatin1(OtherCall), From, To}, Bands};

    ReportRun run(nullptr);
    QEventLoop loop;
    ReportOutcome outcome;
    QObject::connect(&run, &ReportRun::finished, &loop, [&](const ReportOutcome& o) {
        outcome = o;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    run.start(request, ab, {view}, options);
    loop.exec();
    Measured m;
    if (!outcome.ok) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ReportViewName(view)), qPrintable(outcome.message));
        return m;
    }
    const ReportAnswers& a = run.answers();
    switch (view) {
    case ReportView::Hours: m.csv = HourCsv(a.hours->rows); break;
    case ReportView::BestDx: m.csv = BestDxCsv(a.bestDx->rows); break;
    case ReportView::SnrDistance: m.csv = SnrCsv(a.snr->rows); break;
    case ReportView::Ab: m.csv = AbCsv(AbStatistics(a.ab->rows)); break;
    }
    m.ms = t.nsecsElapsed() / 1e6;
    m.bytes = outcome.bytes;
    *answers = a;
    return m;
}

/// The view made here from the raw rows.
Measured raw(ReportView view, const SpotFetch::Options& options, Groups& groups)
{
    RawView v = rawView(view, groups);
    SpotFetch fetch;
    QEventLoop loop;
    FetchResult result;
    QObject::connect(&fetch, &SpotFetch::finished, &loop, [&](const FetchResult& r) {
        result = r;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    fetch.startQuery(v.sql, v.header, 1000LL * 1000 * 1000, options, std::make_unique<RowSink>(v.row));
    loop.exec();
    Measured m;
    if (!result.ok || result.cutByLimit) {
        std::fprintf(stderr, "raw %s: %s\n", qPrintable(ReportViewName(view)), qPrintable(result.message));
        return m;
    }
    m.csv = v.finish();
    m.ms = t.nsecsElapsed() / 1e6;
    m.bytes = result.bytes;
    return m;
}

/// Whether the raw grouping gave the server's rows.
bool sameRows(ReportView view, const ReportAnswers& a, const Groups& g)
{
    switch (view) {
    case ReportView::Hours: return a.hours->rows == g.hourRows;
    case ReportView::BestDx: return a.bestDx->rows == g.bestRows;
    case ReportView::SnrDistance: return a.snr->rows == g.snrRows && a.snr->cut == g.snrCut;
    case ReportView::Ab: return a.ab->rows == g.abRows;
    }
    return false;
}

/// Each view both ways; prints the table. False when a way failed or the two differ.
bool measureViews(const SpotFetch::Options& options, int repeats, const char* how)
{
    std::printf("%-8s %14s %16s %10s %14s %11s %10s\n", "view", "aggregated ms", "aggregated bytes", "raw ms",
                "raw bytes", "bytes ratio", "time ratio");
    for (ReportView view : ReportViews()) {
        std::vector<double> aggMs, rawMs;
        qint64 aggBytes = 0, rawBytes = 0;
        for (int r = 0; r < repeats; ++r) {
            ReportAnswers answers;
            const Measured a = aggregated(view, options, &answers);
            Groups groups;
            const Measured w = raw(view, options, groups);
            if (a.csv.isEmpty() || w.csv.isEmpty())
                return false;
            if (!sameRows(view, answers, groups) || a.csv != w.csv) {
                std::fprintf(stderr, "%s: the raw rows grouped here differ from the server's\n",
                             qPrintable(ReportViewName(view)));
                return false;
            }
            aggMs.push_back(a.ms);
            rawMs.push_back(w.ms);
            aggBytes = a.bytes;
            rawBytes = w.bytes;
        }
        const double agg = bench::median(aggMs), rawTime = bench::median(rawMs);
        std::printf("%-8s %14.0f %16lld %10.0f %14lld %10.0fx %9.1fx\n", qPrintable(ReportViewName(view)), agg,
                    static_cast<long long>(aggBytes), rawTime, static_cast<long long>(rawBytes),
                    double(rawBytes) / double(std::max<qint64>(1, aggBytes)), rawTime / std::max(0.001, agg));
        std::fflush(stdout);
    }
    std::printf("median of %d runs each; %s, no cache\n\n", repeats, how);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int repeats = int(std::max(1L, bench::option(args, "--repeats", 3)));
    const long rows = bench::option(args, "--rows", 10000000);
    const long linkMbit = bench::option(args, "--link-mbit", 100);

    test::ClickHouseServer server;
    if (const QString why = server.start(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QElapsedTimer inserting;
    inserting.start();
    for (const auto& reply : {server.createSpotTable(), server.query(generateSql(rows), {}, 3600000)})
        if (!reply.ok()) {
            std::fprintf(stderr, "%s\n", reply.describe().constData());
            return 1;
        }
    const double insertSeconds = inserting.elapsed() / 1000.0;
    const auto keyRows = server.query(QStringLiteral("SELECT count(), countIf(tx_sign = '%1'), countIf(tx_sign = '%2') "
                                                     "FROM wspr.rx")
                                          .arg(QString::fromLatin1(KeyCall), QString::fromLatin1(OtherCall))
                                          .toUtf8());
    std::printf("%ld spots generated on the server in %.1f s (all, key station, B): %s", rows, insertSeconds,
                QByteArray(keyRows.body).replace('\t', ' ').constData());

    SpotFetch::Options options;
    options.server = server.url();
    options.maxBytes = 4LL * 1024 * 1024 * 1024;
    options.timeoutMs = 600000;
    if (!measureViews(options, repeats, "over HTTP to clickhouse-server on loopback"))
        return 1;

    // Over loopback the raw rows cost no transfer time at all; a user reaches
    // the public server over a link of some tens of Mbit/s. The same views
    // again through a front that passes answers on no faster than such a link.
    if (linkMbit > 0) {
        test::PublicFront front(server.httpPort(), test::PublicFront::Link{linkMbit * 1000 * 1000 / 8});
        if (!front.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(front.error()));
            return 1;
        }
        options.server = front.httpUrl();
        const QByteArray label = "through a front limited to " + QByteArray::number(qint64(linkMbit)) + " Mbit/s";
        if (!measureViews(options, repeats, label.constData()))
            return 1;
    }
    return 0;
}
