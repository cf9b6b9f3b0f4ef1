/*
 * Picks a list of integers out of console text and gives no list at all rather than part of one.
 */
#include "core/console/replylist.h"

#include "core/console/robotfiles.h"

#include <QStringList>

#include "core/console/wholenumber.h"

std::optional<QList<int>> replyList(const QString &reply)
{
    const int open = reply.indexOf(QLatin1Char('['));
    if (open < 0)
        return std::nullopt;
    const int close = reply.indexOf(QLatin1Char(']'));
    if (close < 0 || close < open)
        return std::nullopt;

    // Splitting an empty text still gives one empty piece, so "[]" yields no list, not an empty
    // one.
    const QStringList pieces = reply.mid(open + 1, close - open - 1).split(QStringLiteral(", "));
    QList<int> values;
    values.reserve(pieces.size());
    for (const QString &piece : pieces) {
        const std::optional<int> value = wholeNumber<int>(piece.trimmed());
        if (!value)
            return std::nullopt;
        values << *value;
    }
    return values;
}

std::optional<QList<int>> replyListOf(const QString &reply, const QString &statement)
{
    // Without the echo the whole reply is searched. With it, brackets in the statement itself are
    // not mistaken for the list.
    const std::optional<QString> output = RobotFiles::outputOf(reply, statement);
    return replyList(output ? *output : reply);
}
