#pragma once

#include <QList>
#include <QString>

#include <optional>

// The integers between the first "[" and the first "]" of a console reply, split at
// ", ". No list when a bracket is missing, the "]" comes first, or any piece (an empty
// one included) is not a decimal integer that fits int, blanks around it aside.
std::optional<QList<int>> replyList(const QString &reply);

// The same list, read after the echo of statement when the reply holds it: what the
// console printed before (a banner on connecting) does not count.
std::optional<QList<int>> replyListOf(const QString &reply, const QString &statement);
