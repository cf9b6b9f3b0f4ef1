/*
 * Reads the first bracketed list of integers in a console reply, all or nothing: one bad piece
 * discards the whole list. "[1, -20]" gives 1 and -20, while "[]" gives nothing, since splitting
 * empty text yields one empty piece.
 */
#include "link/core/replylist.h"

#include <QStringList>

std::optional<QList<int>> replyList(const QString &reply)
{
    const int open = reply.indexOf(QLatin1Char('['));
    if (open < 0)
        return std::nullopt;
    const int close = reply.indexOf(QLatin1Char(']'));
    if (close < 0 || close < open)
        return std::nullopt;

    // The separator includes the space, so "1,2" stays one piece and fails the digit check.
    const QStringList pieces = reply.mid(open + 1, close - open - 1).split(QStringLiteral(", "));
    QList<int> values;
    for (const QString &piece : pieces) {
        const QString number = piece.trimmed();
        const int digitsFrom = (number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+'))) ? 1 : 0;
        if (number.size() <= digitsFrom)
            return std::nullopt;
        for (int i = digitsFrom; i < number.size(); ++i) {
            if (number.at(i) < QLatin1Char('0') || number.at(i) > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        // The digits are already checked, so this fails only for a number beyond int.
        const int value = number.toInt(&ok);
        if (!ok)
            return std::nullopt;
        values << value;
    }
    return values;
}
