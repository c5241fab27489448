#include "SpotAnswer.h"

#include "fetch/SpotQuery.h"

#include <QRegularExpression>

namespace kovrim {

namespace {

// The server's complaint is shown in a box: its first lines are enough.
constexpr int MaxServerMessage = 300;

QString lineText(QByteArrayView line) { return ShortenedServerText(QString::fromUtf8(line.toByteArray())); }

} // namespace

QString ShortenedServerText(QString text)
{
    // A front's error page comes as HTML: its words are what the user reads.
    if (text.contains(QLatin1String("<html"), Qt::CaseInsensitive)) {
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        text.replace(tag, QStringLiteral(" "));
    }
    text = text.simplified();
    if (text.size() > MaxServerMessage)
        text = text.left(MaxServerMessage) + QStringLiteral("…");
    return text;
}

SpotAnswerCheck::SpotAnswerCheck(qint64 rowLimit) : SpotAnswerCheck(rowLimit, QByteArray(FetchColumns)) {}

SpotAnswerCheck::SpotAnswerCheck(qint64 rowLimit, QByteArray header)
    : rowLimit_(rowLimit), header_(std::move(header)), columns_(int(header_.count('\t')) + 1)
{
}

SpotAnswerCheck::Line SpotAnswerCheck::take(QByteArrayView line)
{
    if (!headerSeen_) {
        if (line != QByteArrayView(header_)) {
            message_ = QStringLiteral("The spot database answered with other columns than asked for: \"%1\"")
                           .arg(lineText(line));
            return Line::Refused;
        }
        headerSeen_ = true;
        return Line::Header;
    }
    if (rows_ >= rowLimit_)
        return Line::BeyondLimit;
    if (const QString tooLong = unfinished(line.size()); !tooLong.isEmpty()) {
        message_ = tooLong;
        return Line::Refused;
    }
    int tabs = 0;
    for (char c : line)
        tabs += c == '\t';
    if (tabs != columns_ - 1) {
        // An error found while the answer streams comes as text after the rows.
        message_ = line.startsWith("Code:")
                       ? QStringLiteral("The spot database broke off its answer: %1").arg(lineText(line))
                       : QStringLiteral("The spot database sent a row of %1 columns instead of %2")
                             .arg(tabs + 1)
                             .arg(columns_);
        return Line::Refused;
    }
    ++rows_;
    return Line::Row;
}

QString SpotAnswerCheck::finish(qsizetype restBytes) const
{
    if (restBytes > 0)
        return headerSeen_ ? QStringLiteral("The answer of the spot database broke off in the middle of a row")
                           : QStringLiteral("The spot database sent no header line");
    if (!headerSeen_)
        return QStringLiteral("The spot database sent an empty answer");
    return {};
}

QString SpotAnswerCheck::unfinished(qsizetype bytes) const
{
    if (bytes <= MaxAnswerLineBytes)
        return {};
    return QStringLiteral("The spot database sent a line longer than %1 KB; no spot row is that long")
        .arg(MaxAnswerLineBytes / 1024);
}

QString CheckSpotAnswer(const QByteArray& answer, int rowLimit)
{
    SpotAnswerCheck check(rowLimit);
    qsizetype start = 0;
    for (qsizetype newline; (newline = answer.indexOf('\n', start)) >= 0; start = newline + 1) {
        switch (check.take(QByteArrayView(answer).sliced(start, newline - start))) {
        case SpotAnswerCheck::Line::Refused:
            return check.message();
        case SpotAnswerCheck::Line::BeyondLimit:
            return {};
        case SpotAnswerCheck::Line::Header:
        case SpotAnswerCheck::Line::Row:
            break;
        }
    }
    if (const QString tooLong = check.unfinished(answer.size() - start); !tooLong.isEmpty())
        return tooLong;
    return check.finish(answer.size() - start);
}

} // namespace kovrim
