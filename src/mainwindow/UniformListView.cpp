/*
 * Shows a list whose row positions are computed from the row number and one measured row size,
 * with nothing stored per row. doItemsLayout measures only the first row's size hint into
 * rowSize_. updateGeometries then makes the vertical scroll bar count rows, so its value is the
 * top row. visualRect, indexAt, scrollTo, moveCursor, setSelection and painting all turn that
 * value times rowHeight into pixels. Queries first call layOutIfDue, so a pending delayed layout
 * fills rowSize_ before it is read. Painting visits only the rows that meet the exposed rectangle,
 * so its cost follows the viewport's height, not the row count.
 */
#include "UniformListView.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace kovrim {

UniformListView::UniformListView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    // One scroll step per row matches updateGeometries, which gives the vertical bar a range
    // counted in rows.
    setVerticalScrollMode(ScrollPerItem);
}

void UniformListView::layOutIfDue() const
{
    // A model reset only schedules the layout; whoever asks where a row is first
    // has it done, as QListView does.
    const_cast<UniformListView*>(this)->executeDelayedItemsLayout();
}

int UniformListView::rows() const
{
    const QAbstractItemModel* m = model();
    // With no model, or no columns under the root, the list counts as empty even when rowCount is
    // not zero.
    return m && m->columnCount(rootIndex()) > 0 ? m->rowCount(rootIndex()) : 0;
}

int UniformListView::rowWidth() const
{
    // A row is as wide as the view, or as the first row when that is wider.
    return horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? viewport()->width()
                                                                 : std::max(rowSize_.width(), viewport()->width());
}

// Example: a viewport 100 px high with 18 px rows gives 5, because the partial sixth row is not
// counted. It is 1 even when the viewport is shorter than a row.
int UniformListView::pageRows() const { return std::max(1, viewport()->height() / rowHeight()); }

QModelIndex UniformListView::indexOfRow(int row) const
{
    // Out-of-range rows, including rowAt's −1, become an invalid index that callers treat as "no
    // row".
    return row >= 0 && row < rows() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

void UniformListView::doItemsLayout()
{
    // In place of QListView's layout of every row: the first row's size is all
    // there is to know.
    rowSize_ = QSize();
    if (const QModelIndex first = indexOfRow(0); first.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(first))
            rowSize_ = delegate->sizeHint(option, first);
    }
    // Calls QAbstractItemView's layout directly, which skips QListView's per-row layout.
    QAbstractItemView::doItemsLayout();
}

void UniformListView::updateGeometries()
{
    const int n = rows();
    // Without a size, rows or a valid row size, both bars get a zero range.
    if (geometry().isEmpty() || n <= 0 || !rowSize_.isValid()) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    } else {
        // The vertical bar counts rows: its value is the top row, and the last row
        // stands whole at the bottom when the bar is at its end.
        const int page = pageRows();
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setPageStep(page);
        // Example: 1000 rows with a page of 20 give the range 0–980, and at 980 rows 980–999 fill
        // the viewport.
        verticalScrollBar()->setRange(0, std::max(0, n - page));
        const int width = viewport()->width();
        // A horizontal step is four average character widths.
        horizontalScrollBar()->setSingleStep(std::max(1, 4 * fontMetrics().averageCharWidth()));
        horizontalScrollBar()->setPageStep(width);
        horizontalScrollBar()->setRange(0, std::max(0, rowWidth() - width));
    }
    QAbstractItemView::updateGeometries();
}

int UniformListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int UniformListView::verticalOffset() const
{
    // Done in 64 bits and clamped: 100 million rows of 30 px would exceed INT_MAX.
    const qint64 offset = qint64(verticalScrollBar()->value()) * rowHeight();
    return int(std::min<qint64>(offset, INT_MAX));
}

QRect UniformListView::rowRect(int row) const
{
    // Rows far above or below the viewport are placed just beyond it, so that no
    // coordinate overflows however many rows there are.
    const qint64 top = (qint64(row) - verticalScrollBar()->value()) * rowHeight();
    const qint64 far = qint64(viewport()->height()) + rowHeight();
    return QRect(-horizontalOffset(), int(std::clamp(top, -far, far)), rowWidth(), rowHeight());
}

int UniformListView::rowAt(const QPoint& point) const
{
    // x is moved into row coordinates, so a point right of the row's width hits no row.
    const int x = point.x() + horizontalOffset();
    if (!rowSize_.isValid() || x < 0 || x >= rowWidth())
        return -1;
    const int h = rowHeight();
    // Rounds toward minus infinity: y −1 with h 20 gives −1, the row above the top one, where
    // plain division would give 0.
    const qint64 offset = point.y() >= 0 ? point.y() / h : -((qint64(-point.y()) + h - 1) / h);
    const qint64 row = verticalScrollBar()->value() + offset;
    return row >= 0 && row < rows() ? int(row) : -1;
}

QRect UniformListView::visualRect(const QModelIndex& index) const
{
    layOutIfDue();
    // Indexes under another parent or in another column have no place in this view.
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() || !rowSize_.isValid())
        return {};
    return rowRect(index.row());
}

QModelIndex UniformListView::indexAt(const QPoint& point) const
{
    layOutIfDue();
    return indexOfRow(rowAt(point));
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    layOutIfDue();
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= rows() || !rowSize_.isValid())
        return;
    const int row = index.row();
    const int top = verticalScrollBar()->value();
    const int page = pageRows();
    int wanted = top;
    switch (hint) {
    case EnsureVisible:
        // Example: top 10, page 5, row 17 gives 17 − 10 ≥ 5, so wanted is 13 and rows 13–17 show.
        if (row < top)
            wanted = row;
        else if (row - top >= page)
            wanted = row - page + 1;
        break;
    case PositionAtTop:
        wanted = row;
        break;
    case PositionAtBottom:
        wanted = row - page + 1;
        break;
    case PositionAtCenter:
        wanted = row - page / 2;
        break;
    }
    // setValue clamps to the bar's range, so a negative wanted near the start settles at 0.
    verticalScrollBar()->setValue(wanted);
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    // dy counts rows. A step shorter than the viewport moves what is drawn; a
    // longer one draws anew.
    const qint64 pixels = qint64(dy) * rowHeight();
    // The dy passed here is the change in the bar's value, so it counts rows rather than pixels.
    if (std::abs(pixels) < viewport()->height() && std::abs(dx) < viewport()->width())
        viewport()->scroll(dx, int(pixels));
    else
        viewport()->update();
}

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    layOutIfDue();
    const int n = rows();
    if (n <= 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return indexOfRow(0);
    const int row = current.row();
    // A page keeps one row of the last in sight, as QListView's does.
    const int page = std::max(1, pageRows() - 1);
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        return row > 0 ? indexOfRow(row - 1) : current;
    case MoveDown:
    case MoveNext:
        return row + 1 < n ? indexOfRow(row + 1) : current;
    case MovePageUp:
        return indexOfRow(std::max(0, row - page));
    case MovePageDown:
        // The sum is taken in 64 bits so that row + page cannot overflow.
        return indexOfRow(int(std::min<qint64>(n - 1, qint64(row) + page)));
    case MoveHome:
        return indexOfRow(0);
    case MoveEnd:
        return indexOfRow(n - 1);
    case MoveLeft:
    // Left and Right keep the current row, as a single column has nothing beside it.
    case MoveRight:
        break;
    }
    return current;
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    layOutIfDue();
    if (!selectionModel())
        return;
    // The rows from the one at the first corner to the one at the last; a click
    // (a rectangle of one pixel) selects the row under it, or none.
    QItemSelection selection;
    // If either corner misses a row, the selection stays empty. It is still passed on, so a
    // clearing command still takes effect.
    const int first = rowAt(rect.topLeft());
    const int last = rowAt(rect.bottomRight());
    if (first >= 0 && last >= 0) {
        const QModelIndex top = indexOfRow(std::min(first, last));
        const QModelIndex bottom = indexOfRow(std::max(first, last));
        // Only the two end rows' flags are tested.
        if ((top.flags() & Qt::ItemIsEnabled) && (bottom.flags() & Qt::ItemIsEnabled))
            selection.select(top, bottom);
    }
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const
{
    // Only the part within sight matters, however many rows are selected.
    QRegion region;
    const qint64 top = verticalScrollBar()->value();
    const qint64 bottom = top + pageRows();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > modelColumn() ||
            range.right() < modelColumn())
            continue;
        // The range is clipped to the rows in sight plus one on each side. Because rowRect clamps
        // far rows, the union of the two end rects is one band of bounded size.
        const qint64 from = std::max<qint64>(range.top(), top - 1);
        const qint64 to = std::min<qint64>(range.bottom(), bottom + 1);
        if (from <= to)
            region += rowRect(int(from)).united(rowRect(int(to)));
    }
    return region;
}

void UniformListView::paintEvent(QPaintEvent* event)
{
    const int n = rows();
    if (n <= 0 || !rowSize_.isValid())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const bool enabled = baseState & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // Hover is found from the cursor position, since no per-row state is kept.
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const QItemSelectionModel* selections = selectionModel();
    const int h = rowHeight();
    const QRect area = event->rect();
    const int top = verticalScrollBar()->value();
    // Example: top 100, h 20 and an exposed area spanning y 0–59 give rows 100–102.
    const int from = int(std::min<qint64>(n, qint64(top) + std::max(0, area.top()) / h));
    const int to = int(std::min<qint64>(n - 1, qint64(top) + std::max(0, area.bottom()) / h));

    QPainter painter(viewport());
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = indexOfRow(row);
        option.rect = rowRect(row);
        option.state = baseState;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = index.flags() & Qt::ItemIsEnabled;
            if (!rowEnabled)
                option.state &= ~QStyle::State_Enabled;
            // Disabled rows paint with the Disabled colour group, but only while the view itself
            // is enabled.
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        if (alternatingRowColors()) {
            // Alternation follows the absolute row number, so colours stay with their rows while
            // scrolling. The background is drawn without the selected state, which leaves the
            // highlight to the delegate.
            option.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
            QStyleOptionViewItem background = option;
            background.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &background, &painter, this);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace kovrim
