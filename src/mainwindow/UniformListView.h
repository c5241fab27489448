#pragma once

#include <QListView>

#include <algorithm>

namespace kovrim {

/// A list view of a great many rows of one size, top to bottom in one column and
/// scrolled a row at a time. QListView lays out every row and keeps two numbers a
/// row for it even when the rows are all alike, which for a hundred million lines
/// is most of a gigabyte and seconds of work; here a row's place follows from its
/// number, and nothing is kept per row. Every row has the size of the first row's
/// size hint, as with QListView's uniformItemSizes. Wrapping, icon mode, a grid,
/// spacing, hidden rows and right-to-left layout are not supported: the lists that
/// use this view have none of them.
class UniformListView : public QListView {
public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;

private:
    void layOutIfDue() const;
    int rows() const;
    int rowHeight() const { return std::max(1, rowSize_.height()); }
    int rowWidth() const;
    /// Rows that fit the viewport whole (at least one).
    int pageRows() const;
    /// The row at a point of the viewport, −1 when there is none.
    int rowAt(const QPoint& point) const;
    /// Where a row is in the viewport; rows far off it lie just beyond its edges.
    QRect rowRect(int row) const;
    QModelIndex indexOfRow(int row) const;

    QSize rowSize_; ///< of the first row; invalid when there are no rows
};

} // namespace kovrim
