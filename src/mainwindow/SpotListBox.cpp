#include "SpotListBox.h"

#include <QItemSelectionModel>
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

void SpotListBox::scrollToSelected()
{
    if (selected_ >= 0)
        scrollTo(model_->index(selected_));
}

void SpotListBox::onCurrentChanged(const QModelIndex& current)
{
    const int index = current.isValid() ? current.row() : -1;
    if (index == selected_)
        return;
    selected_ = index;
    if (index >= 0 && programChange_ && followSelection_)
        scrollTo(current);
    emit selectionChanged(!programChange_);
}

} // namespace kovrim
