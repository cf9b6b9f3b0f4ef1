/*
 * Extracts action file names by plain text search, without parsing the list: "['a.rob', 'b.py']"
 * gives a.rob.
 */
#include "tasks/core/filelisting.h"

std::optional<QStringList> actionFilesInListing(const QString &reply)
{
    const int open = reply.indexOf(QLatin1Char('['));
    const int close = reply.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0)
        return std::nullopt;

    // Brackets in the wrong order count as an empty listing, which gives an empty list rather than
    // nothing.
    QString inside = close > open ? reply.mid(open + 1, close - open - 1) : QString();
    inside.remove(QLatin1Char('\''));
    inside.remove(QLatin1Char(' '));
    QStringList files;
    for (const QString &piece : inside.split(QLatin1Char(','))) {
        if (piece.contains(QLatin1String(".rob")))
            files << piece;
    }
    return files;
}
