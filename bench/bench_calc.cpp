// The calculate command from the click on "calc" to the renewed view, on a
// detailed 1158 × 1158 background, with its parts timed alone for comparison:
// the undo backup (a PNG write) as the click meets it and of a whole new map,
// and the view renewal (the scaled copy). All are timed in turn, round after
// round, in one process, so that a busy machine slows them alike; medians and
// the spread are reported, and the share of the click that the backup takes.
// Usage: bench_calc [--rounds N]

#include "BenchSupport.h"

#include "mainwindow/TForm01.h"
#include "map/MapView.h"
#include "map/UndoBackup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace kovrim;

namespace {

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// Wall-clock and processor time of the calling thread, in milliseconds.
struct Stopwatch {
    QElapsedTimer wall;
    double cpuStart = 0;
    static double cpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void start()
    {
        cpuStart = cpuNow();
        wall.start();
    }
    std::pair<double, double> elapsed() const { return {wall.nsecsElapsed() / 1e6, cpuNow() - cpuStart}; }
};

void print(const char* what, const Spread& wall, const Spread& cpu)
{
    std::printf("  %-22s %7.2f ms (%7.2f .. %7.2f)   processor %6.2f ms (%6.2f .. %6.2f)\n", what, wall.median,
                wall.min, wall.max, cpu.median, cpu.min, cpu.max);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int roundsAt = args.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsAt > 0 ? std::max(1, args.value(roundsAt + 1).toInt()) : 41;

    QTemporaryDir dir;
    bench::prepareWorkingFolder(dir);
    auto window = std::make_unique<TForm01>();
    TForm01& w = *window;
    w.show();
    QApplication::processEvents();

    const QStringList entries = {"FN20 Q9ZZZ", "QF22 Q5ABC", "PM95 Q7XYZ", "KG33 Q3AAB", "BL11 Q2KHI"};
    std::vector<double> clickWall, clickCpu, backupWall, backupCpu, freshWall, freshCpu, renewWall, renewCpu;
    // The click's own backup finds the map changed by the path of the click
    // before; a writer of the bench's own, one step behind the window's, meets
    // the same changes, so it shows the backup's part of the click.
    UndoBackupWriter shadow;
    shadow.write(w.FullMap(), QStringLiteral("shadowbackup.png"));
    Stopwatch sw;
    for (int r = -3; r < rounds; ++r) { // three rounds to warm up
        sw.start();
        shadow.write(w.FullMap(), QStringLiteral("shadowbackup.png"));
        const auto backup = sw.elapsed();

        w.EntryCombobox->setEditText(entries[(r + 3) % entries.size()]);
        sw.start();
        w.BCalc->click();
        w.Image1->repaint();
        const auto click = sw.elapsed();

        sw.start();
        w.RenewView();
        w.Image1->repaint();
        const auto renew = sw.elapsed();

        // The first backup after a background is loaded encodes the whole map.
        sw.start();
        WriteUndoBackup(w.FullMap(), QStringLiteral("freshbackup.png"));
        const auto fresh = sw.elapsed();
        if (r < 0)
            continue;
        clickWall.push_back(click.first);
        clickCpu.push_back(click.second);
        backupWall.push_back(backup.first);
        backupCpu.push_back(backup.second);
        freshWall.push_back(fresh.first);
        freshCpu.push_back(fresh.second);
        renewWall.push_back(renew.first);
        renewCpu.push_back(renew.second);
    }
    const Spread click = spread(clickWall), backup = spread(backupWall);
    std::printf("calculate command, %d rounds: medians (min .. max), wall clock and the GUI thread's processor time\n",
                rounds);
    print("click to renewed view", click, spread(clickCpu));
    print("its undo backup", backup, spread(backupCpu));
    print("backup of a new map", spread(freshWall), spread(freshCpu));
    print("view renewal alone", spread(renewWall), spread(renewCpu));
    std::printf("  the backup takes %.0f%% of the click (%.0f%% of its processor time)\n",
                100.0 * backup.median / click.median, 100.0 * spread(backupCpu).median / spread(clickCpu).median);
    window.reset();
    return 0;
}
