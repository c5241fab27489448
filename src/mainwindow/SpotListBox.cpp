#include "SpotListBox.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStringListModel>

namespace kovrim {

SpotListBox::SpotListBox(QWidget* parent) : QListView(parent), model_(new QStringListModel(this))
{
    setModel(model_);
    setUniformItemSizes(true); // keeps layout constant-time for long files
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current); });
}

void SpotListBox::setLines(QStringList lines)
{
    lines_ = std::move(lines);
    programChange_ = true;
    model_->setStringList(lines_);
    selected_ = -1;
    programChange_ = false;
}

void SpotListBox::selectLine(int index)
{
    if (deferSelection_) {
        const int wanted = index >= 0 && index < count() ? index : -1;
        if (wanted != selected_) {
            selected_ = wanted;
            emit selectionChanged(false);
        }
        return;
    }
    programChange_ = true;
    if (index >= 0 && index < count()) {
        const QModelIndex mi = model_->index(index);
        selectionModel()->setCurrentIndex(mi, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        if (selected_ != -1) {
            selected_ = -1;
            emit selectionChanged(false);
        }
    }
    programChange_ = false;
}

void SpotListBox::setDeferSelection(bool defer)
{
    deferSelection_ = defer;
    setUpdatesEnabled(!defer);
    if (defer)
        return;
    // Show the recorded selection without reporting it a second time.
    const QSignalBlocker quiet(this);
    const int recorded = selected_;
    programChange_ = true;
    if (recorded >= 0) {
        selectionModel()->setCurrentIndex(model_->index(recorded), QItemSelectionModel::ClearAndSelect);
        scrollTo(model_->index(recorded));
    } else {
        selectionModel()->clearSelection();
    }
    programChange_ = false;
    selected_ = recorded;
}

void SpotListBox::reportRepick(int before)
{
    if (selected_ >= 0 && selected_ == before)
        emit selectionChanged(true);
}

void SpotListBox::mousePressEvent(QMouseEvent* event)
{
    const int before = selected_;
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).row() == selected_)
        reportRepick(before);
}

void SpotListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = selected_;
    QListView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        reportRepick(before);
        break;
    default:
        break;
    }
}

void SpotListBox::onCurrentChanged(const QModelIndex& current)
{
    const int index = current.isValid() ? current.row() : -1;
    if (index == selected_)
        return;
    selected_ = index;
    if (index >= 0 && programChange_)
        scrollTo(current);
    emit selectionChanged(!programChange_);
}

} // namespace kovrim
