#include "SpotListBox.h"

#include "geodesy/ShortText.h"
#include "platform/Numbers.h"
#include "spots/SpotLine.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace kovrim {

/// The rows of the list are the lines of the file, read when they are painted.
class SpotLineModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setFile(const platform::TextLineFile* file)
    {
        beginResetModel();
        file_ = file;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() || !file_ ? 0 : int(file_->count());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the text costs a read; every other role the view asks for is empty.
        if (!file_ || !index.isValid() || index.row() >= file_->count() || role != Qt::DisplayRole)
            return {};
        // A line is shown cut: laying out a line of megabytes would hold the window
        // for minutes. The spot routines read the line itself.
        return file_->displayText(index.row(), SpotListBox::DisplayCharacters);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    const platform::TextLineFile* file_ = nullptr;
};

SpotListBox::SpotListBox(QWidget* parent) : UniformListView(parent), model_(new SpotLineModel(this))
{
    setModel(model_);
    setUniformItemSizes(true); // every row is one line of text, as the view lays them out
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current); });
}

SpotListBox::~SpotListBox()
{
    // The model, a child deleted later, must not read the file after it is gone.
    const QSignalBlocker quiet(this);
    model_->setFile(nullptr);
}

int SpotListBox::count() const { return file_ ? int(file_->count()) : 0; }

QString SpotListBox::line(int index) const { return file_->text(index); }

QStringList SpotListBox::lines() const
{
    QStringList all;
    all.reserve(count());
    for (int i = 0; i < count(); ++i)
        all << line(i);
    return all;
}

const SpotLineReading& SpotListBox::reading(int index) const
{
    if (index != readIndex_) {
        readIndex_ = -1;
        reading_ = layout_.read(std::size_t(index), file_->textHead(index, MaxSourceLineBytes));
        if (reading_.form == SpotLineForm::Listing)
            reading_.row.resize(CutWholeCharacters(reading_.row, MaxShortText).size());
        readIndex_ = index;
    }
    return reading_;
}

std::string SpotListBox::spotLine(int index) const { return reading(index).row; }

bool SpotListBox::mayHold(int index, std::string_view needle) const
{
    // The line's bytes as they are in the file: its text, which the row is made
    // from, holds no letter or digit that the bytes do not, and the 4096 bytes of
    // text come from at most as many bytes of the file.
    const QByteArrayView head = file_->head(index, qsizetype(MaxSourceLineBytes) + 8, headScratch_);
    const std::string_view bytes(head.data(), std::size_t(head.size()));
    if (ContainsCaseBlind(bytes, needle))
        return true;
    if (IsArchiveRowShape(bytes))
        return false;
    // A listing row read as it stands: plain ASCII, so that its text is its bytes,
    // and neither comma nor tab, so that it is no row of another form. It can
    // still stop a batch with its distance: only a whole number lets it go by.
    const bool plain = std::none_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '\t';
    });
    if (!plain)
        return true;
    std::string_view km;
    if (!SpotLineDistance(bytes, km))
        return false; // too short to be a spot
    try {
        platform::textToInt(km);
        return false;
    } catch (const platform::PlatformError&) {
        return true;
    }
}

SpotLineForm SpotListBox::spotLineForm(int index) const { return reading(index).form; }

void SpotListBox::setFile(std::unique_ptr<platform::TextLineFile> file, SpotFileLayout layout)
{
    programChange_ = true;
    model_->setFile(file.get());
    std::swap(file_, file); // the old file goes only after the model has let go of it
    layout_ = std::move(layout);
    readIndex_ = -1;
    selected_ = -1;
    programChange_ = false;
}

void SpotListBox::clear() { setFile(nullptr, SpotFileLayout{}); }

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
