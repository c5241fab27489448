#pragma once

#include <QListView>
#include <QStringList>

class QStringListModel;

namespace kovrim {

/// A list box of text lines that stays quick with a million lines: the lines sit
/// in one string list model, not one item object each. Reports every change of
/// the selected line, telling whether the user or the program made it.
class SpotListBox : public QListView {
    Q_OBJECT
public:
    explicit SpotListBox(QWidget* parent = nullptr);

    int count() const { return static_cast<int>(lines_.size()); }
    const QString& line(int index) const { return lines_.at(index); }
    const QStringList& lines() const { return lines_; }
    void setLines(QStringList lines);
    void clear() { setLines({}); }

    /// Index of the selected line, −1 when none is selected.
    int selectedIndex() const { return selected_; }
    /// Selects a line from the program (−1 clears the selection).
    void selectLine(int index);
    /// While a batch runs the program moves the selection once per line; the list
    /// then only records it and shows it when deferring ends.
    void setDeferSelection(bool defer);

signals:
    void selectionChanged(bool byUser);

protected:
    // A click or a key that lands on the line already selected is a pick all the
    // same: the user means "this line next", so it is reported like a change.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reportRepick(int before);

    void onCurrentChanged(const QModelIndex& current);

    QStringListModel* model_;
    QStringList lines_;
    int selected_ = -1;
    bool programChange_ = false;
    bool deferSelection_ = false;
};

} // namespace kovrim
