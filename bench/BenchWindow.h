#pragma once
// "go" timed on the real main window, for the benchmarks that hold something
// against the batch: spot file 1 loaded into the list, the batch run, and the
// view painted at the end, where the markers are drawn.

#include "mainwindow/TForm01.h"
#include "map/MapView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>

namespace kovrim::bench {

struct GoRun {
    double ms = 0;
    int markers = 0;
};

/// Times "go" on t1.txt of the current folder, with "Legend" as given.
inline GoRun timeGo(bool legend)
{
    TForm01 window;
    window.show();
    QApplication::processEvents();
    window.CBlegende->setChecked(legend);
    window.RB1->setChecked(true); // loads t1.txt
    QElapsedTimer timer;
    timer.start();
    window.BtGoClick();
    window.Image1->repaint(); // the markers are painted with the view
    return {double(timer.nsecsElapsed()) / 1e6, window.Markers.count()};
}

/// "km min" as the window shows it when a batch starts.
inline QString windowMinKmText()
{
    TForm01 window;
    window.show();
    QApplication::processEvents();
    return window.EdMaxkm->text();
}

} // namespace kovrim::bench
