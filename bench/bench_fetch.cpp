// A fetch of a million spots from a real spot database: clickhouse-server is
// started on loopback in a temporary folder, the spots are generated on the
// server itself, and each run fetches all of them (the row limit above their
// number) into a spot file. Each run is a child process of its own, so its peak
// memory is its own; it shows whether the answer is streamed to the file or
// held: an answer held whole would add its size to the peak.
// Usage: bench_fetch [--repeats R] [--rows N]

#include "BenchSupport.h"
#include "ClickHouseServer.h"

#include "fetch/SpotFetch.h"
#include "fetch/SpotQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kovrim;

namespace {

using bench::median;
using bench::statusKb;

constexpr qint64 FirstSpot = 1672531200; // 2023-01-01 00:00 UTC, one spot a second from there

/// One fetch of `rows` spots from `server` into `file`; prints
/// "rows milliseconds bytes baseKb peakKb".
int runChild(const QString& server, const QString& file, long rows)
{
    const long baseKb = statusKb("VmHWM:");
    FetchRequest request;
    request.home = QStringLiteral("JO31LE");
    request.fromUtc = FirstSpot;
    request.toUtc = FirstSpot + rows;
    request.rowLimit = int(rows + 1000);
    SpotFetch::Options options;
    options.server = QUrl(server);
    options.maxBytes = 4LL * 1024 * 1024 * 1024;

    SpotFetch fetch;
    FetchResult result;
    bool done = false;
    QObject::connect(&fetch, &SpotFetch::finished, [&](const FetchResult& r) {
        result = r;
        done = true;
        QCoreApplication::quit();
    });
    QElapsedTimer t;
    t.start();
    fetch.start(request, options, std::make_unique<SpotFileOutput>(file));
    if (!done)
        QCoreApplication::exec();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!result.ok || result.rows != rows) {
        std::fprintf(stderr, "fetch failed after %lld rows: %s\n", static_cast<long long>(result.rows),
                     qPrintable(result.message));
        return 1;
    }
    std::printf("%lld %.1f %lld %ld %ld\n", static_cast<long long>(result.rows), ms,
                static_cast<long long>(result.bytes), baseKb, statusKb("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int childAt = args.indexOf(QStringLiteral("--child"));
    if (childAt > 0)
        return runChild(args.value(childAt + 1), args.value(childAt + 2), args.value(childAt + 3).toLong());

    const int repeats = int(std::max(1L, bench::option(args, "--repeats", 5)));
    const long rows = bench::option(args, "--rows", 1000000);

    test::ClickHouseServer server;
    if (const QString why = server.start(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    for (const auto& reply : {server.createSpotTable(), server.insertGeneratedSpots(rows, FirstSpot, QStringLiteral("JO31LE"))})
        if (!reply.ok()) {
            std::fprintf(stderr, "%s\n", reply.describe().constData());
            return 1;
        }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("t1.txt"));
    std::vector<double> rate, ms, peak, growth;
    double megabytes = 0;
    for (int r = 0; r < repeats; ++r) {
        const QByteArrayList f = bench::runSelf(
            {QStringLiteral("--child"), server.url().toString(), file, QString::number(rows)}, 5);
        if (f.isEmpty()) {
            std::fprintf(stderr, "run %d failed\n", r + 1);
            return 1;
        }
        ms.push_back(f[1].toDouble());
        rate.push_back(f[0].toDouble() / (f[1].toDouble() / 1000.0));
        megabytes = f[2].toDouble() / 1048576.0;
        peak.push_back(f[4].toDouble() / 1024.0);
        growth.push_back((f[4].toDouble() - f[3].toDouble()) / 1024.0);
    }
    std::printf("fetch of %ld spots (answer %.1f MB, file %.1f MB), median of %d runs:\n", rows, megabytes,
                QFileInfo(file).size() / 1048576.0, repeats);
    std::printf("  %.0f ms, %.0f rows/s, %.1f MB/s\n", median(ms), median(rate), megabytes / (median(ms) / 1000.0));
    std::printf("  peak memory %.1f MB (%.1f MB above the process before the fetch)\n", median(peak), median(growth));
    return 0;
}
