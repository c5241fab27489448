#pragma once

#include "platform/TextLineFile.h"
#include "spots/SpotRun.h"
#include "spots/SpotSources.h"
#include "UniformListView.h"

#include <QStringList>

#include <memory>
#include <string>

namespace kovrim {

class SpotLineModel;

/// The list box of a spot file's lines. It stays quick and small with ten million
/// lines: it holds an index of the file's lines and reads a line only when it is
/// painted or processed, never one string per line. It knows which export header
/// is in force on each line, so any line can be read as the spot it stands for.
/// Reports every change of the selected line, telling whether the user or the
/// program made it.
class SpotListBox : public UniformListView, public SpotLines {
    Q_OBJECT
public:
    explicit SpotListBox(QWidget* parent = nullptr);
    ~SpotListBox() override;

    /// A line longer than this (in UTF-16 units) is shown cut, with an ellipsis.
    static constexpr qsizetype DisplayCharacters = 1000;

    int count() const override;
    /// The whole line as text.
    QString line(int index) const;
    /// Every line as text; for short lists.
    QStringList lines() const;
    /// The text the spot routines read for a line: a listing row as it stands (its
    /// first 255 bytes), an archive or export row as the listing row it stands for,
    /// and an empty text for a comment, an export header or a damaged row.
    std::string spotLine(int index) const override;
    /// False for an archive row, and a plain listing row with a whole-number
    /// distance, whose first bytes do not contain `needle`.
    bool mayHold(int index, std::string_view needle) const override;
    /// How the line is read (listing row, archive row, ...).
    SpotLineForm spotLineForm(int index) const;

    /// Shows the lines of a file; `layout` tells which header is in force where.
    void setFile(std::unique_ptr<platform::TextLineFile> file, SpotFileLayout layout);
    void clear();

    /// Index of the selected line, −1 when none is selected.
    int selectedIndex() const override { return selected_; }
    /// Selects a line from the program (−1 clears the selection).
    void selectLine(int index) override;
    /// While a batch runs the program moves the selection once per line; the list
    /// then only records it and shows it when deferring ends.
    void setDeferSelection(bool defer) override;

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
    const SpotLineReading& reading(int index) const;

    SpotLineModel* model_;
    std::unique_ptr<platform::TextLineFile> file_;
    SpotFileLayout layout_;
    // The batch reads each line twice, for the summary as the selection moves on
    // and then to process it; the second time costs nothing.
    mutable int readIndex_ = -1;
    mutable SpotLineReading reading_;
    mutable QByteArray headScratch_; ///< a line longer than the read window, for mayHold
    int selected_ = -1;
    bool programChange_ = false;
    bool deferSelection_ = false;
};

} // namespace kovrim
