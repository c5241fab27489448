// The time view as a user drives it: opened from the main window, it takes the
// main window's home, radius and files and follows their changes; the time bar
// moves the window by cycles and windows and plays it back; band boxes hide
// bands; a burst of slider moves draws one frame, not one each; and a frame is
// saved as the window shows it. The time bar's arithmetic is tested apart.

#include "DecodedWebp.h"
#include "WindowFixture.h"

#include "platform/Boxes.h"
#include "timeview/BandPalette.h"
#include "timeview/FrameAnimation.h"
#include "timeview/TimeBar.h"
#include "timeview/TimeViewWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>

using namespace kovrim;
using namespace kovrim::test;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr std::int64_t Day = 1520121600; // 2018-03-04 00:00 UTC

/// A listing row of a spot home (JO31LE) took part in, at hh:mm of the day.
QString spot(const char* hhmm, const char* freq, const char* txCall, const char* txGrid, const char* rxCall,
             const char* rxGrid, const char* km)
{
    return QStringLiteral("2018-03-04   %1   %2   %3   -12   0   %4   +37   5.012   %5   %6   %7   1000")
        .arg(QLatin1String(hhmm), QLatin1String(txCall), QLatin1String(freq), QLatin1String(txGrid),
             QLatin1String(rxCall), QLatin1String(rxGrid), QLatin1String(km));
}

// Spots of file 1 on 20 m and 40 m from 06:00 to 08:58, and one of elsewhere.
QStringList file1()
{
    return {
        spot("06:00", "14.097100", "Q1AAA", "JO31le", "K1ABC", "FN42aa", "5800"),
        spot("06:10", "7.038600", "K1ABC", "FN42aa", "Q1AAA", "JO31le", "5800"),
        spot("06:10", "14.097100", "Q1AAA", "JO31le", "VK2XY", "QF56od", "16000"),
        spot("07:02", "14.097100", "Q1AAA", "JO31le", "JA1ZZ", "PM95ab", "9000"),
        spot("07:30", "7.038600", "Q1AAA", "JO31le", "W6XX", "CM87aa", "9100"),
        spot("08:00", "14.097100", "Q2BBB", "FN20qi", "Q3CCC", "PM95ab", "11000"),
        spot("08:58", "14.097100", "Q1AAA", "JO31le", "ZL1AA", "RF73jc", "18000"),
    };
}

// File 2 adds a 30 m spot at 09:30.
QStringList file2() { return {spot("09:30", "10.140200", "Q1AAA", "JO31le", "LU1AA", "GF05aa", "11500")}; }

struct TimeViewSession : WindowSession {
    TimeViewWindow* view = nullptr;

    /// The main window on file 1 with its lists, home typed; what its own start
    /// said is forgotten.
    TForm01& openMain(const QString& home)
    {
        folder.writeLines(QStringLiteral("t1.txt"), file1());
        folder.writeLines(QStringLiteral("mylocs.txt"), {home});
        folder.writeLines(QStringLiteral("morleskentries.txt"), {QStringLiteral("FN20qi New York")});
        TForm01& main = open();
        setHome(main, home);
        boxes.errors.clear();
        boxes.messages.clear();
        return main;
    }

    TimeViewWindow& openView()
    {
        TForm01& main = openMain(QStringLiteral("JO31LE"));
        QTest::mouseClick(main.BtTimeView, Qt::LeftButton);
        view = main.timeView();
        if (view)
            view->drawNow();
        return *view;
    }
};

QCheckBox* bandBox(TimeViewWindow& view, std::int16_t band)
{
    for (QCheckBox* box : view.BandBoxes)
        if (box->property("band").toInt() == band)
            return box;
    return nullptr;
}

} // namespace

class TimeViewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void timeBar_data();
    void timeBar();
    void playbackCarriesFractionsAndStopsAtTheEnd();

    void opensOnTheMainWindowsSpotsAndFollowsIt();
    void windowLengthsAndSteps();
    void aBurstOfSliderMovesDrawsOneFrame();
    void playsToTheEndAndPauses();
    void bandBoxesHideTheirBands();
    void aShortHomeLeavesTheViewEmptyWithoutABox();
    void savesTheFrameItShows();
    void markersAreFoundWhereTheyAreDrawn();
    void savesTheSpanAsAnAnimationOrCancels();
};

// ---- the time bar -------------------------------------------------------------------------

void TimeViewWindowTest::timeBar_data()
{
    // A span, the window length, the step set (then the moves) → the window.
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("setStep");
    QTest::addColumn<std::vector<int>>("moves"); // +n/-n cycles, +100n/-100n windows
    QTest::addColumn<int>("lastStep");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");

    const qint64 six = Day + 6 * 3600;
    QTest::newRow("one spot: one cycle, holding it") << six + 61 << six + 61 << qint64(3600) << 1 << std::vector<int>{} << 1
                                                     << six - 3480 << six + 120;
    QTest::newRow("last spot on a cycle's first second") << six << six + 3600 << qint64(600) << 99
                                                         << std::vector<int>{} << 31 << six + 3120 << six + 3720;
    QTest::newRow("a cycle on, a cycle back") << six << six + 3600 << qint64(600) << 10 << std::vector<int>{1, 1, -1} << 31
                                              << six + 720 << six + 1320;
    QTest::newRow("a window on") << six << six + 3600 << qint64(1800) << 1 << std::vector<int>{100} << 31
                                 << six + 120 << six + 1920;
    QTest::newRow("a window back past the start stops at it") << six << six + 3600 << qint64(1800) << 5
                                                              << std::vector<int>{-100} << 31 << six - 1680 << six + 120;
    QTest::newRow("all runs from the first cycle") << six + 30 << six + 7200 << qint64(0) << 20 << std::vector<int>{} << 61
                                                   << six << six + 2400;
    QTest::newRow("all: a window on goes to the end") << six << six + 7200 << qint64(0) << 1 << std::vector<int>{100} << 61
                                                      << six << six + 7320;
    QTest::newRow("before 1970, cycles floor") << qint64(-150) << qint64(-10) << qint64(600) << 99 << std::vector<int>{}
                                               << 2 << qint64(-600) << qint64(0);
}

void TimeViewWindowTest::timeBar()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, length);
    QFETCH(int, setStep);
    QFETCH(std::vector<int>, moves);
    TimeBar bar;
    bar.setWindowLength(length);
    bar.setSpan(std::make_pair(std::int64_t(first), std::int64_t(last)));
    bar.setStep(setStep);
    for (int move : moves) {
        if (move % 100 == 0)
            bar.stepWindows(move / 100);
        else
            bar.stepCycles(move);
    }
    QTEST(bar.lastStep(), "lastStep");
    QTEST(qint64(bar.windowStart()), "from");
    QTEST(qint64(bar.windowEnd()), "to");

    // The last spot always lies in the last window, the first in the first.
    bar.setStep(bar.lastStep());
    QVERIFY(bar.windowEnd() > last && bar.windowEnd() - CycleSeconds <= last);
    bar.setStep(1);
    QVERIFY(bar.spanStart() <= first && first < bar.windowEnd());
}

void TimeViewWindowTest::playbackCarriesFractionsAndStopsAtTheEnd()
{
    TimeBar bar;
    bar.setSpan(std::make_pair(Day, Day + 1200)); // 11 cycles
    bar.setStep(1);
    // 50 s at a time: a cycle every 2.4 calls, none lost to rounding.
    for (int i = 0; i < 12; ++i)
        QVERIFY(bar.advance(50));
    QCOMPARE(bar.step(), 1 + 600 / 120);
    QVERIFY(bar.advance(1e9)); // a long stall jumps to the end, it does not queue
    QCOMPARE(bar.step(), bar.lastStep());
    QVERIFY(!bar.advance(120));

    TimeBar empty;
    empty.setSpan(std::nullopt);
    QVERIFY(empty.empty());
    QCOMPARE(empty.lastStep(), 0);
    QVERIFY(!empty.advance(600));
    QCOMPARE(empty.windowStart(), empty.windowEnd());
}

// ---- the window ---------------------------------------------------------------------------

void TimeViewWindowTest::opensOnTheMainWindowsSpotsAndFollowsIt()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    QVERIFY(view.isVisible());
    QVERIFY2(session.boxes.errors.isEmpty(), qPrintable(session.boxes.errors.join(" / ")));
    QVERIFY2(session.boxes.messages.isEmpty(), qPrintable(session.boxes.messages.join(" / ")));
    // Six of file 1's seven spots involve home; it opens on the last cycle.
    QCOMPARE(view.table()->size(), std::size_t(6));
    QCOMPARE(view.frame().to, Day + 9 * 3600);
    QCOMPARE(view.frame().from, Day + 8 * 3600);
    QCOMPARE(view.frame().spotCount, 1);
    QCOMPARE(view.table()->mapRadiusKm(), 20000.0L);
    QCOMPARE(view.BandBoxes.size(), std::size_t(2)); // 40 m and 20 m
    QCOMPARE(view.BandBoxes[0]->objectName(), QStringLiteral("CKBand40m"));
    QCOMPARE(view.BandBoxes[1]->objectName(), QStringLiteral("CKBand20m"));

    // Another file loaded in the main window is read at once.
    TForm01& main = *session.window;
    session.folder.writeLines(QStringLiteral("t2.txt"), file2());
    QTest::mouseClick(main.RB2, Qt::LeftButton);
    QCOMPARE(view.table()->size(), std::size_t(7));
    QVERIFY(bandBox(view, 10));
    view.drawNow();
    QCOMPARE(view.frame().to, Day + 9 * 3600 + 32 * 60); // 09:30's cycle ends the span now

    // So is another radius, with its "km min", once "GC" draws its map.
    main.RB10000->click();
    QTest::mouseClick(main.BtLoadJpg, Qt::LeftButton);
    QCOMPARE(view.table()->mapRadiusKm(), 10000.0L);
    QCOMPARE(view.table()->size(), std::size_t(7)); // paths beyond the rim are drawn, as the batch draws them

    // And another home, once the typing pauses: none of the spots is its.
    setHome(main, QStringLiteral("FN20QI"));
    QTRY_COMPARE(view.table()->size(), std::size_t(1)); // the row of elsewhere is FN20qi's
    QVERIFY2(session.boxes.errors.isEmpty(), qPrintable(session.boxes.errors.join(" / ")));
}

void TimeViewWindowTest::windowLengthsAndSteps()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    const std::int64_t end = Day + 9 * 3600;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int64_t from, to;
        int spots;
    };
    const std::vector<Step> steps{
        {"10 min", [&] { view.CBWindow->setCurrentIndex(0); }, end - 600, end, 1},
        {"a cycle back", [&] { QTest::mouseClick(view.BtCycleBack, Qt::LeftButton); }, end - 720, end - 120, 0},
        {"a window back", [&] { QTest::mouseClick(view.BtWindowBack, Qt::LeftButton); }, end - 1320, end - 720, 0},
        {"3 h", [&] { view.CBWindow->setCurrentIndex(3); }, end - 720 - 3 * 3600, end - 720, 5},
        {"all", [&] { view.CBWindow->setCurrentIndex(6); }, Day + 6 * 3600, end - 720, 5},
        {"a cycle on", [&] { QTest::mouseClick(view.BtCycleOn, Qt::LeftButton); }, Day + 6 * 3600, end - 600, 5},
        {"a window on: the end", [&] { QTest::mouseClick(view.BtWindowOn, Qt::LeftButton); }, Day + 6 * 3600, end, 6},
        {"1 h", [&] { view.CBWindow->setCurrentIndex(2); }, end - 3600, end, 1},
        {"the slider to 07:04", [&] { view.SLEnd->setValue(32); }, Day + 6 * 3600 + 240, Day + 7 * 3600 + 240, 3},
    };
    for (const Step& step : steps) {
        step.act();
        view.drawNow();
        QVERIFY2(view.frame().to == step.to, step.what);
        QVERIFY2(view.frame().from == step.from, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step.what)).arg(view.frame().from - step.from)));
        QVERIFY2(view.frame().spotCount == step.spots, step.what);
        QVERIFY2(view.LSpan->text().endsWith(FrameTimeText(step.to)), step.what);
    }
    QCOMPARE(view.CBWindow->currentText(), QStringLiteral("1 h"));
    QCOMPARE(WindowLengthText(0), QStringLiteral("all"));
    QCOMPARE(WindowLengthText(1800), QStringLiteral("30 min"));
}

void TimeViewWindowTest::aBurstOfSliderMovesDrawsOneFrame()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    const int before = view.framesDrawn();
    // A drag sends a move per pointer event; frames are drawn for the latest
    // only, once the loop is free.
    for (int value = 1; value <= view.SLEnd->maximum(); ++value)
        view.SLEnd->setValue(value);
    view.SLEnd->setValue(40);
    QCOMPARE(view.framesDrawn(), before);
    QTRY_COMPARE(view.framesDrawn(), before + 1);
    QCOMPARE(view.frame().to, Day + 6 * 3600 + 40 * 120);
    QTest::qWait(50);
    QCOMPARE(view.framesDrawn(), before + 1);
}

void TimeViewWindowTest::playsToTheEndAndPauses()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    view.CBSpeed->setCurrentIndex(2); // 3 h a second: the whole span in a second
    QTest::mouseClick(view.BtPlay, Qt::LeftButton); // at the end: plays from the start
    QCOMPARE(view.BtPlay->text(), QStringLiteral("Pause"));
    QCOMPARE(view.timeBar().step(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(view.BtPlay->text(), QStringLiteral("Play"), 10000);
    QCOMPARE(view.timeBar().step(), view.timeBar().lastStep());
    view.drawNow();
    QCOMPARE(view.frame().to, Day + 9 * 3600);

    // Pause stops it where it is.
    view.CBSpeed->setCurrentIndex(0);
    QTest::mouseClick(view.BtPlay, Qt::LeftButton);
    QTest::qWait(300);
    QTest::mouseClick(view.BtPlay, Qt::LeftButton);
    const int paused = view.timeBar().step();
    QVERIFY(paused < view.timeBar().lastStep());
    QTest::qWait(300);
    QCOMPARE(view.timeBar().step(), paused);
}

void TimeViewWindowTest::bandBoxesHideTheirBands()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    view.CBWindow->setCurrentIndex(6); // all
    view.drawNow();
    QCOMPARE(view.frame().spotCount, 6);
    QCOMPARE(view.frame().bands, (std::vector<std::int16_t>{7, 14}));
    bandBox(view, 14)->setChecked(false);
    view.drawNow();
    QCOMPARE(view.frame().spotCount, 2);
    QCOMPARE(view.frame().bands, (std::vector<std::int16_t>{7}));
    for (const FrameMarker& marker : view.frame().markers)
        QCOMPARE(marker.spot->band, std::int16_t(7));
    // In band colours, 40 m's markers are its colour.
    QVERIFY(view.CKByBand->isChecked());
    for (const FrameMarker& marker : view.frame().markers)
        QCOMPARE(platform::toQColor(marker.color).rgb(), BandColour(7));

    // Reading the files again keeps the band hidden.
    view.reload();
    view.drawNow();
    QVERIFY(!bandBox(view, 14)->isChecked());
    QCOMPARE(view.frame().spotCount, 2);
}

void TimeViewWindowTest::aShortHomeLeavesTheViewEmptyWithoutABox()
{
    TimeViewSession session;
    TForm01& main = session.openMain(QStringLiteral("JO31"));
    QTest::mouseClick(main.BtTimeView, Qt::LeftButton);
    TimeViewWindow& view = *main.timeView();
    view.drawNow();
    QVERIFY(view.LStatus->text().contains(QStringLiteral("6 characters")));
    QVERIFY(!view.SLEnd->isEnabled());
    QVERIFY(!view.BtPlay->isEnabled());
    QCOMPARE(view.LSpan->text(), QStringLiteral("no spots"));
    QVERIFY2(session.boxes.messages.isEmpty(), qPrintable(session.boxes.messages.join(" / ")));
    QVERIFY2(session.boxes.errors.isEmpty(), qPrintable(session.boxes.errors.join(" / ")));
    QTest::mouseClick(view.BtPlay, Qt::LeftButton); // does nothing
    QTest::mouseClick(view.BtSaveFrame, Qt::LeftButton);
    QVERIFY2(session.boxes.errors.isEmpty(), qPrintable(session.boxes.errors.join(" / ")));
}

void TimeViewWindowTest::savesTheFrameItShows()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    view.CBWindow->setCurrentIndex(6);
    view.drawNow();
    QString askedFilter;
    platform::setSaveFileChooser([&](const QString&, const QString& filter) {
        askedFilter = filter;
        return session.folder.filePath(QStringLiteral("frame")); // the suffix is added
    });
    QTest::mouseClick(view.BtSaveFrame, Qt::LeftButton);
    platform::setSaveFileChooser({});
    QVERIFY(askedFilter.contains(QStringLiteral("*.png")));
    QVERIFY2(session.boxes.errors.isEmpty(), qPrintable(session.boxes.errors.join(" / ")));
    const QImage saved(session.folder.filePath(QStringLiteral("frame.png")));
    QCOMPARE(saved.size(), QSize(FullSize, FullSize));
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), ComposeFrame(view.frame(), true).convertToFormat(QImage::Format_RGB32));

    // Cancel writes nothing.
    platform::setSaveFileChooser([](const QString&, const QString&) { return QString(); });
    QFile::remove(session.folder.filePath(QStringLiteral("frame.png")));
    QTest::mouseClick(view.BtSaveFrame, Qt::LeftButton);
    platform::setSaveFileChooser({});
    QVERIFY(!session.folder.exists(QStringLiteral("frame.png")));
}

void TimeViewWindowTest::markersAreFoundWhereTheyAreDrawn()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    view.CBWindow->setCurrentIndex(6);
    view.drawNow();
    QVERIFY(!view.frame().markers.empty());
    const QRectF area = view.View->mapArea();
    const qreal scale = area.width() / ViewSide;
    for (const FrameMarker& marker : view.frame().markers) {
        const QPointF centre = area.topLeft() + QPointF((marker.left + 3) * scale, (marker.top + 3) * scale);
        const FrameMarker* found = view.View->markerAt(centre);
        QVERIFY(found);
        // The topmost there is this one or a newer one on the same spot.
        QVERIFY(found >= &marker);
        // Its tooltip is the batch's label of its spot, beginning with the other station.
        QVERIFY(view.table()->label(*found->spot).startsWith(view.table()->target(*found->spot) + QStringLiteral("\r\n")));
    }
    QVERIFY(!view.View->markerAt(area.topLeft()));
}

void TimeViewWindowTest::savesTheSpanAsAnAnimationOrCancels()
{
    TimeViewSession session;
    TimeViewWindow& view = session.openView();
    view.CBWindow->setCurrentIndex(1); // 30 min
    view.CBSpeed->setCurrentIndex(1);  // 1 h a second: a frame every 30 min
    const QString name = session.folder.filePath(QStringLiteral("day.webp"));
    platform::setSaveFileChooser([&](const QString&, const QString& filter) {
        return filter.contains(QStringLiteral("*.webp")) ? name : QString();
    });

    // Cancel while the first frames are drawn: nothing is written.
    QTimer::singleShot(0, view.BtCancelSave, [&] {
        QVERIFY(view.BtCancelSave->isVisible());
        QVERIFY(!view.BtSaveAnimation->isEnabled());
        QTest::mouseClick(view.BtCancelSave, Qt::LeftButton);
    });
    QTest::mouseClick(view.BtSaveAnimation, Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(name));
    QVERIFY(view.LStatus->text().contains(QStringLiteral("cancelled")));
    QVERIFY(!view.PBSave->isVisible());
    QVERIFY(view.BtSaveAnimation->isEnabled());

    // Saved: 06:00 to 09:00 in steps of 30 min, each frame the window's frame
    // at that end.
    QTest::mouseClick(view.BtSaveAnimation, Qt::LeftButton);
    platform::setSaveFileChooser({});
    QVERIFY2(session.boxes.errors.isEmpty(), qPrintable(session.boxes.errors.join(" / ")));
    const DecodedWebp webp = decodeWebp(name);
    QVERIFY(webp.ok);
    QCOMPARE(webp.frames.size(), 6);
    QCOMPARE(webp.canvas, QSize(800, 800));
    QCOMPARE(webp.durationsMs.front(), 500);
    view.SLEnd->setValue(15); // 06:30
    view.drawNow();
    QCOMPARE(view.frame().to, Day + 6 * 3600 + 1800);
    QCOMPARE(webp.frames.front().convertToFormat(QImage::Format_RGB32),
             FramePicture(view.frame(), true, 800).convertToFormat(QImage::Format_RGB32));
    QVERIFY(view.LStatus->text().contains(QStringLiteral("day.webp")));
}

QTEST_MAIN(TimeViewWindowTest)
#include "TimeViewWindowTest.moc"
