// The one-step undo: the full-size map is saved to "ctrlzbackup.png" before each
// calculated path, and "^Z" brings that picture back once, together with the
// removal of the newest marker. Maps are compared pixel for pixel.

#include "WindowFixture.h"

#include "map/MarkerList.h"

#include <QLabel>
#include <QRadioButton>

#include <unistd.h>

using kovrim::TForm01;
using namespace kovrim::test;

namespace {

const QString Backup = QStringLiteral("ctrlzbackup.png");
const QColor Green(0, 160, 0);
const QColor Blue(40, 40, 220);

void openWindow(WindowSession& s)
{
    s.folder.writeLines(QStringLiteral("mylocs.txt"), {QStringLiteral("JN78CN")});
    s.folder.writeLines(QStringLiteral("morleskentries.txt"), {});
    s.folder.writePicture(QStringLiteral("JN78CN20k.png"), Green);
    s.folder.writePicture(QStringLiteral("JN78CN10k.png"), Blue);
    s.folder.writePicture(fallbackPictureName(), QColor(200, 200, 200));
    s.open();
}

void pressUndo(TForm01& w) { QTest::mouseClick(w.BtCtlZ, Qt::LeftButton); }

struct Snapshot {
    QImage map;
    QImage view;
    explicit Snapshot(TForm01& w) : map(fullMapCopy(w)), view(w.Image1->bitmap().copy()) {}
    bool operator==(const Snapshot& o) const { return map == o.map && view == o.view; }
};

} // namespace

class UndoTest : public QObject {
    Q_OBJECT

private slots:
    void undoBeforeAnything();
    void undoRemovesLastPath();
    void sameStationTwiceThenUndo();
    void secondUndoDoesNothing();
    void backupCannotBeWritten_data();
    void backupCannotBeWritten();
    void backupGoneBeforeUndo_data();
    void backupGoneBeforeUndo();
    void undoAfterBackgroundChange();
};

void UndoTest::undoBeforeAnything()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    // Even a backup left over from an earlier run is not used.
    s.folder.writePicture(Backup, Blue);
    const Snapshot before(w);

    pressUndo(w);

    QVERIFY(Snapshot(w) == before);
    QVERIFY(!w.UndoAvailable);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QCOMPARE(s.boxes.errors, QStringList{});
}

void UndoTest::undoRemovesLastPath()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("JO31"));
    const Snapshot afterFirst(w);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));

    calculate(w, QStringLiteral("FN20"));
    QVERIFY(!(Snapshot(w) == afterFirst));
    QVERIFY(w.UndoAvailable);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("2"));
    // The backup holds the map as it was before the path.
    QVERIFY(QImage(s.folder.filePath(Backup)).convertToFormat(QImage::Format_RGB32) == afterFirst.map);

    pressUndo(w);

    QVERIFY(Snapshot(w) == afterFirst);
    QVERIFY(!w.UndoAvailable);
    QCOMPARE(w.Markers.count(), 1);
    QVERIFY(w.Markers.markers().front().hint.startsWith(QStringLiteral("JO31\r\n")));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QCOMPARE(w.Image2->bitmap().size(), QSize(FullSize, FullSize));
    // The backup stays on disk.
    QVERIFY(s.folder.exists(Backup));
    QCOMPARE(s.boxes.errors, QStringList{});
}

void UndoTest::sameStationTwiceThenUndo()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("FN20"));
    const Snapshot afterFirst(w);
    calculate(w, QStringLiteral("FN20"));
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));

    pressUndo(w);

    // The map of the first calculation, but its marker was replaced by the second
    // one, which the undo took away.
    QVERIFY(Snapshot(w) == afterFirst);
    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
}

void UndoTest::secondUndoDoesNothing()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("JO31"));
    calculate(w, QStringLiteral("FN20"));
    pressUndo(w);
    const Snapshot afterUndo(w);
    // A picture in the backup's place that a second undo would show.
    s.folder.writePicture(Backup, Blue);

    pressUndo(w);

    QVERIFY(Snapshot(w) == afterUndo);
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));
    QCOMPARE(s.boxes.errors, QStringList{});
}

void UndoTest::backupCannotBeWritten_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("a folder in the backup's place") << false;
    QTest::newRow("read-only folder") << true;
}

void UndoTest::backupCannotBeWritten()
{
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");

    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(s.folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    else
        QVERIFY(QDir(s.folder.path()).mkdir(Backup));
    const Snapshot before(w);

    calculate(w, QStringLiteral("FN20"));

    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(s.folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.front().contains(Backup), qPrintable(s.boxes.errors.front()));
    // Nothing drawn, no marker, nothing to undo.
    QVERIFY(Snapshot(w) == before);
    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QVERIFY(!w.UndoAvailable);
    pressUndo(w);
    QCOMPARE(s.boxes.errors.size(), 1);
}

void UndoTest::backupGoneBeforeUndo_data()
{
    QTest::addColumn<bool>("garbage");
    QTest::newRow("deleted") << false;
    QTest::newRow("not a picture any more") << true;
}

void UndoTest::backupGoneBeforeUndo()
{
    QFETCH(bool, garbage);

    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    calculate(w, QStringLiteral("FN20"));
    const Snapshot afterPath(w);
    QVERIFY(QFile::remove(s.folder.filePath(Backup)));
    if (garbage)
        s.folder.writeBytes(Backup, QByteArray("not a picture"));

    pressUndo(w);

    QCOMPARE(s.boxes.errors.size(), 1);
    QVERIFY2(s.boxes.errors.front().contains(Backup), qPrintable(s.boxes.errors.front()));
    QVERIFY(Snapshot(w) == afterPath);
    QVERIFY(w.UndoAvailable);
    QCOMPARE(w.Markers.count(), 1);
    QCOMPARE(w.LpfCount->text(), QStringLiteral("1"));

    // Once the backup is back, the undo still works.
    s.folder.writePicture(Backup, Blue);
    pressUndo(w);
    QCOMPARE(pixelColour(w.Image2->bitmap(), 579, 579), Blue);
    QVERIFY(!w.UndoAvailable);
}

void UndoTest::undoAfterBackgroundChange()
{
    WindowSession s;
    openWindow(s);
    TForm01& w = *s.window;
    const Snapshot start(w);
    calculate(w, QStringLiteral("FN20"));
    w.RB10000->click();
    QTest::mouseClick(w.BtLoadJpg, Qt::LeftButton);
    QCOMPARE(pixelColour(w.Image2->bitmap(), 0, 0), Blue);
    QVERIFY(w.UndoAvailable); // a background load leaves the backup alone

    pressUndo(w);

    // The old background as it was before the path; the new radius stays.
    QVERIFY(Snapshot(w) == start);
    QCOMPARE(double(w.MapRadiusKm), 10000.0);
    QVERIFY(w.Markers.isEmpty());
    QCOMPARE(w.LpfCount->text(), QStringLiteral("0"));
    QVERIFY(!w.UndoAvailable);
}

QTEST_MAIN(UndoTest)
#include "UndoTest.moc"
