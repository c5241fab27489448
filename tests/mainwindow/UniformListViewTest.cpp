// The list view that places rows by their number: rows are found where they are
// drawn, scrolling and keys bring the row asked for into sight (the last one
// whole), clicks select, and all of it holds for as many rows as a list can have,
// where pixel positions no longer fit an int.

#include "mainwindow/UniformListView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QScrollBar>
#include <QtTest>

#include <climits>

using kovrim::UniformListView;

namespace {

class CountingModel : public QAbstractListModel {
public:
    explicit CountingModel(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        ++reads;
        return QStringLiteral("row %1").arg(index.row());
    }
    mutable qint64 reads = 0;

private:
    int rows_;
};

struct View {
    explicit View(int rows) : model(rows)
    {
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.resize(300, 200);
        view.show();
        QApplication::processEvents();
    }
    QModelIndex row(int r) const { return model.index(r, 0); }
    bool wholeInSight(int r) const { return view.viewport()->rect().contains(view.visualRect(row(r))); }
    CountingModel model;
    UniformListView view;
};

} // namespace

class UniformListViewTest : public QObject {
    Q_OBJECT

private slots:
    void rowsAreFoundWhereTheyAreShown_data();
    void rowsAreFoundWhereTheyAreShown();
    void keysMoveAndKeepTheRowInSight();
    void clickSelectsTheRowUnderIt();
    void paintingReadsOnlyTheRowsInSight();
};

void UniformListViewTest::rowsAreFoundWhereTheyAreShown_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("one row") << 1;
    QTest::newRow("fewer than fill the view") << 5;
    QTest::newRow("a thousand") << 1000;
    QTest::newRow("as many as a list can have") << INT_MAX;
}

void UniformListViewTest::rowsAreFoundWhereTheyAreShown()
{
    QFETCH(int, rows);
    View v(rows);
    const int height = v.view.visualRect(v.row(0)).height();
    QVERIFY(height > 0);
    using Hint = QAbstractItemView::ScrollHint;
    for (const int r : {0, 1, 2, rows / 2, rows - 2, rows - 1}) {
        if (r < 0 || r >= rows)
            continue;
        for (const Hint hint : {Hint::EnsureVisible, Hint::PositionAtTop, Hint::PositionAtBottom, Hint::PositionAtCenter}) {
            v.view.scrollTo(v.row(r), hint);
            const QRect rect = v.view.visualRect(v.row(r));
            QVERIFY2(v.wholeInSight(r), qPrintable(QStringLiteral("row %1, hint %2").arg(r).arg(int(hint))));
            QCOMPARE(rect.height(), height);
            QCOMPARE(v.view.indexAt(rect.center()), v.row(r));
            QCOMPARE(v.view.indexAt(rect.topLeft()), v.row(r));
            if (hint == Hint::PositionAtTop && rows - r >= v.view.viewport()->height() / height)
                QCOMPARE(rect.top(), 0);
            // The rows beside it are just above and below.
            if (r + 1 < rows)
                QCOMPARE(v.view.visualRect(v.row(r + 1)).top(), rect.bottom() + 1);
            if (r > 0)
                QCOMPARE(v.view.visualRect(v.row(r - 1)).bottom(), rect.top() - 1);
        }
    }
    // Nothing lies below the last row.
    v.view.scrollTo(v.row(rows - 1));
    const QRect last = v.view.visualRect(v.row(rows - 1));
    if (last.bottom() + height / 2 < v.view.viewport()->height())
        QVERIFY(!v.view.indexAt(QPoint(last.center().x(), last.bottom() + height / 2)).isValid());
    QCOMPARE(v.view.verticalScrollBar()->maximum() == 0, rows * qint64(height) <= v.view.viewport()->height());
}

void UniformListViewTest::keysMoveAndKeepTheRowInSight()
{
    View v(INT_MAX);
    v.view.setFocus();
    v.view.setCurrentIndex(v.row(0));
    const int page = v.view.viewport()->height() / v.view.visualRect(v.row(0)).height();
    struct Step {
        Qt::Key key;
        qint64 row;
    };
    const Step steps[] = {{Qt::Key_Up, 0},
                          {Qt::Key_Down, 1},
                          {Qt::Key_PageDown, 1 + page - 1},
                          {Qt::Key_PageDown, 1 + 2 * (page - 1)},
                          {Qt::Key_PageUp, 1 + page - 1},
                          {Qt::Key_End, INT_MAX - 1},
                          {Qt::Key_Down, INT_MAX - 1},
                          {Qt::Key_PageDown, INT_MAX - 1},
                          {Qt::Key_PageUp, INT_MAX - 1 - (page - 1)},
                          {Qt::Key_Home, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(&v.view, step.key);
        QCOMPARE(qint64(v.view.currentIndex().row()), step.row);
        QVERIFY(v.wholeInSight(int(step.row)));
    }
}

void UniformListViewTest::clickSelectsTheRowUnderIt()
{
    View few(3);
    View many(1000000);
    for (View* v : {&few, &many}) {
        v->view.scrollTo(v->row(2), QAbstractItemView::PositionAtTop);
        QTest::mouseClick(v->view.viewport(), Qt::LeftButton, {}, v->view.visualRect(v->row(2)).center());
        QCOMPARE(v->view.selectionModel()->selectedIndexes(), QModelIndexList{v->row(2)});
        QCOMPARE(v->view.currentIndex(), v->row(2));
    }
    // Below the last row a click selects nothing.
    QTest::mouseClick(few.view.viewport(), Qt::LeftButton, {}, QPoint(10, few.view.viewport()->height() - 2));
    QVERIFY(few.view.selectionModel()->selectedIndexes().isEmpty());
}

void UniformListViewTest::paintingReadsOnlyTheRowsInSight()
{
    View v(INT_MAX);
    v.view.scrollTo(v.row(INT_MAX / 3), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    v.model.reads = 0;
    const QImage shown = v.view.viewport()->grab().toImage();
    const int inSight = v.view.viewport()->height() / v.view.visualRect(v.row(0)).height() + 1;
    QVERIFY2(v.model.reads > 0 && v.model.reads <= 2 * inSight, qPrintable(QString::number(v.model.reads)));
    QVERIFY(!shown.isNull());
}

QTEST_MAIN(UniformListViewTest)
#include "UniformListViewTest.moc"
