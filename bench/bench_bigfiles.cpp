// Spot files that are big in the ways users meet: one enormous line (a file saved
// without line breaks, or a stray binary), millions of ordinary rows, and on
// request a hundred million lines of next to nothing (a damaged export of bare
// commas), where everything the program keeps per line shows. Each is loaded
// into the real window with file "1"; the time of the load, of showing the first
// line and of pressing "1" is taken with the process's peak memory. Each run is a
// child process of its own, so its peak memory is its own; the medians of the
// runs are reported.
// Usage: bench_bigfiles [--repeats R] [--line-mb N] [--rows N] [--short-lines N]
//   --line-mb 1024 loads a single line of a gigabyte; --short-lines 151000000
//   loads 151 million lines ",\n" (300 MB). A count of 0 leaves its case out.

#include "BenchSupport.h"

#include "mainwindow/SpotListBox.h"
#include "mainwindow/TForm01.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kovrim;

namespace {

using bench::median;
using bench::statusKb;

/// A spot row followed by `megabytes` MB of letters, all on one line.
void writeOneLine(const QString& name, long megabytes)
{
    std::mt19937 rng(7);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(name));
    file.write(bench::spotRow(rng, 0).c_str());
    file.write(" ");
    const QByteArray block(1 << 20, 'x');
    for (long i = 0; i < megabytes; ++i)
        file.write(block);
    file.write("\r\n");
}

/// `lines` lines of a comma each, ended by LF.
void writeShortLines(const QString& name, long lines)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(name));
    QByteArray block;
    for (int i = 0; i < (1 << 19); ++i)
        block += ",\n";
    const long perBlock = block.size() / 2;
    for (long done = 0; done < lines; done += perBlock)
        file.write(block.constData(), 2 * std::min(perBlock, lines - done));
}

int runChild(const QString& folder)
{
    QDir::setCurrent(folder);
    bench::quietBoxes();
    TForm01 window;
    window.show();
    QApplication::processEvents();
    const long baseKb = statusKb("VmHWM:");

    QElapsedTimer t;
    t.start();
    window.RB1->setChecked(true); // loads t1.txt
    const double loadMs = t.nsecsElapsed() / 1e6;

    t.start();
    const QAbstractItemModel* model = window.ListBox1->model();
    const qsizetype shown = model->data(model->index(0, 0), Qt::DisplayRole).toString().size();
    window.ListBox1->repaint();
    const double showMs = t.nsecsElapsed() / 1e6;

    t.start();
    window.Bt1go->click();
    const double oneMs = t.nsecsElapsed() / 1e6;
    std::printf("%d %.1f %.2f %.2f %ld %ld %lld %ld\n", window.ListBox1->count(), loadMs, showMs, oneMs, baseKb,
                statusKb("VmHWM:"), static_cast<long long>(shown), statusKb("VmRSS:"));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int childAt = args.indexOf(QStringLiteral("--child"));
    if (childAt > 0)
        return runChild(args.value(childAt + 1));

    auto option = [&](const char* name, long fallback) { return bench::option(args, name, fallback); };
    const int repeats = int(std::max(1L, option("--repeats", 5)));
    const long lineMb = option("--line-mb", 100);
    const long rows = option("--rows", 5000000);
    const long shortLines = option("--short-lines", 0);

    // Each case has a folder of its own; only one file exists at a time, so that
    // the big ones do not crowd the temporary folder together.
    struct Case {
        QString title;
        std::function<void()> write;
    };
    std::vector<Case> cases;
    if (lineMb > 0)
        cases.push_back({QStringLiteral("one line of %1 MB").arg(lineMb),
                         [lineMb] { writeOneLine(QStringLiteral("t1.txt"), lineMb); }});
    if (rows > 0)
        cases.push_back({QStringLiteral("%1 rows").arg(rows),
                         [rows] { bench::writeStationSpotFile(QStringLiteral("t1.txt"), int(rows), 10); }});
    if (shortLines > 0)
        cases.push_back({QStringLiteral("%1 lines \",\\n\"").arg(shortLines),
                         [shortLines] { writeShortLines(QStringLiteral("t1.txt"), shortLines); }});
    for (const Case& c : cases) {
        QTemporaryDir dir;
        bench::prepareWorkingFolder(dir);
        c.write();
        const QString folder = dir.path();
        const QString title = QStringLiteral("%1, %2 MB").arg(c.title).arg(
            QFileInfo(dir.filePath(QStringLiteral("t1.txt"))).size() / 1048576);
        std::vector<double> load, show, one, base, peak, resident;
        int lines = 0;
        qsizetype shown = 0;
        for (int r = 0; r < repeats; ++r) {
            const QByteArrayList f = bench::runSelf({QStringLiteral("--child"), folder}, 8);
            if (f.isEmpty()) {
                std::fprintf(stderr, "%s: run %d failed\n", qPrintable(title), r + 1);
                return 1;
            }
            lines = f[0].toInt();
            load.push_back(f[1].toDouble());
            show.push_back(f[2].toDouble());
            one.push_back(f[3].toDouble());
            base.push_back(f[4].toDouble() / 1024);
            peak.push_back(f[5].toDouble() / 1024);
            shown = f[6].toLongLong();
            resident.push_back(f[7].toDouble() / 1024);
        }
        const auto [minLoad, maxLoad] = std::minmax_element(load.begin(), load.end());
        std::printf("%s: %d line(s), first shown as %lld characters; medians of %d runs:\n"
                    "  load %8.1f ms (%.1f..%.1f)   first line shown %6.2f ms   \"1\" %6.2f ms\n"
                    "  peak memory %6.0f MB (window alone %4.0f MB, %+5.0f MB for the file, %.2f bytes a line),"
                    " resident after %4.0f MB\n",
                    qPrintable(title), lines, static_cast<long long>(shown), repeats, median(load), *minLoad,
                    *maxLoad, median(show), median(one), median(peak), median(base), median(peak) - median(base),
                    (median(peak) - median(base)) * 1048576.0 / std::max(1, lines), median(resident));
        std::fflush(stdout);
    }
    return 0;
}
