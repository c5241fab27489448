#pragma once
// The checks an answer of the spot database passes, one line at a time: the
// header asked for, then rows of the right number of columns up to the row
// limit, and nothing cut off at the end. The fetch runs them as the answer
// streams in; CheckSpotAnswer runs the same ones over an answer held whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kovrim {

/// The longest line taken: a real row is under 200 bytes, so anything longer is
/// no row, and an endless one must not be taken in until memory runs out.
inline constexpr qsizetype MaxAnswerLineBytes = 4 * 1024;

class SpotAnswerCheck {
public:
    /// What a line turned out to be.
    enum class Line {
        Header,      ///< the header line asked for
        Row,         ///< a row to be written
        BeyondLimit, ///< the row after the last one the limit lets through: the limit cut the answer
        Refused,     ///< the answer is refused; message() says why
    };

    /// An answer of spot rows (the columns of FetchColumns).
    explicit SpotAnswerCheck(qint64 rowLimit);
    /// An answer of another query: the header line asked for, whose columns
    /// every row must have.
    SpotAnswerCheck(qint64 rowLimit, QByteArray header);

    /// Checks the next line of the answer, without its line break.
    Line take(QByteArrayView line);
    /// The answer ended with `restBytes` bytes after its last line break: the
    /// reason it is refused, or nothing when it is whole.
    QString finish(qsizetype restBytes) const;
    /// `bytes` have come since the last line break: the reason they are refused
    /// (a line longer than MaxAnswerLineBytes), or nothing.
    QString unfinished(qsizetype bytes) const;

    QString message() const { return message_; }
    qint64 rows() const { return rows_; }
    bool headerSeen() const { return headerSeen_; }

private:
    qint64 rowLimit_;
    QByteArray header_;
    int columns_ = 0;
    qint64 rows_ = 0;
    bool headerSeen_ = false;
    QString message_;
};

/// Reads a whole answer the way SpotFetch checks it, for tests and for the
/// command-line tool's own checks: the message a fetch would give, or nothing.
QString CheckSpotAnswer(const QByteArray& answer, int rowLimit);

/// A text from the server, made fit for a message box: blanks simplified, and
/// cut after its first few hundred characters.
QString ShortenedServerText(QString text);

} // namespace kovrim
