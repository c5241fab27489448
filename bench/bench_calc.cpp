// The calculate command from the click on "calc" to the renewed view, on a
// detailed 1158 × 1158 background, with its parts timed alone for comparison:
// the undo backup (a PNG write) and the view renewal (the scaled copy).

#include "BenchSupport.h"

#include "mainwindow/TForm01.h"
#include "map/MapView.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kovrim;

namespace {

struct Session {
    QTemporaryDir dir;
    std::unique_ptr<TForm01> window;
    Session()
    {
        bench::prepareWorkingFolder(dir);
        window = std::make_unique<TForm01>();
        window->show();
        QApplication::processEvents();
    }
};

Session& session()
{
    static Session s;
    return s;
}

void BM_CalcClick(benchmark::State& state)
{
    TForm01& w = *session().window;
    const QStringList entries = {"FN20 Q9ZZZ", "QF22 Q5ABC", "PM95 Q7XYZ", "KG33 Q3AAB", "BL11 Q2KHI"};
    int i = 0;
    for (auto _ : state) {
        w.EntryCombobox->setEditText(entries[i++ % entries.size()]);
        w.BCalc->click();
        w.Image1->repaint();
    }
}
BENCHMARK(BM_CalcClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_UndoBackupWrite(benchmark::State& state)
{
    TForm01& w = *session().window;
    for (auto _ : state)
        w.SaveUndoBackup();
}
BENCHMARK(BM_UndoBackupWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ViewRenewal(benchmark::State& state)
{
    TForm01& w = *session().window;
    for (auto _ : state) {
        w.RenewView();
        w.Image1->repaint();
    }
}
BENCHMARK(BM_ViewRenewal)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    session().window.reset();
    benchmark::Shutdown();
    return 0;
}
